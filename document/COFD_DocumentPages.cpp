// The document's page and template lists, kept here and nowhere else: loading
// them, loading pages for the host, and the changes to the lists, the Page and
// TemplatePage elements and the content parts.
//
// Invariants, between any two calls:
// - list order is XML order: entry i of the page list is the i-th Page element
//   of Pages, and the templates follow the TemplatePage elements of CommonData
//   in the order they were loaded or inserted;
// - the location map sends each listed content location to the element of a
//   page that lists it;
// - the template ID map sends each template's ID to its position in the list.
// An add either succeeds whole or leaves all of these, the XML and the package
// as they were (foundation/OFD_ReserveCommit.h).
#include <memory>
#include <utility>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "document/OFD_PartClaims.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_RecursionGuard.h"
#include "foundation/OFD_ReserveCommit.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/package/IOFD_DocReader.h"
#include "package/OFD_PartIO.h"

OFD_GetOutTPLPackageFunc COFD_Document::m_GetOutTPLPackageFunc = nullptr;

namespace {

// Outside templates may come from packages with outside templates of their
// own; a chain deeper than this is taken for a loop.
constexpr int kOutTemplateDepthLimit = 4;
// The depth limit alone lets each level multiply the packages opened (k
// templates per package open k + k^2 + k^3 + k^4 of them), so one top-level
// document and all the outside documents below it call the host hook at most
// this many times; later outside templates take no place.
constexpr int kOutTemplatePackageLimit = 64;
// Hook calls made so far for the top-level document being loaded, and that
// document: a new top-level document starts again from zero.
thread_local int t_OutTemplateHookCalls = 0;
thread_local const void* t_OutTemplateTop = nullptr;

// The hook arguments of an outside template being opened; asking again for
// one that is being opened would open the same package inside itself.
struct OutTemplateKey {
  const CCA_WString& baseLoc;
  const CCA_WString& packagePath;
  bool operator==(const OutTemplateKey& other) const {
    return baseLoc.Compare(other.baseLoc) == 0 && packagePath.Compare(other.packagePath) == 0;
  }
};
// One level for as long as the hook and the outside document's loading run.
using OutTemplateLevel = OFD_RecursionGuard<struct OutTemplateTag, kOutTemplateDepthLimit, OutTemplateKey>;

CCA_XMLFactory* XMLFactory() { return CCA_Context::Get()->GetXMLFactory(); }

// The child position that puts an element among its siblings of one list, so
// that the XML order equals the list order: that of the list's element at the
// index, or after its last element when the index is the list's end;
// `fallback` is used when the list is empty or its elements are not children
// of the parent (-1 appends).
template <class Entry>
int ListPosition(ICA_XMLNode* parent, const CCA_ObjArrayTemplate<Entry>& list, int index, int fallback) {
  int position = -1;
  if (index >= 0 && index < list.GetSize() && list[index].element) {
    position = parent->GetChildIndex(list[index].element);
  } else if (list.GetSize() > 0 && list[list.GetSize() - 1].element) {
    position = parent->GetChildIndex(list[list.GetSize() - 1].element);
    if (position >= 0) ++position;
  }
  return position < 0 ? fallback : position;
}

void Detach(ICA_XMLNode* element) {
  if (ICA_XMLNode* parent = element ? element->GetParent() : nullptr) parent->RemoveChild(element);
}

// A new page or template element takes its ID and BaseLoc before it joins
// the XML; false when either could not be stored.
bool SetNewPageAttributes(ICA_XMLNode* element, unsigned int id, const CCA_String& baseLoc) {
  element->SetAttrInteger("ID", id);
  element->SetAttrValue("BaseLoc", baseLoc);
  return element->GetAttrInteger64("ID", 0) == int64_t(id) && element->GetAttrValue("BaseLoc").Compare(baseLoc) == 0;
}

// Moves the positions of the template ID index after a template was put in at
// the index (step 1) or taken out there (step -1, which also drops the ID
// indexed at it). Only values change, so nothing is allocated.
void ShiftTemplatePositions(CCA_Map<unsigned int, int>& positions, int index, int step) {
  unsigned int removedKey = 0;
  bool removed = false;
  for (__CA_POSITION* position = positions.GetStartPosition(); position;) {
    unsigned int key = 0;
    int value = 0;
    positions.GetNextAssoc(position, key, value);
    if (step < 0 && value == index) {
      removedKey = key;
      removed = true;
    } else if (value >= index) {
      positions.SetAt(key, value + step);
    }
  }
  if (removed) positions.RemoveKey(removedKey);
}

// Where a CommonData without TemplatePage takes its first one: after the
// resource entries, before DefaultCS.
int FirstTemplatePosition(ICA_XMLNode* commonData) {
  int count = commonData->CountChildren();
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = commonData->GetChild(i);
    if (child && child->GetTag().Compare("DefaultCS") == 0) return i;
  }
  return -1;
}

