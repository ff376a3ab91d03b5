/*
 * Keeps bitmaps for reuse, counted against a byte budget and filtered by a pixel limit. One map
 * leads from a media's file location to a list of entries, the other from a bitmap back to that
 * location, so a bitmap can be closed or removed by its pointer alone. Adding or getting a bitmap
 * takes a reference and CloseCachedImage gives it back; an unreferenced entry stays until it is
 * cleared or removed. The maps, lists and byte count change together under m_ImageCacheLock, which
 * is taken again in nested calls and so must be recursive.
 */
#include <algorithm>
#include <memory>

#include "foundation/OFD_ReserveCommit.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/CCA_List.h"

namespace {

constexpr int64_t kBytesPerMegabyte = 1048576;

// One cached bitmap: the size it was offered with and who holds it.
struct OFD_ImageCacheEntry : public CCA_Object {
  // The count starts at 1 because whoever adds the bitmap goes on using it and closes it later.
  OFD_ImageCacheEntry(const CCA_Size& recorded, CCA_Dib* bitmap) : size(recorded), refs(1), dib(bitmap) {}
  CCA_Size size;
  int refs;
  CCA_Dib* dib;
};

CCA_String KeyOf(COFD_MultiMedia* media) {
  CCA_String key = media->GetMediaFile();
  return key.IsEmpty() ? media->GetSignedVMediaFile() : key;
}

// Widened before multiplying: 50000 rows of 100000 bytes make 5000000000, more than a 32-bit int
// holds.
int64_t BytesOf(const CCA_Dib* dib) { return int64_t(dib->GetHeight()) * dib->GetPitch(); }

// The position is passed by value, so the caller's copy still names this entry afterwards, as
// DropCachedEntry needs for RemoveAt.
OFD_ImageCacheEntry* EntryAt(CCA_List* list, __CA_POSITION* position) {
  return static_cast<OFD_ImageCacheEntry*>(list->GetNext(position));
}

// The position of the entry holding the bitmap; null when the list has none.
__CA_POSITION* FindEntry(CCA_List* list, const CCA_Dib* dib) {
  for (__CA_POSITION* position = list->GetHeadPosition(); position;) {
    __CA_POSITION* at = position;
    if (static_cast<OFD_ImageCacheEntry*>(list->GetNext(position))->dib == dib) return at;
  }
  return nullptr;
}

}  // namespace

void COFD_Document::SetImageCacheMaxSize(unsigned short megabytes) {
  CCA_MutexLock lock(m_ImageCacheLock);
  m_nImageCacheMaxSize = int64_t(megabytes) * kBytesPerMegabyte;
}

// The limit is an area, not a bound on each side: 2000 x 1000 admits a 4000 x 400 bitmap (1600000
// pixels), while one of exactly 2000000 pixels is refused.
void COFD_Document::SetImageCacheLimit(unsigned short width, unsigned short height) {
  CCA_MutexLock lock(m_ImageCacheLock);
  m_nImageCacheLimit = int64_t(width) * height;
}

int64_t COFD_Document::GetImageCacheSize() const {
  CCA_MutexLock lock(m_ImageCacheLock);
  return m_nImageCacheSize;
}

// On 1 the cache owns the bitmap and the caller holds one reference; on 0 it stays the caller's.
// CloseCachedImage suits both cases, since it deletes a bitmap the cache does not list.
int COFD_Document::AddCachedImage(COFD_MultiMedia* media, CCA_Dib* dib, const CCA_Size& size) {
  if (!media || !dib) return 0;
  CCA_MutexLock lock(m_ImageCacheLock);
  if (m_nImageCacheMaxSize <= 0 || int64_t(dib->GetWidth()) * dib->GetHeight() >= m_nImageCacheLimit) return 0;
  // Media without any location would all share one key.
  CCA_String key = KeyOf(media);
  if (key.IsEmpty()) return 0;
  if (m_ImageCacheKeys.IsEmpty()) m_nImageCacheSize = 0;
  // The budget is tested before the new bitmap is counted, so with 10 MB allowed and 9 MB used, a
  // 5 MB bitmap still goes in. Clearing must precede the lookup below, as it may delete this key's
  // list.
  if (m_nImageCacheSize >= m_nImageCacheMaxSize) ClearImageRenderCaches(false);

  std::unique_ptr<OFD_ImageCacheEntry> entry(new OFD_ImageCacheEntry(size, dib));
  CCA_List* list = nullptr;
  std::unique_ptr<CCA_List> newList;
  if (!m_ImageCacheKeys.Lookup(key, list) || !list) {
    newList.reset(new CCA_List(10));
    list = newList.get();
  }
  if (!entry || !list) return 0;
  OFD_MapEntryReservation<CCA_ObjMap<CCA_String, CCA_List*>, CCA_String, CCA_List*> keyed(m_ImageCacheKeys, key, list);
  OFD_MapEntryReservation<CCA_MapObj<const CCA_Dib*, CCA_String>, const CCA_Dib*, CCA_String> located(m_ImageCacheDibs,
                                                                                                      dib, key);
  // Until both Keep calls, a failure leaves the new list and entry to their unique_ptrs, and the
  // bitmap to the caller.
  if (!keyed || !located || !list->AddTail(entry.get())) return 0;
  keyed.Keep();
  located.Keep();
  newList.release();
  entry.release();
  m_nImageCacheSize += BytesOf(dib);
  return 1;
}

