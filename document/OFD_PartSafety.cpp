#include "document/OFD_PartSafety.h"

#include <cstring>

#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// The index parts that elements of Document.xml's root (or of the DocBody)
// name, with their kinds; their texts are read against the document's
// directory, or the package root.
struct NamedIndex {
  const char* element;
  OFD_PartKind kind;
  bool inDocBody;
  bool fromRoot;
};

const NamedIndex kNamedIndexes[] = {
    {"Annotations", OFD_PARTKIND_ANNOTATIONS, false, false},
    {"Attachments", OFD_PARTKIND_ATTACHMENTS, false, false},
    {"CustomTags", OFD_PARTKIND_CUSTOMTAGS, false, false},
    {"Extensions", OFD_PARTKIND_EXTENSIONS, false, false},
    {"Forms", OFD_PARTKIND_FORMS, false, false},
    {"PageForm", OFD_PARTKIND_FORMS, false, false},
    {"Signatures", OFD_PARTKIND_SIGNATURES, true, true},
    {"Attachment", OFD_PARTKIND_ATTACHMENTS, true, false},
};

// "/" and segments that name themselves: the package reads the entry after
// the leading "/", and nothing in the text walks up or stays put.
bool IsPlain(const CCA_String& location) {
  const char* text = location.c_str();
  if (location.GetLength() < 2 || text[0] != '/' || std::strcmp(OFD_PartEntryName(text), text + 1) != 0) return false;
  if (std::strchr(text, '\\')) return false;
  for (const char* segment = text + 1;;) {
    const char* end = std::strchr(segment, '/');
    size_t length = end ? size_t(end - segment) : std::strlen(segment);
    if (length == 0 || (segment[0] == '.' && (length == 1 || (length == 2 && segment[1] == '.')))) return false;
    if (!end) return true;
    segment = end + 1;
  }
}

// The directory holds the location somewhere below it; an empty one is the
// package root.
bool IsBelow(const CCA_String& location, const CCA_String& directory) {
  CCA_String prefix = OFD_PartEntryName(directory);
  if (prefix.IsEmpty()) return true;
  prefix += "/";
  return std::strncmp(OFD_PartEntryName(location), prefix.c_str(), size_t(prefix.GetLength())) == 0;
}

// An index part that is not the one being removed.
bool IsOtherIndex(const CCA_String& location, const CCA_String& named, OFD_PartKind indexKind, int kind) {
  return !named.IsEmpty() && indexKind != kind && OFD_SameEntry(location, named);
}

bool NamesOtherIndex(COFD_Document* document, const CCA_String& location, int kind) {
  for (const NamedIndex& index : kNamedIndexes) {
    ICA_XMLNode* parent = index.inDocBody ? document->GetDocBody() : document->GetXMLNode();
    ICA_XMLNode* element = parent ? parent->GetElement(index.element) : nullptr;
    CCA_String text = element ? element->GetText() : CCA_String();
    CCA_String base = index.fromRoot ? CCA_String("/") : document->GetDocDir();
    if (!text.IsEmpty() && IsOtherIndex(location, OFD_LocRelativeToFull(base, text), index.kind, kind)) return true;
  }
  return false;
}

// A Document.xml of the package, or a part of a document whose folder lies
// inside this document's.
bool BelongsToAnyDocument(COFD_Package* package, COFD_Document* document, const CCA_String& location) {
  for (int i = 0; i < package->GetDocumentCount(); ++i) {
    ICA_XMLNode* docBody = package->GetDocument(i);
    if (!docBody) continue;
    CCA_String docLoc = package->GetDocLoc(docBody);
    ICA_XMLNode* docRoot = docBody->GetElement("DocRoot");
    CCA_String rootText = docRoot ? docRoot->GetText() : CCA_String();
    if (OFD_SameEntry(location, docLoc) ||
        (!rootText.IsEmpty() && OFD_SameEntry(location, OFD_LocRelativeToFull("/", rootText))))
      return true;
    if (docBody == document->GetDocBody()) continue;
    CCA_String otherDir = OFD_GetFileDir(docLoc);
    if (otherDir.GetLength() > document->GetDocDir().GetLength() && otherDir != "/" && IsBelow(location, otherDir))
      return true;
  }
  return false;
}

bool BelongsToAVersion(COFD_Document* document, const CCA_String& location) {
  COFD_Version* loaded = document->GetLoadedVersion();
  for (int i = 0; i < document->GetVersionCount(); ++i) {
    COFD_Version* version = document->GetVersion(i);
    if (!version) continue;
    if (OFD_SameEntry(location, version->GetBaseLoc()) || OFD_SameEntry(location, version->GetDocRoot())) return true;
    unsigned int id = 0;
    if (version != loaded && version->GetFileMap().Lookup(location, id)) return true;
  }
  return false;
}

}  // namespace

bool OFD_SameEntry(const char* a, const char* b) {
  return a && b && std::strcmp(OFD_PartEntryName(a), OFD_PartEntryName(b)) == 0;
}

bool OFD_OneFileName(const char* given, CCA_String& name) {
  if (!given) return false;
  name = given;
  // A ":" would read as a drive prefix at the start of a relative FileLoc.
  for (const char* separator : {"/", "\\", ":"}) name.Replace(separator, "_");
  return name != "." && name != "..";
}

bool OFD_MayRemoveDocumentPart(COFD_Document* document, const CCA_String& location, int kind) {
  COFD_Package* package = document ? document->GetPackage() : nullptr;
  if (!package || !IsPlain(location) || !IsBelow(location, document->GetDocDir())) return false;
  // The encryption list decides how the whole package opens.
  if (OFD_SameEntry(location, "/OFD.xml") || OFD_SameEntry(location, "/EncryptList.xml")) return false;
  if (BelongsToAnyDocument(package, document, location) || BelongsToAVersion(document, location)) return false;

  if (NamesOtherIndex(document, location, kind)) return false;
  // The lists hold their parts where loading or making them put them, which
  // an edited element need no longer say.
  if (COFD_Attachments* attachments = document->GetAttachments())
    if (IsOtherIndex(location, attachments->GetFileLoc(), OFD_PARTKIND_ATTACHMENTS, kind)) return false;
  if (COFD_CustomTags* tags = document->GetCustomTags())
    if (IsOtherIndex(location, tags->GetCustomTagsLoc(), OFD_PARTKIND_CUSTOMTAGS, kind)) return false;
  if (COFD_Extensions* extensions = document->GetExtensions())
    if (IsOtherIndex(location, extensions->GetExtensionsLoc(), OFD_PARTKIND_EXTENSIONS, kind)) return false;
  if (IsOtherIndex(location, document->GetFormsLoc(), OFD_PARTKIND_FORMS, kind)) return false;

  int held = OFD_PartClaims::KindOf(document, location);
  return held == 0 || held == kind;
}
