/*
 * Keeps a growable byte block owned by one object, with the used size tracked apart from the
 * capacity. Appending and enlarging grow the block through Reserve, while CopyData replaces the
 * contents and Attach and Detach pass the raw block in and out.
 */
#include "ofdkit/base/CCA_BinaryBuf.h"

#include <cstring>

#include "ofdkit/base/CA_Memory.h"

CCA_BinaryBuf::CCA_BinaryBuf(const CCA_BinaryBuf& other) : CCA_BinaryBuf() { CopyData(other.m_pBuffer, other.m_Size); }

CCA_BinaryBuf::CCA_BinaryBuf(CCA_BinaryBuf&& other) noexcept
    : m_pBuffer(other.m_pBuffer), m_Size(other.m_Size), m_Capacity(other.m_Capacity) {
  other.m_pBuffer = nullptr;
  other.m_Size = 0;
  other.m_Capacity = 0;
}

CCA_BinaryBuf::~CCA_BinaryBuf() { CA_FreeMemory(m_pBuffer); }

CCA_BinaryBuf& CCA_BinaryBuf::operator=(const CCA_BinaryBuf& other) {
  if (this != &other) CopyData(other.m_pBuffer, other.m_Size);
  return *this;
}

CCA_BinaryBuf& CCA_BinaryBuf::operator=(CCA_BinaryBuf&& other) noexcept {
  if (this != &other) {
    CA_FreeMemory(m_pBuffer);
    m_pBuffer = other.m_pBuffer;
    m_Size = other.m_Size;
    m_Capacity = other.m_Capacity;
    other.m_pBuffer = nullptr;
    other.m_Size = 0;
    other.m_Capacity = 0;
  }
  return *this;
}

bool CCA_BinaryBuf::Reserve(size_t capacity) {
  if (capacity <= m_Capacity) return true;
  void* block = CA_ReallocMemory(m_pBuffer, capacity);
  // The members change only after success, so a failed growth keeps the old pointer, size and
  // capacity.
  if (!block) return false;
  m_pBuffer = static_cast<uint8_t*>(block);
  m_Capacity = capacity;
  return true;
}

bool CCA_BinaryBuf::AppendBlock(const void* data, size_t size) {
  if (!size) return true;
  if (!data || size > SIZE_MAX - m_Size) return false;
  size_t needed = m_Size + size;
  if (needed > m_Capacity) {
    // The data may lie in this buffer, which growing can move.
    bool inside = m_pBuffer && data >= m_pBuffer && data < m_pBuffer + m_Size;
    size_t offset = inside ? (size_t)(static_cast<const uint8_t*>(data) - m_pBuffer) : 0;
    // Doubling keeps runs of small appends cheap: a full buffer of 8 grows to 16 for one more
    // byte. Above half of SIZE_MAX doubling would wrap.
    size_t grown = m_Capacity > SIZE_MAX / 2 ? needed : m_Capacity * 2;
    if (grown < needed) grown = needed;
    if (!Reserve(grown)) return false;
    if (inside) data = m_pBuffer + offset;
  }
  std::memmove(m_pBuffer + m_Size, data, size);
  m_Size = needed;
  return true;
}

bool CCA_BinaryBuf::AppendByte(uint8_t byte) { return AppendBlock(&byte, 1); }

bool CCA_BinaryBuf::SetSize(size_t size) {
  if (size > m_Size) {
    if (!Reserve(size)) return false;
    // Bytes gained by growing read as zero; shrinking keeps the capacity.
    std::memset(m_pBuffer + m_Size, 0, size - m_Size);
  }
  m_Size = size;
  return true;
}

bool CCA_BinaryBuf::CopyData(const void* data, size_t size) {
  if (size && !data) return false;
  if (size > m_Capacity) {
    // A fresh block, since the old bytes need not be carried over and must survive a failed
    // allocation.
    void* block = CA_AllocMemory(size);
    if (!block) return false;
    std::memcpy(block, data, size);
    CA_FreeMemory(m_pBuffer);
    m_pBuffer = static_cast<uint8_t*>(block);
    m_Capacity = size;
  } else if (size) {
    std::memmove(m_pBuffer, data, size);
  }
  m_Size = size;
  return true;
}

void CCA_BinaryBuf::DeleteBuffer() {
  CA_FreeMemory(m_pBuffer);
  m_pBuffer = nullptr;
  m_Size = 0;
  m_Capacity = 0;
}

// The caller takes over the block and must read the size beforehand, as it is reset here.
uint8_t* CCA_BinaryBuf::Detach() {
  uint8_t* block = m_pBuffer;
  m_pBuffer = nullptr;
  m_Size = 0;
  m_Capacity = 0;
  return block;
}

// Takes ownership: the block must be one that CA_FreeMemory can release.
void CCA_BinaryBuf::Attach(uint8_t* block, size_t size) {
  if (block != m_pBuffer) CA_FreeMemory(m_pBuffer);
  m_pBuffer = block;
  m_Size = block ? size : 0;
  m_Capacity = m_Size;
}
