/*
 * Keeps the resource files of a document or page, indexes their resources by ID and turns XML
 * elements into shared objects on demand. AddResources fills the ID maps and notes which file each
 * element belongs to. The loaders make each object once, through a cache per kind that is keyed by
 * element. Releasing a file detaches its objects first, then purges its index entries, then frees
 * it. New files come from PrepareResToAdd, which reuses a fitting file or creates one. Several
 * threads may load from one container at once.
 */
#include "ofdkit/document/COFD_ResourceContainer.h"

#include <climits>
#include <cstring>
#include <memory>

#include "document/OFD_DocumentInternal.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_FontMgr.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_CompositeGraphicUnit.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "base/core/CA_ReleasePtr.h"
#include "base/stream/CA_ReaderBytes.h"
#include "document/OFD_ResourceCache.h"
#include "package/OFD_PartIO.h"
#include "foundation/OFD_XMLHelpers.h"

// Shared by all containers. While it is null, GetImageMultiMediaMap adds no entries.
OFD_MD5DigestFunc COFD_ResourceContainer::m_MD5DigestFunc = nullptr;

namespace {

// Takes the objects made from elements of the XML document out of the cache,
// each after drop(object).
template <class T, class Drop>
void DropFileObjects(OFD_ResourceCache<T>& cache, ICA_XMLDoc* xmlDoc, Drop drop) {
  // Elements are collected first and handled afterwards, because Any runs its callback under the
  // cache lock. A drop that takes the document's stock lock must not run inside it.
  CCA_ArrayTemplate<ICA_XMLNode*> elements;
  cache.Any([&](ICA_XMLNode* element, T*) {
    // An element that cannot be listed keeps its object rather than lose it.
    if (element && element->GetXMLDoc() == xmlDoc) elements.Add(element);
    // False keeps Any walking, so that every cached element is looked at.
    return false;
  });
  for (int i = 0; i < elements.GetSize(); ++i) {
    if (T* object = cache.Find(elements[i])) drop(object);
    cache.RemoveElement(elements[i]);
  }
}

// This and the next two functions read a file's location text from an element whose object is not
// loaded. FindFileUser takes one of them for each kind of resource.
CCA_String ProfileText(ICA_XMLNode* element) { return element->GetAttrValue("Profile"); }

CCA_String MediaFileText(ICA_XMLNode* element) {
  ICA_XMLNode* mediaFile = element->GetElement("MediaFile");
  return mediaFile ? mediaFile->GetText() : CCA_String();
}

CCA_String FontFileText(ICA_XMLNode* element) {
  ICA_XMLNode* fontFile = element->GetElement("FontFile");
  CCA_String text = fontFile ? fontFile->GetText() : CCA_String();
  text.Trim();
  return text;
}

}  // namespace

// A nonzero isDocument is a promise that this object is the base of a COFD_Document, since
// GetDocument casts on the strength of it.
COFD_ResourceContainer::COFD_ResourceContainer(int isDocument)
    : m_bDocument(isDocument),
      m_pCaches(nullptr),
      m_bUseWMFonts(0),
      m_pWMFont(nullptr),
      m_pFontMgr(nullptr),
      m_pOwnerDocument(nullptr) {}

COFD_ResourceContainer::~COFD_ResourceContainer() {
  // The cached objects point at elements of the files, so they go before the files. Slots emptied
  // by ReleaseResource are null, which delete accepts.
  ClearResourceCaches();
  for (int i = 0; i < m_ResList.GetSize(); ++i) delete m_ResList[i];
  for (int i = 0; i < m_MemResList.GetSize(); ++i) delete m_MemResList[i];
  delete m_pCaches.load(std::memory_order_acquire);
  delete m_pFontMgr;
}

// With make false the call only looks, so code that merely searches or removes does not create
// empty caches.
OFD_ResourceCaches* COFD_ResourceContainer::Caches(bool make) {
  OFD_ResourceCaches* caches = m_pCaches.load(std::memory_order_acquire);
  if (caches || !make) return caches;
  // Threads loading from one container at once keep the first caches made.
  OFD_ResourceCaches* fresh = new OFD_ResourceCaches;
  if (!fresh) return nullptr;
  // When another thread was faster, the exchange loads that thread's pointer into caches, and the
  // set made here is dropped. The strong form matters: a spurious failure would leave caches null
  // and return that.
  if (m_pCaches.compare_exchange_strong(caches, fresh, std::memory_order_acq_rel)) return fresh;
  delete fresh;
  return caches;
}

