/*
 * Holds the state that annotations of different kinds share, and governs how it is copied, changed
 * and released. Cloning makes a new object for the same kind code and fills it through CopyFrom,
 * which does the cloning that can fail before it touches the target. Setters store their value and
 * then tell the page that holds the annotation, which is how the page learns that it has to be
 * written again. The appearance block and the kept unread children are owned and released here,
 * while the page and the XML node are borrowed pointers.
 */
#include "ofdkit/annotations/COFD_Annotation.h"

#include "content/COFD_KeptObject.h"

#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_AnnotationSeal.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"

namespace {

// The seal's code stays with the seal's layout, and the kinds end at 16.
bool TypeFitsLayout(OFD_AnnotationType current, OFD_AnnotationType wanted) {
  if (wanted < OFD_ANNOTTYPE_UNKNOWN || wanted > OFD_ANNOTTYPE_FREETEXT) return false;
  // Both codes must be the seal's or neither: link to path passes, link to seal is refused.
  // CopyFrom casts to COFD_AnnotationSeal on the strength of m_Type alone, so a plain object
  // carrying the seal's code would be cast to a class it is not.
  return (current == OFD_ANNOTTYPE_SEAL) == (wanted == OFD_ANNOTTYPE_SEAL);
}

// Null means either that there was no block or that cloning failed; the caller tells them apart by
// looking at the source pointer.
COFD_PageBlock* CloneBlock(const COFD_PageBlock* block) {
  return block ? static_cast<COFD_PageBlock*>(block->Clone()) : nullptr;
}

}  // namespace

// These defaults match what the reader assumes for absent attributes. The runtime flag is reduced
// to 0 or 1 because CopyFrom compares the flags of two annotations directly, where 1 and 2 would
// differ.
COFD_Annotation::COFD_Annotation(OFD_AnnotationType type, int runtime)
    : m_pAnnotPage(nullptr),
      m_pAnnotNode(nullptr),
      m_Type(type),
      m_bVisible(1),
      m_bPrint(1),
      m_bNoZoom(0),
      m_bNoRotate(0),
      m_bReadOnly(1),
      m_pAppearance(nullptr),
      m_SubType("None"),
      m_bRuntime(runtime ? 1 : 0) {}

COFD_Annotation::~COFD_Annotation() {
  if (m_pAppearance) m_pAppearance->Release();
  DropUnread();
}

void COFD_Annotation::Release() { delete this; }

// Zero stands for no ID: when the document hands out none, the annotation keeps the ID it had and
// the caller gets 0.
int COFD_Annotation::TakeNewID(COFD_Document* document) {
  if (!document) return 0;
  unsigned int id =
      m_bRuntime ? document->MakeRuntimeIDForNextIndirectObject() : document->MakeIDForNextIndirectObject();
  if (!id) return 0;
  SetID(id);
  return 1;
}

COFD_Annotation* COFD_Annotation::Clone() const {
  // A seal's clone keeps its ID, which the common clone does not.
  if (m_Type == OFD_ANNOTTYPE_SEAL) return static_cast<const COFD_AnnotationSeal*>(this)->Clone();
  // The new object belongs to no page and has no node, since CopyFrom carries over neither; the
  // caller owns it.
  COFD_Annotation* made = NewOfType(m_Type, m_bRuntime);
  if (made && !made->CopyFrom(*this)) {
    made->Release();
    return nullptr;
  }
  return made;
}

void COFD_Annotation::Copy(const COFD_Annotation& source) { CopyFrom(source); }

// Returns 1 when the target now equals its source in the copied fields, also for a copy onto
// itself. ID, page and node remain the target's own.
int COFD_Annotation::CopyFrom(const COFD_Annotation& source) {
  if (&source == this) return 1;
  if (m_bRuntime != source.m_bRuntime) return 0;
  // What may fail comes first, so that a copy that cannot be made changes
  // nothing.
  COFD_PageBlock* appearance = CloneBlock(source.m_pAppearance);
  if (source.m_pAppearance && !appearance) return 0;
  if (!CopyUnread(source)) {
    // Nothing owns the cloned block yet, so it has to be released by hand here.
    if (appearance) appearance->Release();
    return 0;
  }
  // With a stamp as target and a seal as source the target keeps its type, and the remaining
  // common fields are still copied.
  if (TypeFitsLayout(m_Type, source.m_Type)) {
    m_Type = source.m_Type;
    m_TypeText = source.m_TypeText;
  }
  // Parameters are merged by name: a target with A=1, B=2 and a source with B=3 end as A=1, B=3.
  __CA_POSITION* position = source.m_Parameters.GetStartPosition();
  while (position) {
    CCA_String name, value;
    source.m_Parameters.GetNextAssoc(position, name, value);
    m_Parameters.SetAt(name, value);
  }
  m_wsCreator = source.m_wsCreator;
  m_wsLastModDate = source.m_wsLastModDate;
  m_bVisible = source.m_bVisible;
  m_bPrint = source.m_bPrint;
  m_bNoZoom = source.m_bNoZoom;
  m_bNoRotate = source.m_bNoRotate;
  m_bReadOnly = source.m_bReadOnly;
  m_wsRemark = source.m_wsRemark;
  m_AnnoReference.Copy(source.m_AnnoReference);
  m_Boundary = source.m_Boundary;
  // The rectangle as read and its text travel with the current one, as the three only make sense
  // together.
  m_BoundaryRead = source.m_BoundaryRead;
  m_BoundaryText = source.m_BoundaryText;
  // Hands the clone over and releases the former block; a source without an appearance leaves the
  // target without one.
  SetAppearance(appearance);
  m_SubType = source.m_SubType;
  m_wsVertices = source.m_wsVertices;
  if (m_Type == OFD_ANNOTTYPE_SEAL && source.m_Type == OFD_ANNOTTYPE_SEAL)
    static_cast<COFD_AnnotationSeal*>(this)->CopySealPart(static_cast<const COFD_AnnotationSeal&>(source));
  _NotifyAnnotPageModified(1);
  return 1;
}

