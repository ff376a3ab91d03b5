#ifndef OFDKIT_FOUNDATION_CCA_ARRAYTEMPLATE_H
#define OFDKIT_FOUNDATION_CCA_ARRAYTEMPLATE_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_MutexObject.h"

// Growable arrays: CCA_ArrayTemplate<T> for plain elements (new slots hold zero
// bits, nothing is constructed or destroyed) and CCA_ObjArrayTemplate<T>, which
// constructs, assigns and destroys its elements.
//
// Both keep their elements in one block from CA_AllocMemory that grows with
// CA_ReallocMemory, and both move elements bytewise: realloc moves the whole
// block, and inserting or removing shifts the tail with memmove. Element types
// must therefore be relocatable: an object whose bytes are moved to a new
// address, the old bytes being forgotten without a destructor call, must be the
// same object there. The plain form only takes trivially copyable types, which
// always qualify. For the object form it is a promise of the element type: the
// library's strings are single pointers to shared buffers, CCA_MutexObject's
// lock is a word that is all zero while free, arrays and maps hold only
// pointers and numbers, and the records stored in arrays are built from those.
// A type that points into itself (std::string with its inline buffer, for one)
// must not be stored.
//
// Indexes are not checked: callers keep them within 0 .. size-1.
template <class T, bool kObjects>
class CCA_ArrayBase : public CCA_MutexObject {
public:
  int GetSize() const { return m_nSize; }
  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }

  T& operator[](int index) { return m_pData[index]; }
  const T& operator[](int index) const { return m_pData[index]; }
  T GetAt(int index) const { return m_pData[index]; }
  void SetAt(int index, const T& value) { m_pData[index] = value; }

  // 1 on success, 0 when memory runs out (the array then as it was). growBy -1
  // keeps the grow step, 0 selects automatic growth.
  int SetSize(int newSize, int growBy = -1);
  // Room for `capacity` elements, grown by the same rule as SetSize, without
  // changing the size: afterwards adding or inserting up to capacity - size
  // elements cannot fail. 1, or 0 when memory runs out (the array then as it
  // was). This is the reserve step of an add that must leave nothing behind.
  int Reserve(int capacity);
  // Index of the new element, or -1 when the array cannot grow.
  int Add(const T& value);
  // Index -1 appends. 1, or 0 when the array cannot grow.
  int InsertAt(int index, const T& value);
  void RemoveAt(int index);
  // Frees the storage; the grow step stays.
  void RemoveAll() { SetSize(0); }
  // Makes this array a copy of the source, grow step included; on failure this
  // array keeps its elements.
  void Copy(const CCA_ArrayBase& source);
  void Append(const CCA_ArrayBase& source);
  // Exchanges the elements of the two arrays; needs no memory, so it is the
  // commit step of a rebuild made in a second array.
  void Swap(CCA_ArrayBase& other) noexcept {
    std::swap(m_pData, other.m_pData);
    std::swap(m_nSize, other.m_nSize);
    std::swap(m_nMaxSize, other.m_nMaxSize);
    std::swap(m_nGrowBy, other.m_nGrowBy);
  }

  int GetCapacityForTest() const { return m_nMaxSize; }
  int GetGrowByForTest() const { return m_nGrowBy; }

protected:
  CCA_ArrayBase() noexcept
      : m_pData(nullptr), m_nSize(0), m_nUnitSize(int(sizeof(T))), m_nMaxSize(0), m_nGrowBy(0) {}
  CCA_ArrayBase(const CCA_ArrayBase& source) : CCA_ArrayBase() { Copy(source); }
  CCA_ArrayBase& operator=(const CCA_ArrayBase& source) {
    Copy(source);
    return *this;
  }
  ~CCA_ArrayBase() {
    DestroyRange(0, m_nSize);
    CA_FreeMemory(m_pData);
  }

private:
  size_t Bytes(int count) const { return size_t(count) * size_t(m_nUnitSize); }
  // Whether the value is one of this array's elements, which growth may move.
  bool Holds(const T& value) const {
    const T* p = std::addressof(value);
    std::less<const T*> before;
    return m_pData && !before(p, m_pData) && before(p, m_pData + m_nSize);
  }
  void ConstructRange(int from, int to) {
    if constexpr (kObjects) {
      for (int i = from; i < to; ++i) ::new (static_cast<void*>(m_pData + i)) T();
    } else if (to > from) {
      std::memset(static_cast<void*>(m_pData + from), 0, Bytes(to - from));
    }
  }
  void DestroyRange(int from, int to) {
    if constexpr (kObjects && !std::is_trivially_destructible<T>::value) {
      for (int i = to - 1; i >= from; --i) m_pData[i].~T();
    }
  }

  T* m_pData;
  int m_nSize;
  int m_nUnitSize;
  int m_nMaxSize;
  int m_nGrowBy;
};