// The container owns the manager. Passing the held one again must return early, or it would be
// freed and then kept.
void COFD_ResourceContainer::SetFontMgr(CCA_FontMgr* manager) {
  if (manager == m_pFontMgr) return;
  delete m_pFontMgr;
  m_pFontMgr = manager;
}

COFD_Document* COFD_ResourceContainer::GetDocument() const {
  if (m_bDocument) return static_cast<COFD_Document*>(const_cast<COFD_ResourceContainer*>(this));
  return m_pOwnerDocument;
}

// Null also comes back for a released file, whose slot stays in the list.
COFD_Res* COFD_ResourceContainer::GetResDoc(int index) const {
  return index >= 0 && index < m_ResList.GetSize() ? m_ResList[index] : nullptr;
}

int COFD_ResourceContainer::GetResDocIndex(COFD_Res* res) const {
  // Released slots are null, so a null res would otherwise match one of them.
  if (!res) return -1;
  for (int i = 0; i < m_ResList.GetSize(); ++i)
    if (m_ResList[i] == res) return i;
  return -1;
}

// Enters the ID only, without noting a file in m_NodeToResMap. PurgeEntriesOf recognises such an
// entry by its XML document instead.
void COFD_ResourceContainer::AddResource(unsigned int id, ICA_XMLNode* element) { m_ResourceMap.SetAt(id, element); }

// Walks the numeric IDs only; resources indexed by text do not appear.
void COFD_ResourceContainer::GetNextResource(__CA_POSITION*& position, unsigned int& id, ICA_XMLNode*& element) const {
  m_ResourceMap.GetNextAssoc(position, id, element);
}

void COFD_ResourceContainer::AddResources(COFD_Res* res, ICA_XMLNode* element) {
  if (!element) return;
  // An ID that is no number in the unsigned 32-bit range is looked up by its text.
  if (unsigned int id = OFD_GetIDAttr(element, "ID")) {
    // For a repeated ID the later element replaces the earlier one. An ID of 12 is entered here
    // under the number, while one such as F1 goes to m_StringIDMap below.
    m_ResourceMap.SetAt(id, element);
    m_NodeToResMap.SetAt(element, res);
  } else {
    CCA_String text = element->GetAttrValue("ID");
    if (!text.IsEmpty()) {
      m_StringIDMap.SetAt(text, element);
      m_NodeToResMap.SetAt(element, res);
    }
  }
  // Resources themselves are not descended into: what a composite unit or a
  // pattern holds inside is no resource of the file.
  int count = element->CountChildren();
  // A group only passes its children on, each with the same res, so that every resource found is
  // tied to its file.
  if (count == 0 || !OFD_IsResourceGroup(element->GetTag())) return;
  for (int i = 0; i < count; ++i) AddResources(res, element->GetChild(i));
}

COFD_Res* COFD_ResourceContainer::FindRes(const CCA_ArrayTemplate<COFD_Res*>& list, int documentKind) const {
  COFD_Document* document = GetDocument();
  // A document for which IsReduceEntry holds treats every request as one for a DocumentRes file,
  // whatever documentKind says.
  bool documentRes = documentKind || (document && document->IsReduceEntry());
  // The search runs from the end, so the file added last is preferred. A file without a location,
  // such as a retired one, is passed over.
  for (int i = list.GetSize() - 1; i >= 0; --i) {
    COFD_Res* res = list[i];
    if (!res) continue;
    CCA_String location = res->GetResLoc();
    if (location.IsEmpty()) continue;
    if (documentRes) {
      if (location.Find("DocumentRes") >= 0) return res;
    } else if (location.Find("PublicRes") >= 0 || location.Find("PageRes") >= 0) {
      return res;
    }
  }
  return nullptr;
}

// Unless forceNew is set, an existing file of the wanted kind is reused, and a new one is made
// only when none fits.
COFD_Res* COFD_ResourceContainer::PrepareResToAdd(int documentKind, int inMemory, int forceNew) {
  if (!forceNew) {
    if (COFD_Res* res = FindRes(inMemory ? m_MemResList : m_ResList, documentKind)) return res;
  }
  return CreateNewRes(documentKind, inMemory);
}

