/*
 * Keeps the annotations of one page in order, reads them from XML on request and writes them back.
 * The XML is either an element handed in or a part that Load fetches by its location. The list
 * owns its annotations: inserting hands one over, removing gives it back to the caller. Changes
 * set a flag, and FlushToDocument then rebuilds the element from the list and writes the part; the
 * destructor flushes a page that is still modified. Load has to succeed before a flush can write
 * anything, and a runtime page neither reads nor writes.
 */
#include "ofdkit/annotations/COFD_AnnotationPage.h"

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "foundation/OFD_XMLHelpers.h"
#include "package/OFD_PartIO.h"

// Made over an element that already exists, the page has no location and no XML document of its
// own. A flush then updates the element but writes no part.
COFD_AnnotationPage::COFD_AnnotationPage(COFD_Document* document, ICA_XMLNode* element, unsigned int pageID,
                                         int runtime)
    : COFD_DOMElement(element),
      m_pDocument(document),
      m_nPageID(pageID),
      m_pXMLDoc(nullptr),
      m_bModified(0),
      m_bLoaded(0),
      m_bRuntime(runtime) {}

// Made from a location, the page has no element until Load has read the part.
COFD_AnnotationPage::COFD_AnnotationPage(COFD_Document* document, CCA_String location, unsigned int pageID, int runtime)
    : COFD_DOMElement(nullptr),
      m_pDocument(document),
      m_nPageID(pageID),
      m_pXMLDoc(nullptr),
      m_AnnotLoc(location),
      m_bModified(0),
      m_bLoaded(0),
      m_bRuntime(runtime) {}

