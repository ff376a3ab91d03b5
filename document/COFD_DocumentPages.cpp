// The document's page and template lists: loading pages for the host and
// keeping the lists, the Page and TemplatePage elements and the content parts
// in step through inserts, moves, swaps and removals.
#include <utility>

#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/package/IOFD_DocReader.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_RecursionGuard.h"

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

// The child position that puts an element among its siblings of one list, so
// that the XML order equals the list order: that of the list's element at the
// index, or after its last element when the index is the list's end;
// `fallback` is used when the list is empty or its elements are not children
// of the parent (-1 appends).
int ListPosition(ICA_XMLNode* parent, const CCA_ArrayTemplate<ICA_XMLNode*>& list, int index, int fallback) {
  int position = -1;
  if (index >= 0 && index < list.GetSize() && list[index]) {
    position = parent->GetChildIndex(list[index]);
  } else if (list.GetSize() > 0 && list[list.GetSize() - 1]) {
    position = parent->GetChildIndex(list[list.GetSize() - 1]);
    if (position >= 0) ++position;
  }
  return position < 0 ? fallback : position;
}

int PutAt(ICA_XMLNode* parent, ICA_XMLNode* element, int position) {
  return position < 0 || position >= parent->CountChildren() ? parent->AppendChild(element)
                                                             : parent->InsertChild(position, element);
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
// indexed at it).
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
// part lies in the document's own directory and no other page or template
// still names it: BaseLoc is outside text, and "../../OFD.xml" or a part
// shared by two pages must survive the removal. A document at the package
// root has the whole package as its directory, all but OFD.xml.
bool PartGoesWithRemoval(const CCA_String& location, const CCA_String& docDir,
                         const CCA_ObjArrayTemplate<CCA_String>& pageLocs,
                         const CCA_ObjArrayTemplate<CCA_String>& templateLocs) {
  CCA_String prefix = docDir + "/";
  if (location.GetLength() <= prefix.GetLength() || location.Left(prefix.GetLength()).Compare(prefix) != 0 ||
      location.Compare("/OFD.xml") == 0)
    return false;
  for (int i = 0; i < pageLocs.GetSize(); ++i)
    if (pageLocs[i].Compare(location) == 0) return false;
  for (int i = 0; i < templateLocs.GetSize(); ++i)
    if (templateLocs[i].Compare(location) == 0) return false;
  return true;
}

}  // namespace

COFD_Page* COFD_Document::LoadPage(int index) {
  if (index < 0 || index >= GetPageCount() || index >= m_PageNodes.GetSize() || !m_PageNodes[index]) return nullptr;
  COFD_Page* page = new COFD_Page;
  if (!page) return nullptr;
  page->LoadPage(this, m_PageNodes[index], 0xFFFFFFFFu);
  if (IOFD_DocReader* reader = m_pPackage ? m_pPackage->GetDocReader() : nullptr) reader->OnPageLoaded(page, index);
  return page;
}

ICA_XMLDoc* COFD_Document::CreatePageForLoc(CCA_String& location, CCA_String& storedLocation) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  ICA_XMLDoc* doc = factory->CreateXMLDoc();
  if (!doc) return nullptr;
  ICA_XMLNode* root = factory->CreateXMLNode("Page", OFD_NAMESPACE_URI, "ofd");
  if (!root) {
    doc->Release();
    return nullptr;
  }
  doc->SetRoot(root);
  ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(doc);
  if (!reader) {
    doc->Release();
    return nullptr;
  }
  storedLocation = m_pPackage ? m_pPackage->SetRawStream(this, location, reader, 0, 0, 0, CA_ZIP_DEFLATE)
                              : CCA_String();
  reader->Release();
  doc->SetModified(0);
  return doc;
}