// Steps that can fail come first: elements are made, room is reserved and the part is written
// before the tree or the lists change. An early return therefore leaves CommonData and the lists
// as they were.
COFD_Res* COFD_ResourceContainer::CreateNewRes(int documentKind, int inMemory) {
  COFD_Document* document = GetDocument();
  if (!document) return nullptr;
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  // A document without CommonData gets one, which leads Document.xml as the
  // schema wants and joins it as the last step of the add.
  ICA_XMLNode* root = document->GetXMLNode();
  ICA_XMLNode* commonData = m_bDocument ? document->GetCommonData() : nullptr;
  CA_ReleasePtr<ICA_XMLNode> newCommonData;
  if (m_bDocument && !commonData) {
    // The new element stays outside the tree for now; if a later step fails, its holder releases
    // it.
    newCommonData.reset(root ? factory->CreateXMLNode("CommonData") : nullptr);
    if (!newCommonData || !root->ReserveChildren(1)) return nullptr;
  }
  // Runtime resources live in an in-memory file, for a page as for a
  // document: a persisted part would carry them into the saved package.
  if (inMemory) {
    std::unique_ptr<COFD_Res> res(new COFD_Res);
    CA_ReleasePtr<ICA_XMLDoc> xmlDoc(res ? CreateResXmlDoc() : nullptr);
    if (!xmlDoc || !m_MemResList.Reserve(m_MemResList.GetSize() + 1)) return nullptr;
    // The file takes over the XML document here, as the release of the pointer shows.
    res->LoadRes(this, xmlDoc.release());
    if (newCommonData) root->InsertChild(0, newCommonData.release());
    m_MemResList.Add(res.get());
    return res.release();
  }
  // Page resource parts are named in the page's content, which the page
  // layer reads and writes.
  if (!m_bDocument) return nullptr;
  CCA_String written = CreateResForLoc(MakeLocForNextRes(documentKind));
  // Keep is reached only after the entry and the file are both in place; the returns before it
  // leave the reservation unconfirmed.
  OFD_PartReservation part(document->GetPackage(), document, written);
  if (written.IsEmpty()) return nullptr;
  // The entry names the part relative to the document's directory, while the package and the
  // revision record use the full location.
  CCA_String relative = OFD_LocFullToRelative(OFD_DirOrRoot(document->GetDocDir()), written);
  ICA_XMLNode* parent = commonData ? commonData : newCommonData.get();
  bool documentRes = documentKind || document->IsReduceEntry();
  CA_ReleasePtr<ICA_XMLNode> entry(factory->CreateXMLNode(documentRes ? "DocumentRes" : "PublicRes"));
  if (!entry || !parent->ReserveChildren(1) || !m_ResList.Reserve(m_ResList.GetSize() + 1)) return nullptr;
  entry->SetText(relative);
  // An entry whose text did not go in whole would name the wrong file, so the text is read back
  // before the entry joins the tree.
  if (entry->GetText().Compare(relative) != 0) return nullptr;
  // A new file indexes nothing, so dropping it needs no purge.
  std::unique_ptr<COFD_Res> res(COFD_Res::Load(this, relative));
  if (!res) return nullptr;
  // The room for these additions was reserved above, so they are not checked again.
  parent->AppendChild(entry.release());
  if (newCommonData) root->InsertChild(0, newCommonData.release());
  m_ResList.Add(res.get());
  part.Keep();
  document->AddRevisionLoc(written);
  return res.release();
}

CCA_String COFD_ResourceContainer::MakeLocForNextRes(int documentKind) {
  COFD_Document* document = GetDocument();
  if (!document) return CCA_String();
  CCA_String directory = document->GetDocDir();
  document->AutoAddVersion();
  bool documentRes = documentKind || document->IsReduceEntry();
  int number = 0;
  for (int i = 0; i < m_ResList.GetSize(); ++i) {
    COFD_Res* res = m_ResList[i];
    if (!res || res->GetResLoc().IsEmpty()) continue;
    // Counting the files of the same kind gives a first guess at a free number: none gives the
    // bare name, one gives the suffix _1.
    if (res->GetResLoc().Find(documentRes ? "DocumentRes" : "PublicRes") >= 0) ++number;
  }
  COFD_Version* version = document->GetLoadedVersion();
  // A version index other than 0 replaces the count as the starting number.
  if (version && version->GetIndex() != 0) number = version->GetIndex();
  const char* stem = documentRes ? "DocumentRes" : "PublicRes";
  CCA_String location;
  for (;;) {
    // With directory /Doc_0 and number 0 the public file is /Doc_0/PublicRes.xml. If that is
    // taken, the next round tries /Doc_0/PublicRes_1.xml, and so on until a name is free.
    if (number == 0)
      location.Format("%s/%s.xml", directory.c_str(), stem);
    else
      location.Format("%s/%s_%d.xml", directory.c_str(), stem, number);
    // Runtime files have empty locations, which an empty text (out of memory)
    // would match forever.
    if (location.IsEmpty()) return location;
    // A part the package holds without a file naming it is taken too.
    COFD_Package* package = document->GetPackage();
    bool taken = package && package->ExistStream(location);
    for (int i = 0; i < m_ResList.GetSize() && !taken; ++i)
      taken = m_ResList[i] && m_ResList[i]->GetResLoc().Compare(location) == 0;
    if (!taken) return location;
    ++number;
  }
}

