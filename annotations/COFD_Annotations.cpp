#include "ofdkit/annotations/COFD_Annotations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_PartClaims.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

CCA_String RegistrationKey(unsigned int pageID, const CCA_String& location) {
  CCA_String key;
  key.Format("%u|%s", pageID, location.c_str());
  return key;
}

// Calls visit(id, node, i) for each registered entry, the i-th of the node of
// that page ID, until it returns false; false when it stopped the walk.
template <class Node, class Visit>
bool ForEachEntry(const CCA_Map<unsigned int, Node*>& map, Visit visit) {
  __CA_POSITION* position = map.GetStartPosition();
  while (position) {
    unsigned int id;
    Node* node;
    map.GetNextAssoc(position, id, node);
    for (int i = 0; i < node->m_Pages.GetSize(); ++i)
      if (!visit(id, node, i)) return false;
  }
  return true;
}

// The FileLoc text of a location: relative to the index folder when that
// reads back to it, else the location itself, which always does (runs of
// slashes fold one step each time a text is read).
CCA_String FileLocText(const CCA_String& indexDir, const CCA_String& location) {
  CCA_String text = OFD_LocFullToRelative(indexDir, location);
  return OFD_LocRelativeToFull(indexDir, text) == location ? text : location;
}

// Whether FileLocText gives `text` for the location; the usual text, the
// location's tail after the index folder with nothing to fold, is told
// without resolving.
bool NamesLocation(const CCA_String& indexDir, const CCA_String& text, const CCA_String& location) {
  int dirLength = indexDir.GetLength();
  const char* full = location.c_str();
  const char* tail = text.c_str();
  bool plain = tail[0] != '.' && tail[0] != '/' && !std::strchr(tail, '\\') && !std::strstr(tail, "//") &&
               !std::strstr(tail, "/.");
  if (plain && location.GetLength() == dirLength + 1 + text.GetLength() && full[dirLength] == '/' &&
      std::strncmp(full, indexDir.c_str(), size_t(dirLength)) == 0 && std::strcmp(full + dirLength + 1, tail) == 0)
    return true;
  return text == FileLocText(indexDir, location);
}

}  // namespace

int COFD_Annotations::AnnotationPageNode::ReserveOne() {
  return m_PageNodes.Reserve(m_PageNodes.GetSize() + 1) && m_Pages.Reserve(m_Pages.GetSize() + 1);
}

int COFD_Annotations::AnnotationPageNode::AddAnnotationPage(ICA_XMLNode* pageNode, COFD_AnnotationPage* page) {
  if (!ReserveOne()) return 0;
  m_PageNodes.Add(pageNode);
  m_Pages.Add(page);
  return 1;
}

void COFD_Annotations::AnnotationPageNode::RemoveAnnotationPage(int index) {
  m_PageNodes.RemoveAt(index);
  m_Pages.RemoveAt(index);
}

COFD_Annotations::COFD_Annotations(CCA_String location, COFD_Document* document, int runtime)
    : m_pRootNode(nullptr),
      m_bModified(0),
      m_bLoaded(0),
      m_AnnotsLoc(location),
      m_pXMLDoc(nullptr),
      m_pDocument(document),
      m_bRuntime(runtime) {}