// A removed page or template takes its content part with it only when the
// part lies in the document's own directory: BaseLoc is outside text, and
// "../../OFD.xml" must survive the removal. A document at the package root
// has the whole package as its directory, all but OFD.xml.
bool InDocumentDir(const CCA_String& location, const CCA_String& docDir) {
  CCA_String prefix = docDir + "/";
  return location.GetLength() > prefix.GetLength() && location.Left(prefix.GetLength()).Compare(prefix) == 0 &&
         location.Compare("/OFD.xml") != 0;
}

}  // namespace

void COFD_Document::LoadTemplatePages() {
  ICA_XMLNode* commonData = GetCommonData();
  int count = commonData ? commonData->CountElements("TemplatePage") : 0;
  if (count == 0) return;
  m_Templates.RemoveAll();
  m_TemplateIDToPos.RemoveAll();
  int children = commonData->CountChildren();
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* element = commonData->GetChild(i);
    if (!element || element->GetTag().Compare("TemplatePage") != 0) continue;
    unsigned int id = OFD_GetIDAttr(element, "ID");
    FixMaxUnitID(id);
    CCA_WString baseLoc = element->GetAttrValueW("BaseLoc");
    CCA_WString baseLocType = element->GetAttrValueW("BaseLocType");
    // Templates kept in another package come through the host's hook; without
    // it they take no place in the lists.
    if (!baseLocType.IsEmpty() && baseLocType.Compare(L"Package") != 0) {
      if (LoadOutTemplate(element, id, baseLoc) < 0) return;
      continue;
    }
    TemplateEntry entry;
    entry.element = element;
    CCA_String localBaseLoc = CCA_StringConverter::unicode_to_local(baseLoc);
    entry.location = OFD_LocRelativeToFull(m_DocDir, localBaseLoc);
    // The template page resolves the element's own text; it may take this
    // location only when the conversion left that text as it was.
    CCA_String text = element->GetAttrValue("BaseLoc");
    if (text == localBaseLoc) entry.resolvedFrom = text;
    int position = m_Templates.Add(entry);
    if (position < 0) return;
    m_TemplateIDToPos.SetAt(id, position);
  }
}

void COFD_Document::LoadPages() {
  ICA_XMLNode* pages = m_pElement ? m_pElement->GetElement("Pages") : nullptr;
  int count = pages ? pages->CountElements("Page") : 0;
  if (count == 0) return;
  m_PageLocToNode.InitHashTable(count);
  m_Pages.Reserve(count);
  int children = pages->CountChildren();
  bool listFull = false;
  for (int i = 0; i < children; ++i) {
    ICA_XMLNode* element = pages->GetChild(i);
    if (!element || element->GetTag().Compare("Page") != 0) continue;
    PageEntry entry;
    entry.id = OFD_GetIDAttr(element, "ID");
    entry.element = element;
    entry.resolvedFrom = element->GetAttrValue("BaseLoc");
    entry.location = OFD_LocRelativeToFull(m_DocDir, entry.resolvedFrom);
    // Claimed before any list is read, like the parts OFD.xml and
    // Document.xml name, also once the page list can take no more.
    if (!entry.resolvedFrom.IsEmpty()) OFD_PartClaims::Claim(this, entry.location, OFD_PARTKIND_CONTENT);
    if (listFull) continue;
    if (m_Pages.Add(entry) < 0) {
      listFull = true;
      continue;
    }
    m_PageLocToNode.SetAt(entry.location, element);
  }
}

int COFD_Document::GetPageID(int index) const {
  return index >= 0 && index < m_Pages.GetSize() ? int(m_Pages[index].id) : 0;
}

