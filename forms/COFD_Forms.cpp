/*
 * Loads the index of form pages from Forms.xml into a map keyed by page ID, and writes index and
 * pages back. A page is either inline, using its Page element in Forms.xml, or has a part of its
 * own named by FileLoc; the map's owner deletes both kinds. Load must run before GetFormPage can
 * find anything. FlushToDocument handles the inline pages first, then the index, then the pages
 * with their own parts.
 */
#include "ofdkit/forms/COFD_Forms.h"

#include <cstdint>

#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/forms/COFD_FormPage.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

COFD_Forms::COFD_Forms(CCA_String location, COFD_Document* document)
    : m_pRootNode(nullptr),
      m_bLoaded(0),
      m_pDocument(document),
      m_pXMLDoc(nullptr),
      m_FormsLoc(location),
      m_nPageNumberStyleID(0),
      m_pXBRL(nullptr) {}

COFD_Forms::~COFD_Forms() {
  // Pages go first: an inline page's element lives in Forms.xml.
  __CA_POSITION* position = m_FormPages.GetStartPosition();
  while (position) {
    unsigned int id = 0;
    COFD_FormPage* page = nullptr;
    m_FormPages.GetNextAssoc(position, id, page);
    delete page;
  }
  m_FormPages.RemoveAll();
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

int COFD_Forms::Load() {
  if (m_bLoaded) return 1;
  if (!m_pDocument) return 0;
  // Set ahead of the read, so that a later call does not read the part again or add to the map.
  m_bLoaded = 1;
  COFD_Package* package = m_pDocument->GetPackage();
  if (m_FormsLoc.IsEmpty() || !package) return 0;
  m_pXMLDoc = OFD_ReadPart(package, m_pDocument, m_FormsLoc,
                           OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE)
                  .release();
  if (!m_pXMLDoc) return 0;
  ICA_XMLNode* root = m_pXMLDoc->GetRoot();
  m_pRootNode = root;
  m_nPageNumberStyleID = root->GetAttrInteger("PageNumberStyleID", 0);
  CCA_String formsDir = OFD_GetFileDir(m_FormsLoc);
  for (int i = 0; i < root->CountChildren(); ++i) {
    ICA_XMLNode* pageNode = root->GetChild(i);
    if (pageNode->GetTag() != "Page") continue;
    unsigned int pageID = OFD_GetIDAttr(pageNode, "PageID");
    COFD_FormPage* page = nullptr;
    if (ICA_XMLNode* fileLoc = pageNode->GetElement("FileLoc")) {
      CCA_String text = fileLoc->GetText();
      // The text is resolved against the folder of Forms.xml first, and against the package root
      // if no stream is there: with the index in /Doc_0/Forms, P.xml is tried as
      // /Doc_0/Forms/P.xml and then taken as /P.xml.
      CCA_String full = OFD_LocRelativeToFull(formsDir, text);
      if (!package->ExistStream(full)) full = OFD_LocRelativeToFull("/", text);
      page = new COFD_FormPage(m_pDocument, full, pageID);
    } else {
      // The page keeps a pointer into m_pXMLDoc, so that document must stay alive while the page
      // is used.
      page = new COFD_FormPage(m_pDocument, pageNode, pageID);
    }
    if (!page) continue;
    // A later Page of the same ID replaces the earlier one.
    COFD_FormPage* earlier = nullptr;
    if (m_FormPages.Lookup(pageID, earlier)) delete earlier;
    if (!OFD_SetAtChecked(m_FormPages, pageID, page)) {
      // The key may still lead to the earlier page, already deleted, so it is taken out of the
      // map.
      m_FormPages.RemoveKey(pageID);
      delete page;
    }
  }
  return 1;
}

// The page returned still belongs to this object; null for an ID the map does not hold.
COFD_FormPage* COFD_Forms::GetFormPage(unsigned int pageID) const {
  COFD_FormPage* page = nullptr;
  return m_FormPages.Lookup(pageID, page) ? page : nullptr;
}

int COFD_Forms::IsModified() const {
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) return 1;
  __CA_POSITION* position = m_FormPages.GetStartPosition();
  while (position) {
    unsigned int id = 0;
    COFD_FormPage* page = nullptr;
    m_FormPages.GetNextAssoc(position, id, page);
    if (page->IsModified()) return 1;
  }
  return 0;
}

void COFD_Forms::FlushToDocument() {
  // Inline pages write into their Page elements of Forms.xml, which is then
  // written with them.
  __CA_POSITION* position = m_FormPages.GetStartPosition();
  while (position) {
    unsigned int id = 0;
    COFD_FormPage* page = nullptr;
    m_FormPages.GetNextAssoc(position, id, page);
    // Done before m_pXMLDoc is checked below, because these pages edit that tree.
    if (page->GetFormLoc().IsEmpty() && page->IsModified()) page->FlushToDocument();
  }
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (package && m_pXMLDoc && m_pXMLDoc->IsModified()) {
    // With no page left the whole part is dropped instead of an empty index being written.
    if (m_FormPages.GetCount() == 0) {
      package->RemoveStream(m_pDocument, m_FormsLoc, 1);
    } else if (m_pRootNode) {
      // Backwards, so that a removal does not shift the children still to be visited.
      for (int i = m_pRootNode->CountChildren() - 1; i >= 0; --i) {
        ICA_XMLNode* child = m_pRootNode->GetChild(i);
        if (child->GetTag() != "Page") continue;
        // An inline page's element is its content and stays.
        COFD_FormPage* page = GetFormPage(OFD_GetIDAttr(child, "PageID"));
        // An element goes when its ID has no page, when a later duplicate replaced it, or when the
        // page has its own part; the last kind is added again below.
        if (!page || page->GetRootElement() != child || !page->GetFormLoc().IsEmpty()) m_pRootNode->RemoveChild(i);
      }
      bool complete = true;
      position = m_FormPages.GetStartPosition();
      while (position && complete) {
        unsigned int id;
        COFD_FormPage* page;
        m_FormPages.GetNextAssoc(position, id, page);
        if (page->GetFormLoc().IsEmpty()) continue;
        ICA_XMLNode* pageNode = OFD_AppendElement(m_pRootNode, "Page");
        ICA_XMLNode* fileLoc = pageNode ? OFD_AppendElement(pageNode, "FileLoc") : nullptr;
        complete = fileLoc != nullptr;
        if (!complete) {
          // A Page without FileLoc would read back as an inline form.
          if (pageNode) m_pRootNode->RemoveChild(pageNode);
          continue;
        }
        pageNode->SetAttrInteger("PageID", id);
        fileLoc->SetText(page->GetFormLoc());
      }
      OFD_WritePart(package, m_pDocument, m_FormsLoc, m_pXMLDoc);
    }
  }
  position = m_FormPages.GetStartPosition();
  while (position) {
    unsigned int id = 0;
    COFD_FormPage* page = nullptr;
    m_FormPages.GetNextAssoc(position, id, page);
    if (!page->GetFormLoc().IsEmpty() && page->IsModified()) page->FlushToDocument();
  }
  if (m_pXMLDoc) m_pXMLDoc->SetModified(0);
}
