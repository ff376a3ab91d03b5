// The one document source that reaches the layers above content: loading,
// creating, writing back and freeing the annotation index, the form index and
// the signature list, and the signatures' say in automatic versioning. The
// rest of the document knows them only by forward declaration.
#include <memory>

#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/forms/COFD_Forms.h"
#include "ofdkit/security/COFD_Signature.h"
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

COFD_Annotations* COFD_Document::CreateAnnotations(int runtime, int writePart) {
  if (runtime) {
    if (!m_pRuntimeAnnotations) m_pRuntimeAnnotations = new COFD_Annotations(CCA_String(), this, runtime);
    return m_pRuntimeAnnotations;
  }
  if (m_pAnnotations) return m_pAnnotations;
  if (!m_pElement) return nullptr;
  AutoAddVersion();
  std::unique_ptr<COFD_Annotations> made;
  auto make = [&](ICA_XMLNode*, const CCA_String& named) {
    made.reset(new COFD_Annotations(named, this, 0));
    return made != nullptr;
  };
  CCA_String location = MakeVersionLoc(m_DocDir + "/Annots/Annotations.xml", nullptr);
  CCA_String named = CreatePartEntry("Annotations", "Annotations", location, writePart, make);
  if (named.IsEmpty()) return nullptr;
  m_pAnnotations = made.release();
  AddRevisionLoc(named);
  return m_pAnnotations;
}

COFD_Forms* COFD_Document::CreateForms() {
  if (m_pForms) return m_pForms;
  if (!m_pElement) return nullptr;
  std::unique_ptr<COFD_Forms> made;
  auto make = [&](ICA_XMLNode*, const CCA_String& named) {
    made.reset(new COFD_Forms(named, this));
    return made && made->Load();
  };
  CCA_String named = CreatePartEntry("Forms", "Forms", m_DocDir + "/Forms/Forms.xml", 1, make);
  if (named.IsEmpty()) return nullptr;
  m_FormsLoc = named;
  m_pForms = made.release();
  return m_pForms;
}

COFD_Signatures* COFD_Document::CreateSignatures(int flat) {
  if (!m_pSignatures) m_pSignatures = COFD_Signatures::Create(this, flat);
  return m_pSignatures;
}

int COFD_Document::IsAnnotationsModified() const { return m_pAnnotations && m_pAnnotations->IsModified(); }

int COFD_Document::IsFormsModified() const { return m_pForms && m_pForms->IsModified(); }

int COFD_Document::HasFormPage(unsigned int pageID) const { return m_pForms && m_pForms->GetFormPage(pageID) ? 1 : 0; }

int COFD_Document::IsSignaturesModified() const { return m_pSignatures && m_pSignatures->IsModified(); }

void COFD_Document::FlushAnnotations() {
  if (!IsAnnotationsModified()) return;
  m_pAnnotations->FlushToDocument();
  // Runtime pages and pages emptied away leave no part for the element to name.
  if (m_pAnnotations->CountPersistentAnnotationPage() > 0 || !m_pElement) return;
  if (ICA_XMLNode* element = m_pElement->GetElement("Annotations")) m_pElement->RemoveChild(element);
}

void COFD_Document::FlushForms() {
  if (!IsFormsModified()) return;
  m_pForms->FlushToDocument();
  if (m_pForms->CountFormPage() > 0 || !m_pElement) return;
  // One of the two names the index, the PageForm first.
  ICA_XMLNode* element = m_pElement->GetElement("PageForm");
  if (!element) element = m_pElement->GetElement("Forms");
  if (element) m_pElement->RemoveChild(element);
}

void COFD_Document::FlushSignatures() {
  if (!IsSignaturesModified()) return;
  m_pSignatures->FlushToDocument();
  if (m_pSignatures->CountSignatures() > 0) return;
  delete m_pSignatures;
  m_pSignatures = nullptr;
}

int COFD_Document::GetSignatureCoverage() {
  if (!m_pSignatures) m_pSignatures = COFD_Signatures::Load(this);
  if (!m_pSignatures) return 0;
  int loaded = m_pLoadedVersion ? m_pLoadedVersion->GetIndex() : 0;
  int covered = 0;
  // A lock anywhere in the list wins over a cover found before it.
  for (int i = 0; i < m_pSignatures->CountSignatures(); ++i) {
    COFD_Signature* signature = m_pSignatures->GetSignature(i);
    if (!signature) continue;
    if (signature->IsLockSign()) return -1;
    if (signature->GetDocumentVersionIndex() == loaded) covered = 1;
  }
  return covered;
}

void COFD_Document::ReleaseIndexes() {
  delete m_pAnnotations;
  m_pAnnotations = nullptr;
  delete m_pRuntimeAnnotations;
  m_pRuntimeAnnotations = nullptr;
  delete m_pForms;
  m_pForms = nullptr;
}

void COFD_Document::ReleaseSignatures() {
  delete m_pSignatures;
  m_pSignatures = nullptr;
}
