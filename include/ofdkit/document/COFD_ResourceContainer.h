#ifndef OFDKIT_DOCUMENT_COFD_RESOURCECONTAINER_H
#define OFDKIT_DOCUMENT_COFD_RESOURCECONTAINER_H

#include <atomic>

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class CCA_FontMgr;
class COFD_ColorSpace;
class COFD_CompositeGraphicUnit;
class COFD_Document;
class COFD_DrawParam;
class COFD_Font;
class COFD_MultiMedia;
class COFD_Res;
class COFD_WMFont;
class ICA_XMLDoc;
class ICA_XMLNode;
struct OFD_ResourceCaches;
template <class T>
class OFD_ResourceCache;

// Host hook: the MD5 digest of a byte block, as text.
typedef CCA_String (*OFD_MD5DigestFunc)(unsigned char* data, int size);

// The resource files of a document (its PublicRes and DocumentRes files) or of
// a page (its PageRes files), every resource element of them indexed by ID,
// and caches for the resource objects of those elements. The object caches
// stay empty until the resource classes make objects.
//
// Not copyable: the files, cached objects and font manager have one owner.
// The destructor is not virtual and so not public to deleters of this base:
// documents and pages are deleted as what they are.
class OFDKIT_API COFD_ResourceContainer {
public:
  explicit COFD_ResourceContainer(int isDocument);
  COFD_ResourceContainer(const COFD_ResourceContainer&) = delete;
  COFD_ResourceContainer& operator=(const COFD_ResourceContainer&) = delete;

  // The container itself for a document, the page's document for a page.
  COFD_Document* GetDocument() const;
  int IsDocumentRes() const { return m_bDocument; }

  // Resource files that are package parts, in load or creation order. A
  // released file leaves its slot empty (null), so indexes stay stable.
  int GetResDocCount() const { return m_ResList.GetSize(); }
  // Null out of range and for a released slot.
  COFD_Res* GetResDoc(int index) const;
  int GetResDocIndex(COFD_Res* res) const;

  // The file that is to receive a new resource: the last file of the kind
  // (documentKind 1 a DocumentRes file, 0 a PublicRes or PageRes file) in the
  // in-memory or the persisted list, or a new one when none fits or forceNew.
  COFD_Res* PrepareResToAdd(int documentKind, int inMemory, int forceNew);
  // A new resource file: with inMemory an in-memory file that no part backs,
  // else a new part named in CommonData. A page gets null unless inMemory.
  COFD_Res* CreateNewRes(int documentKind, int inMemory);
  // Deletes the file without saving it, drops the ID, text-ID and
  // element-to-file entries of its elements, and takes the composite units
  // (with their composite-cache entries), draw parameters, colour spaces,
  // fonts and media loaded from them out of the caches; those stay alive
  // without an element, found no more, until the container goes, since loaded
  // pages may still point at them. 0 for an index out of range or a file the
  // container does not hold; 1 for an empty slot.
  int ReleaseResource(int index);
  int ReleaseResource(COFD_Res* res);

  // Enters the element under a numeric ID, replacing an earlier entry.
  void AddResource(unsigned int id, ICA_XMLNode* element);
  int GetResourceCount() const { return m_ResourceMap.GetCount(); }
  __CA_POSITION* GetFirstResourcePosition() const { return m_ResourceMap.GetStartPosition(); }
  void GetNextResource(__CA_POSITION*& position, unsigned int& id, ICA_XMLNode*& element) const;

  // The object of a resource element, made once under the kind's cache lock
  // and kept by the container; null for a null element (LoadColorSpace,
  // LoadMultiMedia and LoadCompositeGraphicUnit also for an element of
  // another kind) and when it cannot be made.
  // The caches are document/OFD_ResourceCache.h.
  COFD_DrawParam* LoadDrawParam(ICA_XMLNode* element);
  COFD_ColorSpace* LoadColorSpace(ICA_XMLNode* element);
  COFD_MultiMedia* LoadMultiMedia(ICA_XMLNode* element);
  COFD_Font* LoadFont(ICA_XMLNode* element);
  // The unit is registered in the composite cache under the element's ID
  // before its content loads, so that content naming the unit again (itself,
  // or through other units) gets the unit being loaded.
  COFD_CompositeGraphicUnit* LoadCompositeGraphicUnit(ICA_XMLNode* element);

