#ifndef OFDKIT_ANNOTATIONS_COFD_ANNOTATION_H
#define OFDKIT_ANNOTATIONS_COFD_ANNOTATION_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"
#include "ofdkit/foundation/COFD_Base.h"
#include "ofdkit/foundation/OFD_AnnotationType.h"

class COFD_AnnotationPage;
class COFD_Document;
class COFD_PageBlock;
class COFD_KeptObject;
class ICA_XMLNode;

// One Annot element of an annotation part: common attributes, a remark, named
// text parameters, referenced object IDs, a boundary and an appearance made of
// page objects. The kinds share this layout and differ by their code, which
// chooses the Type written and, when a part is read, the class made.
//
// Annotations come from each kind's Create, Load and Clone and are freed with
// Release, or by the annotation page whose list holds them. While an
// annotation is on a persistent page and is not runtime itself, its setters
// mark that page modified, so that the page's next flush writes it again.
class OFDKIT_API COFD_Annotation : public COFD_Base {
public:
  // Destroys and frees the annotation, whatever its kind.
  void Release();
  // A new caller-owned annotation of the kind class of the code, copied from
  // this one (as Copy does), with ID 0 and on no page; null when memory runs
  // out.
  COFD_Annotation* Clone() const;
  // Takes over the source's kind, parameters (merged into this one's),
  // attributes, remark, references, boundary and a deep copy of its
  // appearance, and marks this annotation's own page. Nothing happens when one
  // of the two is runtime and the other is not. ID, element, runtime flag and
  // page stay this annotation's.
  void Copy(const COFD_Annotation& source);
  // A new Annot element for the annotation, which from then on refers to it;
  // null when it cannot be made. It is no element's child: the caller places
  // it (built for an annotation on a page in the tree of the page's element,
  // it has that element as its parent until then). Parameters are written in
  // byte order of their names, so that a part written twice gives the same
  // bytes.
  ICA_XMLNode* MakeAnnotationNode();

  OFD_AnnotationType GetType() const { return m_Type; }
  // 1 when stored. Refused (0): a code above 16, the seal code on another
  // kind and any other code on a seal, since the seal's layout is its own.
  int SetType(OFD_AnnotationType type);
  COFD_AnnotationPage* GetAnnotPage() const { return m_pAnnotPage; }
  // The element the annotation was last read from or written to; it belongs
  // to the XML document of the page's part.
  ICA_XMLNode* GetAnnotationNode() const { return m_pAnnotNode; }
  int IsRuntime() const { return m_bRuntime; }

  CCA_WString GetCreator() const { return m_wsCreator; }
  void SetCreator(const wchar_t* creator);
  // Held as text, never parsed.
  CCA_WString GetLastModDate() const { return m_wsLastModDate; }
  void SetLastModDate(const wchar_t* date);
  CCA_WString GetRemark() const { return m_wsRemark; }
  void SetRemark(const wchar_t* remark);
  int IsVisible() const { return m_bVisible; }
  void SetVisible(int visible);
  int IsPrint() const { return m_bPrint; }
  void SetPrint(int print);
  int isNoZoom() const { return m_bNoZoom; }
  void SetNoZoom(int noZoom);
  int isNoRotate() const { return m_bNoRotate; }
  void SetNoRotate(int noRotate);
  int isReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(int readOnly);
  // Left, top, right, bottom; all zero for none.
  CCA_GRect GetBoundary() const { return m_Boundary; }
  void SetBoundary(const CCA_GRect& boundary);
  CCA_ArrayTemplate<unsigned int> GetAnnoReference() const { return m_AnnoReference; }
  // Copies the IDs.
  void SetAnnoReference(const CCA_ArrayTemplate<unsigned int>& references);
  // The block the annotation owns; null for none.
  COFD_PageBlock* GetAppearance() const { return m_pAppearance; }
  // Frees the block held before and takes the one given (null clears); its ID
  // becomes 0.
  void SetAppearance(COFD_PageBlock* appearance);
  // "None" unless set.
  CCA_String GetAnnotSubType() const { return m_SubType; }
  void SetAnnotSubType(const CCA_String& subType);
  // The point list text, as read; written as the parameter "Vertices".
  CCA_WString GetAnnotVertices() const { return m_wsVertices; }
  void SetAnnotVertices(const wchar_t* vertices);

