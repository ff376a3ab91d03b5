/*
 * Keeps one document version in two places. The ID, index, current mark and part location live as
 * attributes on the version node and are read and written there at once; the name, date, document
 * root and file map live in members. _ParseBaseLoc fills those members from the part that BaseLoc
 * names, and FlushToDocument writes them back to it. COFD_Versions gives out the file IDs that the
 * versions of a document share.
 */
#include "ofdkit/document/COFD_Version.h"

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

// A null document leaves both the package and the version list null, so later methods test them
// before use.
COFD_Version::COFD_Version(COFD_Document* document, ICA_XMLNode* node)
    : m_pVersionNode(node),
      m_pPackage(document ? document->GetPackage() : nullptr),
      m_pVersions(document ? document->m_pVersions : nullptr),
      m_bParsed(0),
      m_bModified(0),
      m_nMaxRecordID(0) {}

unsigned int COFD_Version::GetVersionID() const { return m_pVersionNode ? OFD_GetIDAttr(m_pVersionNode, "ID") : 0; }

// The setters that work on the node don't raise m_bModified, which tracks only the content of the
// separate part.
void COFD_Version::SetVersionID(unsigned int id) {
  if (m_pVersionNode) m_pVersionNode->SetAttrInteger("ID", id);
}

int COFD_Version::GetIndex() const { return m_pVersionNode ? m_pVersionNode->GetAttrInteger("Index", 0) : 0; }

void COFD_Version::SetIndex(int index) {
  if (m_pVersionNode) m_pVersionNode->SetAttrInteger("Index", index);
}

int COFD_Version::IsCurrent() const {
  return m_pVersionNode && m_pVersionNode->GetAttrBoolean("Current", false) ? 1 : 0;
}

void COFD_Version::SetCurrent(int current) {
  if (m_pVersionNode) m_pVersionNode->SetAttrBoolean("Current", current != 0);
}

// The slash is added to the returned copy only: "a/b.xml" comes back as "/a/b.xml" while the
// attribute stays as stored.
CCA_String COFD_Version::GetBaseLoc() const {
  CCA_String location = m_pVersionNode ? m_pVersionNode->GetAttrValue("BaseLoc") : CCA_String();
  if (!location.IsEmpty() && location[0] != '/') location.Insert(0, '/');
  return location;
}

void COFD_Version::SetBaseLoc(CCA_String location) {
  if (m_pVersionNode) m_pVersionNode->SetAttrValue("BaseLoc", location);
}

void COFD_Version::SetVersion(CCA_WString version) {
  m_wsVersion = version;
  m_bModified = 1;
}

void COFD_Version::SetName(CCA_WString name) {
  m_wsName = name;
  m_bModified = 1;
}

void COFD_Version::SetCreationDate(CCA_WString date) {
  m_wsCreationDate = date;
  m_bModified = 1;
}

void COFD_Version::SetDocRoot(CCA_String docRoot) {
  m_DocRoot = docRoot;
  m_bModified = 1;
}

int COFD_Version::AddFileToMap(CCA_String location, unsigned int id) {
  unsigned int existing = 0;
  // A location already in the map keeps its ID, and the 0 returned tells the caller nothing was
  // added.
  if (m_FileMap.Lookup(location, existing)) return 0;
  // An id of 0 asks for the next one from the shared list; any other is stored as given.
  if (id == 0 && m_pVersions) id = m_pVersions->NextFileID();
  m_FileMap.SetAt(location, id);
  m_bModified = 1;
  return 1;
}

void COFD_Version::RemoveFileToMap(CCA_String location) {
  m_FileMap.RemoveKey(location);
  m_bModified = 1;
}

// Merges into the present map instead of replacing it; a location found in both takes the ID from
// the argument.
void COFD_Version::SetFileMap(CCA_ObjMap<CCA_String, unsigned int>& map) {
  for (__CA_POSITION* position = map.GetStartPosition(); position;) {
    CCA_String location;
    unsigned int id = 0;
    map.GetNextAssoc(position, location, id);
    m_FileMap.SetAt(location, id);
  }
  m_bModified = 1;
}

void COFD_Version::SetBasicVersion(COFD_Version* base) {
  if (!base) return;
  SetFileMap(base->GetFileMap());
  // The base's own document root and version part don't belong to the new version. They are
  // removed after the copy, since the copy would otherwise bring them back.
  m_FileMap.RemoveKey(base->m_DocRoot);
  m_FileMap.RemoveKey(base->GetBaseLoc());
  m_bModified = 1;
}

