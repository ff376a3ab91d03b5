#ifndef OFDKIT_BASE_STREAM_CA_STREAMINTERNAL_H
#define OFDKIT_BASE_STREAM_CA_STREAMINTERNAL_H

class ICA_StreamReader;

// False for a reader from CreateFileStreamReader whose file was written since
// it was opened (its size or modification time differ now); true for every
// other reader, whose source the library cannot watch.
bool CA_IsFileStreamUnchanged(ICA_StreamReader* stream);

// True for a reader from CreateFileStreamReader, whose every read is a system
// call.
bool CA_IsFileStream(ICA_StreamReader* stream);

#endif
