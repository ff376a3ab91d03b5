#ifndef OFDKIT_BASE_ICA_STREAMWRITER_H
#define OFDKIT_BASE_ICA_STREAMWRITER_H

#include "ofdkit/base/CCA_String.h"

// A writable byte stream. Hosts implement it too: its virtual slots are API.
class OFDKIT_API ICA_StreamWriter {
public:
  virtual ~ICA_StreamWriter();
  virtual void Release() = 0;
  // Appends; false when the bytes could not all be written.
  virtual bool WriteBlock(const void* data, size_t size) = 0;
  // Bytes written so far.
  virtual int64_t GetSize() = 0;
  // Pushes buffered bytes to their destination. A file writer syncs to disk,
  // and fails also when an earlier write failed.
  virtual bool Flush() = 0;
  // Memory writers: their bytes (never null, also before the first write;
  // valid until the next write); others: null.
  virtual const uint8_t* GetBuffer() { return nullptr; }
  // File writers: their path; others: empty.
  virtual CCA_WString GetFilePath() { return CCA_WString(); }

  // option: 0 creates or truncates the file (every value does).
  static ICA_StreamWriter* CreateFileStreamWriter(const char* path, int option = 0);
  static ICA_StreamWriter* CreateFileStreamWriter(const wchar_t* path, int option = 0);
  static ICA_StreamWriter* CreateMemoryStreamWriter(size_t initialCapacity = 0);
};

#endif
