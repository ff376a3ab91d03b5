#include "ofdkit/annotations/COFD_AnnotationPage.h"

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "foundation/OFD_XMLHelpers.h"
#include "package/OFD_PartIO.h"

COFD_AnnotationPage::COFD_AnnotationPage(COFD_Document* document, ICA_XMLNode* element, unsigned int pageID,
                                         int runtime)
    : COFD_DOMElement(element),
      m_pDocument(document),
      m_nPageID(pageID),
      m_pXMLDoc(nullptr),
      m_bModified(0),
      m_bLoaded(0),
      m_bRuntime(runtime) {}

COFD_AnnotationPage::COFD_AnnotationPage(COFD_Document* document, CCA_String location, unsigned int pageID,
                                         int runtime)
    : COFD_DOMElement(nullptr),
      m_pDocument(document),
      m_nPageID(pageID),
      m_pXMLDoc(nullptr),
      m_AnnotLoc(location),
      m_bModified(0),
      m_bLoaded(0),
      m_bRuntime(runtime) {}

COFD_AnnotationPage::~COFD_AnnotationPage() {
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

void COFD_AnnotationPage::Load() {
  if (m_bLoaded) return;
  CCA_MutexLock lock(m_Annotations);
  if (m_bLoaded) return;
  if (m_bRuntime) {
    m_bLoaded = 1;
    m_bModified = 0;
    return;
  }
  if (!m_pDocument) return;
  if (!m_AnnotLoc.IsEmpty()) {
    COFD_Package* package = m_pDocument->GetPackage();
    CA_ReleasePtr<ICA_XMLDoc> doc = OFD_ReadPart(package, m_pDocument, m_AnnotLoc, OFD_PARTCHECK_MISSING);
    ICA_XMLNode* root = doc ? doc->GetRoot() : nullptr;
    // A page kept inside an index part is that part's Page element, the one
    // whose namespace counts.
    if (root && root->GetTag() == "Annotations") root = root->GetElement("Page");
    if (!root) return;
    if (!OFD_IsOFDElement(root)) package->AddErrorCode(OFD_PARSE_NAMESPACE);
    if (m_pXMLDoc) m_pXMLDoc->Release();
    m_pXMLDoc = doc.release();
    m_pElement = root;
  } else if (!m_pElement) {
    return;
  }
  m_bLoaded = 1;
  m_bModified = 0;
}

int COFD_AnnotationPage::IsModified() const {
  if (m_bModified) return 1;
  return m_pXMLDoc && m_pXMLDoc->IsModified() ? 1 : 0;
}

void COFD_AnnotationPage::SetModified(int modified) {
  if (!m_bRuntime) m_bModified = modified;
}

int COFD_AnnotationPage::IsInvalid() const {
  if (!m_pDocument) return 1;
  if (m_bRuntime) return 0;
  if (m_pElement) return 0;
  COFD_Package* package = m_pDocument->GetPackage();
  return !package || !package->ExistStream(m_AnnotLoc) ? 1 : 0;
}

void COFD_AnnotationPage::FlushToDocument() {
  if (m_bRuntime) {
    m_bModified = 0;
    return;
  }
  if (!m_pElement) return;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (package && m_pXMLDoc && m_pXMLDoc->IsModified()) {
    CCA_String written = OFD_WritePart(package, m_pDocument, m_AnnotLoc, m_pXMLDoc, 0, 1);
    if (!written.IsEmpty()) {
      if (written != m_AnnotLoc) {
        m_pDocument->RenameRevisionLoc(m_AnnotLoc, written);
        m_AnnotLoc = written;
        if (COFD_Annotations* index = m_pDocument->GetAnnotations(0)) index->SetModified(1);
      }
      m_pDocument->SetModified(1);
    }
  }
  m_bModified = 0;
}