  // Names and values are UTF-8, names compared with regard to case. The map
  // itself, for direct reading and editing; such edits mark nothing.
  CCA_ObjMapObj<CCA_String, CCA_String>& GetParameters() { return m_Parameters; }
  // Empty when the name is absent.
  CCA_String GetParameter(CCA_String name) const;
  void SetParameter(const CCA_String& name, const CCA_String& value);
  // 1 when the name was there, else 0.
  int RemoveParameter(const CCA_String& name);

protected:
  COFD_Annotation(OFD_AnnotationType type, int runtime);
  virtual ~COFD_Annotation();
  COFD_Annotation(const COFD_Annotation&) = delete;
  COFD_Annotation& operator=(const COFD_Annotation&) = delete;

  // An empty object of the kind class of the code, or null (for the seal,
  // whose layout is its own, and codes outside the table).
  static COFD_Annotation* NewOfType(OFD_AnnotationType type, int runtime);
  // The page reader's choice: an annotation of the kind the element's Type
  // names, read by that kind's Load. "Signaturepen" names the signature pen;
  // "Seal" and every text the name table does not know give an UnKnown
  // annotation, which keeps the text. Null when memory runs out.
  static COFD_Annotation* LoadOfTypeText(COFD_AnnotationPage* page, ICA_XMLNode* element);
  // Gives the annotation the document's next ID (a runtime one for a runtime
  // annotation); 0 without document or when no ID is left.
  int TakeNewID(COFD_Document* document);

  void ClearParameters();
  // Stores the reference only.
  void SetAnnotationPage(COFD_AnnotationPage* page) { m_pAnnotPage = page; }
  // Sets the page's modified flag to the value when neither the annotation
  // nor its page is runtime.
  void _NotifyAnnotPageModified(int modified);
  // Reads an Annot element into this annotation; 0 when memory ran out.
  int _Load(COFD_AnnotationPage* page, ICA_XMLNode* element);
  // Copy, telling whether it took place: 0 when one is runtime and the other
  // is not, or memory ran out (nothing is then changed).
  int CopyFrom(const COFD_Annotation& source);
  // The writer's share common to the kinds; 0 when a child could not be made.
  int _AddCommonAttributes(ICA_XMLNode* element);

  // The Type text of the code: the one an UnKnown annotation was read with,
  // "Signaturepen" for the signature pen, else that of the name table.
  CCA_String TypeText() const;
  CCA_String BoundaryText() const;
  // What the reader met that it does not take, written back as it was: the
  // element's attributes not named in `read` (a null-terminated list).
  int KeepUnread(ICA_XMLNode* element, const char* const* read);
  // 0 when a child could not be written.
  int WriteUnread(ICA_XMLNode* element) const;
  int CopyUnread(const COFD_Annotation& source);
  void DropUnread();

  COFD_AnnotationPage* m_pAnnotPage;
  ICA_XMLNode* m_pAnnotNode;
  OFD_AnnotationType m_Type;
  CCA_ObjMapObj<CCA_String, CCA_String> m_Parameters;
  CCA_WString m_wsCreator;
  CCA_WString m_wsLastModDate;
  int m_bVisible;
  int m_bPrint;
  int m_bNoZoom;
  int m_bNoRotate;
  int m_bReadOnly;
  CCA_WString m_wsRemark;
  CCA_ArrayTemplate<unsigned int> m_AnnoReference;
  CCA_GRect m_Boundary;
  COFD_PageBlock* m_pAppearance;
  CCA_String m_SubType;
  CCA_WString m_wsVertices;
  int m_bRuntime;
  // The Type an UnKnown annotation was read with ("Seal", another producer's
  // name), empty for one made here.
  CCA_String m_TypeText;
  // The Boundary text read and the rectangle it gave: while the boundary
  // stays that rectangle it is written with that text, every digit kept.
  CCA_String m_BoundaryText;
  CCA_GRect m_BoundaryRead;
  // Name and value pairs.
  CCA_ObjArrayTemplate<CCA_String> m_UnreadAttrs;
  // Each child element kept as read, owned.
  CCA_ArrayTemplate<COFD_KeptObject*> m_UnreadChildren;

  friend class COFD_AnnotationPage;

private:
  // The makers of the kind class of a code; null for none.
  struct KindEntry;
  static const KindEntry* KindOf(OFD_AnnotationType type);
};

