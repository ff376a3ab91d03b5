#ifndef OFDKIT_SECURITY_CA_SECURITYINTERNAL_H
#define OFDKIT_SECURITY_CA_SECURITYINTERNAL_H

#include <cstdint>

#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_String.h"

class COFD_Encrypt;
class ICA_StreamReader;

// EncryptList.xml writes locations without their leading "/" and reads them
// back against the package root. An empty text stays empty.
CCA_String CA_AbsoluteLocation(const CCA_String& text);
CCA_String CA_RelativeLocation(const CCA_String& location);

// Index of the section's first entry whose Path equals the location, ignoring
// case; -1 when none does.
int CA_FindEntry(const COFD_Encrypt* section, const char* location);

// The size bytes of the reader from offset: the reader's own memory when it
// holds its content, else a copy read into copy. Null when they cannot be read
// (and for no bytes).
const uint8_t* CA_ReaderBytes(ICA_StreamReader* reader, int64_t offset, size_t size, CCA_BinaryBuf& copy);

#endif
