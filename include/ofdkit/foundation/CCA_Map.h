#ifndef OFDKIT_FOUNDATION_CCA_MAP_H
#define OFDKIT_FOUNDATION_CCA_MAP_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_Plex.h"
#include "ofdkit/base/CCA_String.h"

// Chained hash maps. Four forms share one layout and growth rule:
//   CCA_Map<K,V>        plain key, plain value
//   CCA_MapObj<K,V>     plain key, object value (strings, arrays)
//   CCA_ObjMap<K,V>     string key, plain value
//   CCA_ObjMapObj<K,V>  string key, object value
// Plain keys are 32-bit integers or pointers; string keys are CCA_String or
// CCA_WString, hashed with HashKey once and the hash kept in the node.
//
// Nodes come in blocks from CCA_Plex and never move, so references to values
// stay valid until their entry is removed. Only RemoveAll (and so the
// destructor, assignment and the removal of the last entry) takes the map's
// lock; owners that share a map between threads lock it around compound steps.

// Hash of a plain key: 32-bit integers by value, pointers folded to 32 bits.
template <class K>
inline uint32_t CA_HashPlainKey(K key) {
  if constexpr (std::is_pointer<K>::value) {
    uint64_t p = uint64_t(reinterpret_cast<uintptr_t>(key));
    return uint32_t((p >> 31) ^ p);
  } else {
    static_assert(std::is_integral<K>::value && sizeof(K) <= 4, "plain map keys are 32-bit integers or pointers");
    return uint32_t(key);
  }
}

// A map node. Key and value sit in unions so that the node's own lifetime
// (one per slot of a block, for the block's life) is apart from that of the
// entry it holds: the map constructs key and value when it hands the node out
// and destroys them when the entry goes.
template <class K, class V, bool kObjectKey>
struct CCA_MapAssoc {
  CCA_MapAssoc* pNext;
  union {
    K key;
  };
  union {
    V value;
  };
  CCA_MapAssoc() {}
  ~CCA_MapAssoc() {}
};

template <class K, class V>
struct CCA_MapAssoc<K, V, true> {
  CCA_MapAssoc* pNext;
  uint32_t nHashValue;
  union {
    K key;
  };
  union {
    V value;
  };
  CCA_MapAssoc() {}
  ~CCA_MapAssoc() {}
};

// The shared implementation. Derived is the concrete map class, so that every
// map type owns its own fallback value.
template <class Derived, class K, class V, bool kObjectKey>
class CCA_MapBase : public CCA_MutexObject {
public:
  typedef CCA_MapAssoc<K, V, kObjectKey> CAssoc;

  int GetCount() const { return m_nCount; }
  int IsEmpty() const { return m_nCount == 0 ? 1 : 0; }

  // Finds or inserts the key. When no entry can be made, the reference is to
  // this map type's fallback value, emptied first so that no earlier failed
  // write shows through; a write to it reaches no map.
  V& operator[](const K& key) {
    static V s_fallback;
    if (CAssoc* node = FindOrInsert(key)) return node->value;
    s_fallback = V();
    return s_fallback;
  }
  // A copy of the value, or an empty value when the key is absent; never inserts.
  V operator[](const K& key) const {
    uint32_t hash;
    const CAssoc* node = GetAssocAt(key, hash);
    return node ? node->value : V();
  }
  // 1 with the value assigned to value, or 0 with value untouched.
  int Lookup(const K& key, V& value) const {
    uint32_t hash;
    const CAssoc* node = GetAssocAt(key, hash);
    if (!node) return 0;
    value = node->value;
    return 1;
  }
  // Stores the value unless the entry cannot be made.
  void SetAt(const K& key, const V& value) {
    if (CAssoc* node = FindOrInsert(key)) node->value = value;
  }
  int RemoveKey(const K& key);
  void RemoveAll();
  // Sets the bucket count for about n entries. Entries are not relinked, so a
  // map that holds any is left alone.
  void InitHashTable(int n, int allocNow = 1);

  // Before the first step of a non-empty map the position is all ones; each
  // step leaves it on the entry that comes next, null after the last.
  __CA_POSITION* GetStartPosition() const { return m_nCount ? StartPosition() : nullptr; }
  void GetNextAssoc(__CA_POSITION*& position, K& key, V& value) const;

  // The node of the key or null; hash receives the key's hash either way.
  CAssoc* GetAssocAt(const K& key, uint32_t& hash) const;
  // The node of the key, made (with an empty value) when the map has none,
  // hashing the key once; null when memory runs out.
  CAssoc* GetOrAddAssoc(const K& key) { return FindOrInsert(key); }
  // A fresh, unlinked node with an empty key and value, counted as an entry;
  // grows the table first when it is full. Null when memory runs out.
  CAssoc* NewAssoc();
  // Destroys an unlinked node's entry and recycles the node.
  void FreeAssoc(CAssoc* node);