ICA_XMLDoc* COFD_ResourceContainer::CreateResXmlDoc() {
  ICA_XMLNode* root = nullptr;
  CA_ReleasePtr<ICA_XMLDoc> xmlDoc = OFD_NewPart("Res", &root);
  if (!xmlDoc) return nullptr;
  root->SetAttrValue("BaseLoc", "Res");
  // Setting the attribute is an edit too; clearing the mark lets a new file start out as
  // unmodified.
  xmlDoc->SetModified(0);
  return xmlDoc.release();
}

// Returns the location written, or an empty text on failure. The XML document made here serves
// only for the writing and is released on return; CreateNewRes loads the file anew from the
// package.
CCA_String COFD_ResourceContainer::CreateResForLoc(const CCA_String& location) {
  COFD_Document* document = GetDocument();
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  if (!package || location.IsEmpty()) return CCA_String();
  CA_ReleasePtr<ICA_XMLDoc> xmlDoc(CreateResXmlDoc());
  return OFD_WritePart(package, document, location, xmlDoc.get());
}

void COFD_ResourceContainer::PurgeEntriesOf(COFD_Res* res) {
  ICA_XMLDoc* xmlDoc = res->GetXMLDoc();
  auto belongs = [&](ICA_XMLNode* element) {
    if (!element) return false;
    COFD_Res* holder = nullptr;
    // The recorded file decides when there is one. Comparing XML documents is for entries that
    // AddResource made without recording a file.
    if (m_NodeToResMap.Lookup(element, holder)) return holder == res;
    return xmlDoc && element->GetXMLDoc() == xmlDoc;
  };
  // Keys are gathered before any is removed, since removing during the walk would disturb the
  // position. The two maps below are handled in the same way.
  CCA_ArrayTemplate<unsigned int> ids;
  for (__CA_POSITION* position = m_ResourceMap.GetStartPosition(); position;) {
    unsigned int id = 0;
    ICA_XMLNode* element = nullptr;
    m_ResourceMap.GetNextAssoc(position, id, element);
    if (belongs(element)) ids.Add(id);
  }
  for (int i = 0; i < ids.GetSize(); ++i) m_ResourceMap.RemoveKey(ids[i]);
  CCA_ObjArrayTemplate<CCA_String> texts;
  for (__CA_POSITION* position = m_StringIDMap.GetStartPosition(); position;) {
    CCA_String text;
    ICA_XMLNode* element = nullptr;
    m_StringIDMap.GetNextAssoc(position, text, element);
    if (belongs(element)) texts.Add(text);
  }
  for (int i = 0; i < texts.GetSize(); ++i) m_StringIDMap.RemoveKey(texts[i]);
  // This map must be purged last, because belongs consults it for both of the maps above.
  CCA_ArrayTemplate<ICA_XMLNode*> elements;
  for (__CA_POSITION* position = m_NodeToResMap.GetStartPosition(); position;) {
    ICA_XMLNode* element = nullptr;
    COFD_Res* holder = nullptr;
    m_NodeToResMap.GetNextAssoc(position, element, holder);
    if (holder == res) elements.Add(element);
  }
  for (int i = 0; i < elements.GetSize(); ++i) m_NodeToResMap.RemoveKey(elements[i]);
}

// The file stays in its list and its objects stay alive. Unmarked and without a location, it is no
// longer picked by FindRes and no longer blocks a name in MakeLocForNextRes.
void COFD_ResourceContainer::RetireRes(COFD_Res* res) {
  if (!res) return;
  if (res->m_pXMLDoc) res->m_pXMLDoc->SetModified(0);
  res->m_ResLoc.Empty();
}