ICA_XMLNode* COFD_Document::GetPage(int index) const {
  return index >= 0 && index < m_Pages.GetSize() ? m_Pages[index].element : nullptr;
}

int COFD_Document::GetPageIndex(ICA_XMLNode* pageElement) {
  if (!pageElement) return -1;
  return GetPageIndexByID(OFD_GetIDAttr(pageElement, "ID"));
}

int COFD_Document::GetPageIndexByID(unsigned int id) const {
  if (id == 0) return -1;
  for (int i = 0; i < m_Pages.GetSize(); ++i)
    if (m_Pages[i].id == id) return i;
  return -1;
}

int COFD_Document::FindPageElement(const ICA_XMLNode* pageElement) const {
  if (!pageElement) return -1;
  for (int i = 0; i < m_Pages.GetSize(); ++i)
    if (m_Pages[i].element == pageElement) return i;
  return -1;
}

CCA_String COFD_Document::GetPageLoc(ICA_XMLNode* pageElement) {
  int index = FindPageElement(pageElement);
  if (index < 0) return CCA_String();
  CCA_String& location = m_Pages[index].location;
  if (location.IsEmpty()) {
    CCA_String baseLoc = pageElement->GetAttrValue("BaseLoc");
    if (!baseLoc.IsEmpty()) location = OFD_LocRelativeToFull(m_DocDir, baseLoc);
  }
  return location;
}

void COFD_Document::MovePageLoc(ICA_XMLNode* pageElement, const CCA_String& location) {
  int index = FindPageElement(pageElement);
  // A page written where it was leaves its element, and so Document.xml, as it was.
  if (index >= 0 && m_Pages[index].location.Compare(location) == 0) return;
  pageElement->SetAttrValue("BaseLoc", OFD_LocFullToRelative(OFD_DirOrRoot(m_DocDir), location));
  if (index < 0) return;
  CCA_String former = m_Pages[index].location;
  m_Pages[index].location = location;
  m_Pages[index].resolvedFrom.Empty();
  m_PageLocToNode.SetAt(location, pageElement);
  if (former.Compare(location) != 0) UnmapPageLoc(former, pageElement);
}

void COFD_Document::UnmapPageLoc(const CCA_String& location, const ICA_XMLNode* element) {
  ICA_XMLNode* named = nullptr;
  if (!m_PageLocToNode.Lookup(location, named) || named != element) return;
  m_PageLocToNode.RemoveKey(location);
  for (int i = 0; i < m_Pages.GetSize(); ++i) {
    if (m_Pages[i].location.Compare(location) == 0 && m_Pages[i].element != element) {
      m_PageLocToNode.SetAt(location, m_Pages[i].element);
      return;
    }
  }
}

bool COFD_Document::IsContentLocListed(const CCA_String& location) const {
  for (int i = 0; i < m_Pages.GetSize(); ++i)
    if (m_Pages[i].location.Compare(location) == 0) return true;
  for (int i = 0; i < m_Templates.GetSize(); ++i)
    if (m_Templates[i].location.Compare(location) == 0) return true;
  return false;
}

CCA_String COFD_Document::GetTemplateLoc(const COFD_TemplatePage* page) const {
  CCA_MutexLock lock(this);
  for (int i = 0; i < m_Templates.GetSize(); ++i)
    if (m_Templates[i].page == page) return m_Templates[i].location;
  return CCA_String();
}

CCA_ObjArrayTemplate<CCA_WString> COFD_Document::GetOutTPLLocArray() const {
  CCA_ObjArrayTemplate<CCA_WString> locations;
  if (!locations.SetSize(m_OutTemplates.GetSize())) return locations;
  for (int i = 0; i < m_OutTemplates.GetSize(); ++i) locations[i] = m_OutTemplates[i].baseLoc;
  return locations;
}

CCA_String COFD_Document::MakeLocForNextPage() {
  AutoAddVersion();
  int number = GetPageCount();
  CCA_String location;
  for (;;) {
    int index = m_pLoadedVersion ? m_pLoadedVersion->GetIndex() : 0;
    if (index != 0)
      location.Format("%s/Pages/Page_%d/Content_%d.xml", m_DocDir.c_str(), number, index);
    else
      location.Format("%s/Pages/Page_%d/Content.xml", m_DocDir.c_str(), number);
    // An empty text (out of memory) could match forever; the caller's write fails on it.
    if (location.IsEmpty()) break;
    // A part the package holds without listing it (a stale page, a part of
    // something else) is no free location either.
    ICA_XMLNode* element = nullptr;
    bool listed = m_PageLocToNode.Lookup(location, element) && element;
    if (!listed && !(m_pPackage && m_pPackage->ExistStream(location))) break;
    ++number;
  }
  AddRevisionLoc(location);
  return location;
}