const CCA_Dib* COFD_Document::GetCachedImage(COFD_MultiMedia* media, const CCA_Size& size) {
  if (!media) return nullptr;
  CCA_MutexLock lock(m_ImageCacheLock);
  CCA_List* list = nullptr;
  if (!m_ImageCacheKeys.Lookup(KeyOf(media), list) || !list) return nullptr;
  for (__CA_POSITION* position = list->GetHeadPosition(); position;) {
    OFD_ImageCacheEntry* entry = static_cast<OFD_ImageCacheEntry*>(list->GetNext(position));
    const int width = entry->dib->GetWidth();
    const int height = entry->dib->GetHeight();
    // A bitmap as large as its recorded size serves any request: 200 x 100 recorded as 200 x 100
    // is returned even for 800 x 400. One recorded as larger must cover the requested width and
    // height.
    const bool asRecorded = width == entry->size.width && height == entry->size.height;
    if (asRecorded || (width >= size.width && height >= size.height)) {
      ++entry->refs;
      return entry->dib;
    }
  }
  return nullptr;
}

void COFD_Document::CloseCachedImage(const CCA_Dib* dib) {
  if (!dib) return;
  CCA_MutexLock lock(m_ImageCacheLock);
  CCA_String key;
  CCA_List* list = nullptr;
  if (m_ImageCacheDibs.Lookup(dib, key) && m_ImageCacheKeys.Lookup(key, list) && list) {
    if (__CA_POSITION* position = FindEntry(list, dib)) {
      --EntryAt(list, position)->refs;
      return;
    }
  }
  delete dib;
}

// The caller holds the lock and follows up with DropEmptyCacheKey. The bitmap is deleted last
// because its pointer and byte size are needed first.
void COFD_Document::DropCachedEntry(CCA_List* list, __CA_POSITION* position) {
  OFD_ImageCacheEntry* entry = EntryAt(list, position);
  m_ImageCacheDibs.RemoveKey(entry->dib);
  m_nImageCacheSize = std::max<int64_t>(0, m_nImageCacheSize - BytesOf(entry->dib));
  list->RemoveAt(position);
  delete entry->dib;
  delete entry;
}

void COFD_Document::DropEmptyCacheKey(const CCA_String& key, CCA_List* list) {
  if (list->GetCount() != 0) return;
  m_ImageCacheKeys.RemoveKey(key);
  delete list;
}

// With `all` set, bitmaps still referenced are deleted too, so their holders must be done with
// them.
void COFD_Document::ClearImageRenderCaches(bool all) {
  CCA_MutexLock lock(m_ImageCacheLock);
  for (__CA_POSITION* keys = m_ImageCacheKeys.GetStartPosition(); keys;) {
    CCA_String key;
    CCA_List* list = nullptr;
    m_ImageCacheKeys.GetNextAssoc(keys, key, list);
    if (!list) continue;
    for (__CA_POSITION* position = list->GetHeadPosition(); position;) {
      // The walk moves on before the entry goes, so unlinking it is safe.
      __CA_POSITION* at = position;
      const OFD_ImageCacheEntry* entry = static_cast<OFD_ImageCacheEntry*>(list->GetNext(position));
      if (all || entry->refs <= 0) DropCachedEntry(list, at);
    }
    // The walk has already moved past the key, so it may go.
    DropEmptyCacheKey(key, list);
  }
  if (all) m_nImageCacheSize = 0;
}

// Drops the bitmaps under the media's key whatever their reference counts, including those added
// for other media with the same location.
void COFD_Document::RemoveCachedImage(COFD_MultiMedia* media) {
  if (!media) return;
  CCA_MutexLock lock(m_ImageCacheLock);
  CCA_String key = KeyOf(media);
  CCA_List* list = nullptr;
  if (!m_ImageCacheKeys.Lookup(key, list) || !list) return;
  while (__CA_POSITION* position = list->GetHeadPosition()) DropCachedEntry(list, position);
  DropEmptyCacheKey(key, list);
}

void COFD_Document::RemoveCachedImage(const CCA_Dib* dib) {
  if (!dib) return;
  CCA_MutexLock lock(m_ImageCacheLock);
  CCA_String key;
  CCA_List* list = nullptr;
  if (!m_ImageCacheDibs.Lookup(dib, key) || !m_ImageCacheKeys.Lookup(key, list) || !list) return;
  if (__CA_POSITION* position = FindEntry(list, dib)) DropCachedEntry(list, position);
  DropEmptyCacheKey(key, list);
}