ICA_XMLNode* COFD_Document::InsertPage(int index) {
  int count = GetPageCount();
  if (!m_pElement || index < -1 || index > count) return nullptr;
  if (index < 0) index = count;
  ICA_XMLNode* pages = OFD_FindOrAppendElement(m_pElement, "Pages");
  if (!pages) return nullptr;
  unsigned int id = MakeIDForNextIndirectObject();
  if (id == 0) return nullptr;
  ICA_XMLNode* element = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Page");
  if (!element) return nullptr;

  CCA_String location = MakeLocForNextPage();
  CCA_String stored;
  if (ICA_XMLDoc* doc = CreatePageForLoc(location, stored)) doc->Release();
  // Pages takes the element last: taking it out again needs memory, which a
  // failed step may have lacked. Until then the element is in no document.
  auto discard = [&]() {
    if (!stored.IsEmpty()) m_pPackage->RemoveStream(this, stored, 1);
    element->Release();
    return nullptr;
  };
  if (stored.IsEmpty() ||
      !SetNewPageAttributes(element, id, OFD_LocFullToRelative(OFD_DirOrRoot(m_DocDir), stored)))
    return discard();
  int position = ListPosition(pages, m_PageNodes, index, -1);
  // A location missing from the map would be handed out again.
  if (!OFD_SetAtChecked(m_PageLocToNode, stored, static_cast<void*>(element))) return discard();
  if (!OFD_InsertInStep(m_PageIDs, m_PageLocs, m_PageNodes, index, id, stored, element)) {
    m_PageLocToNode.RemoveKey(stored);
    return discard();
  }
  if (!PutAt(pages, element, position)) {
    OFD_RemoveInStep(m_PageIDs, m_PageLocs, m_PageNodes, index);
    m_PageLocToNode.RemoveKey(stored);
    return discard();
  }
  return element;
}

void COFD_Document::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount() || index >= m_PageNodes.GetSize()) return;
  ICA_XMLNode* element = m_PageNodes[index];
  if (!element) return;
  CCA_String location = m_PageLocs[index];
  m_PageNodes.RemoveAt(index);
  m_PageLocs.RemoveAt(index);
  if (index < m_PageIDs.GetSize()) m_PageIDs.RemoveAt(index);
  if (!location.IsEmpty()) {
    if (m_pPackage && PartGoesWithRemoval(location, m_DocDir, m_PageLocs, m_TemplateLocs))
      m_pPackage->RemoveStream(this, location, 1);
    void* named = nullptr;
    if (m_PageLocToNode.Lookup(location, named) && named == element) {
      m_PageLocToNode.RemoveKey(location);
      for (int i = 0; i < m_PageLocs.GetSize(); ++i)
        if (m_PageLocs[i].Compare(location) == 0) {
          m_PageLocToNode.SetAt(location, m_PageNodes[i]);
          break;
        }
    }
  }
  Detach(element);
}

int COFD_Document::FindPageElement(const ICA_XMLNode* pageElement) const {
  if (!pageElement) return -1;
  for (int i = 0; i < m_PageNodes.GetSize(); ++i)
    if (m_PageNodes[i] == pageElement) return i;
  return -1;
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
  if (!pages || from < 0 || from >= count || from >= m_PageNodes.GetSize() || !m_PageNodes[from]) return 0;
  if (to < -1 || to >= count) return 0;
  if (to < 0) to = count - 1;
  if (from == to) return 1;

  ICA_XMLNode* element = m_PageNodes[from];
  unsigned int id = m_PageIDs[from];
  CCA_String location = m_PageLocs[from];
  OFD_RemoveInStep(m_PageNodes, m_PageIDs, m_PageLocs, from);
  pages->RemoveChild(element);
  int position = ListPosition(pages, m_PageNodes, to, -1);
  // The lists shrank, so they can take the entry back without growing.
  OFD_InsertInStep(m_PageNodes, m_PageIDs, m_PageLocs, to, element, id, location);
  PutAt(pages, element, position);
  return 1;
}

