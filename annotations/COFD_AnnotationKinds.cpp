// The one place where kind codes meet the kind classes: the class the page
// reader makes for a Type text, and the class a clone of a code takes.
#include <cstring>

#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationSeal.h"
#include "ofdkit/base/ICA_XMLNode.h"

namespace {

// The signature pen's text, which the shared name table does not hold.
const char kSignaturePenText[] = "Signaturepen";

}  // namespace

struct COFD_Annotation::KindEntry {
  COFD_Annotation* (*make)(int runtime);
  COFD_Annotation* (*load)(COFD_AnnotationPage* page, ICA_XMLNode* element);

  template <class Kind>
  static COFD_Annotation* Make(int runtime) {
    return new Kind(runtime);
  }
  template <class Kind>
  static COFD_Annotation* Load(COFD_AnnotationPage* page, ICA_XMLNode* element) {
    return Kind::Load(page, element);
  }
  template <class Kind>
  static constexpr KindEntry Of() {
    return KindEntry{&Make<Kind>, &Load<Kind>};
  }
};

const COFD_Annotation::KindEntry* COFD_Annotation::KindOf(OFD_AnnotationType type) {
  // Indexed by code. The seal (10) reads an element of its own, never an
  // Annot of a page: it has no reader here.
  static constexpr KindEntry kKinds[] = {
      KindEntry::Of<COFD_AnnotationUnKnown>(),
      KindEntry::Of<COFD_AnnotationLink>(),
      KindEntry::Of<COFD_AnnotationPath>(),
      KindEntry::Of<COFD_AnnotationHighlight>(),
      KindEntry::Of<COFD_AnnotationStamp>(),
      KindEntry::Of<COFD_AnnotationWatermark>(),
      KindEntry::Of<COFD_AnnotationUnderline>(),
      KindEntry::Of<COFD_AnnotationStrikeout>(),
      KindEntry::Of<COFD_AnnotationSquiggly>(),
      KindEntry::Of<COFD_AnnotationPreSeal>(),
      KindEntry{&KindEntry::Make<COFD_AnnotationSeal>, nullptr},
      KindEntry::Of<COFD_AnnotationSignaturePen>(),
      KindEntry::Of<COFD_AnnotationPencil>(),
      KindEntry::Of<COFD_AnnotationForm>(),
      KindEntry::Of<COFD_AnnotationCaret>(),
      KindEntry::Of<COFD_AnnotationMask>(),
      KindEntry::Of<COFD_AnnotationFreeText>(),
  };
  int code = int(type);
  if (code < 0 || code >= int(sizeof kKinds / sizeof kKinds[0]) || !kKinds[code].make) return nullptr;
  return &kKinds[code];
}

COFD_Annotation* COFD_Annotation::NewOfType(OFD_AnnotationType type, int runtime) {
  const KindEntry* kind = KindOf(type);
  return kind ? kind->make(runtime) : nullptr;
}

COFD_Annotation* COFD_Annotation::LoadOfTypeText(COFD_AnnotationPage* page, ICA_XMLNode* element) {
  if (!element) return nullptr;
  const char* text = element->FindAttr("Type");
  OFD_AnnotationType type = OFD_StringToAnnotationType(text);
  // What this library writes for the signature pen reads back as one.
  if (type == OFD_ANNOTTYPE_UNKNOWN && text && std::strcmp(text, kSignaturePenText) == 0)
    type = OFD_ANNOTTYPE_SIGNATUREPEN;
  // A seal in an annotation part is not the signature's stamp element.
  if (type == OFD_ANNOTTYPE_SEAL) type = OFD_ANNOTTYPE_UNKNOWN;
  return KindOf(type)->load(page, element);
}

CCA_String COFD_Annotation::TypeText() const {
  if (m_Type == OFD_ANNOTTYPE_UNKNOWN && !m_TypeText.IsEmpty()) return m_TypeText;
  if (m_Type == OFD_ANNOTTYPE_SIGNATUREPEN) return CCA_String(kSignaturePenText);
  return OFD_AnnotationTypeToString(m_Type);
}
