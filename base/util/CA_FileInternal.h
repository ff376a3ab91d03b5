#ifndef OFDKIT_BASE_UTIL_CA_FILEINTERNAL_H
#define OFDKIT_BASE_UTIL_CA_FILEINTERNAL_H

#include <cstddef>

// Descriptor-level steps shared by the code that replaces files in place.

// Writes all of data, going on after interrupted and short writes; false on
// an error or a write that makes no progress.
bool CA_WriteAll(int fd, const void* data, size_t size);

// Syncs a folder so that a rename within it reaches the disk; a folder that
// cannot be opened is passed over.
void CA_SyncFolder(const char* folder);

#endif