int COFD_Document::SwapPage(int a, int b) {
  if (a == b) return 1;
  int lo = a < b ? a : b;
  int hi = a < b ? b : a;
  int count = GetPageCount();
  if (lo < 0 || hi >= count || hi >= m_PageNodes.GetSize() || !m_PageNodes[lo] || !m_PageNodes[hi]) return 0;
  ICA_XMLNode* low = m_PageNodes[lo];
  ICA_XMLNode* high = m_PageNodes[hi];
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

  std::swap(m_PageNodes[lo], m_PageNodes[hi]);
  std::swap(m_PageIDs[lo], m_PageIDs[hi]);
  CCA_String location = m_PageLocs[lo];
  m_PageLocs[lo] = m_PageLocs[hi];
  m_PageLocs[hi] = location;
  return 1;
}

COFD_TemplatePage* COFD_Document::GetTemplate(int index) {
  if (index < 0 || index >= m_TemplatePages.GetSize()) return nullptr;
  if (m_TemplatePages[index]) return static_cast<COFD_TemplatePage*>(m_TemplatePages[index]);
  COFD_TemplatePage* page = new COFD_TemplatePage;
  if (!page) return nullptr;
  page->LoadPage(this, index < m_TemplateNodes.GetSize() ? m_TemplateNodes[index] : nullptr, 0xFFFFFFFFu);
  m_TemplatePages[index] = page;
  return page;
}

COFD_TemplatePage* COFD_Document::GetTemplate(CCA_String location) {
  for (int i = 0; i < m_TemplateLocs.GetSize() && i < m_TemplatePages.GetSize(); ++i)
    if (m_TemplateLocs[i].Compare(location) == 0) return GetTemplate(i);
  return nullptr;
}

COFD_TemplatePage* COFD_Document::GetTemplateByID(int id) {
  int position = -1;
  if (!m_TemplateIDToPos.Lookup(unsigned(id), position)) return nullptr;
  return GetTemplate(position);
}

int COFD_Document::GetTemplateIndex(COFD_TemplatePage* page) const {
  if (!page) return -1;
  for (int i = 0; i < m_TemplatePages.GetSize(); ++i)
    if (m_TemplatePages[i] == page) return i;
  return -1;
}

COFD_TemplatePage* COFD_Document::InsertTemplate(int index) {
  int count = GetTemplateCount();
  if (!m_pElement || index > count) return nullptr;
  if (index < 0) index = count;
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();

  ICA_XMLNode* commonData = GetCommonData();
  // CommonData leads the document.
  if (!commonData) commonData = OFD_InsertElement(m_pElement, 0, "CommonData");
  if (!commonData) return nullptr;
  unsigned int id = MakeIDForNextIndirectObject();
  if (id == 0) return nullptr;
  ICA_XMLNode* element = factory->CreateXMLNode("TemplatePage");
  if (!element) return nullptr;

  CCA_String location = MakeLocForNextTemplate();
  CCA_String stored;
  if (ICA_XMLDoc* doc = CreatePageForLoc(location, stored)) doc->Release();
  // As for a page, CommonData takes the element last.
  COFD_TemplatePage* page = nullptr;
  auto discard = [&]() {
    delete page;
    if (!stored.IsEmpty()) m_pPackage->RemoveStream(this, stored, 1);
    element->Release();
    return nullptr;
  };
  if (stored.IsEmpty() ||
      !SetNewPageAttributes(element, id, OFD_LocFullToRelative(OFD_DirOrRoot(m_DocDir), stored)))
    return discard();
  page = new COFD_TemplatePage;
  if (!page || !page->LoadPage(this, element, id)) return discard();
  // Placed among the listed TemplatePage elements, never at a raw child
  // position, so that saving and reloading keeps the list order.
  int fallback = -1;
  int last = commonData->CountElements("TemplatePage");
  if (ICA_XMLNode* lastTemplate = last > 0 ? commonData->GetElement("TemplatePage", last - 1) : nullptr)
    fallback = commonData->GetChildIndex(lastTemplate) + 1;
  else
    fallback = FirstTemplatePosition(commonData);
  int position = ListPosition(commonData, m_TemplateNodes, index, fallback);
  // The ID's entry is made first and given its position once nothing can fail.
  if (!OFD_SetAtChecked(m_TemplateIDToPos, id, -1)) return discard();
  if (!OFD_InsertInStep(m_TemplatePages, m_TemplateLocs, m_TemplateNodes, index, static_cast<void*>(page), stored,
                        element)) {
    m_TemplateIDToPos.RemoveKey(id);
    return discard();
  }
  if (!PutAt(commonData, element, position)) {
    OFD_RemoveInStep(m_TemplatePages, m_TemplateLocs, m_TemplateNodes, index);
    m_TemplateIDToPos.RemoveKey(id);
    return discard();
  }
  ShiftTemplatePositions(m_TemplateIDToPos, index, 1);
  m_TemplateIDToPos.SetAt(id, index);
  return page;
}

