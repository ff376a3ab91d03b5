#ifndef OFDKIT_PACKAGE_COFD_NETLOADER_H
#define OFDKIT_PACKAGE_COFD_NETLOADER_H

#include <cstdint>

#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_List.h"
#include "ofdkit/foundation/CCA_Map.h"
#include "ofdkit/package/COFD_Package.h"

// Fetches the parts of a network package through the host's callback and
// keeps them in a byte-limited cache, least recently used out first. Parts
// are keyed by their normalised location (no leading "/"). IsCached and
// LoadData hold the loader's lock, the callback included.
class COFD_NetLoader {
public:
  static const unsigned int kDefaultMaxCacheSize = 0x3200000;

  COFD_NetLoader(COFD_Package* package, OFD_NetSyncLoadFunc callback, const void* handle);
  virtual ~COFD_NetLoader();
  COFD_NetLoader(const COFD_NetLoader&) = delete;
  COFD_NetLoader& operator=(const COFD_NetLoader&) = delete;

  // 1 when the part is cached (it becomes the most recently used); fetches nothing.
  virtual int IsCached(const char* location);
  // The part's bytes into out, from the cache or else from the callback
  // (and then cached); 0 when the callback fails or gives no data.
  virtual int LoadData(const char* location, CCA_BinaryBuf& out);
  // 0: no limit.
  virtual void SetMaxCacheSize(unsigned int size) { m_nMaxCacheSize = size; }
  virtual unsigned int GetMaxCacheSize() const { return m_nMaxCacheSize; }
  virtual uint64_t GetActualCacheSize() const { return m_nActualCacheSize; }

  COFD_Package* GetPackage() const { return m_pPackage; }

protected:
  struct Entry;
  // Makes room for incoming bytes: past the limit, the oldest entries go
  // until a third of the cached bytes is freed.
  void TrimCache(uint64_t incoming);

private:
  void Touch(Entry* entry);

  COFD_Package* m_pPackage;
  CCA_ObjMap<CCA_String, Entry*> m_Cache;
  // Every cached entry once, least recently used first.
  CCA_List m_AccessOrder;
  OFD_NetSyncLoadFunc m_Callback;
  const void* m_pHandle;
  unsigned int m_nMaxCacheSize;
  uint64_t m_nActualCacheSize;
  CCA_MutexObject m_Lock;
};

#endif