  unsigned int GetHashTableSizeForTest() const { return m_nHashTableSize; }
  bool HasHashTableForTest() const { return m_pHashTable != nullptr; }
  int GetBlockCountForTest() const {
    int blocks = 0;
    for (const CCA_Plex* block = m_pBlocks; block; block = block->pNext) ++blocks;
    return blocks;
  }

protected:
  explicit CCA_MapBase(int blockSize) noexcept
      : m_pHashTable(nullptr),
        m_nHashTableSize(17),
        m_pFreeList(nullptr),
        m_pBlocks(nullptr),
        m_nCount(0),
        m_nBlockSize(std::max(1, blockSize)) {}
  CCA_MapBase(const CCA_MapBase& source) : CCA_MapBase(10) { *this = source; }
  // Rebuilds the source's buckets with every chain in the same order.
  CCA_MapBase& operator=(const CCA_MapBase& source);
  ~CCA_MapBase() { RemoveAll(); }

private:
  static __CA_POSITION* StartPosition() { return reinterpret_cast<__CA_POSITION*>(~uintptr_t(0)); }
  static uint32_t HashOf(const K& key) {
    if constexpr (kObjectKey)
      return HashKey(key);
    else
      return CA_HashPlainKey<K>(key);
  }
  // String keys are compared only where the kept hash agrees.
  static bool Matches(const CAssoc* node, const K& key, uint32_t hash) {
    if constexpr (kObjectKey)
      return node->nHashValue == hash && node->key.Compare(key) == 0;
    else
      return node->key == key;
  }
  uint32_t BucketOf(const CAssoc* node) const {
    if constexpr (kObjectKey)
      return node->nHashValue % m_nHashTableSize;
    else
      return HashOf(node->key) % m_nHashTableSize;
  }
  static CAssoc** AllocTable(unsigned int size) {
    auto* table = static_cast<CAssoc**>(CA_AllocMemory(size_t(size) * sizeof(CAssoc*)));
    if (table) std::memset(static_cast<void*>(table), 0, size_t(size) * sizeof(CAssoc*));
    return table;
  }
  static void DestroyEntry(CAssoc* node) {
    node->value.~V();
    node->key.~K();
  }
  CAssoc* FirstNodeFrom(unsigned int bucket) const {
    for (; bucket < m_nHashTableSize; ++bucket)
      if (m_pHashTable[bucket]) return m_pHashTable[bucket];
    return nullptr;
  }
  CAssoc* FindOrInsert(const K& key);
  bool GrowTable();
  void RelinkBlock(CCA_Plex* block, const CAssoc* stop);
  CAssoc* TakeFreeNode();

  CAssoc** m_pHashTable;
  unsigned int m_nHashTableSize;
  CAssoc* m_pFreeList;
  CCA_Plex* m_pBlocks;
  int m_nCount;
  int m_nBlockSize;
};

template <class Derived, class K, class V, bool kObjectKey>
typename CCA_MapBase<Derived, K, V, kObjectKey>::CAssoc* CCA_MapBase<Derived, K, V, kObjectKey>::GetAssocAt(
    const K& key, uint32_t& hash) const {
  hash = HashOf(key);
  if (!m_pHashTable) return nullptr;
  for (CAssoc* node = m_pHashTable[hash % m_nHashTableSize]; node; node = node->pNext)
    if (Matches(node, key, hash)) return node;
  return nullptr;
}

template <class Derived, class K, class V, bool kObjectKey>
typename CCA_MapBase<Derived, K, V, kObjectKey>::CAssoc* CCA_MapBase<Derived, K, V, kObjectKey>::FindOrInsert(
    const K& key) {
  uint32_t hash;
  if (CAssoc* node = GetAssocAt(key, hash)) return node;
  bool madeTable = false;
  if (!m_pHashTable) {
    unsigned int size = unsigned(CalcHashTableSize(int(m_nHashTableSize)));
    m_pHashTable = AllocTable(size);
    if (!m_pHashTable) return nullptr;
    m_nHashTableSize = size;
    madeTable = true;
  }
  CAssoc* node = NewAssoc();
  if (!node) {
    // Leave an empty map holding no memory, as it was.
    if (madeTable) {
      CA_FreeMemory(m_pHashTable);
      m_pHashTable = nullptr;
    }
    return nullptr;
  }
  if constexpr (kObjectKey) node->nHashValue = hash;
  node->key = key;
  CAssoc*& head = m_pHashTable[hash % m_nHashTableSize];
  node->pNext = head;
  head = node;
  return node;
}