CCA_String COFD_Document::MakeLocForNextTemplate() {
  int number = GetTemplateCount();
  CCA_String location;
  for (;;) {
    if (m_bReduceEntry)
      location.Format("%s/Tpls/Content_%d.xml", m_DocDir.c_str(), number);
    else
      location.Format("%s/Tpls/Tpl_%d/Content.xml", m_DocDir.c_str(), number);
    // Outside templates list empty locations, which an empty text (out of
    // memory) would match forever; the caller's write fails on it.
    if (location.IsEmpty()) break;
    bool taken = m_pPackage && m_pPackage->ExistStream(location);
    for (int i = 0; i < m_Templates.GetSize() && !taken; ++i) taken = m_Templates[i].location.Compare(location) == 0;
    if (!taken) break;
    ++number;
  }
  AddRevisionLoc(location);
  return location;
}

COFD_Page* COFD_Document::LoadPage(int index) {
  ICA_XMLNode* element = GetPage(index);
  if (!element) return nullptr;
  COFD_Page* page = new COFD_Page;
  if (!page) return nullptr;
  const PageEntry& entry = m_Pages[index];
  page->LoadListedPage(this, element, 0xFFFFFFFFu, entry.resolvedFrom, entry.location);
  if (IOFD_DocReader* reader = m_pPackage ? m_pPackage->GetDocReader() : nullptr) reader->OnPageLoaded(page, index);
  return page;
}

ICA_XMLDoc* COFD_Document::CreatePageForLoc(CCA_String& location, CCA_String& storedLocation) {
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("Page");
  if (!doc) return nullptr;
  storedLocation = OFD_WritePart(m_pPackage, this, location, doc.get());
  return doc.release();
}

CCA_String COFD_Document::WriteEmptyContentPart(CCA_String location) {
  CCA_String stored;
  CA_ReleasePtr<ICA_XMLDoc> doc(CreatePageForLoc(location, stored));
  return stored;
}

ICA_XMLNode* COFD_Document::InsertPage(int index) {
  int count = GetPageCount();
  if (!m_pElement || index < -1 || index > count) return nullptr;
  if (index < 0) index = count;
  unsigned int id = MakeIDForNextIndirectObject();
  if (id == 0) return nullptr;

  // A document without Pages gets one, which joins the root with the page in it.
  ICA_XMLNode* pages = m_pElement->GetElement("Pages");
  CA_ReleasePtr<ICA_XMLNode> newPages(pages ? nullptr : XMLFactory()->CreateXMLNode("Pages"));
  ICA_XMLNode* parent = pages ? pages : newPages.get();
  CA_ReleasePtr<ICA_XMLNode> element(XMLFactory()->CreateXMLNode("Page"));
  if (!parent || !element || !parent->ReserveChildren(1) || (newPages && !m_pElement->ReserveChildren(1)) ||
      !m_Pages.Reserve(count + 1))
    return nullptr;
  CCA_String stored = WriteEmptyContentPart(MakeLocForNextPage());
  OFD_PartReservation part(m_pPackage, this, stored);
  if (stored.IsEmpty() ||
      !SetNewPageAttributes(element.get(), id, OFD_LocFullToRelative(OFD_DirOrRoot(m_DocDir), stored)))
    return nullptr;
  // A location missing from the map would be handed out again.
  OFD_MapEntryReservation mapped(m_PageLocToNode, stored, element.get());
  if (!mapped) return nullptr;

  int position = ListPosition(parent, m_Pages, index, -1);
  ICA_XMLNode* page = element.release();
  parent->InsertChild(position, page);
  if (newPages) m_pElement->AppendChild(newPages.release());
  PageEntry entry;
  entry.id = id;
  entry.element = page;
  entry.location = stored;
  m_Pages.InsertAt(index, entry);
  mapped.Keep();
  part.Keep();
  return page;
}