template <class T, bool kObjects>
int CCA_ArrayBase<T, kObjects>::SetSize(int newSize, int growBy) {
  CCA_MutexLock lock(this);
  if (growBy != -1) m_nGrowBy = growBy;
  if (newSize <= 0) {
    DestroyRange(0, m_nSize);
    CA_FreeMemory(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
    return 1;
  }
  if (!Reserve(newSize)) return 0;
  if (newSize > m_nSize)
    ConstructRange(m_nSize, newSize);
  else
    DestroyRange(newSize, m_nSize);
  m_nSize = newSize;
  return 1;
}

template <class T, bool kObjects>
int CCA_ArrayBase<T, kObjects>::Reserve(int capacity) {
  CCA_MutexLock lock(this);
  if (capacity <= m_nMaxSize) return 1;
  if (!m_pData) {
    // The first allocation is exact: no slack whatever the grow step.
    auto* data = static_cast<T*>(CA_AllocMemory(Bytes(capacity)));
    if (!data) return 0;
    m_pData = data;
    m_nMaxSize = capacity;
    return 1;
  }
  int step = m_nGrowBy;
  if (step == 0) step = std::min(1024, std::max(4, m_nSize / 8));
  int64_t grown = std::min<int64_t>(int64_t(m_nMaxSize) + step, INT_MAX);
  int newMax = int(std::max<int64_t>(capacity, grown));
  void* data = CA_ReallocMemory(m_pData, Bytes(newMax));
  if (!data) return 0;
  m_pData = static_cast<T*>(data);
  m_nMaxSize = newMax;
  return 1;
}

template <class T, bool kObjects>
int CCA_ArrayBase<T, kObjects>::Add(const T& value) {
  if (Holds(value)) {
    const T copy(value);
    return Add(copy);
  }
  int index = m_nSize;
  // Room left: nothing is resized, so the lock is not needed.
  if (index < m_nMaxSize) {
    ConstructRange(index, index + 1);
    m_nSize = index + 1;
  } else if (index == INT_MAX || !SetSize(index + 1)) {
    return -1;
  }
  m_pData[index] = value;
  return index;
}

template <class T, bool kObjects>
int CCA_ArrayBase<T, kObjects>::InsertAt(int index, const T& value) {
  if (Holds(value)) {
    const T copy(value);
    return InsertAt(index, copy);
  }
  int oldSize = m_nSize;
  if (index == -1) index = oldSize;
  if (oldSize == INT_MAX || !SetSize(oldSize + 1)) return 0;
  if (index < oldSize) {
    // The slot that growth made at the end is overwritten by the shift.
    DestroyRange(oldSize, oldSize + 1);
    std::memmove(static_cast<void*>(m_pData + index + 1), static_cast<const void*>(m_pData + index),
                 Bytes(oldSize - index));
    ConstructRange(index, index + 1);
  }
  m_pData[index] = value;
  return 1;
}

template <class T, bool kObjects>
void CCA_ArrayBase<T, kObjects>::RemoveAt(int index) {
  DestroyRange(index, index + 1);
  int after = m_nSize - index - 1;
  if (after > 0)
    std::memmove(static_cast<void*>(m_pData + index), static_cast<const void*>(m_pData + index + 1),
                 Bytes(after));
  --m_nSize;
}

template <class T, bool kObjects>
void CCA_ArrayBase<T, kObjects>::Copy(const CCA_ArrayBase& source) {
  if (this == &source) return;
  int count = source.m_nSize;
  if (!SetSize(count, source.m_nGrowBy)) return;
  for (int i = 0; i < count; ++i) m_pData[i] = source.m_pData[i];
}

template <class T, bool kObjects>
void CCA_ArrayBase<T, kObjects>::Append(const CCA_ArrayBase& source) {
  int size = m_nSize;
  int count = source.m_nSize;
  if (int64_t(size) + count > INT_MAX || !SetSize(size + count)) return;
  // Read the source only now: it may be this array, whose storage just moved.
  const T* from = source.m_pData;
  for (int i = 0; i < count; ++i) m_pData[size + i] = from[i];
}

template <class T>
class CCA_ArrayTemplate : public CCA_ArrayBase<T, false> {
  static_assert(std::is_trivially_copyable<T>::value,
                "CCA_ArrayTemplate fills new slots with zero bits and never constructs: "
                "use CCA_ObjArrayTemplate for this element type");

public:
  CCA_ArrayTemplate() = default;
  CCA_ArrayTemplate(const CCA_ArrayTemplate&) = default;
  CCA_ArrayTemplate& operator=(const CCA_ArrayTemplate&) = default;
};

template <class T>
class CCA_ObjArrayTemplate : public CCA_ArrayBase<T, true> {
public:
  CCA_ObjArrayTemplate() = default;
  CCA_ObjArrayTemplate(const CCA_ObjArrayTemplate&) = default;
  CCA_ObjArrayTemplate& operator=(const CCA_ObjArrayTemplate&) = default;
};

#endif