template <class Derived, class K, class V, bool kObjectKey>
typename CCA_MapBase<Derived, K, V, kObjectKey>::CAssoc* CCA_MapBase<Derived, K, V, kObjectKey>::NewAssoc() {
  // A table that cannot grow refuses the entry rather than overfilling:
  // relinking from the blocks relies on the table never being full while a
  // removed node waits on the free list.
  if (unsigned(m_nCount) >= m_nHashTableSize && !GrowTable()) return nullptr;
  return TakeFreeNode();
}

template <class Derived, class K, class V, bool kObjectKey>
bool CCA_MapBase<Derived, K, V, kObjectKey>::GrowTable() {
  int64_t wanted = std::min<int64_t>(int64_t(m_nCount) + m_nCount / 2, INT_MAX);
  unsigned int size = unsigned(CalcHashTableSize(int(wanted)));
  if (size <= m_nHashTableSize) return true;
  CAssoc** table = AllocTable(size);
  if (!table) return false;
  CA_FreeMemory(m_pHashTable);
  m_pHashTable = table;
  m_nHashTableSize = size;
  // Relink by walking the blocks: the older ones are full of live entries, and
  // the newest is live up to the head of the free list, because removed nodes
  // are reused before fresh ones and the table fills only once they all are.
  if (m_pBlocks) {
    for (CCA_Plex* block = m_pBlocks->pNext; block; block = block->pNext) RelinkBlock(block, nullptr);
    RelinkBlock(m_pBlocks, m_pFreeList);
  }
  return true;
}

template <class Derived, class K, class V, bool kObjectKey>
void CCA_MapBase<Derived, K, V, kObjectKey>::RelinkBlock(CCA_Plex* block, const CAssoc* stop) {
  auto* nodes = static_cast<CAssoc*>(block->data());
  for (int i = 0; i < m_nBlockSize && nodes + i != stop; ++i) {
    CAssoc* node = nodes + i;
    CAssoc*& head = m_pHashTable[BucketOf(node)];
    node->pNext = head;
    head = node;
  }
}

template <class Derived, class K, class V, bool kObjectKey>
typename CCA_MapBase<Derived, K, V, kObjectKey>::CAssoc* CCA_MapBase<Derived, K, V, kObjectKey>::TakeFreeNode() {
  if (!m_pFreeList) {
    CCA_Plex* block = CCA_Plex::Create(m_pBlocks, unsigned(m_nBlockSize), unsigned(sizeof(CAssoc)));
    if (!block) return nullptr;
    // Chained so that the block's first node is handed out first.
    auto* nodes = static_cast<CAssoc*>(block->data());
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      CAssoc* node = ::new (static_cast<void*>(nodes + i)) CAssoc;
      node->pNext = m_pFreeList;
      m_pFreeList = node;
    }
  }
  CAssoc* node = m_pFreeList;
  m_pFreeList = node->pNext;
  ++m_nCount;
  node->pNext = nullptr;
  ::new (static_cast<void*>(std::addressof(node->key))) K();
  ::new (static_cast<void*>(std::addressof(node->value))) V();
  return node;
}

template <class Derived, class K, class V, bool kObjectKey>
void CCA_MapBase<Derived, K, V, kObjectKey>::FreeAssoc(CAssoc* node) {
  DestroyEntry(node);
  node->pNext = m_pFreeList;
  m_pFreeList = node;
  if (--m_nCount == 0) RemoveAll();
}

template <class Derived, class K, class V, bool kObjectKey>
int CCA_MapBase<Derived, K, V, kObjectKey>::RemoveKey(const K& key) {
  if (!m_pHashTable) return 0;
  const uint32_t hash = HashOf(key);
  CAssoc** link = &m_pHashTable[hash % m_nHashTableSize];
  for (CAssoc* node = *link; node; link = &node->pNext, node = *link) {
    if (Matches(node, key, hash)) {
      *link = node->pNext;
      FreeAssoc(node);
      return 1;
    }
  }
  return 0;
}

