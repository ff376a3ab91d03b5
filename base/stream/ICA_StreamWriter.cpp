/*
 * Provides writers to a file, through a buffered FILE, and to a growing block of memory. Callers
 * append with WriteBlock, and finish a file with Flush, which reports whether everything written
 * so far has reached the disk. A file writer remembers any failure for its whole life, while a
 * memory writer leaves the storage and its errors to CCA_BinaryBuf.
 */
#include "ofdkit/base/ICA_StreamWriter.h"

#include <unistd.h>

#include <cstdio>
#include <new>

#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_BinaryBuf.h"

ICA_StreamWriter::~ICA_StreamWriter() = default;

namespace {

class CCA_FileStreamWriter final : public ICA_StreamWriter {
public:
  CCA_FileStreamWriter(FILE* file, const CCA_WString& path) : m_pFile(file), m_Path(path), m_Size(0), m_bFailed(false) {}
  // fclose writes out what is still buffered but its result is not reported, so a caller who needs
  // to know must call Flush before Release.
  ~CCA_FileStreamWriter() override { std::fclose(m_pFile); }

  void Release() override { delete this; }

  bool WriteBlock(const void* data, size_t size) override {
    // Size is tested first, so a null pointer with no bytes is a successful write.
    if (!size) return true;
    if (!data) return false;
    size_t done = std::fwrite(data, 1, size, m_pFile);
    // Counts the part that a failed write did accept, so the size can include a partial block.
    // Bytes count once they are in the buffer, before they reach the file.
    m_Size += (int64_t)done;
    if (done != size) m_bFailed = true;
    return done == size;
  }

  int64_t GetSize() override { return m_Size; }

  // A write that failed earlier makes every later flush fail too: the file is
  // not what the caller wrote.
  bool Flush() override {
    // fflush must come first: it moves the buffer to the system, and fsync then forces the
    // system's copy to disk. After a failure fsync is skipped, as the result is already false.
    if (std::fflush(m_pFile) != 0) m_bFailed = true;
    if (!m_bFailed && ::fsync(fileno(m_pFile)) != 0) m_bFailed = true;
    return !m_bFailed;
  }

  CCA_WString GetFilePath() override { return m_Path; }

private:
  FILE* m_pFile;
  CCA_WString m_Path;
  int64_t m_Size;
  bool m_bFailed;
};

// Bytes in one growing CA_AllocMemory block, reserved at creation so that the
// buffer exists before the first write.
class CCA_MemoryStreamWriter final : public ICA_StreamWriter {
public:
  void Release() override { delete this; }
  bool WriteBlock(const void* data, size_t size) override { return m_Bytes.AppendBlock(data, size); }
  int64_t GetSize() override { return (int64_t)m_Bytes.GetSize(); }
  bool Flush() override { return true; }
  // Fetch the pointer again after each write, since growth can move the block.
  const uint8_t* GetBuffer() override { return m_Bytes.GetBuffer(); }

  CCA_BinaryBuf m_Bytes;
};

const size_t kDefaultMemoryCapacity = 256;

}  // namespace

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const char* path, int option) {
  if (!path || !*path) return nullptr;
  CCA_WString widePath = CCA_WString::FromUTF8(path);
  // An existing file is emptied at once. The e flag closes the descriptor when the process runs
  // another program.
  FILE* file = std::fopen(path, "wbe");
  if (!file) return nullptr;
  auto* writer = new (std::nothrow) CCA_FileStreamWriter(file, widePath);
  // The destructor that would close the file does not exist without a writer.
  if (!writer) std::fclose(file);
  return writer;
}

ICA_StreamWriter* ICA_StreamWriter::CreateFileStreamWriter(const wchar_t* path, int option) {
  CCA_String native = CA_PathToNative(path);
  if (native.IsEmpty()) return nullptr;
  return CreateFileStreamWriter(native.c_str(), option);
}

ICA_StreamWriter* ICA_StreamWriter::CreateMemoryStreamWriter(size_t initialCapacity) {
  auto* writer = new (std::nothrow) CCA_MemoryStreamWriter;
  // A capacity of 0 means the default of 256 bytes. If the reservation fails, the caller gets null
  // instead of a writer without a buffer.
  if (writer && !writer->m_Bytes.Reserve(initialCapacity ? initialCapacity : kDefaultMemoryCapacity)) {
    delete writer;
    return nullptr;
  }
  return writer;
}