int COFD_ResourceContainer::ReleaseResource(int index) {
  if (index < 0 || index >= m_ResList.GetSize()) return 0;
  COFD_Res* res = m_ResList[index];
  // A slot already released counts as success; only an index out of range gives 0.
  if (!res) return 1;
  // The order matters: the objects are found through the file's XML document, and the index
  // entries through its elements, so both steps need the file alive.
  DropObjectsOf(res);
  PurgeEntriesOf(res);
  delete res;
  // The slot is emptied rather than removed, so the indexes of the other files stay valid.
  m_ResList[index] = nullptr;
  return 1;
}

int COFD_ResourceContainer::ReleaseResource(COFD_Res* res) {
  if (!res) return 0;
  int index = GetResDocIndex(res);
  if (index >= 0) return ReleaseResource(index);
  // Runtime files have no index that callers can use, so they can be released only through this
  // form.
  for (int i = 0; i < m_MemResList.GetSize(); ++i) {
    if (m_MemResList[i] != res) continue;
    DropObjectsOf(res);
    PurgeEntriesOf(res);
    delete res;
    m_MemResList[i] = nullptr;
    return 1;
  }
  return 0;
}

// Runtime files are left out, as they must not reach the saved package. IsResourcesModified
// ignores them for its answer as well.
void COFD_ResourceContainer::FlushResources(int flushNow) {
  for (int i = 0; i < m_ResList.GetSize(); ++i)
    if (m_ResList[i]) m_ResList[i]->FlushToPackage(flushNow);
}

int COFD_ResourceContainer::IsResourcesModified() const {
  for (int i = 0; i < m_ResList.GetSize(); ++i)
    if (m_ResList[i] && m_ResList[i]->IsModified()) return 1;
  return 0;
}

void COFD_ResourceContainer::ClearResourceCaches() {
  // Draw parameters go before the colour spaces their colours point at. Stock
  // spaces are not unlinked from the document: only the destructor clears
  // the caches, once the document's own members are gone.
  if (OFD_ResourceCaches* caches = Caches(false)) {
    caches->drawParams.Clear();
    caches->colorSpaces.Clear();
    caches->fonts.Clear();
    caches->compositeUnits.Clear();
    caches->multiMedias.Clear();
  }
  // The digests describe media that are now gone. An empty map is also what makes
  // GetImageMultiMediaMap build it again.
  m_ImageMultiMediaMap.RemoveAll();
}

// The cache keeps one object per element, so repeated loads give the same pointer. It belongs to
// the cache, and callers must not delete it.
COFD_DrawParam* COFD_ResourceContainer::LoadDrawParam(ICA_XMLNode* element) {
  OFD_ResourceCaches* caches = element ? Caches(true) : nullptr;
  if (!caches) return nullptr;
  return caches->drawParams.FindOrMake(element, [&] { return COFD_DrawParam::Load(this, element); });
}

COFD_ColorSpace* COFD_ResourceContainer::LoadColorSpace(ICA_XMLNode* element) {
  OFD_ResourceCaches* caches = element ? Caches(true) : nullptr;
  if (!caches) return nullptr;
  return caches->colorSpaces.FindOrMake(element, [&]() -> COFD_ColorSpace* {
    // An ID may name a resource of another kind; such an element gives null instead of a colour
    // space.
    return element->GetTag() == "ColorSpace" ? COFD_ColorSpace::Load(this, element) : nullptr;
  });
}

// The cache parks a removed object instead of freeing it, so pointers still held elsewhere stay
// valid until the container goes.
void COFD_ResourceContainer::RemoveDrawParam(COFD_DrawParam* drawParam) {
  if (OFD_ResourceCaches* caches = Caches(false)) caches->drawParams.Remove(drawParam);
}

void COFD_ResourceContainer::RemoveFont(COFD_Font* font) {
  if (OFD_ResourceCaches* caches = Caches(false)) caches->fonts.Remove(font);
}

void COFD_ResourceContainer::UnlinkStockCS(const COFD_ColorSpace* colorSpace) {
  // Before the cache frees the space and outside its lock: the document's
  // stock lock is taken before the cache lock when a stock space is made.
  if (COFD_Document* document = GetDocument()) document->ForgetStockCS(colorSpace);
}

void COFD_ResourceContainer::RemoveColorSpace(COFD_ColorSpace* colorSpace) {
  OFD_ResourceCaches* caches = Caches(false);
  if (!caches || !colorSpace) return;
  // The space is compared by address only, so one held by another container is not touched. Any
  // has finished by the time UnlinkStockCS runs, which keeps the document's call outside the cache
  // lock.
  if (caches->colorSpaces.Any([&](ICA_XMLNode*, COFD_ColorSpace* held) { return held == colorSpace; }))
    UnlinkStockCS(colorSpace);
  caches->colorSpaces.Remove(colorSpace);
}