int COFD_Annotation::SetType(OFD_AnnotationType type) {
  if (!TypeFitsLayout(m_Type, type)) return 0;
  // The stored text names a kind the reader did not know, and TypeText prefers it while the code
  // is unknown. It must not survive a change of kind, but setting the same code again keeps it.
  if (type != m_Type) m_TypeText.Empty();
  m_Type = type;
  _NotifyAnnotPageModified(1);
  return 1;
}

// Only a stored annotation on a stored page marks that page; a runtime annotation is left out of
// the written element, so its changes need no flush.
void COFD_Annotation::_NotifyAnnotPageModified(int modified) {
  if (!m_bRuntime && m_pAnnotPage && !m_pAnnotPage->IsRuntime()) m_pAnnotPage->SetModified(modified);
}

// Null counts as empty text, here as in the other setters that take a wide string.
void COFD_Annotation::SetCreator(const wchar_t* creator) {
  m_wsCreator = creator ? creator : L"";
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetLastModDate(const wchar_t* date) {
  m_wsLastModDate = date ? date : L"";
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetRemark(const wchar_t* remark) {
  m_wsRemark = remark ? remark : L"";
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetVisible(int visible) {
  m_bVisible = visible;
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetPrint(int print) {
  m_bPrint = print;
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetNoZoom(int noZoom) {
  m_bNoZoom = noZoom;
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetNoRotate(int noRotate) {
  m_bNoRotate = noRotate;
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetReadOnly(int readOnly) {
  m_bReadOnly = readOnly;
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetBoundary(const CCA_GRect& boundary) {
  m_Boundary = boundary;
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetAnnoReference(const CCA_ArrayTemplate<unsigned int>& references) {
  m_AnnoReference.Copy(references);
  _NotifyAnnotPageModified(1);
}

// Takes ownership of the block. Passing the block already held must not release it, hence the
// comparison; null removes the appearance.
void COFD_Annotation::SetAppearance(COFD_PageBlock* appearance) {
  if (appearance != m_pAppearance) {
    if (m_pAppearance) m_pAppearance->Release();
    m_pAppearance = appearance;
  }
  if (m_pAppearance) m_pAppearance->SetID(0);
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetAnnotSubType(const CCA_String& subType) {
  m_SubType = subType;
  _NotifyAnnotPageModified(1);
}

void COFD_Annotation::SetAnnotVertices(const wchar_t* vertices) {
  m_wsVertices = vertices ? vertices : L"";
  _NotifyAnnotPageModified(1);
}

CCA_String COFD_Annotation::GetParameter(CCA_String name) const {
  CCA_String value;
  m_Parameters.Lookup(name, value);
  return value;
}

void COFD_Annotation::SetParameter(const CCA_String& name, const CCA_String& value) {
  m_Parameters.SetAt(name, value);
  _NotifyAnnotPageModified(1);
}

int COFD_Annotation::RemoveParameter(const CCA_String& name) {
  // A name that was not there changes nothing, so the page is not marked.
  if (!m_Parameters.RemoveKey(name)) return 0;
  _NotifyAnnotPageModified(1);
  return 1;
}

void COFD_Annotation::ClearParameters() { m_Parameters.RemoveAll(); }

// Replaces the unread attributes and children by copies of the source's. The clones gather in a
// local list first, so a failure halfway leaves the present ones in place.
int COFD_Annotation::CopyUnread(const COFD_Annotation& source) {
  const CCA_ArrayTemplate<COFD_KeptObject*>& from = source.m_UnreadChildren;
  CCA_ArrayTemplate<COFD_KeptObject*> children;
  // With room reserved in both lists the copies below cannot fail.
  bool ready = children.Reserve(from.GetSize()) && m_UnreadChildren.Reserve(from.GetSize()) &&
               m_UnreadAttrs.Reserve(source.m_UnreadAttrs.GetSize());
  for (int i = 0; ready && i < from.GetSize(); ++i) {
    auto* child = static_cast<COFD_KeptObject*>(from[i]->Clone());
    // A failed clone is not added, so the cleanup below meets no null pointers.
    if (child) children.Add(child);
    ready = child != nullptr;
  }
  if (!ready) {
    for (int i = 0; i < children.GetSize(); ++i) children[i]->Release();
    return 0;
  }
  // From here on nothing is expected to fail. The old children go before their pointers are
  // overwritten, and the clones then belong to this annotation, as the local list holds bare
  // pointers and releases nothing.
  for (int i = 0; i < m_UnreadChildren.GetSize(); ++i) m_UnreadChildren[i]->Release();
  m_UnreadChildren.Copy(children);
  m_UnreadAttrs.Copy(source.m_UnreadAttrs);
  return 1;
}

void COFD_Annotation::DropUnread() {
  for (int i = 0; i < m_UnreadChildren.GetSize(); ++i) m_UnreadChildren[i]->Release();
  m_UnreadChildren.RemoveAll();
  m_UnreadAttrs.RemoveAll();
}
