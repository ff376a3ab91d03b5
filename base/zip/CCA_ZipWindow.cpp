/*
 * Holds a stretch of a stream in one reference-counted block, its bytes right behind the object.
 */
#include <new>

#include "base/zip/CA_ZipInternal.h"

CCA_ZipWindow* CCA_ZipWindow::Create(int64_t offset, size_t size) {
  if (size > SIZE_MAX - sizeof(CCA_ZipWindow)) return nullptr;
  void* memory = CA_AllocMemory(sizeof(CCA_ZipWindow) + size);
  return memory ? new (memory) CCA_ZipWindow(offset, size) : nullptr;
}

void CCA_ZipWindow::Release() {
  if (m_Refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Placement new built the object, so it is destroyed by hand before its block is freed.
  this->~CCA_ZipWindow();
  CA_FreeMemory(this);
}

const uint8_t* CCA_ZipWindow::Find(int64_t offset, uint64_t size) const {
  // Subtracting avoids overflow: in a window of 50 bytes at 100, offset 120 allows size 30, not
  // 31.
  if (offset < m_Offset || (uint64_t)(offset - m_Offset) > m_Size || size > m_Size - (uint64_t)(offset - m_Offset))
    return nullptr;
  return reinterpret_cast<const uint8_t*>(this + 1) + (offset - m_Offset);
}
