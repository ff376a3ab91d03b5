#ifndef OFDKIT_BASE_UTIL_CA_FILEINTERNAL_H
#define OFDKIT_BASE_UTIL_CA_FILEINTERNAL_H

#include <sys/stat.h>

#include <cstddef>

// Descriptor-level steps shared by the code that reads, copies and replaces files.

// Opens a regular file for reading and fills info; -1 when it cannot be
// opened or is something else (a folder, a device).
int CA_OpenRegularFile(const char* path, struct stat* info);

// Writes all of data, going on after interrupted and short writes; false on
// an error or a write that makes no progress.
bool CA_WriteAll(int fd, const void* data, size_t size);

// Syncs a folder so that a rename within it reaches the disk; a folder that
// cannot be opened is passed over.
void CA_SyncFolder(const char* folder);

#endif