template <class Derived, class K, class V, bool kObjectKey>
void CCA_MapBase<Derived, K, V, kObjectKey>::RemoveAll() {
  // A map that never held anything has nothing to free; returning first
  // spares short-lived maps the lock.
  if (!m_pHashTable && !m_pBlocks && !m_nCount) return;
  CCA_MutexLock lock(this);
  if (m_pHashTable) {
    if constexpr (!std::is_trivially_destructible<K>::value || !std::is_trivially_destructible<V>::value) {
      for (unsigned int bucket = 0; bucket < m_nHashTableSize; ++bucket)
        for (CAssoc* node = m_pHashTable[bucket]; node; node = node->pNext) DestroyEntry(node);
    }
    CA_FreeMemory(m_pHashTable);
    m_pHashTable = nullptr;
  }
  m_nCount = 0;
  m_pFreeList = nullptr;
  if (m_pBlocks) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

template <class Derived, class K, class V, bool kObjectKey>
void CCA_MapBase<Derived, K, V, kObjectKey>::InitHashTable(int n, int allocNow) {
  if (m_nCount) return;
  m_nHashTableSize = unsigned(CalcHashTableSize(n));
  CA_FreeMemory(m_pHashTable);
  m_pHashTable = allocNow ? AllocTable(m_nHashTableSize) : nullptr;
}

template <class Derived, class K, class V, bool kObjectKey>
void CCA_MapBase<Derived, K, V, kObjectKey>::GetNextAssoc(__CA_POSITION*& position, K& key, V& value) const {
  CAssoc* node = reinterpret_cast<CAssoc*>(position);
  if (position == StartPosition()) node = m_pHashTable ? FirstNodeFrom(0) : nullptr;
  if (!node) {
    position = nullptr;
    return;
  }
  CAssoc* next = node->pNext;
  if (!next) next = FirstNodeFrom(BucketOf(node) + 1);
  position = reinterpret_cast<__CA_POSITION*>(next);
  key = node->key;
  value = node->value;
}

template <class Derived, class K, class V, bool kObjectKey>
CCA_MapBase<Derived, K, V, kObjectKey>& CCA_MapBase<Derived, K, V, kObjectKey>::operator=(const CCA_MapBase& source) {
  if (this == &source) return *this;
  RemoveAll();
  m_nHashTableSize = source.m_nHashTableSize;
  m_nBlockSize = source.m_nBlockSize;
  if (!source.m_pHashTable || !source.m_pBlocks) return *this;
  m_pHashTable = AllocTable(m_nHashTableSize);
  if (!m_pHashTable) return *this;
  // The copy holds no more entries than its table has buckets, so taking
  // nodes never calls for growth, which would reorder the chains being built.
  for (unsigned int bucket = 0; bucket < m_nHashTableSize; ++bucket) {
    CAssoc** tail = &m_pHashTable[bucket];
    for (const CAssoc* from = source.m_pHashTable[bucket]; from; from = from->pNext) {
      CAssoc* node = TakeFreeNode();
      if (!node) {
        // Out of memory: an empty map rather than an arbitrary part of the source.
        RemoveAll();
        return *this;
      }
      if constexpr (kObjectKey) node->nHashValue = from->nHashValue;
      node->key = from->key;
      node->value = from->value;
      *tail = node;
      tail = &node->pNext;
    }
  }
  return *this;
}

template <class K, class V>
class CCA_Map : public CCA_MapBase<CCA_Map<K, V>, K, V, false> {
  static_assert(std::is_trivially_copyable<V>::value, "CCA_Map values are plain: use CCA_MapObj");

public:
  explicit CCA_Map(int blockSize = 10) noexcept : CCA_MapBase<CCA_Map<K, V>, K, V, false>(blockSize) {}
  CCA_Map(const CCA_Map&) = default;
  CCA_Map& operator=(const CCA_Map&) = default;
};

template <class K, class V>
class CCA_MapObj : public CCA_MapBase<CCA_MapObj<K, V>, K, V, false> {
public:
  explicit CCA_MapObj(int blockSize = 10) noexcept : CCA_MapBase<CCA_MapObj<K, V>, K, V, false>(blockSize) {}
  CCA_MapObj(const CCA_MapObj&) = default;
  CCA_MapObj& operator=(const CCA_MapObj&) = default;
};

template <class K, class V>
class CCA_ObjMap : public CCA_MapBase<CCA_ObjMap<K, V>, K, V, true> {
  static_assert(std::is_trivially_copyable<V>::value, "CCA_ObjMap values are plain: use CCA_ObjMapObj");

public:
  explicit CCA_ObjMap(int blockSize = 10) noexcept : CCA_MapBase<CCA_ObjMap<K, V>, K, V, true>(blockSize) {}
  CCA_ObjMap(const CCA_ObjMap&) = default;
  CCA_ObjMap& operator=(const CCA_ObjMap&) = default;
};

template <class K, class V>
class CCA_ObjMapObj : public CCA_MapBase<CCA_ObjMapObj<K, V>, K, V, true> {
public:
  explicit CCA_ObjMapObj(int blockSize = 10) noexcept : CCA_MapBase<CCA_ObjMapObj<K, V>, K, V, true>(blockSize) {}
  CCA_ObjMapObj(const CCA_ObjMapObj&) = default;
  CCA_ObjMapObj& operator=(const CCA_ObjMapObj&) = default;
};

#endif
