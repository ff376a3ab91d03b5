#ifndef OFDKIT_TESTS_SUPPORT_HOSTSTREAMS_H
#define OFDKIT_TESTS_SUPPORT_HOSTSTREAMS_H

#include <cstddef>
#include <cstdint>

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

}  // namespace ofdkit_test

#endif