void COFD_Document::RemovePage(int index) {
  ICA_XMLNode* element = GetPage(index);
  if (!element) return;
  CCA_String location = m_Pages[index].location;
  m_Pages.RemoveAt(index);
  if (!location.IsEmpty()) {
    // A part that another page or template still names stays.
    if (m_pPackage && InDocumentDir(location, m_DocDir) && !IsContentLocListed(location))
      m_pPackage->RemoveStream(this, location, 1);
    UnmapPageLoc(location, element);
  }
  Detach(element);
}

void COFD_Document::RemovePage(ICA_XMLNode* pageElement) {
  if (!pageElement) return;
  // Pages may share an ID; the element itself says which one is meant.
  int index = FindPageElement(pageElement);
  RemovePage(index >= 0 ? index : GetPageIndex(pageElement));
}

int COFD_Document::MovePage(int from, int to) {
  if (from == to) return 1;
  int count = GetPageCount();
  ICA_XMLNode* pages = m_pElement ? m_pElement->GetElement("Pages") : nullptr;
  ICA_XMLNode* element = GetPage(from);
  if (!pages || !element) return 0;
  if (to < -1 || to >= count) return 0;
  if (to < 0) to = count - 1;
  if (from == to) return 1;

  PageEntry entry = m_Pages[from];
  m_Pages.RemoveAt(from);
  pages->RemoveChild(element);
  int position = ListPosition(pages, m_Pages, to, -1);
  // The list and Pages shrank, so they take the entry back without growing.
  m_Pages.InsertAt(to, entry);
  pages->InsertChild(position, element);
  return 1;
}

int COFD_Document::SwapPage(int a, int b) {
  if (a == b) return 1;
  int lo = a < b ? a : b;
  int hi = a < b ? b : a;
  ICA_XMLNode* low = GetPage(lo);
  ICA_XMLNode* high = GetPage(hi);
  if (!low || !high) return 0;
  ICA_XMLNode* parent = low->GetParent();
  if (!parent || parent != high->GetParent()) return 0;

  // Exchanging the two elements' own child positions leaves any other child
  // of Pages where it was.
  int lowPosition = parent->GetChildIndex(low);
  int highPosition = parent->GetChildIndex(high);
  if (lowPosition > highPosition) {
    std::swap(lowPosition, highPosition);
    std::swap(low, high);
  }
  parent->RemoveChild(high);
  parent->InsertChild(lowPosition, high);
  parent->RemoveChild(low);
  parent->InsertChild(highPosition, low);

  PageEntry entry = m_Pages[lo];
  m_Pages[lo] = m_Pages[hi];
  m_Pages[hi] = entry;
  return 1;
}

COFD_TemplatePage* COFD_Document::GetTemplate(int index) {
  // Pages parse their templates from several threads: checking for the page
  // and building it are one step, so that each template gets one page.
  CCA_MutexLock lock(this);
  if (index < 0 || index >= m_Templates.GetSize()) return nullptr;
  TemplateEntry& entry = m_Templates[index];
  if (entry.page) return entry.page;
  // Content that the document reads as another kind (Document.xml, a
  // resource file) is no template: its write-back would replace that part.
  if (!OFD_PartClaims::Claim(this, entry.location, OFD_PARTKIND_CONTENT)) {
    if (m_pPackage) m_pPackage->AddErrorCode(OFD_PARSE_PARTMISSING);
    return nullptr;
  }
  COFD_TemplatePage* page = new COFD_TemplatePage;
  if (!page) return nullptr;
  page->LoadListedTemplate(this, entry.element, 0xFFFFFFFFu, entry.resolvedFrom, entry.location);
  entry.page = page;
  return page;
}

COFD_TemplatePage* COFD_Document::GetTemplate(CCA_String location) {
  CCA_MutexLock lock(this);
  for (int i = 0; i < m_Templates.GetSize(); ++i)
    if (m_Templates[i].location.Compare(location) == 0) return GetTemplate(i);
  return nullptr;
}

COFD_TemplatePage* COFD_Document::GetTemplateByID(int id) {
  CCA_MutexLock lock(this);
  int position = -1;
  if (!m_TemplateIDToPos.Lookup(unsigned(id), position)) return nullptr;
  return GetTemplate(position);
}

