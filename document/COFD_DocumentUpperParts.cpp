// The one document source that reaches the layers above content: loading and
// freeing the annotation index, the form index and the signature list. The
// rest of the document knows them only by forward declaration.
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/forms/COFD_Forms.h"
#include "ofdkit/security/COFD_Signatures.h"

void COFD_Document::LoadAnnotations() {
  if (m_pAnnotations) return;
  if (ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Annotations") : nullptr) {
    // The index part is read when the index is first used.
    m_pAnnotations = new COFD_Annotations(PartLocation(element->GetText()), this, 0);
    return;
  }
  // Without an index part, pages may still name their annotations (AnnotLoc).
  COFD_Annotations* annotations = new COFD_Annotations(CCA_String(), this, 0);
  if (annotations && !annotations->Load()) {
    delete annotations;
    annotations = nullptr;
  }
  m_pAnnotations = annotations;
}

void COFD_Document::LoadForms() {
  if (m_pForms || !m_pElement) return;
  ICA_XMLNode* element = m_pElement->GetElement("PageForm");
  if (!element) element = m_pElement->GetElement("Forms");
  if (!element) return;
  m_FormsLoc = PartLocation(element->GetText());
  COFD_Forms* forms = new COFD_Forms(m_FormsLoc, this);
  if (forms && !forms->Load()) {
    delete forms;
    forms = nullptr;
  }
  m_pForms = forms;
}

void COFD_Document::LoadSignatures() {
  delete m_pSignatures;
  m_pSignatures = COFD_Signatures::Load(this);
}

void COFD_Document::ReleaseUpperParts() {
  delete m_pSignatures;
  m_pSignatures = nullptr;
  delete m_pForms;
  m_pForms = nullptr;
  delete m_pRuntimeAnnotations;
  m_pRuntimeAnnotations = nullptr;
  delete m_pAnnotations;
  m_pAnnotations = nullptr;
}
