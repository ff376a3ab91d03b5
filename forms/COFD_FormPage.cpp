/*
 * Holds the next, end and back continuation records of one form page, reading them from an XML
 * root and writing them back under it. The root is either an element of a document that someone
 * else owns or the root of a part that this object reads and releases itself; an empty m_FormLoc
 * marks the first case. Both constructors that take a document lead to _Load once they have a
 * root. FlushToDocument later rebuilds the ContinuationPage element from the records, and writes
 * the part only in the second case.
 */
#include "ofdkit/forms/COFD_FormPage.h"

#include <cstdint>

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// The index is the value of Type, so the order must stay. ReadType starts at 1 and so never
// matches None.
const char* const kContinuationTypes[] = {"None", "SelfPage", "SelfDoc", "OutDoc"};

// An unrecognised type text leaves the record's type as it was.
void ReadType(const ICA_XMLNode* node, OFD_ContinuationPage& page) {
  CCA_String type = node->GetAttrValue("Type");
  for (int i = 1; i < 4; ++i)
    if (type == kContinuationTypes[i]) page.Type = i;
}

// One record as a child of ContinuationPage; false when it cannot be made.
bool WriteRecord(ICA_XMLNode* parent, const char* name, const OFD_ContinuationPage& page, bool autoHide,
                 bool tailData, bool instructions) {
  ICA_XMLNode* node = OFD_AppendElement(parent, name);
  if (!node) return false;
  // A Type outside 1 to 3 is written as None, so the table is never indexed past its end.
  node->SetAttrValue("Type", page.Type >= 1 && page.Type <= 3 ? kContinuationTypes[page.Type] : "None");
  if (page.PageRef) node->SetAttrInteger("PageRef", page.PageRef);
  // Left out when unset, since _Load takes a missing AutoHide as false.
  if (autoHide && page.AutoHide) node->SetAttrValue("AutoHide", "true");
  if (tailData && page.TailDataToEndTemplate) node->SetAttrValue("TailDataToEndTemplate", "true");
  if (!page.Loc.IsEmpty()) node->SetTextW(page.Loc);
  if (instructions && !page.HomePageInstructions.IsEmpty())
    node->SetAttrValueW("HomePageInstructions", page.HomePageInstructions);
  return true;
}

}  // namespace

COFD_FormPage::COFD_FormPage()
    : m_pRootNode(nullptr),
      m_pDocument(nullptr),
      m_nPageID(0),
      m_pXMLDoc(nullptr),
      m_bModified(0),
      m_pCustomTags(nullptr),
      m_pCustomDatas(nullptr) {}

// m_FormLoc stays empty here, which is how COFD_Forms tells an inline page from one with its own
// part. The element is borrowed and must outlive its use by the page.
COFD_FormPage::COFD_FormPage(COFD_Document* document, ICA_XMLNode* element, unsigned int pageID) : COFD_FormPage() {
  if (!document || !element) return;
  m_pDocument = document;
  m_nPageID = pageID;
  m_pRootNode = element;
  _Load();
}

COFD_FormPage::COFD_FormPage(COFD_Document* document, CCA_String location, unsigned int pageID) : COFD_FormPage() {
  if (!document || location.IsEmpty()) return;
  m_pDocument = document;
  m_FormLoc = location;
  m_nPageID = pageID;
  ReadRoot();
}

COFD_FormPage::~COFD_FormPage() {
  // Set only by ReadRoot, so an inline page releases nothing.
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

void COFD_FormPage::ReadRoot() {
  m_pXMLDoc = OFD_ReadPart(m_pDocument->GetPackage(), m_pDocument, m_FormLoc,
                           OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE)
                  .release();
  m_pRootNode = m_pXMLDoc ? m_pXMLDoc->GetRoot() : nullptr;
  if (m_pRootNode) _Load();
}

// Needs a non-null m_pRootNode, which both callers make sure of.
void COFD_FormPage::_Load() {
  ICA_XMLNode* continuation = m_pRootNode->GetElement("ContinuationPage");
  if (!continuation) return;
  if (ICA_XMLNode* next = continuation->GetElement("NextPage")) {
    ReadType(next, m_NextPage);
    m_NextPage.PageRef = OFD_GetIDAttr(next, "PageRef");
    m_NextPage.AutoHide = next->GetAttrBoolean("AutoHide", false) ? 1 : 0;
    m_NextPage.Loc = next->GetTextW();
    m_NextPage.HomePageInstructions = next->GetAttrValueW("HomePageInstructions");
  }
  if (ICA_XMLNode* end = continuation->GetElement("EndPage")) {
    ReadType(end, m_EndPage);
    m_EndPage.PageRef = OFD_GetIDAttr(end, "PageRef");
    m_EndPage.AutoHide = end->GetAttrBoolean("AutoHide", false) ? 1 : 0;
    m_EndPage.TailDataToEndTemplate = end->GetAttrBoolean("TailDataToEndTemplate", false) ? 1 : 0;
    m_EndPage.Loc = end->GetTextW();
  }
  if (ICA_XMLNode* back = continuation->GetElement("BackPage")) {
    ReadType(back, m_BackPage);
    m_BackPage.PageRef = OFD_GetIDAttr(back, "PageRef");
    m_BackPage.Loc = back->GetTextW();
  }
}

int COFD_FormPage::IsModified() const {
  if (m_bModified) return 1;
  return m_pXMLDoc && m_pXMLDoc->IsModified() ? 1 : 0;
}

void COFD_FormPage::FlushToDocument() {
  if (!m_pRootNode) return;
  // Only the continuation records are written from memory; the other children
  // stay as the part holds them.
  for (int i = m_pRootNode->CountChildren() - 1; i >= 0; --i)
    if (m_pRootNode->GetChild(i)->GetTag() == "ContinuationPage") m_pRootNode->RemoveChild(i);
  // With all three types 0 the old element is gone and no new one is added.
  if (m_NextPage.Type || m_EndPage.Type || m_BackPage.Type) {
    if (ICA_XMLNode* continuation = OFD_AppendElement(m_pRootNode, "ContinuationPage")) {
      // A record of Type 0 is skipped and counts as written, while a failed one stops those after
      // it.
      bool written = !m_NextPage.Type || WriteRecord(continuation, "NextPage", m_NextPage, true, false, true);
      written = written && (!m_EndPage.Type || WriteRecord(continuation, "EndPage", m_EndPage, true, true, false));
      if (written && m_BackPage.Type) WriteRecord(continuation, "BackPage", m_BackPage, false, false, false);
    }
  }
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  // An inline page has no m_pXMLDoc, so its change stays in the tree until COFD_Forms writes
  // Forms.xml.
  if (package && m_pXMLDoc && m_pXMLDoc->IsModified()) OFD_WritePart(package, m_pDocument, m_FormLoc, m_pXMLDoc);
  m_bModified = 0;
}