// Tells whether a resource other than the object refers to the same file: first among the loaded
// objects, then among the indexed elements, and for a page also in its document. A 1 means that
// the file is still needed.
template <class T>
int COFD_ResourceContainer::FindFileUser(const T* object, CCA_String (T::*fileOf)() const,
                                         OFD_ResourceCache<T> OFD_ResourceCaches::*cache, const char* tag,
                                         CCA_String (*textOf)(ICA_XMLNode*)) {
  CCA_String file = (object->*fileOf)();
  if (file.IsEmpty()) return 0;
  const unsigned int id = object->GetID();
  OFD_ResourceCaches* caches = Caches(false);
  if (caches && (caches->*cache).Any([&](ICA_XMLNode*, T* other) {
        // An object with the same ID counts as the same resource, not as a second user.
        return other != object && other->GetID() != id && (other->*fileOf)() == file;
      }))
    return 1;
  // Resources not loaded yet need the file as much as loaded ones.
  for (__CA_POSITION* position = m_ResourceMap.GetStartPosition(); position;) {
    unsigned int indexed = 0;
    ICA_XMLNode* element = nullptr;
    m_ResourceMap.GetNextAssoc(position, indexed, element);
    // An element taken out of its file has no parent and needs nothing.
    if (!element || indexed == id || !element->GetParent() || element->GetTag() != tag) continue;
    CCA_String text = textOf(element);
    // The element holds a relative text while file is a full location, so the text is resolved
    // first: a.ttf in directory /Doc_0/Res is compared as /Doc_0/Res/a.ttf.
    if (!text.IsEmpty() && OFD_LocRelativeToFull(GetResourceDir(element), text) == file) return 1;
  }
  COFD_Document* document = GetDocument();
  // The search goes from page to document only; a document does not ask its pages.
  if (!m_bDocument && document) return document->FindFileUser(object, fileOf, cache, tag, textOf);
  return 0;
}

// 0 covers a null object, an object without a file and a file that nobody else was found to use.
// The same holds for the media and font forms below.
int COFD_ResourceContainer::FindColorSpaceFile(COFD_ColorSpace* colorSpace) {
  if (!colorSpace) return 0;
  return FindFileUser<COFD_ColorSpace>(colorSpace, &COFD_ColorSpace::GetProfile, &OFD_ResourceCaches::colorSpaces,
                                       "ColorSpace", ProfileText);
}

int COFD_ResourceContainer::FindMeidaFile(COFD_MultiMedia* media) {
  if (!media) return 0;
  return FindFileUser<COFD_MultiMedia>(media, &COFD_MultiMedia::GetMediaFile, &OFD_ResourceCaches::multiMedias,
                                       "MultiMedia", MediaFileText);
}

int COFD_ResourceContainer::FindFontFile(COFD_Font* font) {
  if (!font) return 0;
  return FindFileUser<COFD_Font>(font, &COFD_Font::GetFontFile, &OFD_ResourceCaches::fonts, "Font", FontFileText);
}

// Only looks and does not load anything, so a parameter that exists in the file but was never used
// gives null.
COFD_DrawParam* COFD_ResourceContainer::FindLoadedDrawParam(unsigned int id) {
  ICA_XMLNode* element = nullptr;
  if (id && m_ResourceMap.Lookup(id, element) && element) {
    OFD_ResourceCaches* caches = Caches(false);
    // An ID indexed here hides the same ID in the document, so the document is not asked even when
    // nothing is loaded.
    return caches ? caches->drawParams.Find(element) : nullptr;
  }
  COFD_Document* document = GetDocument();
  if (!m_bDocument && document) return document->FindLoadedDrawParam(id);
  return nullptr;
}

void COFD_ResourceContainer::DropObjectsOf(COFD_Res* res) {
  ICA_XMLDoc* xmlDoc = res->GetXMLDoc();
  OFD_ResourceCaches* caches = Caches(false);
  if (!caches || !xmlDoc) return;
  // The parked objects outlive the file's elements: they let go of theirs,
  // so that an edit through one of them writes nowhere.
  auto detach = [](COFD_Resource* object) { object->m_pElement = nullptr; };
  // Units first: their content may name the resources below.
  DropFileObjects(caches->compositeUnits, xmlDoc, [&](COFD_CompositeGraphicUnit* unit) {
    // The unit's ID entry is dropped while the unit still has its element; detaching comes second.
    ForgetCompositeCache(unit);
    detach(unit);
  });
  DropFileObjects(caches->drawParams, xmlDoc, detach);
  DropFileObjects(caches->colorSpaces, xmlDoc, [&](COFD_ColorSpace* space) {
    UnlinkStockCS(space);
    detach(space);
  });
  DropFileObjects(caches->fonts, xmlDoc, detach);
  DropFileObjects(caches->multiMedias, xmlDoc, detach);
}

