#ifndef OFDKIT_TESTS_SUPPORT_HOSTSTREAMS_H
#define OFDKIT_TESTS_SUPPORT_HOSTSTREAMS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "ofdkit/base/ICA_StreamReader.h"

namespace ofdkit_test {

// A host reader whose subclass gives only GetSize and ReadBlockAt (and
// Release): the cursor, moved within the size and by sequential reads, is kept
// here.
class CursorStreamReader : public ICA_StreamReader {
public:
  int64_t GetPosition() override { return m_Position; }
  bool SetPosition(int64_t position) override {
    if (position < 0 || position > GetSize()) return false;
    m_Position = position;
    return true;
  }
  size_t ReadBlock(void* buffer, size_t size) override {
    size_t got = ReadBlockAt(buffer, m_Position, size);
    m_Position += int64_t(got);
    return got;
  }

private:
  int64_t m_Position = 0;
};

// A host reader over its own copy of the bytes, which the library never sees
// directly.
class BytesStreamReader : public CursorStreamReader {
public:
  explicit BytesStreamReader(std::string bytes) : m_Bytes(std::move(bytes)) {}
  void Release() override { delete this; }
  int64_t GetSize() override { return int64_t(m_Bytes.size()); }
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    if (offset < 0 || offset >= GetSize()) return 0;
    size_t got = std::min(size, m_Bytes.size() - size_t(offset));
    std::memcpy(buffer, m_Bytes.data() + offset, got);
    return got;
  }

private:
  std::string m_Bytes;
};

}  // namespace ofdkit_test

#endif