void COFD_Version::_ParseBaseLoc(COFD_Document* document) {
  if (m_bParsed) return;
  // Set before the read, so a part that is missing or fails to load is not tried again.
  m_bParsed = 1;
  CCA_String location = GetBaseLoc();
  if (location.IsEmpty()) return;
  if (CA_ReleasePtr<ICA_XMLDoc> xmlDoc = OFD_ReadPart(m_pPackage, document, location, 0)) {
    ICA_XMLNode* root = xmlDoc->GetRoot();
    // These assignments replace what the setters stored, so parsing has to come before any edits.
    // They don't raise m_bModified.
    m_wsVersion = root->GetAttrValueW("Version");
    m_wsName = root->GetAttrValueW("Name");
    m_wsCreationDate = root->GetAttrValueW("CreationDate");
    ICA_XMLNode* docRoot = root->GetElement("DocRoot");
    CCA_String text = docRoot ? docRoot->GetText() : CCA_String();
    // An empty DocRoot names no Document.xml, not the package root.
    if (!text.IsEmpty()) m_DocRoot = OFD_LocRelativeToFull("/", text);
    if (ICA_XMLNode* list = root->GetElement("FileList")) {
      int count = list->CountChildren();
      for (int i = 0; i < count; ++i) {
        ICA_XMLNode* file = list->GetChild(i);
        if (!file || file->GetTag().Compare("File") != 0) continue;
        unsigned int id = OFD_GetIDAttr(file, "ID");
        m_FileMap.SetAt(file->GetText(), id);
        // Keeps the highest ID seen: a list with 3, 7 and 5 leaves 7.
        if (id > m_nMaxRecordID) m_nMaxRecordID = id;
      }
    }
  }
}

// Returns 0 on failure, before the root's attributes or its old file list have been touched; the
// caller then writes nothing.
int COFD_Version::_MakeVersionNode(ICA_XMLNode* root) {
  // The new file list is made whole before it takes the old one's place, so
  // that a list cut short by want of memory is never written.
  CA_ReleasePtr<ICA_XMLNode> list(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("FileList"));
  if (!list) return 0;
  list->SetParent(root);
  for (__CA_POSITION* position = m_FileMap.GetStartPosition(); position;) {
    CCA_String location;
    unsigned int id = 0;
    m_FileMap.GetNextAssoc(position, location, id);
    ICA_XMLNode* file = OFD_AppendElement(list.get(), "File");
    if (!file) return 0;
    file->SetAttrInteger("ID", id);
    file->SetText(location);
  }
  ICA_XMLNode* docRoot = OFD_FindOrAppendElement(root, "DocRoot");
  // Room for one more child is reserved while giving up is still possible, ahead of the changes
  // below.
  if (!docRoot || !root->ReserveChildren(1)) return 0;
  root->SetAttrInteger("ID", GetVersionID());
  if (!m_wsVersion.IsEmpty()) root->SetAttrValueW("Version", m_wsVersion);
  if (!m_wsName.IsEmpty()) root->SetAttrValueW("Name", m_wsName);
  if (!m_wsCreationDate.IsEmpty()) root->SetAttrValueW("CreationDate", m_wsCreationDate);
  docRoot->SetText(m_DocRoot);
  if (ICA_XMLNode* old = root->GetElement("FileList")) root->RemoveChild(old);
  // release() hands the list over to the root, so the smart pointer no longer frees it on return.
  root->AppendChild(list.release());
  return 1;
}

// Doesn't look at m_bModified, so the caller decides when to flush. An existing part is read first
// and updated, which keeps elements this class doesn't handle.
void COFD_Version::FlushToDocument(COFD_Document* document) {
  // Without a part location there is nothing to write, now or later.
  const char* baseLoc = m_pVersionNode ? m_pVersionNode->FindAttr("BaseLoc") : nullptr;
  if (!baseLoc || !*baseLoc || !m_pPackage) {
    m_bModified = 0;
    return;
  }
  CCA_String location = GetBaseLoc();
  if (location.IsEmpty()) return;
  CA_ReleasePtr<ICA_XMLDoc> xmlDoc = OFD_ReadPart(m_pPackage, document, location, 0);
  // A part that is there but does not parse is not written over.
  if (!xmlDoc && !m_pPackage->ExistStream(location)) xmlDoc = OFD_NewPart("DocVersion");
  if (!xmlDoc || !_MakeVersionNode(xmlDoc->GetRoot())) return;
  // An empty result means the write failed; the flag then stays set, so the change is still known
  // to be unsaved.
  if (!OFD_WritePart(m_pPackage, nullptr, location, xmlDoc.get()).IsEmpty()) m_bModified = 0;
}

COFD_Versions::COFD_Versions() : m_nMaxIndex(0), m_nMaxFileID(0) { SetSize(0, 8); }

// Counts up from the highest ID, so the first after construction is 1. At 0xFFFFFFFF it returns 0
// instead of wrapping round to IDs already given out.
unsigned int COFD_Versions::NextFileID() {
  if (m_nMaxFileID == 0xFFFFFFFFu) return 0;
  return ++m_nMaxFileID;
}
