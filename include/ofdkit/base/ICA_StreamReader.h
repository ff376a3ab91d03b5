#ifndef OFDKIT_BASE_ICA_STREAMREADER_H
#define OFDKIT_BASE_ICA_STREAMREADER_H

#include "ofdkit/base/CA_Defines.h"

// A readable byte stream. Hosts implement it too: its virtual slots are API.
// Readers are released with Release(), never deleted across the boundary.
class OFDKIT_API ICA_StreamReader {
public:
  virtual ~ICA_StreamReader();
  virtual void Release() = 0;
  virtual int64_t GetSize() = 0;
  virtual int64_t GetPosition() = 0;
  // False when the position lies outside 0 .. size.
  virtual bool SetPosition(int64_t position) = 0;
  // Reads at the current position and advances it; returns the bytes read.
  virtual size_t ReadBlock(void* buffer, size_t size) = 0;
  // Positional read that leaves the current position alone; safe to call from
  // several threads at once on the library's own readers.
  virtual size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) = 0;
  // The whole content when it is held in memory, else null.
  virtual const uint8_t* GetData() { return nullptr; }

  // A reader over a regular file, null when it cannot be opened. option: 0
  // reads the file in place (every value does). The size is taken at opening.
  static ICA_StreamReader* CreateFileStreamReader(const char* path, int option = 0);
  static ICA_StreamReader* CreateFileStreamReader(const wchar_t* path, int option = 0);
  // Over caller bytes: not copied; with takeOver the reader owns the
  // CA_AllocMemory block from this call on and frees it, also when the reader
  // cannot be made (null is then returned). Null data with a size gives null.
  static ICA_StreamReader* CreateMemoryStreamReader(const uint8_t* data, size_t size, bool takeOver = false);
};

#endif
