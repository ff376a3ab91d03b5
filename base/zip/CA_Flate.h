#ifndef OFDKIT_BASE_ZIP_CA_FLATE_H
#define OFDKIT_BASE_ZIP_CA_FLATE_H

#include <cstddef>
#include <cstdint>

#include "ofdkit/base/CA_Memory.h"

// A growable byte block in CA_AllocMemory storage, for the zip layer's own use
// (it must not throw, so no std containers).
class CA_ZipBuffer {
public:
  CA_ZipBuffer() = default;
  ~CA_ZipBuffer() { CA_FreeMemory(m_pData); }
  CA_ZipBuffer(const CA_ZipBuffer&) = delete;
  CA_ZipBuffer& operator=(const CA_ZipBuffer&) = delete;

  uint8_t* Data() const { return m_pData; }
  size_t Size() const { return m_Size; }
  // Each returns false, leaving the buffer as it was, when memory runs out.
  bool Reserve(size_t capacity);
  // Bytes beyond the old size are left undefined.
  bool Resize(size_t size);
  bool Append(const void* data, size_t size);
  // Hands the block (null when empty) to the caller.
  uint8_t* Detach();
  void Clear() { m_Size = 0; }

private:
  uint8_t* m_pData = nullptr;
  size_t m_Size = 0;
  size_t m_Capacity = 0;
};

// Streaming raw inflate over input that is all in memory (zlib), for readers
// that inflate only the prefix they are asked for.
class CA_ZlibInflater {
public:
  enum { kFailed = -1, kMore = 0, kEnd = 1 };
  CA_ZlibInflater() = default;
  ~CA_ZlibInflater();
  CA_ZlibInflater(const CA_ZlibInflater&) = delete;
  CA_ZlibInflater& operator=(const CA_ZlibInflater&) = delete;

  // The input must stay valid while the inflater is used.
  bool Init(const uint8_t* data, size_t size);
  // Inflates into out, at most room bytes (*produced tells how many): kEnd when
  // the stream ended, kMore when the room is full, kFailed on corrupt or
  // truncated input.
  int Inflate(uint8_t* out, size_t room, size_t* produced);

private:
  void* m_pStream = nullptr;
  const uint8_t* m_pInput = nullptr;
  size_t m_InputLeft = 0;
};

// Deflate cannot expand data more than about 1032 times; a declared size above
// that is a lie. Whole entries are held in memory, so inflated data is also
// capped at 1 GiB.
constexpr uint64_t kCA_FlateMaxRatio = 1032;
constexpr uint64_t kCA_FlateMaxInflated = (uint64_t)1 << 30;

// The largest inflated size that compressedSize bytes of deflate data may honestly have.
uint64_t CA_FlateInflatedBound(uint64_t compressedSize);

uint32_t CA_Crc32(uint32_t crc, const void* data, size_t size);

// Raw deflate (RFC 1951); the compressed bytes are appended to out.
bool CA_FlateCompress(const uint8_t* data, size_t size, CA_ZipBuffer& out);

// Inflates a raw deflate stream that must give exactly `length` bytes.
bool CA_FlateInflateExact(const uint8_t* data, size_t size, uint8_t* out, size_t length);

// Inflates a raw deflate stream of unknown length into out (appended); false on
// a corrupt or truncated stream or one that gives more than maxSize bytes.
bool CA_FlateInflate(const uint8_t* data, size_t size, size_t maxSize, CA_ZipBuffer& out);

#endif