  // Forget a loaded object: it is found no more but lives on until the
  // container goes, for the pages that still point at it. An object the cache
  // does not hold is left alone. Its element stays in its file (COFD_Res
  // removes it) and in the indexes.
  void RemoveDrawParam(COFD_DrawParam* drawParam);
  void RemoveColorSpace(COFD_ColorSpace* colorSpace);
  void RemoveFont(COFD_Font* font);
  void RemoveMultiMedia(COFD_MultiMedia* media);
  // Its composite-cache entry goes too.
  void RemoveComposite(COFD_CompositeGraphicUnit* unit);
  // 1 when another colour space (font, media) of the container, with a
  // different ID, names the same profile (FontFile, media file) location,
  // whether it is loaded or only indexed (a page also asks its document); 0
  // for null or for one that names no file.
  int FindColorSpaceFile(COFD_ColorSpace* colorSpace);
  int FindFontFile(COFD_Font* font);
  int FindMeidaFile(COFD_MultiMedia* media);

  // The directory that locations written in a resource element are resolved
  // against, and the element of a numeric resource ID.
  virtual CCA_String GetResourceDir(ICA_XMLNode* element) = 0;
  virtual ICA_XMLNode* GetResource(unsigned int id) const = 0;
  // Lookups by ID: null for ID 0, an empty text or an ID not indexed. The
  // numeric forms record each ID found in the used-ID list.
  virtual COFD_DrawParam* LoadDrawParamByID(unsigned int id);
  virtual COFD_ColorSpace* LoadColorSpaceByID(unsigned int id);
  virtual COFD_Font* LoadFontByID(const CCA_String& id);
  virtual COFD_Font* LoadFontByID(unsigned int id);
  virtual COFD_MultiMedia* LoadMultiMediaByID(unsigned int id);
  virtual COFD_CompositeGraphicUnit* LoadCompositeGraphicUnitByID(unsigned int id);
  // The composite unit registered under the ID, also while it is loading.
  virtual COFD_CompositeGraphicUnit* GetCompositeCache(unsigned int id);
  void AddCompositeCache(unsigned int id, COFD_CompositeGraphicUnit* unit);

  // Every numeric ID asked for through the lookups above, repeats included.
  CCA_ArrayTemplate<unsigned int>& GetUsedIDs() { return m_UsedIDs; }

  static void SetMD5DigestFunc(OFD_MD5DigestFunc func) { m_MD5DigestFunc = func; }
  OFD_MD5DigestFunc GetMD5DigestFunc() const { return m_MD5DigestFunc; }
  // Digest of an image's data to its media file location, filled through the
  // digest hook on first use from the image media loaded so far (later ones
  // are not added); empty without the hook.
  CCA_ObjMapObj<CCA_String, CCA_String>* GetImageMultiMediaMap();

  void SetUseWMFonts(int use) { m_bUseWMFonts = use; }
  int IsUseWMFonts() const { return m_bUseWMFonts; }
  void SetWMFont(COFD_WMFont* font) { m_pWMFont = font; }
  COFD_WMFont* GetWMFont() const { return m_pWMFont; }
  // The container takes the manager over and deletes the one it held (fonts
  // already made keep the engine they were made on).
  void SetFontMgr(CCA_FontMgr* manager);
  CCA_FontMgr* GetFontMgr() const { return m_pFontMgr; }

  static OFD_MD5DigestFunc m_MD5DigestFunc;

protected:
  ~COFD_ResourceContainer();

  // The last file of the list, skipping empty slots and files without a
  // location, whose location names the kind asked for.
  COFD_Res* FindRes(const CCA_ArrayTemplate<COFD_Res*>& list, int documentKind) const;
  // The location of a new resource file in the document's directory:
  // PublicRes.xml or DocumentRes.xml, numbered on from the files of that kind
  // or by the loaded version's Index, never one a file already has.
  CCA_String MakeLocForNextRes(int documentKind);
  // Writes an empty resource part there; the location written, or empty.
  CCA_String CreateResForLoc(const CCA_String& location);
  // A new document holding only the root Res with BaseLoc="Res".
  ICA_XMLDoc* CreateResXmlDoc();
  // Indexes the element and, for "Res" and the resource groups, its children.
  void AddResources(COFD_Res* res, ICA_XMLNode* element);
  void FlushResources(int flushNow);
  int IsResourcesModified() const;
  void ClearResourceCaches();