COFD_AnnotationPage::~COFD_AnnotationPage() {
  // The flush needs both the list and the XML document, so it runs before either is released.
  if (IsModified()) FlushToDocument();
  {
    CCA_MutexLock lock(m_Annotations);
    for (int i = 0; i < m_Annotations.GetSize(); ++i) m_Annotations[i]->Release();
    m_Annotations.RemoveAll();
  }
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

void COFD_AnnotationPage::Load() {
  if (m_bLoaded) return;
  CCA_MutexLock lock(m_Annotations);
  // Another thread may have finished loading while this one waited for the lock; reading again
  // would append every annotation twice.
  if (m_bLoaded) return;
  if (m_bRuntime) {
    m_bLoaded = 1;
    m_bModified = 0;
    return;
  }
  if (!m_pDocument) return;
  if (!m_AnnotLoc.IsEmpty()) {
    COFD_Package* package = m_pDocument->GetPackage();
    // The holder releases the document on each early return below, and the root node goes with it.
    CA_ReleasePtr<ICA_XMLDoc> doc = OFD_ReadPart(package, m_pDocument, m_AnnotLoc, OFD_PARTCHECK_MISSING);
    ICA_XMLNode* root = doc ? doc->GetRoot() : nullptr;
    // A page kept inside an index part is that part's Page element, the one
    // whose namespace counts.
    if (root && root->GetTag() == "Annotations") root = root->GetElement("Page");
    if (!root) return;
    if (!OFD_IsOFDElement(root)) package->AddErrorCode(OFD_PARSE_NAMESPACE);
    // _Load reads through m_pElement, so the new root is put in place first. On failure the former
    // element returns, since the new root dies with its document.
    ICA_XMLNode* former = m_pElement;
    m_pElement = root;
    if (!_Load()) {
      m_pElement = former;
      return;
    }
    if (m_pXMLDoc) m_pXMLDoc->Release();
    // The page keeps the document from now on, because m_pElement and the annotations' nodes point
    // into it.
    m_pXMLDoc = doc.release();
  } else if (!m_pElement || !_Load()) {
    return;
  }
  // Set only after a complete read, so a call that failed can be repeated.
  m_bLoaded = 1;
  m_bModified = 0;
}

int COFD_AnnotationPage::_Load() {
  // Reserving for every Annot child up front lets the Add below go unchecked.
  if (!m_Annotations.Reserve(m_Annotations.GetSize() + m_pElement->CountElements("Annot"))) return 0;
  for (int i = 0; i < m_pElement->CountChildren(); ++i) {
    ICA_XMLNode* child = m_pElement->GetChild(i);
    if (child->GetTag() != "Annot") continue;
    COFD_Annotation* annotation = COFD_Annotation::LoadOfTypeText(this, child);
    // Reading stops short only when memory runs out, and a list read in part
    // would lose the rest at the next flush: nothing is kept then.
    if (!annotation) {
      for (int j = 0; j < m_Annotations.GetSize(); ++j) m_Annotations[j]->Release();
      m_Annotations.RemoveAll();
      return 0;
    }
    m_Annotations.Add(annotation);
  }
  return 1;
}

COFD_Annotation* COFD_AnnotationPage::GetAnnotation(int index) const {
  return index >= 0 && index < m_Annotations.GetSize() ? m_Annotations[index] : nullptr;
}

// Looks for the same object, not for an equal ID, and gives -1 for null or an annotation not held
// here.
int COFD_AnnotationPage::GetAnnotationIndex(const COFD_Annotation* annotation) const {
  if (!annotation) return -1;
  for (int i = 0; i < m_Annotations.GetSize(); ++i)
    if (m_Annotations[i] == annotation) return i;
  return -1;
}

int COFD_AnnotationPage::AddAnnotation(COFD_Annotation* annotation) { return InsertAnnotation(-1, annotation); }

// On 1 the page owns the annotation; on 0 the caller still does. A stored page may hold runtime
// annotations, but a runtime page takes no stored ones.
int COFD_AnnotationPage::InsertAnnotation(int index, COFD_Annotation* annotation) {
  if (!annotation || (m_bRuntime && !annotation->IsRuntime())) return 0;
  // Held twice, it would be released twice.
  if (GetAnnotationIndex(annotation) >= 0) return 0;
  // With three entries, -1 becomes 3 and appends; 0 to 3 are accepted, while 4 and -2 are refused.
  if (index == -1) index = m_Annotations.GetSize();
  if (index < 0 || index > m_Annotations.GetSize() || !m_Annotations.InsertAt(index, annotation)) return 0;
  annotation->SetAnnotationPage(this);
  // A runtime annotation is not written, so it neither adds a version nor marks the page.
  if (!annotation->IsRuntime()) {
    if (m_pDocument) m_pDocument->AutoAddVersion();
    SetModified(1);
  }
  return 1;
}

// Removing does not release: the annotation passes to the caller, who must hold a pointer to it
// already, as only a success code comes back.
int COFD_AnnotationPage::RemoveAnnotation(int index) {
  if (index < 0 || index >= m_Annotations.GetSize()) return 0;
  TakeOut(index);
  return 1;
}

int COFD_AnnotationPage::RemoveAnnotation(COFD_Annotation* annotation) {
  int index = GetAnnotationIndex(annotation);
  if (index < 0) return 0;
  TakeOut(index);
  return 1;
}

// Expects an index its callers have checked. The pointer is fetched before RemoveAt, after which
// the slot may hold the next annotation.
void COFD_AnnotationPage::TakeOut(int index) {
  COFD_Annotation* annotation = m_Annotations[index];
  m_Annotations.RemoveAt(index);
  // Neither this page nor an element of its part outlives it for the holder.
  annotation->SetAnnotationPage(nullptr);
  annotation->m_pAnnotNode = nullptr;
  if (annotation->IsRuntime()) return;
  if (m_pDocument) m_pDocument->AutoAddVersion();
  SetModified(1);
}

int COFD_AnnotationPage::IsModified() const {
  if (m_bModified) return 1;
  // A change made directly in the XML document counts as well, even if no annotation reported one.
  return m_pXMLDoc && m_pXMLDoc->IsModified() ? 1 : 0;
}

void COFD_AnnotationPage::SetModified(int modified) {
  if (!m_bRuntime) m_bModified = modified;
}

int COFD_AnnotationPage::IsInvalid() const {
  if (!m_pDocument) return 1;
  if (m_bRuntime) return 0;
  // An element in hand is enough. Before loading, a page known by location alone is valid if the
  // package has that stream.
  if (m_pElement) return 0;
  COFD_Package* package = m_pDocument->GetPackage();
  return !package || !package->ExistStream(m_AnnotLoc) ? 1 : 0;
}

// Replaces the Annot children by new nodes made from the list, or returns 0 with the old ones in
// place. The new nodes are all made and room is reserved before the first child is removed.
int COFD_AnnotationPage::RebuildElement() {
  int count = m_Annotations.GetSize();
  CCA_ArrayTemplate<COFD_Annotation*> written;
  CCA_ArrayTemplate<ICA_XMLNode*> formers;
  CCA_ArrayTemplate<ICA_XMLNode*> made;
  bool ready = written.Reserve(count) && formers.Reserve(count) && made.Reserve(count);
  for (int i = 0; ready && i < count; ++i) {
    COFD_Annotation* annotation = m_Annotations[i];
    if (annotation->IsRuntime()) continue;
    // Fetched before the new node is made, as the rollback below puts it back into the annotation.
    ICA_XMLNode* former = annotation->GetAnnotationNode();
    ICA_XMLNode* node = annotation->MakeAnnotationNode();
    ready = node != nullptr;
    if (!ready) break;
    written.Add(annotation);
    formers.Add(former);
    made.Add(node);
  }
  // Children that are not annotations stay, as read, before the new ones.
  CCA_ArrayTemplate<ICA_XMLNode*> others;
  ready = ready && others.Reserve(m_pElement->CountChildren()) && m_pElement->ReserveChildren(made.GetSize());
  for (int i = 0; ready && i < m_pElement->CountChildren(); ++i) {
    ICA_XMLNode* child = m_pElement->GetChild(i);
    if (child->GetTag() != "Annot") others.Add(child);
  }
  // Removing all or none, it leaves room for what comes back.
  if (ready) m_pElement->RemoveAllChildren();
  // Children still present mean that the removal was refused, which is undone like a lack of
  // memory.
  if (!ready || m_pElement->CountChildren() != 0) {
    // Each annotation keeps the element it had, which stays in the part.
    for (int i = 0; i < made.GetSize(); ++i) {
      written[i]->m_pAnnotNode = formers[i];
      made[i]->Release();
    }
    return 0;
  }
  for (int i = 0; i < others.GetSize(); ++i) m_pElement->AppendChild(others[i]);
  // Children Annot a, Foo, Annot b with the list b, runtime r, a become Foo, b, a: list order
  // counts and r is left out.
  for (int i = 0; i < made.GetSize(); ++i) m_pElement->AppendChild(made[i]);
  return 1;
}

void COFD_AnnotationPage::FlushToDocument() {
  if (m_bRuntime) {
    m_bModified = 0;
    return;
  }
  // A page not read holds no list to write.
  if (!m_bLoaded || !m_pElement) return;
  // The modified flag stays set here, so a later flush tries again.
  if (!RebuildElement()) return;
  COFD_Package* package = m_pDocument ? m_pDocument->GetPackage() : nullptr;
  if (package && m_pXMLDoc && m_pXMLDoc->IsModified()) {
    CCA_String written = OFD_WritePart(package, m_pDocument, m_AnnotLoc, m_pXMLDoc, 0, 1);
    if (!written.IsEmpty()) {
      // Only an empty list takes the part away: a page holding runtime
      // annotations alone keeps its part, empty.
      if (m_Annotations.GetSize() == 0) package->RemoveStream(m_pDocument, written, 1);
      // Writing may put the part at another location. The revision record and the annotation index
      // refer to it by location, so both have to follow, and the index is marked for writing too.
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