int COFD_Document::GetTemplateIndex(COFD_TemplatePage* page) const {
  if (!page) return -1;
  CCA_MutexLock lock(this);
  for (int i = 0; i < m_Templates.GetSize(); ++i)
    if (m_Templates[i].page == page) return i;
  return -1;
}

COFD_TemplatePage* COFD_Document::InsertTemplate(int index) {
  int count = GetTemplateCount();
  if (!m_pElement || index > count) return nullptr;
  if (index < 0) index = count;
  unsigned int id = MakeIDForNextIndirectObject();
  if (id == 0) return nullptr;

  // A document without CommonData gets one, which leads the document and
  // joins it with the template in it.
  ICA_XMLNode* commonData = GetCommonData();
  CA_ReleasePtr<ICA_XMLNode> newCommonData(commonData ? nullptr : XMLFactory()->CreateXMLNode("CommonData"));
  ICA_XMLNode* parent = commonData ? commonData : newCommonData.get();
  CA_ReleasePtr<ICA_XMLNode> element(XMLFactory()->CreateXMLNode("TemplatePage"));
  if (!parent || !element || !parent->ReserveChildren(1) ||
      (newCommonData && !m_pElement->ReserveChildren(1)) || !m_Templates.Reserve(count + 1))
    return nullptr;
  CCA_String stored = WriteEmptyContentPart(MakeLocForNextTemplate());
  OFD_PartReservation part(m_pPackage, this, stored);
  if (stored.IsEmpty() ||
      !SetNewPageAttributes(element.get(), id, OFD_LocFullToRelative(OFD_DirOrRoot(m_DocDir), stored)))
    return nullptr;
  std::unique_ptr<COFD_TemplatePage> page(new COFD_TemplatePage);
  if (!page || !page->LoadPage(this, element.get(), id)) return nullptr;
  // The ID's entry is made now and given its position once nothing can fail.
  OFD_MapEntryReservation indexed(m_TemplateIDToPos, id, -1);
  if (!indexed) return nullptr;

  // Placed among the listed TemplatePage elements, never at a raw child
  // position, so that saving and reloading keeps the list order.
  int fallback = -1;
  int last = parent->CountElements("TemplatePage");
  if (ICA_XMLNode* lastTemplate = last > 0 ? parent->GetElement("TemplatePage", last - 1) : nullptr)
    fallback = parent->GetChildIndex(lastTemplate) + 1;
  else
    fallback = FirstTemplatePosition(parent);
  int position = ListPosition(parent, m_Templates, index, fallback);
  TemplateEntry entry;
  entry.page = page.get();
  entry.element = element.release();
  entry.location = stored;
  parent->InsertChild(position, entry.element);
  if (newCommonData) m_pElement->InsertChild(0, newCommonData.release());
  m_Templates.InsertAt(index, entry);
  ShiftTemplatePositions(m_TemplateIDToPos, index, 1);
  m_TemplateIDToPos.SetAt(id, index);
  indexed.Keep();
  part.Keep();
  return page.release();
}

void COFD_Document::RemoveTemplate(int index) {
  if (index < 0 || index >= GetTemplateCount()) return;
  COFD_TemplatePage* page = GetTemplate(index);
  if (!page || !page->GetPageBody()) return;
  // The listed element is the TemplatePage of CommonData also for an outside
  // template, whose page is bound to the outside document's Page element;
  // that document and its package stay with the outside-template list.
  TemplateEntry entry = m_Templates[index];
  m_Templates.RemoveAt(index);
  if (m_pPackage && InDocumentDir(entry.location, m_DocDir) && !IsContentLocListed(entry.location))
    m_pPackage->RemoveStream(this, entry.location, 1);
  // The key is the element's ID as the list was indexed, which the page's own
  // ID need not be (a template without BaseLoc has none). Its digest goes with
  // it, so that merging finds no removed template.
  for (__CA_POSITION* position = m_TemplateIDToPos.GetStartPosition(); position;) {
    unsigned int id = 0;
    int at = 0;
    m_TemplateIDToPos.GetNextAssoc(position, id, at);
    if (at == index) m_TemplateDigests.RemoveKey(id);
  }
  ShiftTemplatePositions(m_TemplateIDToPos, index, -1);
  Detach(entry.element);
  delete page;
}

void COFD_Document::RemoveTemplate(COFD_TemplatePage* page) {
  int index = GetTemplateIndex(page);
  if (index >= 0) RemoveTemplate(index);
}

