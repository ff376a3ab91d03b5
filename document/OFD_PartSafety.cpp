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

// What an entry below the directory starts with: its entry name and "/";
// empty for the package root. False when memory ran out.
bool BelowPrefix(const CCA_String& directory, CCA_String& prefix) {
  prefix = OFD_PartEntryName(directory);
  if (prefix.IsEmpty()) return true;
  const int length = prefix.GetLength();
  prefix += "/";
  return prefix.GetLength() == length + 1;
}

bool HasPrefix(const CCA_String& location, const CCA_String& prefix) {
  return prefix.IsEmpty() ||
         std::strncmp(OFD_PartEntryName(location), prefix.c_str(), size_t(prefix.GetLength())) == 0;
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
  return OFD_PartRemovalCheck(document).MayRemove(location, kind);
}

OFD_PartRemovalCheck::OFD_PartRemovalCheck(COFD_Document* document)
    : m_pDocument(document), m_bComplete(document && document->GetPackage()) {
  if (!m_bComplete) return;
  m_bComplete = BelowPrefix(document->GetDocDir(), m_DocPrefix);
  Guard("/OFD.xml", 0);
  // The encryption list decides how the whole package opens.
  Guard("/EncryptList.xml", 0);
  AddDocuments();
  AddVersions();
  AddNamedIndexes();
}

void OFD_PartRemovalCheck::Guard(const CCA_String& location, int kind) {
  // An empty location names no part a removal could be asked about.
  if (location.IsEmpty() || !m_bComplete) return;
  if (m_Guarded.Add(location) < 0 || m_GuardedKinds.Add(kind) < 0) m_bComplete = false;
}

void OFD_PartRemovalCheck::AddDocuments() {
  // Every Document.xml of the package, and the parts of a document whose
  // folder lies inside this document's.
  COFD_Package* package = m_pDocument->GetPackage();
  const int docDirLength = m_pDocument->GetDocDir().GetLength();
  for (int i = 0; i < package->GetDocumentCount(); ++i) {
    ICA_XMLNode* docBody = package->GetDocument(i);
    if (!docBody) continue;
    const CCA_String docLoc = package->GetDocLoc(docBody);
    ICA_XMLNode* docRoot = docBody->GetElement("DocRoot");
    CCA_String rootText = docRoot ? docRoot->GetText() : CCA_String();
    Guard(docLoc, 0);
    if (!rootText.IsEmpty()) Guard(OFD_LocRelativeToFull("/", rootText), 0);
    if (docBody == m_pDocument->GetDocBody()) continue;
    CCA_String otherDir = OFD_GetFileDir(docLoc);
    CCA_String prefix;
    if (otherDir.GetLength() <= docDirLength || otherDir == "/") continue;
    if (!BelowPrefix(otherDir, prefix) || m_OtherDocPrefixes.Add(prefix) < 0) m_bComplete = false;
  }
}

void OFD_PartRemovalCheck::AddVersions() {
  COFD_Version* loaded = m_pDocument->GetLoadedVersion();
  for (int i = 0; i < m_pDocument->GetVersionCount(); ++i) {
    COFD_Version* version = m_pDocument->GetVersion(i);
    if (!version) continue;
    Guard(version->GetBaseLoc(), 0);
    Guard(version->GetDocRoot(), 0);
    if (version != loaded && m_OtherVersions.Add(version) < 0) m_bComplete = false;
  }
}

void OFD_PartRemovalCheck::AddNamedIndexes() {
  for (const NamedIndex& index : kNamedIndexes) {
    ICA_XMLNode* parent = index.inDocBody ? m_pDocument->GetDocBody() : m_pDocument->GetXMLNode();
    ICA_XMLNode* element = parent ? parent->GetElement(index.element) : nullptr;
    CCA_String text = element ? element->GetText() : CCA_String();
    CCA_String base = index.fromRoot ? CCA_String("/") : m_pDocument->GetDocDir();
    if (!text.IsEmpty()) Guard(OFD_LocRelativeToFull(base, text), index.kind);
  }
  // The lists hold their parts where loading or making them put them, which
  // an edited element need no longer say.
  if (COFD_Attachments* attachments = m_pDocument->GetAttachments())
    Guard(attachments->GetFileLoc(), OFD_PARTKIND_ATTACHMENTS);
  if (COFD_CustomTags* tags = m_pDocument->GetCustomTags()) Guard(tags->GetCustomTagsLoc(), OFD_PARTKIND_CUSTOMTAGS);
  if (COFD_Extensions* extensions = m_pDocument->GetExtensions())
    Guard(extensions->GetExtensionsLoc(), OFD_PARTKIND_EXTENSIONS);
  Guard(m_pDocument->GetFormsLoc(), OFD_PARTKIND_FORMS);
}

bool OFD_PartRemovalCheck::MayRemove(const CCA_String& location, int kind) const {
  if (!m_bComplete || !IsPlain(location) || !HasPrefix(location, m_DocPrefix)) return false;
  const char* entry = OFD_PartEntryName(location);
  for (int i = 0; i < m_Guarded.GetSize(); ++i)
    if ((m_GuardedKinds[i] == 0 || m_GuardedKinds[i] != kind) &&
        std::strcmp(entry, OFD_PartEntryName(m_Guarded[i])) == 0)
      return false;
  for (int i = 0; i < m_OtherDocPrefixes.GetSize(); ++i)
    if (HasPrefix(location, m_OtherDocPrefixes[i])) return false;
  for (int i = 0; i < m_OtherVersions.GetSize(); ++i) {
    unsigned int id = 0;
    if (m_OtherVersions[i]->GetFileMap().Lookup(location, id)) return false;
  }
  int held = OFD_PartClaims::KindOf(m_pDocument, location);
  return held == 0 || held == kind;
}
