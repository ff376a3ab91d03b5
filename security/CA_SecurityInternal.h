#ifndef OFDKIT_SECURITY_CA_SECURITYINTERNAL_H
#define OFDKIT_SECURITY_CA_SECURITYINTERNAL_H

#include "ofdkit/base/CCA_String.h"

class COFD_Encrypt;

// EncryptList.xml writes locations without their leading "/" and reads them
// back against the package root. An empty text stays empty.
CCA_String CA_AbsoluteLocation(const CCA_String& text);
CCA_String CA_RelativeLocation(const CCA_String& location);

// Index of the section's first entry whose Path equals the location, ignoring
// case; -1 when none does.
int CA_FindEntry(const COFD_Encrypt* section, const char* location);

#endif
