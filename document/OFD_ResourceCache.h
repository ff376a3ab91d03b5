#ifndef OFDKIT_DOCUMENT_OFD_RESOURCECACHE_H
#define OFDKIT_DOCUMENT_OFD_RESOURCECACHE_H

#include <atomic>

#include "foundation/OFD_MapHelpers.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_ColorSpace;
class COFD_CompositeGraphicUnit;
class COFD_DrawParam;
class COFD_Font;
class COFD_MultiMedia;
class ICA_XMLNode;

// The objects a resource container makes from the resource elements of one
// kind: each element gives at most one object, made on its first request and
// found until it is removed; kept until the cache is cleared.
//
// A removed object is parked, not freed: colours, page objects and images of
// pages loaded earlier still point at it. Each make reserves the room its
// parking will need, so that a removal never fails for want of memory.
//
// The cache owns its objects; callers never free an object it gave them. It
// frees them with the function that came with their making (by default
// `delete`, instantiated where FindOrMake is called and the type is complete),
// so clearing a cache never needs the complete type of its objects.
//
// Every operation holds the cache's lock (the CCA_MutexObject base) for its
// whole length, a find-or-make included, so that two threads asking for one
// element get one object. The lock is re-entrant: a maker may look up elements
// of the same cache on its own thread. Lock order: a cache before the document
// lock (makers read parts), and the composite-unit cache before the others.
template <class T>
class OFD_ResourceCache : public CCA_MutexObject {
public:
  typedef void (*FreeFunc)(T* object);

  OFD_ResourceCache() : m_pFree(nullptr) {}
  ~OFD_ResourceCache() { Clear(); }
  OFD_ResourceCache(const OFD_ResourceCache&) = delete;
  OFD_ResourceCache& operator=(const OFD_ResourceCache&) = delete;

  // The object made for the element; null when there is none.
  T* Find(ICA_XMLNode* element) const {
    if (!element) return nullptr;
    CCA_MutexLock lock(this);
    T* object = nullptr;
    m_Objects.Lookup(element, object);
    return object;
  }

  // The object of the element, made with make() when the cache has none yet.
  // make() returns a new object or null; a null result is not remembered, so
  // the next request tries again. An object that cannot be stored or given
  // its parking room (memory ran out) is freed and null returned. A null
  // element gives null without make.
  template <class Make>
  T* FindOrMake(ICA_XMLNode* element, Make make, FreeFunc free = &DeleteObject) {
    if (!element) return nullptr;
    CCA_MutexLock lock(this);
    T* object = nullptr;
    if (m_Objects.Lookup(element, object)) return object;
    object = make();
    if (!object) return nullptr;
    m_pFree = free;
    // After make(), which may add objects of its own to this cache.
    if (!m_Parked.Reserve(m_Objects.GetCount() + m_Parked.GetSize() + 1) ||
        !OFD_SetAtChecked(m_Objects, element, object)) {
      free(object);
      return nullptr;
    }
    m_bUsed.store(true, std::memory_order_release);
    return object;
  }

  // Drops the entry of the object (found by identity) and parks the object:
  // 1; 0 when the cache does not hold it, which is then left alone.
  int Remove(const T* object) {
    if (!object) return 0;
    CCA_MutexLock lock(this);
    for (__CA_POSITION* position = m_Objects.GetStartPosition(); position;) {
      ICA_XMLNode* element = nullptr;
      T* held = nullptr;
      m_Objects.GetNextAssoc(position, element, held);
      if (held != object) continue;
      m_Objects.RemoveKey(element);
      m_Parked.Add(held);
      return 1;
    }
    return 0;
  }

  // Drops the entry of the element, if any, and parks its object.
  void RemoveElement(ICA_XMLNode* element) {
    CCA_MutexLock lock(this);
    T* object = nullptr;
    if (!element || !m_Objects.Lookup(element, object)) return;
    m_Objects.RemoveKey(element);
    m_Parked.Add(object);
  }

  // Frees every object, the parked ones too, and empties the cache. A cache
  // that never held an object (most pages' caches) does not take its lock
  // for that.
  void Clear() {
    if (!m_bUsed.load(std::memory_order_acquire)) return;
    CCA_MutexLock lock(this);
    for (__CA_POSITION* position = m_Objects.GetStartPosition(); position;) {
      ICA_XMLNode* element = nullptr;
      T* object = nullptr;
      m_Objects.GetNextAssoc(position, element, object);
      m_pFree(object);
    }
    m_Objects.RemoveAll();
    for (int i = 0; i < m_Parked.GetSize(); ++i) m_pFree(m_Parked[i]);
    m_Parked.RemoveAll();
  }

  // Calls visit(element, object) for each entry until it returns true; true
  // when one did. The cache must not change while it is walked.
  template <class Visit>
  bool Any(Visit visit) const {
    CCA_MutexLock lock(this);
    for (__CA_POSITION* position = m_Objects.GetStartPosition(); position;) {
      ICA_XMLNode* element = nullptr;
      T* object = nullptr;
      m_Objects.GetNextAssoc(position, element, object);
      if (visit(element, object)) return true;
    }
    return false;
  }

  // The objects still found; parked ones do not count.
  int GetCount() const { return m_Objects.GetCount(); }
  // The objects by element, for a walk while nothing is made or removed.
  const CCA_Map<ICA_XMLNode*, T*>& GetObjects() const { return m_Objects; }

private:
  static void DeleteObject(T* object) { delete object; }

  CCA_Map<ICA_XMLNode*, T*> m_Objects;
  // Removed objects, freed only by Clear.
  CCA_ArrayTemplate<T*> m_Parked;
  // Set by the first object made; every object of a kind is freed alike.
  FreeFunc m_pFree;
  std::atomic<bool> m_bUsed{false};
};

// The five caches of a resource container, made with it.
struct OFD_ResourceCaches : public CCA_Object {
  OFD_ResourceCache<COFD_DrawParam> drawParams;
  OFD_ResourceCache<COFD_ColorSpace> colorSpaces;
  OFD_ResourceCache<COFD_Font> fonts;
  OFD_ResourceCache<COFD_MultiMedia> multiMedias;
  OFD_ResourceCache<COFD_CompositeGraphicUnit> compositeUnits;
};

#endif
