#ifndef OFDKIT_BASE_STREAM_CA_READERBYTES_H
#define OFDKIT_BASE_STREAM_CA_READERBYTES_H

#include <cstddef>
#include <cstdint>

#include "ofdkit/base/CCA_BinaryBuf.h"

class ICA_StreamReader;

// The size bytes of the reader from offset: the reader's own memory when it
// holds its content, else a copy read into copy. Null when they cannot be read
// (and for no bytes).
const uint8_t* CA_ReaderBytes(ICA_StreamReader* reader, int64_t offset, size_t size, CCA_BinaryBuf& copy);

#endif