COFD_Font* COFD_ResourceContainer::LoadFont(ICA_XMLNode* element) {
  OFD_ResourceCaches* caches = element ? Caches(true) : nullptr;
  if (!caches) return nullptr;
  return caches->fonts.FindOrMake(element, [&] { return COFD_Font::Load(this, element); });
}

COFD_MultiMedia* COFD_ResourceContainer::LoadMultiMedia(ICA_XMLNode* element) {
  OFD_ResourceCaches* caches = element ? Caches(true) : nullptr;
  if (!caches) return nullptr;
  // An ID naming another kind of resource names no media.
  return caches->multiMedias.FindOrMake(element, [&]() -> COFD_MultiMedia* {
    return element->GetTag() == "MultiMedia" ? COFD_MultiMedia::Load(this, element) : nullptr;
  });
}

void COFD_ResourceContainer::RemoveMultiMedia(COFD_MultiMedia* media) {
  if (OFD_ResourceCaches* caches = Caches(false)) caches->multiMedias.Remove(media);
}

CCA_ObjMapObj<CCA_String, CCA_String>* COFD_ResourceContainer::GetImageMultiMediaMap() {
  OFD_ResourceCaches* caches = Caches(false);
  // The map is built once, from the media loaded at that time. While it has entries it is returned
  // as it stands.
  if (!m_MD5DigestFunc || !caches || !m_ImageMultiMediaMap.IsEmpty()) return &m_ImageMultiMediaMap;
  // The cache lock is held while the streams are read: cache, then document.
  caches->multiMedias.Any([&](ICA_XMLNode*, COFD_MultiMedia* media) {
    if (media->GetMMType() != OFD_MULTIMEDIA_IMAGE) return false;
    CA_ReleasePtr<ICA_StreamReader> stream(media->LoadStream());
    const int64_t size = stream ? stream->GetSize() : 0;
    // The digest function takes its length as an int, so a larger stream is skipped, as is an
    // empty or unreadable one.
    if (size <= 0 || size > INT_MAX) return false;
    CCA_BinaryBuf copy;
    // Media with the same bytes give the same digest, so they share one entry, which names a
    // single file.
    if (const uint8_t* data = CA_ReaderBytes(stream.get(), 0, size_t(size), copy))
      m_ImageMultiMediaMap.SetAt(m_MD5DigestFunc(const_cast<uint8_t*>(data), int(size)), media->GetMediaFile());
    return false;
  });
  return &m_ImageMultiMediaMap;
}

COFD_CompositeGraphicUnit* COFD_ResourceContainer::LoadCompositeGraphicUnit(ICA_XMLNode* element) {
  OFD_ResourceCaches* caches = element ? Caches(true) : nullptr;
  if (!caches) return nullptr;
  // However a unit is freed, its ID entry goes with it (removals drop it
  // already, as the unit is parked).
  auto free = [](COFD_CompositeGraphicUnit* unit) {
    unit->GetResourceContrainer()->ForgetCompositeCache(unit);
    delete unit;
  };
  return caches->compositeUnits.FindOrMake(
      element,
      [&]() -> COFD_CompositeGraphicUnit* {
        if (element->GetTag() != "CompositeGraphicUnit") return nullptr;
        const unsigned int id = OFD_GetIDAttr(element, "ID");
        COFD_CompositeGraphicUnit* unit = new COFD_CompositeGraphicUnit(this, element);
        if (!unit) return nullptr;
        // Registered before its content loads, so that a composite object in
        // that content naming the unit finds it rather than loading it again.
        AddCompositeCache(id, unit);
        // Reading the entry back shows that it was really stored. Without it, content that names
        // its own unit would not find it and would start loading it again.
        if (GetCompositeCache(id) != unit || !unit->_Load()) {
          // The entry must go before the unit is freed, or the map would hand out a dead pointer.
          ForgetCompositeCache(unit, id);
          delete unit;
          return nullptr;
        }
        return unit;
      },
      free);
}