int COFD_Document::LoadOutTemplate(ICA_XMLNode* element, unsigned int id, const CCA_WString& baseLoc) {
  if (!m_GetOutTPLPackageFunc) return 0;
  // The outside-template list keeps one entry per outside template that was
  // asked for: its BaseLoc, and its package and document or null.
  OutTemplateEntry asked;
  asked.baseLoc = baseLoc;
  int slot = m_OutTemplates.Add(asked);
  if (slot < 0) return -1;
  if (OutTemplateLevel::Depth() >= kOutTemplateDepthLimit) return -1;
  // Depth 0 is the top-level document; its first outside template, or the
  // first of another document, starts the count of hook calls again.
  if (OutTemplateLevel::Depth() == 0 && (slot == 0 || t_OutTemplateTop != this)) {
    t_OutTemplateTop = this;
    t_OutTemplateHookCalls = 0;
  }
  CCA_WString packagePath = m_pPackage ? m_pPackage->GetFilePath() : CCA_WString();
  OutTemplateKey key{baseLoc, packagePath};
  if (t_OutTemplateHookCalls >= kOutTemplatePackageLimit || OutTemplateLevel::IsOpen(key)) return 0;
  ++t_OutTemplateHookCalls;
  COFD_Package* package = nullptr;
  COFD_Document* outside = nullptr;
  {
    OutTemplateLevel level(key);
    package = m_GetOutTPLPackageFunc(baseLoc, packagePath);
    if (!package) return -1;
    outside = package->LoadDocument(0, -1);
  }
  if (!outside) {
    package->ClosePackage();
    delete package;
    return -1;
  }
  COFD_TemplatePage* page = new COFD_TemplatePage;
  if (!page || !page->LoadPage(outside, outside->GetPage(0), id)) {
    delete page;
    delete outside;
    package->ClosePackage();
    delete package;
    return 0;
  }
  m_OutTemplates[slot].package = package;
  m_OutTemplates[slot].document = outside;

  TemplateEntry entry;
  entry.page = page;
  entry.element = element;
  int position = m_Templates.Add(entry);
  if (position < 0) {
    delete page;
    return -1;
  }
  m_TemplateIDToPos.SetAt(id, position);
  return 1;
}

void COFD_Document::ReleaseTemplatePages(CCA_Map<void*, int>& deleted) {
  // A template the host also filed in the ID to page map is deleted here
  // only; one that cannot be remembered is left rather than risk a second
  // delete.
  for (int i = 0; i < m_Templates.GetSize(); ++i) {
    COFD_TemplatePage* page = m_Templates[i].page;
    if (page && OFD_SetAtChecked(deleted, static_cast<void*>(page), 1)) delete page;
  }
  m_Templates.RemoveAll();
}

void COFD_Document::ReleaseHostPages(CCA_Map<void*, int>& deleted) {
  // A page filed under several IDs is deleted once.
  for (__CA_POSITION* position = m_ID2PageMap.GetStartPosition(); position;) {
    unsigned int id = 0;
    void* page = nullptr;
    m_ID2PageMap.GetNextAssoc(position, id, page);
    int seen = 0;
    if (!page || deleted.Lookup(page, seen)) continue;
    if (OFD_SetAtChecked(deleted, page, 1)) delete static_cast<COFD_Page*>(page);
  }
  m_ID2PageMap.RemoveAll();
}

void COFD_Document::ReleaseOutTemplates() {
  // Their template pages went with the others.
  for (int i = 0; i < m_OutTemplates.GetSize(); ++i) delete m_OutTemplates[i].document;
  for (int i = 0; i < m_OutTemplates.GetSize(); ++i) {
    if (COFD_Package* package = m_OutTemplates[i].package) {
      package->ClosePackage();
      delete package;
    }
  }
  m_OutTemplates.RemoveAll();
}

int COFD_Document::IsTemplatePageModified() const {
  for (int i = 0; i < m_Templates.GetSize(); ++i)
    if (m_Templates[i].page && m_Templates[i].page->IsModified()) return 1;
  return 0;
}

void COFD_Document::FlushTemplatePages() {
  for (int i = 0; i < m_Templates.GetSize(); ++i)
    if (m_Templates[i].page) m_Templates[i].page->FlushToPackage(0);
}