void COFD_Document::RemoveTemplate(int index) {
  if (index < 0 || index >= GetTemplateCount()) return;
  COFD_TemplatePage* page = GetTemplate(index);
  if (!page || !page->GetPageBody()) return;
  if (index < m_TemplateLocs.GetSize()) {
    CCA_String location = m_TemplateLocs[index];
    m_TemplateLocs.RemoveAt(index);
    if (m_pPackage && PartGoesWithRemoval(location, m_DocDir, m_PageLocs, m_TemplateLocs))
      m_pPackage->RemoveStream(this, location, 1);
  }
  m_TemplatePages.RemoveAt(index);
  // The listed element is the TemplatePage of CommonData also for an outside
  // template, whose page is bound to the outside document's Page element;
  // that document and its package stay with the outside-template lists.
  ICA_XMLNode* element = nullptr;
  if (index < m_TemplateNodes.GetSize()) {
    element = m_TemplateNodes[index];
    m_TemplateNodes.RemoveAt(index);
  }
  // The key is the element's ID as the list was indexed, which the page's own
  // ID need not be (a template without BaseLoc has none).
  ShiftTemplatePositions(m_TemplateIDToPos, index, -1);
  Detach(element);
  delete page;
}

void COFD_Document::RemoveTemplate(COFD_TemplatePage* page) {
  int index = GetTemplateIndex(page);
  if (index >= 0) RemoveTemplate(index);
}

int COFD_Document::LoadOutTemplate(ICA_XMLNode* element, unsigned int id, const CCA_WString& baseLoc) {
  if (!m_GetOutTPLPackageFunc) return 0;
  // The three outside-template lists keep one entry per outside template that
  // was asked for: its BaseLoc, and its package and document or null.
  int slot = m_OutTPLLocs.GetSize();
  if (!OFD_InsertInStep(m_OutTPLLocs, m_OutTPLPackages, m_OutTPLDocuments, slot, baseLoc, static_cast<void*>(nullptr),
                        static_cast<void*>(nullptr)))
    return -1;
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
  m_OutTPLPackages[slot] = package;
  m_OutTPLDocuments[slot] = outside;

  int position = m_TemplatePages.GetSize();
  if (!OFD_InsertInStep(m_TemplatePages, m_TemplateLocs, m_TemplateNodes, position, static_cast<void*>(page),
                        CCA_String(), element)) {
    delete page;
    return -1;
  }
  m_TemplateIDToPos.SetAt(id, position);
  return 1;
}

void COFD_Document::ReleaseTemplatePages() {
  // Outside template pages are bound to their documents, so they go first.
  for (int i = 0; i < m_TemplatePages.GetSize(); ++i) delete static_cast<COFD_TemplatePage*>(m_TemplatePages[i]);
  m_TemplatePages.RemoveAll();
  for (int i = 0; i < m_OutTPLDocuments.GetSize(); ++i) delete static_cast<COFD_Document*>(m_OutTPLDocuments[i]);
  m_OutTPLDocuments.RemoveAll();
  for (int i = 0; i < m_OutTPLPackages.GetSize(); ++i) {
    if (COFD_Package* package = static_cast<COFD_Package*>(m_OutTPLPackages[i])) {
      package->ClosePackage();
      delete package;
    }
  }
  m_OutTPLPackages.RemoveAll();
}