// What each kind class adds: its factories and copies, typed as the kind.
// Kind is the class, Code its kind code.
template <class Kind, OFD_AnnotationType Code>
class OFD_AnnotationKind : public COFD_Annotation {
public:
  // A new annotation with the document's next ID (a runtime one for runtime
  // 1), on no page; null without document, when no ID is left or memory runs
  // out.
  static Kind* Create(COFD_Document* document, int runtime = 0) {
    Kind* made = new Kind(runtime);
    if (made && !made->TakeNewID(document)) {
      made->Release();
      return nullptr;
    }
    return made;
  }
  // A new persistent annotation read from an Annot element on behalf of the
  // page; null for a null element or when memory runs out.
  static Kind* Load(COFD_AnnotationPage* page, ICA_XMLNode* element) {
    if (!element) return nullptr;
    Kind* made = new Kind(0);
    if (made && !made->_Load(page, element)) {
      made->Release();
      return nullptr;
    }
    return made;
  }
  Kind* Clone() const {
    Kind* made = new Kind(m_bRuntime);
    if (made) made->Copy(static_cast<const Kind&>(*this));
    return made;
  }
  void Copy(const Kind& source) { COFD_Annotation::Copy(source); }
  using COFD_Annotation::Copy;

protected:
  explicit OFD_AnnotationKind(int runtime) : COFD_Annotation(Code, runtime) {}
};

// The kinds. A kind's constructor is reached through its factories only.
#define OFD_ANNOTATION_KIND(Kind, Code)                           \
  class OFDKIT_API Kind : public OFD_AnnotationKind<Kind, Code> { \
    using OFD_AnnotationKind::OFD_AnnotationKind;                 \
    friend class OFD_AnnotationKind<Kind, Code>;                  \
    friend class COFD_Annotation;                                 \
  }

OFD_ANNOTATION_KIND(COFD_AnnotationUnKnown, OFD_ANNOTTYPE_UNKNOWN);
OFD_ANNOTATION_KIND(COFD_AnnotationLink, OFD_ANNOTTYPE_LINK);
OFD_ANNOTATION_KIND(COFD_AnnotationPath, OFD_ANNOTTYPE_PATH);
OFD_ANNOTATION_KIND(COFD_AnnotationStamp, OFD_ANNOTTYPE_STAMP);
OFD_ANNOTATION_KIND(COFD_AnnotationWatermark, OFD_ANNOTTYPE_WATERMARK);
OFD_ANNOTATION_KIND(COFD_AnnotationUnderline, OFD_ANNOTTYPE_UNDERLINE);
OFD_ANNOTATION_KIND(COFD_AnnotationStrikeout, OFD_ANNOTTYPE_STRIKEOUT);
OFD_ANNOTATION_KIND(COFD_AnnotationSquiggly, OFD_ANNOTTYPE_SQUIGGLY);
OFD_ANNOTATION_KIND(COFD_AnnotationPreSeal, OFD_ANNOTTYPE_PRESEAL);
OFD_ANNOTATION_KIND(COFD_AnnotationSignaturePen, OFD_ANNOTTYPE_SIGNATUREPEN);
OFD_ANNOTATION_KIND(COFD_AnnotationPencil, OFD_ANNOTTYPE_PENCIL);
OFD_ANNOTATION_KIND(COFD_AnnotationForm, OFD_ANNOTTYPE_FORM);
OFD_ANNOTATION_KIND(COFD_AnnotationCaret, OFD_ANNOTTYPE_CARET);
OFD_ANNOTATION_KIND(COFD_AnnotationMask, OFD_ANNOTTYPE_MASK);
OFD_ANNOTATION_KIND(COFD_AnnotationFreeText, OFD_ANNOTTYPE_FREETEXT);

#undef OFD_ANNOTATION_KIND

// A highlight's appearance is drawn darkening what lies below: loading gives
// every object of it the blend mode Darken.
class OFDKIT_API COFD_AnnotationHighlight
    : public OFD_AnnotationKind<COFD_AnnotationHighlight, OFD_ANNOTTYPE_HIGHLIGHT> {
  using OFD_AnnotationKind::OFD_AnnotationKind;
  friend class OFD_AnnotationKind<COFD_AnnotationHighlight, OFD_ANNOTTYPE_HIGHLIGHT>;
  friend class COFD_Annotation;

protected:
  int _Load(COFD_AnnotationPage* page, ICA_XMLNode* element);
};

#endif