COFD_Annotations::~COFD_Annotations() {
  __CA_POSITION* position = m_PageMap.GetStartPosition();
  while (position) {
    unsigned int id;
    AnnotationPageNode* node;
    m_PageMap.GetNextAssoc(position, id, node);
    for (int i = 0; i < node->m_Pages.GetSize(); ++i) delete node->m_Pages[i];
    delete node;
  }
  m_PageMap.RemoveAll();
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

CCA_String COFD_Annotations::GetIndexDir() const { return OFD_GetFileDir(m_AnnotsLoc); }

void COFD_Annotations::DropNode(unsigned int pageID, AnnotationPageNode* node) {
  m_PageMap.RemoveKey(pageID);
  delete node;
}

int COFD_Annotations::EntryOf(const AnnotationPageNode* node, const COFD_AnnotationPage* page) {
  for (int i = 0; i < node->m_Pages.GetSize(); ++i)
    if (node->m_Pages[i] == page) return i;
  return -1;
}

COFD_Annotations::AnnotationPageNode* COFD_Annotations::NodeForID(unsigned int pageID) {
  AnnotationPageNode* node = nullptr;
  if (m_PageMap.Lookup(pageID, node)) return node;
  node = new (std::nothrow) AnnotationPageNode;
  if (!node) return nullptr;
  if (!OFD_SetAtChecked(m_PageMap, pageID, node)) {
    delete node;
    return nullptr;
  }
  return node;
}

int COFD_Annotations::Load() {
  if (m_bLoaded) return 1;
  if (!m_pDocument) return 0;
  CCA_MutexLock lock(m_PageMap);
  if (m_bLoaded) return 1;
  COFD_Package* package = m_pDocument->GetPackage();
  CCA_String docDir = m_pDocument->GetDocDir();
  int result = 0;
  // Each annotation part belongs to one page entry: a FileLoc or AnnotLoc
  // naming a part that an earlier entry named, the index itself or a part of
  // another kind registers no page and records bit 128.
  OFD_PartClaims parts(m_pDocument, OFD_PARTKIND_ANNOTATIONPAGE);
  if (package && !m_AnnotsLoc.IsEmpty() && !OFD_PartClaims::Claim(m_pDocument, m_AnnotsLoc, OFD_PARTKIND_ANNOTATIONS)) {
    package->AddErrorCode(OFD_PARSE_PARTMISSING);
  } else if (package && !m_AnnotsLoc.IsEmpty()) {
    // A part that is there but gives no root is unreadable; a missing one is
    // simply an index without part.
    CA_ReleasePtr<ICA_XMLDoc> doc =
        OFD_ReadPart(package, m_pDocument, m_AnnotsLoc, OFD_PARTCHECK_NAMESPACE);
    if (doc) {
      if (m_pXMLDoc) m_pXMLDoc->Release();
      m_pXMLDoc = doc.release();
      m_pRootNode = m_pXMLDoc->GetRoot();
      result = 1;
      CCA_String indexDir = GetIndexDir();
      for (int i = 0; i < m_pRootNode->CountChildren(); ++i) {
        ICA_XMLNode* child = m_pRootNode->GetChild(i);
        if (child->GetTag() == "Page") _LoadAnnotationPage(child, indexDir, docDir, parts);
      }
    } else if (package->ExistStream(m_AnnotsLoc)) {
      package->AddErrorCode(OFD_PARSE_PARTMISSING);
    }
  }
  // A rebuilt index part lists AnnotLoc pages too; such a page is registered
  // once. The pages the index part gave are gathered at the first AnnotLoc.
  CCA_ObjMap<CCA_String, int> registered;
  bool gathered = false;
  for (int i = 0; i < m_pDocument->GetPageCount(); ++i) {
    ICA_XMLNode* pageElement = m_pDocument->GetPage(i);
    if (!pageElement) continue;
    CCA_String annotLoc = pageElement->GetAttrValue("AnnotLoc");
    if (annotLoc.IsEmpty()) continue;
    result = 1;
    if (!gathered) {
      gathered = true;
      ForEachEntry(m_PageMap, [&](unsigned int id, AnnotationPageNode* node, int j) {
        if (node->m_Pages[j]) registered.SetAt(RegistrationKey(id, node->m_Pages[j]->GetAnnotLoc()), 1);
        return true;
      });
    }
    unsigned int pageID = OFD_GetIDAttr(pageElement, "ID");
    CCA_String location = OFD_LocRelativeToFull(docDir, annotLoc);
    CCA_String key = RegistrationKey(pageID, location);
    int listed = 0;
    if (registered.Lookup(key, listed)) continue;
    registered.SetAt(key, 1);
    if (parts.Take(location) != OFD_PartClaims::OFD_CLAIM_NEW) {
      if (package) package->AddErrorCode(OFD_PARSE_PARTMISSING);
      continue;
    }
    COFD_AnnotationPage* page = new COFD_AnnotationPage(m_pDocument, location, pageID, 0);
    AnnotationPageNode* node = page ? NodeForID(pageID) : nullptr;
    if (!node || !node->AddAnnotationPage(nullptr, page)) {
      delete page;
      result = 0;
      break;
    }
  }
  m_bLoaded = 1;
  return result;
}

void COFD_Annotations::_LoadAnnotationPage(ICA_XMLNode* pageNode, const CCA_String& indexDir, const CCA_String& docDir,
                                           OFD_PartClaims& parts) {
  unsigned int pageID = OFD_GetIDAttr(pageNode, "PageID");
  AnnotationPageNode* node = NodeForID(pageID);
  if (!node) return;
  if (!pageNode->GetElement("FileLoc")) {
    COFD_AnnotationPage* page = new COFD_AnnotationPage(m_pDocument, pageNode, pageID, 0);
    if (page && !node->AddAnnotationPage(pageNode, page)) delete page;
  } else {
    _LoadAnnotationPage(pageNode, node, indexDir, docDir, parts);
  }
}

int COFD_Annotations::_LoadAnnotationPage(ICA_XMLNode* pageNode, AnnotationPageNode* node, const CCA_String& indexDir,
                                          const CCA_String& docDir, OFD_PartClaims& parts) {
  unsigned int pageID = OFD_GetIDAttr(pageNode, "PageID");
  // The texts seen so far, lower-cased: repeats are skipped whatever their
  // case. A Page of one FileLoc, the usual one, has none to repeat.
  CCA_ObjMap<CCA_String, int> seen;
  bool several = pageNode->CountElements("FileLoc") > 1;
  for (int i = 0; i < pageNode->CountChildren(); ++i) {
    ICA_XMLNode* fileLoc = pageNode->GetChild(i);
    if (fileLoc->GetTag() != "FileLoc") continue;
    CCA_String text = fileLoc->GetText();
    if (text.IsEmpty()) continue;
    CCA_String folded;
    int repeated = 0;
    if (several) {
      folded = text;
      folded.MakeLower();
      if (seen.Lookup(folded, repeated)) continue;
    }
    CCA_String location = OFD_LocRelativeToFull(indexDir, text);
    COFD_AnnotationPage* page = new COFD_AnnotationPage(m_pDocument, location, pageID, 0);
    if (!page) return 0;
    if (page->IsInvalid()) {
      delete page;
      page = new COFD_AnnotationPage(m_pDocument, OFD_LocRelativeToFull(docDir, text), pageID, 0);
      if (!page) return 0;
      if (page->IsInvalid()) {
        delete page;
        page = nullptr;
      } else {
        location = page->GetAnnotLoc();
      }
    }
    // An entry without part is claimed too: AddAnnotationPage writes a new
    // part at its location.
    if (several && !OFD_SetAtChecked(seen, folded, 1)) {
      delete page;
      return 0;
    }
    if (parts.Take(location) != OFD_PartClaims::OFD_CLAIM_NEW) {
      delete page;
      if (COFD_Package* package = m_pDocument->GetPackage()) package->AddErrorCode(OFD_PARSE_PARTMISSING);
      continue;
    }
    if (!node->AddAnnotationPage(pageNode, page)) {
      delete page;
      return 0;
    }
  }
  return 1;
}

COFD_AnnotationPage* COFD_Annotations::GetAnnotationPage(unsigned int pageID) {
  AnnotationPageNode* node = nullptr;
  if (!m_PageMap.Lookup(pageID, node)) return nullptr;
  for (int i = 0; i < node->m_Pages.GetSize(); ++i) {
    if (COFD_AnnotationPage* page = node->m_Pages[i]) {
      page->Load();
      return page;
    }
  }
  return nullptr;
}

CCA_ArrayTemplate<COFD_AnnotationPage*> COFD_Annotations::GetAnnotationPageAll(unsigned int pageID) {
  CCA_ArrayTemplate<COFD_AnnotationPage*> pages;
  AnnotationPageNode* node = nullptr;
  if (!m_PageMap.Lookup(pageID, node)) return pages;
  for (int i = 0; i < node->m_Pages.GetSize(); ++i) {
    COFD_AnnotationPage* page = node->m_Pages[i];
    if (!page) continue;
    page->Load();
    if (pages.Add(page) < 0) break;
  }
  return pages;
}

int COFD_Annotations::CountAnnotationPage() const {
  int count = 0;
  ForEachEntry(m_PageMap, [&](unsigned int, AnnotationPageNode* node, int i) {
    if (node->m_Pages[i]) ++count;
    return true;
  });
  return count;
}

int COFD_Annotations::CountPersistentAnnotationPage() const {
  int count = 0;
  ForEachEntry(m_PageMap, [&](unsigned int, AnnotationPageNode* node, int i) {
    if (IsListed(node->m_Pages[i])) ++count;
    return true;
  });
  return count;
}

int COFD_Annotations::IsListed(const COFD_AnnotationPage* page) const {
  if (!page || page->IsRuntime()) return 0;
  CCA_String location = page->GetAnnotLoc();
  // Only a flush of an empty list takes a loaded page's part away; a page
  // not loaded may be named by an AnnotLoc without part.
  if (location.IsEmpty() || (page->IsLoaded() && page->GetAnnotationCount() > 0)) return 1;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  return package && package->ExistStream(location) ? 1 : 0;
}

ICA_XMLNode* COFD_Annotations::PageElementOf(unsigned int pageID) const {
  if (ICA_XMLNode* element = m_pDocument->GetPage(m_pDocument->GetPageIndexByID(pageID))) return element;
  COFD_TemplatePage* templatePage = pageID ? m_pDocument->GetTemplateByID(int(pageID)) : nullptr;
  return templatePage ? templatePage->GetPageBody() : nullptr;
}

int COFD_Annotations::IsTaken(const CCA_String& location) const {
  COFD_Package* package = m_pDocument->GetPackage();
  if (package->ExistStream(location)) return 1;
  if (m_pDocument->IsLoadedOriginalVersion()) return 0;
  // A write at a later version goes to the versioned name.
  CCA_String versioned = m_pDocument->MakeVersionLoc(location, nullptr);
  return versioned != location && package->ExistStream(versioned) ? 1 : 0;
}

int COFD_Annotations::GatherLocations(CCA_ObjMap<CCA_String, int>& held) const {
  return ForEachEntry(m_PageMap, [&](unsigned int, AnnotationPageNode* node, int i) {
    const COFD_AnnotationPage* page = node->m_Pages[i];
    return !page || page->GetAnnotLoc().IsEmpty() || OFD_SetAtChecked(held, page->GetAnnotLoc(), 1);
  }) ? 1 : 0;
}

int COFD_Annotations::IsFree(const CCA_String& location, const CCA_ObjMap<CCA_String, int>& held) const {
  int listed = 0;
  return !IsTaken(location) && !held.Lookup(location, listed) ? 1 : 0;
}

CCA_String COFD_Annotations::MakeLocForNewPage(ICA_XMLNode* pageElement,
                                               const CCA_ObjMap<CCA_String, int>& held) const {
  CCA_String baseLoc = pageElement->GetAttrValue("BaseLoc");
  int slash = baseLoc.ReverseFind('/');
  CCA_String folder = slash >= 0 ? baseLoc.Left(slash) : CCA_String();
  slash = folder.ReverseFind('/');
  if (slash >= 0) folder = folder.Mid(slash + 1);
  CCA_String base = GetIndexDir();
  if (base.Find('/', 1) < 0) base += "/Annots";
  CCA_String location = OFD_LocRelativeToFull(base, folder.IsEmpty() ? CCA_String("Annotation.xml")
                                                                     : folder + "/Annotation.xml");
  if (IsFree(location, held)) return location;
  for (int i = 1; i <= 9999; ++i) {
    CCA_String name;
    // Without a content folder the numbered names stay in the base folder too.
    name.Format(folder.IsEmpty() ? "%sAnnotation%d.xml" : "%s/Annotation%d.xml", folder.c_str(), i);
    location = OFD_LocRelativeToFull(base, name);
    if (IsFree(location, held)) return location;
  }
  // Every name is taken; an existing part is never overwritten.
  return CCA_String();
}

COFD_AnnotationPage* COFD_Annotations::AddAnnotationPage(unsigned int pageID, int runtime) {
  if (m_bRuntime && runtime != 1) return nullptr;
  if (!m_pDocument) return nullptr;
  ICA_XMLNode* pageElement = PageElementOf(pageID);
  if (!pageElement) return nullptr;

  if (runtime) {
    COFD_AnnotationPage* page = new COFD_AnnotationPage(m_pDocument, CCA_String(), pageID, 1);
    AnnotationPageNode* node = page ? NodeForID(pageID) : nullptr;
    if (!node || !node->AddAnnotationPage(nullptr, page)) {
      delete page;
      return nullptr;
    }
    page->Load();
    return page;
  }

  COFD_Package* package = m_pDocument->GetPackage();
  if (!package) return nullptr;
  // A version the write would start is started before the location is
  // chosen, so that the name tested is the name written.
  m_pDocument->AutoAddVersion();
  // An existing index part is read first, so that it is extended, never replaced.
  Load();
  if (!m_pRootNode && !_Create()) return nullptr;

  // An entry whose part was not found takes the new part at its own location.
  AnnotationPageNode* node = nullptr;
  int reuse = -1;
  CCA_String location;
  // A page emptied by a flush, or named by an AnnotLoc without part, has no
  // part to find, yet its location is its own.
  CCA_ObjMap<CCA_String, int> held;
  if (!GatherLocations(held)) return nullptr;
  if (m_PageMap.Lookup(pageID, node)) {
    // Of the FileLocs of the entry's Page element, the first that names no
    // part and no page: the first may name the entry's neighbour. Entries
    // sharing one element are met one after another.
    ICA_XMLNode* scanned = nullptr;
    for (int i = 0; i < node->m_Pages.GetSize() && reuse < 0; ++i) {
      ICA_XMLNode* pageNode = node->m_PageNodes[i];
      if (node->m_Pages[i] || !pageNode || pageNode == scanned) continue;
      scanned = pageNode;
      for (int j = 0; j < pageNode->CountChildren() && reuse < 0; ++j) {
        ICA_XMLNode* fileLoc = pageNode->GetChild(j);
        if (fileLoc->GetTag() != "FileLoc" || fileLoc->GetText().IsEmpty()) continue;
        CCA_String named = OFD_LocRelativeToFull(GetIndexDir(), fileLoc->GetText());
        if (!IsFree(named, held)) continue;
        reuse = i;
        location = named;
      }
    }
  }
  if (reuse < 0) location = MakeLocForNewPage(pageElement, held);
  if (location.IsEmpty()) return nullptr;

  CA_ReleasePtr<ICA_XMLDoc> part = OFD_NewPart("PageAnnot");
  CCA_String written = OFD_WritePart(package, m_pDocument, location, part.get(), 0, 1);
  part.reset();
  if (written.IsEmpty()) return nullptr;
  OFD_PartReservation stored(package, m_pDocument, written);
  std::unique_ptr<COFD_AnnotationPage> page(new COFD_AnnotationPage(m_pDocument, written, pageID, m_bRuntime));
  if (!page) return nullptr;
  CA_ReleasePtr<ICA_XMLNode> newPageNode;
  if (reuse < 0) {
    newPageNode.reset(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Page"));
    ICA_XMLNode* fileLoc = newPageNode ? OFD_AppendElement(newPageNode.get(), "FileLoc") : nullptr;
    if (!fileLoc) return nullptr;
    newPageNode->SetAttrInteger("PageID", pageID);
    fileLoc->SetText(FileLocText(GetIndexDir(), written));
    node = NodeForID(pageID);
    if (!node || !node->ReserveOne() || !m_pRootNode->ReserveChildren(1)) return nullptr;
  }
  page->Load();
  if (reuse >= 0) {
    node->m_Pages[reuse] = page.get();
    // The entry's Page element may have left the part with an earlier
    // rebuild; the next one lists the page.
    m_bModified = 1;
  } else {
    node->AddAnnotationPage(newPageNode.get(), page.get());
    m_pRootNode->AppendChild(newPageNode.release());
  }
  stored.Keep();
  m_pDocument->AddRevisionLoc(written);
  return page.release();
}

int COFD_Annotations::_Create() {
  if (m_bRuntime || !m_pDocument) return 0;
  COFD_Package* package = m_pDocument->GetPackage();
  if (!package) return 0;
  m_pDocument->AutoAddVersion();
  CCA_String former = m_AnnotsLoc;
  if (m_AnnotsLoc.IsEmpty()) m_AnnotsLoc = m_pDocument->GetDocDir() + "/Annots/Annotations.xml";
  if (!m_pDocument->IsLoadedOriginalVersion()) m_AnnotsLoc = m_pDocument->MakeVersionLoc(m_AnnotsLoc, nullptr);
  ICA_XMLNode* docRoot = m_pDocument->GetXMLNode();
  if (docRoot && (former.IsEmpty() || !former.EqualNoCase(m_AnnotsLoc))) {
    // One Annotations element names the index; a moved index updates it.
    ICA_XMLNode* element = docRoot->GetElement("Annotations");
    if (!element) element = OFD_AppendElement(docRoot, "Annotations");
    if (element) element->SetText(OFD_LocFullToRelative(m_pDocument->GetDocDir(), m_AnnotsLoc));
  }
  ICA_XMLNode* root = nullptr;
  CA_ReleasePtr<ICA_XMLDoc> doc = OFD_NewPart("Annotations", &root);
  if (OFD_WritePart(package, m_pDocument, m_AnnotsLoc, doc.get()).IsEmpty()) return 0;
  if (m_pXMLDoc) m_pXMLDoc->Release();
  m_pXMLDoc = doc.release();
  m_pRootNode = root;
  return 1;
}

int COFD_Annotations::IsModified() const {
  if (m_bRuntime) return 0;
  if (m_bModified || (m_pXMLDoc && m_pXMLDoc->IsModified())) return 1;
  bool unchanged = ForEachEntry(m_PageMap, [](unsigned int, AnnotationPageNode* node, int i) {
    return !node->m_Pages[i] || !node->m_Pages[i]->IsModified();
  });
  return unchanged ? 0 : 1;
}

void COFD_Annotations::SetModified(int modified) {
  if (!m_bRuntime) m_bModified = modified;
}

void COFD_Annotations::FlushToDocument() {
  if (m_bRuntime || !m_pDocument) return;
  bool present = false;
  ForEachEntry(m_PageMap, [&](unsigned int, AnnotationPageNode* node, int i) {
    COFD_AnnotationPage* page = node->m_Pages[i];
    if (!page || page->IsRuntime()) return true;
    if (page->IsModified()) {
      CCA_String former = page->GetAnnotLoc();
      page->FlushToDocument();
      // A page written to a new location, emptied and so without part, or
      // that the part does not list (a part made again after an emptying
      // flush), is listed anew.
      ICA_XMLNode* element = node->m_PageNodes[i];
      bool inPart = element && element->GetParent() == m_pRootNode;
      if (page->GetAnnotLoc() != former || page->GetAnnotationCount() == 0 || !inPart) m_bModified = 1;
    }
    if (IsListed(page)) present = true;
    return true;
  });
  if (!m_bModified && !(m_pXMLDoc && m_pXMLDoc->IsModified())) return;
  COFD_Package* package = m_pDocument->GetPackage();
  if (package && present && m_pRootNode) {
    UpdateAnnotionsNode();
    CCA_String written = OFD_WritePart(package, m_pDocument, m_AnnotsLoc, m_pXMLDoc, 0, 1);
    ICA_XMLNode* docRoot = m_pDocument->GetXMLNode();
    if (!written.IsEmpty() && docRoot) {
      // The document drops the element once the index lists nothing; an
      // index that lists pages again is named again.
      ICA_XMLNode* element = docRoot->GetElement("Annotations");
      bool named = element != nullptr;
      if (!named) element = OFD_AppendElement(docRoot, "Annotations");
      if (element && (!named || written != m_AnnotsLoc))
        element->SetText(OFD_LocFullToRelative(m_pDocument->GetDocDir(), written));
      if (element && written != m_AnnotsLoc) {
        m_pDocument->RenameRevisionLoc(m_AnnotsLoc, written);
        m_AnnotsLoc = written;
      }
    }
  } else if (package && !present && !m_AnnotsLoc.IsEmpty()) {
    package->RemoveStream(m_pDocument, m_AnnotsLoc, 1);
    // Nothing names the part that went, whoever flushes next.
    ICA_XMLNode* docRoot = m_pDocument->GetXMLNode();
    if (ICA_XMLNode* element = docRoot ? docRoot->GetElement("Annotations") : nullptr) docRoot->RemoveChild(element);
  }
  if (m_pXMLDoc) m_pXMLDoc->SetModified(0);
  m_bModified = 0;
}

int COFD_Annotations::IsListingCurrent() const {
  int pageChildren = m_pRootNode->CountElements("Page");
  CCA_ArrayTemplate<ICA_XMLNode*> listed;
  if (!listed.Reserve(pageChildren)) return 0;
  CCA_String indexDir = GetIndexDir();
  bool current = ForEachEntry(m_PageMap, [&](unsigned int id, AnnotationPageNode* node, int i) {
    const COFD_AnnotationPage* page = node->m_Pages[i];
    if (!IsListed(page)) return true;
    ICA_XMLNode* element = node->m_PageNodes[i];
    if (!element || element->GetParent() != m_pRootNode || listed.GetSize() == pageChildren) return false;
    CCA_String location = page->GetAnnotLoc();
    if (location.IsEmpty()) {
      if (element != page->GetXMLNode()) return false;
    } else {
      ICA_XMLNode* fileLoc = element->GetElement("FileLoc");
      if (element->CountChildren() != 1 || !fileLoc || OFD_GetIDAttr(element, "PageID") != id ||
          !NamesLocation(indexDir, fileLoc->GetText(), location))
        return false;
    }
    listed.Add(element);
    return true;
  });
  if (!current || listed.GetSize() != pageChildren) return 0;
  // One element each: a Page child named by two entries would leave another out.
  std::sort(listed.GetData(), listed.GetData() + listed.GetSize());
  return std::adjacent_find(listed.GetData(), listed.GetData() + listed.GetSize()) == listed.GetData() + listed.GetSize();
}

void COFD_Annotations::UpdateAnnotionsNode() {
  if (!m_pRootNode) return;
  // A listing that is already right stays as it is, in its own order.
  if (IsListingCurrent()) return;
  // Children that are no Page stay, as read, before the rebuilt list.
  CCA_ArrayTemplate<ICA_XMLNode*> others;
  if (!others.Reserve(m_pRootNode->CountChildren())) return;
  for (int i = 0; i < m_pRootNode->CountChildren(); ++i) {
    ICA_XMLNode* child = m_pRootNode->GetChild(i);
    if (child->GetTag() != "Page") others.Add(child);
  }
  m_pRootNode->RemoveAllChildren();
  // Memory ran out: the listing stays as it was rather than twice.
  if (m_pRootNode->CountChildren() > 0) return;
  for (int i = 0; i < others.GetSize(); ++i) m_pRootNode->AppendChild(others[i]);
  CCA_String indexDir = GetIndexDir();
  ForEachEntry(m_PageMap, [&](unsigned int id, AnnotationPageNode* node, int i) {
    COFD_AnnotationPage* page = node->m_Pages[i];
    if (!IsListed(page)) return true;
    CCA_String location = page->GetAnnotLoc();
    // An inline page keeps its annotations in its own Page element.
    if (location.IsEmpty()) return m_pRootNode->AppendChild(page->GetXMLNode()) != 0;
    ICA_XMLNode* pageNode = OFD_AppendElement(m_pRootNode, "Page");
    if (!pageNode) return false;
    pageNode->SetAttrInteger("PageID", id);
    ICA_XMLNode* fileLoc = OFD_AppendElement(pageNode, "FileLoc");
    if (!fileLoc) return false;
    fileLoc->SetText(FileLocText(indexDir, location));
    // Later lookups of the entry find the element of the current part.
    node->m_PageNodes[i] = pageNode;
    return true;
  });
}

void COFD_Annotations::RemoveAnnotationPage(unsigned int pageID) {
  AnnotationPageNode* node = nullptr;
  if (!m_PageMap.Lookup(pageID, node)) return;
  if (m_bRuntime || node->m_Pages.GetSize() <= 1) {
    for (int i = 0; i < node->m_Pages.GetSize(); ++i) {
      COFD_AnnotationPage* page = node->m_Pages[i];
      ICA_XMLNode* pageNode = node->m_PageNodes[i];
      if (!m_bRuntime && pageNode && m_pRootNode && !(page && page->IsRuntime())) m_pRootNode->RemoveChild(pageNode);
      delete page;
    }
    DropNode(pageID, node);
    return;
  }
  // From the last entry back: the node goes only with its last entry, which
  // is then the first.
  for (int i = node->m_Pages.GetSize() - 1; i >= 0; --i) RemoveAnnotationPage(node->m_Pages[i]);
}

void COFD_Annotations::RemoveAnnotationPage(COFD_AnnotationPage* page) {
  if (!page) return;
  unsigned int pageID = page->GetPage();
  AnnotationPageNode* node = nullptr;
  if (!m_PageMap.Lookup(pageID, node)) return;
  int entry = EntryOf(node, page);
  if (entry < 0) return;
  if (page->IsRuntime()) {
    node->RemoveAnnotationPage(entry);
    delete page;
    return;
  }
  ICA_XMLNode* pageNode = node->m_PageNodes[entry];
  if (!pageNode) return;
  CCA_String location = page->GetAnnotLoc();
  if (location.IsEmpty()) {
    // An inline page is its Page element.
    if (m_pRootNode) m_pRootNode->RemoveChild(pageNode);
  } else {
    // The FileLoc naming the page, read against either folder: one whose
    // part was emptied away names it as well.
    CCA_String indexDir = GetIndexDir();
    CCA_String docDir = m_pDocument ? m_pDocument->GetDocDir() : CCA_String();
    ICA_XMLNode* naming = nullptr;
    int fileLocs = 0;
    for (int i = 0; i < pageNode->CountChildren(); ++i) {
      ICA_XMLNode* child = pageNode->GetChild(i);
      if (child->GetTag() != "FileLoc") continue;
      ++fileLocs;
      CCA_String text = child->GetText();
      if (!naming && !text.IsEmpty() &&
          (OFD_LocRelativeToFull(indexDir, text) == location || OFD_LocRelativeToFull(docDir, text) == location))
        naming = child;
    }
    if (!naming) return;
    pageNode->RemoveChild(naming);
    if (fileLocs == 1 && m_pRootNode) m_pRootNode->RemoveChild(pageNode);
  }
  node->RemoveAnnotationPage(entry);
  delete page;
  if (node->m_Pages.GetSize() == 0) DropNode(pageID, node);
}
