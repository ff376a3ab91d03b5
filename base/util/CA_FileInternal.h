#ifndef OFDKIT_BASE_UTIL_CA_FILEINTERNAL_H
#define OFDKIT_BASE_UTIL_CA_FILEINTERNAL_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Descriptor-level steps shared by the code that reads, copies and replaces files.

// Opens a regular file for reading and fills info; -1 at once when it cannot
// be opened or is something else (a folder, a device, a FIFO).
int CA_OpenRegularFile(const char* path, struct stat* info);

// Whether two existing paths name one file under one name: spellings with
// ".", ".." or symbolic links resolve alike, while two hard links of a file
// are two names.
bool CA_IsSamePath(const char* a, const char* b);

// Writes all of data, going on after interrupted and short writes; false on
// an error or a write that makes no progress.
bool CA_WriteAll(int fd, const void* data, size_t size);

// The file that replacing `path` writes: through a link, the file it points
// at, as a plain write would. exists says whether it is there (info then
// holds its status); false when it is there but is no regular file.
bool CA_ReplaceTarget(const char* path, std::string& target, struct stat* info, bool* exists);

// The mode a newly created file takes: 0666 less the process umask.
mode_t CA_NewFileMode();

// The folder of a path: "." for a bare name, "/" for a name at the root.
std::string CA_FolderOf(const std::string& path);

// Syncs a folder so that a rename within it reaches the disk; a folder that
// cannot be opened is passed over.
void CA_SyncFolder(const char* folder);

#endif
