/*
 * Provides readers over a file or over a block of memory. CCA_PositionedReader keeps the current
 * position and builds sequential reads on the virtual ReadBlockAt, so each kind of reader supplies
 * just its size and its positional read. A file reader owns its descriptor and remembers size and
 * modification time from the opening; a memory reader gives direct access through GetData and may
 * own its block. The free functions at the end let other code recognise a file reader or obtain
 * bytes without a copy where possible.
 */
#include "ofdkit/base/ICA_StreamReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/stream/CA_ReaderBytes.h"
#include "base/stream/CA_StreamInternal.h"
#include "base/util/CA_FileInternal.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CA_Util.h"

ICA_StreamReader::~ICA_StreamReader() = default;

namespace {

// Sequential reads and the position, on top of a reader's positional reads.
class CCA_PositionedReader : public ICA_StreamReader {
public:
  void Release() override { delete this; }
  int64_t GetPosition() override { return m_Position; }

  bool SetPosition(int64_t position) override {
    // The size itself is a valid position: it is the end, where reads return 0 bytes.
    if (position < 0 || position > GetSize()) return false;
    m_Position = position;
    return true;
  }

  size_t ReadBlock(void* buffer, size_t size) override {
    size_t done = ReadBlockAt(buffer, m_Position, size);
    // Advances by what was delivered, so after a short read the next one continues at the first
    // missing byte.
    m_Position += (int64_t)done;
    return done;
  }

private:
  int64_t m_Position = 0;
};

// Reads with pread only, so ReadBlockAt never touches a shared file offset and
// concurrent positional reads stay independent.
class CCA_FileStreamReader final : public CCA_PositionedReader {
public:
  // Takes over the descriptor, which the destructor closes.
  CCA_FileStreamReader(int fd, const struct stat& info)
      : m_Fd(fd), m_Size((int64_t)info.st_size), m_Modified(info.st_mtim) {}
  ~CCA_FileStreamReader() override { ::close(m_Fd); }

  // Another program that rewrites the file in place changes its size or
  // modification time; reads alone change neither.
  bool IsUnchanged() const {
    struct stat now;
    // If fstat fails, the file counts as changed, since nothing can be confirmed about it.
    return ::fstat(m_Fd, &now) == 0 && (int64_t)now.st_size == m_Size && now.st_mtim.tv_sec == m_Modified.tv_sec &&
           now.st_mtim.tv_nsec == m_Modified.tv_nsec;
  }

  // The size at opening, so bytes appended to the file later are not read.
  int64_t GetSize() override { return m_Size; }

  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    if (!buffer || offset < 0 || offset >= m_Size) return 0;
    // Cuts the request at the end: with a size of 100, offset 90 and 20 bytes wanted, 10 are read.
    // The offset was checked first, so the difference is positive.
    if ((uint64_t)size > (uint64_t)(m_Size - offset)) size = (size_t)(m_Size - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
      // pread may deliver less than asked, so the loop goes on from done. A signal causes a retry;
      // an error, or an end reached early because the file shrank, stops it and returns the bytes
      // read so far.
      ssize_t n = ::pread(m_Fd, out + done, size - done, (off_t)(offset + (int64_t)done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += (size_t)n;
    }
    return done;
  }

private:
  int m_Fd;
  int64_t m_Size;
  struct timespec m_Modified;
};

// Bytes held in memory; with ownership the block came from CA_AllocMemory.
class CCA_MemoryStreamReader final : public CCA_PositionedReader {
public:
  CCA_MemoryStreamReader(const uint8_t* data, size_t size, bool owned) : m_pData(data), m_Size(size), m_bOwned(owned) {}
  ~CCA_MemoryStreamReader() override {
    if (m_bOwned) CA_FreeMemory(const_cast<uint8_t*>(m_pData));
  }

  int64_t GetSize() override { return (int64_t)m_Size; }

  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    if (!buffer || offset < 0 || (uint64_t)offset >= m_Size) return 0;
    size_t left = m_Size - (size_t)offset;
    if (size > left) size = left;
    std::memcpy(buffer, m_pData + offset, size);
    return size;
  }

  // With borrowed bytes the pointer is good for as long as the caller keeps the block; with owned
  // bytes, until Release.
  const uint8_t* GetData() override { return m_pData; }

private:
  const uint8_t* m_pData;
  size_t m_Size;
  bool m_bOwned;
};

// Stands in for the bytes of an empty reader made without a block, so that
// GetData still reports the content as held in memory.
const uint8_t kNoBytes[1] = {0};

}  // namespace

ICA_StreamReader* ICA_StreamReader::CreateFileStreamReader(const char* path, int option) {
  if (!path || !*path) return nullptr;
  struct stat info;
  int fd = CA_OpenRegularFile(path, &info);
  if (fd < 0) return nullptr;
  auto* reader = new (std::nothrow) CCA_FileStreamReader(fd, info);
  // No reader exists to close the descriptor in this case, so it is closed here.
  if (!reader) ::close(fd);
  return reader;
}

ICA_StreamReader* ICA_StreamReader::CreateFileStreamReader(const wchar_t* path, int option) {
  CCA_String native = CA_PathToNative(path);
  if (native.IsEmpty()) return nullptr;
  return CreateFileStreamReader(native.c_str(), option);
}

ICA_StreamReader* ICA_StreamReader::CreateMemoryStreamReader(const uint8_t* data, size_t size, bool takeOver) {
  if (!data && size) return nullptr;
  // Ownership is dropped when data is null, because kNoBytes is static and must not reach
  // CA_FreeMemory.
  auto* reader = new (std::nothrow) CCA_MemoryStreamReader(data ? data : kNoBytes, size, takeOver && data);
  // With takeOver the block is consumed even when creation fails, so the caller must not free it
  // after a null result.
  if (!reader && takeOver) CA_FreeMemory(const_cast<uint8_t*>(data));
  return reader;
}

bool CA_IsFileStreamUnchanged(ICA_StreamReader* stream) {
  // The cast gives null for any other reader and for a null stream, and both count as unchanged.
  const auto* file = dynamic_cast<const CCA_FileStreamReader*>(stream);
  return !file || file->IsUnchanged();
}

bool CA_IsFileStream(ICA_StreamReader* stream) { return dynamic_cast<const CCA_FileStreamReader*>(stream) != nullptr; }

const uint8_t* CA_ReaderBytes(ICA_StreamReader* reader, int64_t offset, size_t size, CCA_BinaryBuf& copy) {
  // offset and size are not tested on this path, so the caller must keep them inside the reader.
  if (const uint8_t* held = reader->GetData()) return held + offset;
  // A short read counts as failure. On success the result points into copy, so it is valid only
  // while copy lives and is not changed.
  if (!copy.SetSize(size) || reader->ReadBlockAt(copy.GetBuffer(), offset, size) != size) return nullptr;
  return copy.GetBuffer();
}
