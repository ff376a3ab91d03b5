#ifndef OFDKIT_BASE_XML_CCA_XMLBUFFER_H
#define OFDKIT_BASE_XML_CCA_XMLBUFFER_H

#include <cstring>

#include "ofdkit/base/CA_Memory.h"

// A growable byte buffer on the library allocator. Appends report failure
// instead of throwing; after a failure the buffer keeps what it held.
class CCA_XMLBuffer {
public:
  CCA_XMLBuffer() = default;
  ~CCA_XMLBuffer() { CA_FreeMemory(m_pData); }
  CCA_XMLBuffer(const CCA_XMLBuffer&) = delete;
  CCA_XMLBuffer& operator=(const CCA_XMLBuffer&) = delete;

  char* Data() const { return m_pData; }
  size_t Size() const { return m_nSize; }
  void Clear() { m_nSize = 0; }
  void Truncate(size_t size) {
    if (size < m_nSize) m_nSize = size;
  }

  bool Reserve(size_t capacity) {
    if (capacity <= m_nCapacity) return true;
    size_t grown = m_nCapacity ? m_nCapacity * 2 : 256;
    if (grown < capacity) grown = capacity;
    void* block = CA_ReallocMemory(m_pData, grown);
    if (!block) return false;
    m_pData = static_cast<char*>(block);
    m_nCapacity = grown;
    return true;
  }
  bool Append(const char* bytes, size_t length) {
    if (length > m_nCapacity - m_nSize && !Reserve(m_nSize + length)) return false;
    std::memcpy(m_pData + m_nSize, bytes, length);
    m_nSize += length;
    return true;
  }
  bool Append(char c) {
    if (m_nSize == m_nCapacity && !Reserve(m_nSize + 1)) return false;
    m_pData[m_nSize++] = c;
    return true;
  }
  // Empties the buffer, letting its block go when it holds more than `keep` bytes.
  void Trim(size_t keep) {
    m_nSize = 0;
    if (m_nCapacity <= keep) return;
    CA_FreeMemory(m_pData);
    m_pData = nullptr;
    m_nCapacity = 0;
  }
  // Hands the block (from CA_ReallocMemory) to the caller.
  char* Detach() {
    char* block = m_pData;
    m_pData = nullptr;
    m_nSize = m_nCapacity = 0;
    return block;
  }

private:
  char* m_pData = nullptr;
  size_t m_nSize = 0;
  size_t m_nCapacity = 0;
};

#endif
