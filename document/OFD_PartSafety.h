#ifndef OFDKIT_DOCUMENT_OFD_PARTSAFETY_H
#define OFDKIT_DOCUMENT_OFD_PARTSAFETY_H

#include "document/OFD_PartClaims.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Document;
class COFD_Version;

// What text read from a package, or a name a caller gives, may do to the
// package's parts. Every removal of a part that document text names (an
// attachment's file, a tag file, extension data, a list's own part) asks
// OFD_MayRemoveDocumentPart first; every name a caller gives for a new part
// goes through OFD_OneFileName.

// Whether the document may delete the part at the absolute location. Only a
// part inside the document's own directory, spelt plainly (no empty, "." or
// ".." segment, no "\"), that is not OFD.xml, the package's EncryptList.xml, a
// Document.xml of any DocBody, a DocVersion part, a part of a document in a
// folder below this one's, a file
// another version of the document lists, or an index part the document names
// (annotations, attachments, custom tags, extensions, forms, signatures), and
// that the document does not read as a kind other than `kind`. `kind` is what
// the part being removed is: the entries' kind for their files, the index's
// own kind when a list removes its part, 0 for parts no claim covers. Whether
// another entry of the caller's list still names the part is the caller's to
// ask (OFD_SameEntry).
bool OFD_MayRemoveDocumentPart(COFD_Document* document, const CCA_String& location, int kind);

// OFD_MayRemoveDocumentPart asked of many parts while the package's documents,
// the versions and the index parts the document names stay as they are: what
// the answers compare with is read once, not for every part.
class OFD_PartRemovalCheck {
public:
  explicit OFD_PartRemovalCheck(COFD_Document* document);
  OFD_PartRemovalCheck(const OFD_PartRemovalCheck&) = delete;
  OFD_PartRemovalCheck& operator=(const OFD_PartRemovalCheck&) = delete;

  bool MayRemove(const CCA_String& location, int kind) const;

private:
  void Guard(const CCA_String& location, int kind);
  void AddNamedIndexes();
  void AddDocuments();
  void AddVersions();

  COFD_Document* m_pDocument;
  // Entry names ending in "/", empty for the package root.
  CCA_String m_DocPrefix;
  CCA_ObjArrayTemplate<CCA_String> m_OtherDocPrefixes;
  // Parts no removal takes (kind 0), or only a removal of their kind.
  CCA_ObjArrayTemplate<CCA_String> m_Guarded;
  CCA_ArrayTemplate<int> m_GuardedKinds;
  // Versions other than the loaded one, whose file lists are asked.
  CCA_ArrayTemplate<COFD_Version*> m_OtherVersions;
  // False without a package or when memory ran out: every answer is no.
  bool m_bComplete;
};

// The name a caller gave, made a single file name: "/" and "\" become "_",
// and so does ":", which a relative location would read as a drive. False
// for a null name and for "." or ".." as the whole name.
bool OFD_OneFileName(const char* given, CCA_String& name);

// True when the two locations read the same package entry.
bool OFD_SameEntry(const char* a, const char* b);

#endif
