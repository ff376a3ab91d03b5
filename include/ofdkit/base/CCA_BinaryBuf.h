#ifndef OFDKIT_BASE_CCA_BINARYBUF_H
#define OFDKIT_BASE_CCA_BINARYBUF_H

#include "ofdkit/base/CCA_String.h"

// A growable byte buffer in CA_AllocMemory storage.
class OFDKIT_API CCA_BinaryBuf {
public:
  CCA_BinaryBuf() noexcept : m_pBuffer(nullptr), m_Size(0), m_Capacity(0) {}
  CCA_BinaryBuf(const CCA_BinaryBuf& other);
  CCA_BinaryBuf(CCA_BinaryBuf&& other) noexcept;
  ~CCA_BinaryBuf();
  CCA_BinaryBuf& operator=(const CCA_BinaryBuf& other);
  CCA_BinaryBuf& operator=(CCA_BinaryBuf&& other) noexcept;

  uint8_t* GetBuffer() const { return m_pBuffer; }
  size_t GetSize() const { return m_Size; }
  bool IsEmpty() const { return m_Size == 0; }

  // Each returns false, leaving the buffer unchanged, when memory runs out.
  bool AppendBlock(const void* data, size_t size);
  bool AppendByte(uint8_t byte);
  bool AppendString(const CCA_String& text) { return AppendBlock(text.c_str(), (size_t)text.GetLength()); }
  bool Reserve(size_t capacity);
  // New bytes beyond the old size are zero.
  bool SetSize(size_t size);
  bool CopyData(const void* data, size_t size);

  // Size 0, storage kept.
  void Clear() { m_Size = 0; }
  // Size 0, storage freed.
  void DeleteBuffer();
  // Hands the CA_AllocMemory block to the caller, who frees it with CA_FreeMemory.
  uint8_t* Detach();
  // Takes over a CA_AllocMemory block.
  void Attach(uint8_t* block, size_t size);

  CCA_String ToString() const { return CCA_String(m_pBuffer, (int)m_Size); }

private:
  uint8_t* m_pBuffer;
  size_t m_Size;
  size_t m_Capacity;
};

#endif
