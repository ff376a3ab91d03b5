#ifndef OFDKIT_DOCUMENT_OFD_PARTCLAIMS_H
#define OFDKIT_DOCUMENT_OFD_PARTCLAIMS_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Document;

// What a document reads a part as. Once a document has taken a part as one
// kind it never reads it as another, so a list entry naming OFD.xml,
// Document.xml, the list's own part or a part of another list is not followed,
// and writing one object back cannot overwrite a part that another reads.
enum OFD_PartKind : int {
  OFD_PARTKIND_PACKAGE = 1,
  // Document.xml and its copies in later versions.
  OFD_PARTKIND_DOCUMENT,
  OFD_PARTKIND_VERSION,
  OFD_PARTKIND_RESOURCE,
  // The content of a page or a template.
  OFD_PARTKIND_CONTENT,
  OFD_PARTKIND_ANNOTATIONS,
  OFD_PARTKIND_ANNOTATIONPAGE,
  OFD_PARTKIND_SIGNATURES,
  OFD_PARTKIND_SIGNATURE,
  OFD_PARTKIND_CUSTOMTAGS,
  OFD_PARTKIND_CUSTOMTAG,
  OFD_PARTKIND_ATTACHMENTS,
  OFD_PARTKIND_ATTACHMENT,
  // Index parts that are named by Document.xml but read without claims.
  OFD_PARTKIND_EXTENSIONS,
  OFD_PARTKIND_FORMS,
};

// One load of a list whose entries name parts of one kind. Each part is
// followed once however many entries name it, which keeps loading linear in
// the size of the file, and never when the document holds it as another kind.
class OFD_PartClaims {
public:
  enum Result {
    // First entry naming the part: read it.
    OFD_CLAIM_NEW,
    // An earlier entry of this load named the part.
    OFD_CLAIM_REPEAT,
    // The document holds the part as another kind.
    OFD_CLAIM_OTHERKIND,
  };

  // A null document refuses no part; repeats are still told apart.
  OFD_PartClaims(COFD_Document* document, OFD_PartKind kind) : m_pDocument(document), m_Kind(kind), m_Stamp(-1) {}
  OFD_PartClaims(const OFD_PartClaims&) = delete;
  OFD_PartClaims& operator=(const OFD_PartClaims&) = delete;

  // The entry naming this absolute location.
  Result Take(const CCA_String& location);

  // Claims a single part (Document.xml, an index part) for the kind: false
  // when the document holds it as another kind. Any document may read a part
  // again as the kind it claimed it for.
  static bool Claim(COFD_Document* document, const CCA_String& location, OFD_PartKind kind);
  // The kind the document holds the part as; 0 for none.
  static int KindOf(COFD_Document* document, const CCA_String& location);

private:
  COFD_Document* m_pDocument;
  OFD_PartKind m_Kind;
  // This load's mark on the document entries it makes: -1 before the first
  // Take, 0 when the document has none left to give.
  int m_Stamp;
  // Parts taken that the document held before this load or keeps no entry for.
  CCA_ObjMap<CCA_String, int> m_Seen;
};

#endif
