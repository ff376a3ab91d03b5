/*
 * Serves package parts by location from memory and asks the host's callback for those not held
 * yet. The map finds an entry by location, while the access order runs from least to most recently
 * used. A hit moves its entry to the tail; a miss is fetched, copied to the caller, then cached
 * after TrimCache has made room from the head. IsCached and LoadData hold the lock throughout, the
 * callback included.
 */
#include "package/COFD_NetLoader.h"

#include <new>

#include "foundation/OFD_MapHelpers.h"
#include "ofdkit/base/CA_Memory.h"

struct COFD_NetLoader::Entry {
  CCA_String location;
  CCA_BinaryBuf bytes;
  // The entry's node in the access order.
  __CA_POSITION* position = nullptr;
};

COFD_NetLoader::COFD_NetLoader(COFD_Package* package, OFD_NetSyncLoadFunc callback, const void* handle)
    : m_pPackage(package),
      m_Callback(callback),
      m_pHandle(handle),
      m_nMaxCacheSize(kDefaultMaxCacheSize),
      m_nActualCacheSize(0) {}

COFD_NetLoader::~COFD_NetLoader() {
  // The access order owns the entries; the map only borrows them, so they are deleted once, here.
  for (__CA_POSITION* position = m_AccessOrder.GetHeadPosition(); position;)
    delete static_cast<Entry*>(m_AccessOrder.GetNext(position));
  m_AccessOrder.RemoveAll();
  m_Cache.RemoveAll();
}

void COFD_NetLoader::Touch(Entry* entry) {
  // A lone entry is the newest already. With others about, the removed node
  // waits on the free list and is taken straight back, so the move cannot fail.
  if (m_AccessOrder.GetCount() == 1) return;
  m_AccessOrder.RemoveAt(entry->position);
  entry->position = m_AccessOrder.AddTail(entry);
}

int COFD_NetLoader::IsCached(const char* location) {
  CCA_MutexLock lock(m_Lock);
  Entry* entry = nullptr;
  if (!location || !m_Cache.Lookup(CCA_String(location), entry)) return 0;
  Touch(entry);
  return 1;
}

int COFD_NetLoader::LoadData(const char* location, CCA_BinaryBuf& out) {
  CCA_MutexLock lock(m_Lock);
  if (!location) return 0;
  CCA_String key(location);
  Entry* entry = nullptr;
  if (m_Cache.Lookup(key, entry)) {
    if (!out.CopyData(entry->bytes.GetBuffer(), entry->bytes.GetSize())) return 0;
    Touch(entry);
    return 1;
  }
  if (!m_Callback) return 0;
  unsigned char* data = nullptr;
  unsigned int size = 0;
  int answered = m_Callback(m_pHandle, location, data, size);
  // The loader frees the callback's buffer with CA_FreeMemory, even when the callback reports
  // failure.
  if (!answered || !data) {
    if (data) CA_FreeMemory(data);
    return 0;
  }
  bool copied = out.CopyData(data, size);
  CA_FreeMemory(data);
  if (!copied) return 0;

  // The part is delivered whether or not it can be cached.
  entry = new (std::nothrow) Entry;
  if (!entry) return 1;
  entry->location = key;
  if (!entry->bytes.CopyData(out.GetBuffer(), out.GetSize())) {
    delete entry;
    return 1;
  }
  // Trimming before the entry is linked keeps it from evicting the newcomer.
  TrimCache(size);
  entry->position = m_AccessOrder.AddTail(entry);
  if (!entry->position) {
    delete entry;
    return 1;
  }
  if (!OFD_SetAtChecked(m_Cache, key, entry)) {
    m_AccessOrder.RemoveAt(entry->position);
    delete entry;
    return 1;
  }
  // Counted only once both containers hold the entry, so the failure exits above need no
  // correction.
  m_nActualCacheSize += size;
  return 1;
}

// A limit of 0 turns trimming off. With limit 100, 90 held and 20 incoming, the target is 30:
// oldest entries of 10 and 25 go, leaving 55.
void COFD_NetLoader::TrimCache(uint64_t incoming) {
  if (m_nMaxCacheSize == 0 || m_nActualCacheSize + incoming <= m_nMaxCacheSize) return;
  // Signed, because the last eviction may overshoot below zero.
  int64_t target = (int64_t)(m_nActualCacheSize / 3);
  while (target > 0 && m_AccessOrder.GetCount() > 0) {
    __CA_POSITION* position = m_AccessOrder.GetHeadPosition();
    Entry* oldest = static_cast<Entry*>(m_AccessOrder.GetNext(position));
    uint64_t size = oldest->bytes.GetSize();
    m_nActualCacheSize -= size;
    target -= (int64_t)size;
    m_AccessOrder.RemoveAt(oldest->position);
    m_Cache.RemoveKey(oldest->location);
    delete oldest;
  }
}
