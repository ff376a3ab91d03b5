#ifndef OFDKIT_SECURITY_CA_SECURITYINTERNAL_H
#define OFDKIT_SECURITY_CA_SECURITYINTERNAL_H

#include "ofdkit/base/CCA_String.h"

// EncryptList.xml writes locations without their leading "/" and reads them
// back against the package root. An empty text stays empty.
CCA_String CA_AbsoluteLocation(const CCA_String& text);
CCA_String CA_RelativeLocation(const CCA_String& location);

#endif