  // The document of a page container; a page sets it when it is made.
  void SetOwnerDocument(COFD_Document* document) { m_pOwnerDocument = document; }
  // Drops the unit's composite-cache entry (under its ID, or the ID given),
  // when the entry is that unit.
  void ForgetCompositeCache(const COFD_CompositeGraphicUnit* unit);
  void ForgetCompositeCache(const COFD_CompositeGraphicUnit* unit, unsigned int id);
  // Drops every index entry that names an element of the file.
  void PurgeEntriesOf(COFD_Res* res);
  // A file that stays listed once its part is gone: marked unmodified and
  // without location, so that nothing writes it or adds to it again.
  void RetireRes(COFD_Res* res);
  // The element this container indexes under a numeric ID, the ID then
  // recorded as used; null for ID 0 and an ID it does not index.
  ICA_XMLNode* UsedElement(unsigned int id);
  // The object of a numeric ID of this container's own index, made from its
  // element by load (LoadDrawParam and the like).
  template <class T>
  T* LoadOwnByID(unsigned int id, T* (COFD_ResourceContainer::*load)(ICA_XMLNode*)) {
    ICA_XMLNode* element = UsedElement(id);
    return element ? (this->*load)(element) : nullptr;
  }

  int m_bDocument;
  CCA_ArrayTemplate<COFD_Res*> m_ResList;
  CCA_ArrayTemplate<COFD_Res*> m_MemResList;
  CCA_Map<unsigned int, ICA_XMLNode*> m_ResourceMap;
  CCA_ObjMap<CCA_String, COFD_CompositeGraphicUnit*> m_CompositeCache;
  CCA_ObjMap<CCA_String, ICA_XMLNode*> m_StringIDMap;
  CCA_Map<ICA_XMLNode*, COFD_Res*> m_NodeToResMap;
  // The loaded objects, one owning cache per kind, made with the first object
  // loaded (most pages load none); null until then.
  std::atomic<OFD_ResourceCaches*> m_pCaches;
  // The caches; with `make` they are made when there are none yet (null only
  // when memory runs out), else null stands for caches holding nothing.
  OFD_ResourceCaches* Caches(bool make);
  // The caches as they stand, made or not.
  OFD_ResourceCaches* LoadedCaches() const { return m_pCaches.load(std::memory_order_acquire); }
  CCA_ObjMapObj<CCA_String, CCA_String> m_ImageMultiMediaMap;
  CCA_ArrayTemplate<unsigned int> m_UsedIDs;
  int m_bUseWMFonts;
  COFD_WMFont* m_pWMFont;
  CCA_FontMgr* m_pFontMgr;
  COFD_Document* m_pOwnerDocument;

private:
  friend class COFD_Res;
  friend class COFD_DrawParam;
  // The draw parameter already loaded for the ID where a lookup by ID finds
  // it (a page's own files, else its document); loads and records nothing.
  COFD_DrawParam* FindLoadedDrawParam(unsigned int id);
  // Takes the loaded objects whose elements belong to the file out of the
  // caches.
  void DropObjectsOf(COFD_Res* res);
  // The shared steps of FindColorSpaceFile, FindFontFile and FindMeidaFile: another object
  // of the kind in the cache, or an element of the tag in the index whose
  // text (textOf, relative to its resource directory) names the file.
  template <class T>
  int FindFileUser(const T* object, CCA_String (T::*fileOf)() const, OFD_ResourceCache<T> OFD_ResourceCaches::*cache,
                   const char* tag, CCA_String (*textOf)(ICA_XMLNode*));
  // Lets the document forget a stock space that is about to be deleted.
  void UnlinkStockCS(const COFD_ColorSpace* colorSpace);
};

#endif