void COFD_ResourceContainer::RemoveComposite(COFD_CompositeGraphicUnit* unit) {
  // A parked unit is freed only with the container: its ID entry goes now.
  OFD_ResourceCaches* caches = Caches(false);
  // Remove reports whether the unit was held here. Otherwise the ID entry is left alone.
  if (caches && caches->compositeUnits.Remove(unit)) ForgetCompositeCache(unit);
}

void COFD_ResourceContainer::ForgetCompositeCache(const COFD_CompositeGraphicUnit* unit) {
  ForgetCompositeCache(unit, unit->GetID());
}

void COFD_ResourceContainer::ForgetCompositeCache(const COFD_CompositeGraphicUnit* unit, unsigned int id) {
  CCA_String key;
  key.Format("%u", id);
  COFD_CompositeGraphicUnit* held = nullptr;
  if (!key.IsEmpty()) {
    // The entry is removed only if it still holds this unit, because another unit may have been
    // registered under the same ID since.
    if (m_CompositeCache.Lookup(key, held) && held == unit) m_CompositeCache.RemoveKey(key);
    return;
  }
  // Memory ran out for the key: the entry is found by its unit.
  for (__CA_POSITION* position = m_CompositeCache.GetStartPosition(); position;) {
    m_CompositeCache.GetNextAssoc(position, key, held);
    if (held != unit) continue;
    m_CompositeCache.RemoveKey(key);
    // Stops at the first match, as the walk should not go on after its map has changed.
    return;
  }
}

// Looks up an element and records its ID as used. An ID of 0 or one that is not indexed here is
// not recorded.
ICA_XMLNode* COFD_ResourceContainer::UsedElement(unsigned int id) {
  if (id == 0) return nullptr;
  ICA_XMLNode* element = nullptr;
  if (!m_ResourceMap.Lookup(id, element) || !element) return nullptr;
  // Pages parsed on several threads look resources up in one document: an
  // add that found room writes without the array's lock, beside another
  // that moves the array.
  CCA_MutexLock lock(m_UsedIDs);
  m_UsedIDs.Add(id);
  return element;
}

// The ByID loaders for numbers differ only in the member loader they pass on, which does the
// caching and, for some kinds, the check of the tag.
COFD_DrawParam* COFD_ResourceContainer::LoadDrawParamByID(unsigned int id) {
  return LoadOwnByID(id, &COFD_ResourceContainer::LoadDrawParam);
}

COFD_ColorSpace* COFD_ResourceContainer::LoadColorSpaceByID(unsigned int id) {
  return LoadOwnByID(id, &COFD_ResourceContainer::LoadColorSpace);
}

// Serves fonts whose ID is not a usable number. It searches this container only and, unlike
// UsedElement, does not record the ID as used.
COFD_Font* COFD_ResourceContainer::LoadFontByID(const CCA_String& id) {
  if (id.IsEmpty()) return nullptr;
  ICA_XMLNode* element = nullptr;
  if (!m_StringIDMap.Lookup(id, element) || !element) return nullptr;
  return LoadFont(element);
}

COFD_Font* COFD_ResourceContainer::LoadFontByID(unsigned int id) {
  return LoadOwnByID(id, &COFD_ResourceContainer::LoadFont);
}

COFD_MultiMedia* COFD_ResourceContainer::LoadMultiMediaByID(unsigned int id) {
  return LoadOwnByID(id, &COFD_ResourceContainer::LoadMultiMedia);
}

COFD_CompositeGraphicUnit* COFD_ResourceContainer::LoadCompositeGraphicUnitByID(unsigned int id) {
  return LoadOwnByID(id, &COFD_ResourceContainer::LoadCompositeGraphicUnit);
}

COFD_CompositeGraphicUnit* COFD_ResourceContainer::GetCompositeCache(unsigned int id) {
  CCA_String key;
  // The key is the ID in decimal, so 17 becomes "17". All users of this map must format it the
  // same way to find the entry.
  key.Format("%u", id);
  COFD_CompositeGraphicUnit* unit = nullptr;
  m_CompositeCache.Lookup(key, unit);
  // Stays null when the ID has no entry.
  return unit;
}

void COFD_ResourceContainer::AddCompositeCache(unsigned int id, COFD_CompositeGraphicUnit* unit) {
  CCA_String key;
  key.Format("%u", id);
  // Replaces any unit already held under the ID. The map does not own its units; they belong to
  // the compositeUnits cache.
  m_CompositeCache.SetAt(key, unit);
}
