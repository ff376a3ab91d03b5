// The version operations of a document that add, remove and name versions;
// loading them and the list lookups stand with the loaders.
#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "foundation/OFD_ReserveCommit.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// Numbered versioned names stop here; past it a location has no free name.
constexpr int kMaxVersionNameNumber = 9999;

using FileIDEntry = OFD_MapEntryReservation<CCA_ObjMap<CCA_String, unsigned int>, CCA_String, unsigned int>;

// File maps keep their texts as read, with or without the leading "/".
CCA_String Bare(const CCA_String& location) {
  CCA_String bare = location;
  bare.TrimLeft('/');
  return bare;
}

bool ListsLocation(COFD_Version* version, const CCA_String& bare) {
  unsigned int id = 0;
  CCA_ObjMap<CCA_String, unsigned int>& files = version->GetFileMap();
  if (files.Lookup("/" + bare, id) || files.Lookup(bare, id)) return true;
  return Bare(version->GetDocRoot()) == bare;
}

CCA_String DocRootOf(ICA_XMLNode* docBody) {
  ICA_XMLNode* docRoot = docBody ? docBody->GetElement("DocRoot") : nullptr;
  CCA_String text = docRoot ? docRoot->GetText() : CCA_String();
  return text.IsEmpty() ? CCA_String() : OFD_LocRelativeToFull("/", text);
}

// The element starts outside any tree and is let go by its holder unless a caller hands it on with
// release(), so an early return from the add methods leaves nothing behind in the document's XML.
CA_ReleasePtr<ICA_XMLNode> NewVersionElement() {
  return CA_ReleasePtr<ICA_XMLNode>(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Version"));
}

}  // namespace

// The m_Loaders count tells RemoveVersion and RemoveAllVersion whether a document still works
// through a version. Setting the version already loaded must leave the count alone, hence the
// early return; null just gives up the current one. The old version has to be alive here, since
// its count is lowered through the pointer.
void COFD_Document::SetLoadedVersion(COFD_Version* version) {
  if (version == m_pLoadedVersion) return;
  if (m_pLoadedVersion) --m_pLoadedVersion->m_Loaders.value;
  m_pLoadedVersion = version;
  if (version) ++version->m_Loaders.value;
}

// The made flag lets a caller take an empty Versions element out again when a later step fails; a
// list that was already there must not be removed that way.
ICA_XMLNode* COFD_Document::FindOrMakeVersionsNode(bool& made) {
  made = false;
  if (!m_pDocBody) return nullptr;
  if (ICA_XMLNode* list = m_pDocBody->GetElement("Versions")) return list;
  ICA_XMLNode* list = OFD_AppendElement(m_pDocBody, "Versions");
  made = list != nullptr;
  return list;
}

// Records the document as it stands as version 0, so that later versions have something to be
// compared with. AddVersion calls it when the list is empty. Everything that can fail, including
// room in the list and in the XML, is settled before the element is attached.
int COFD_Document::_AddOriginalVersion() {
  if (!m_pVersions || !m_pPackage) return 0;
  CCA_String docRoot = DocRootOf(m_pDocBody);
  CA_ReleasePtr<ICA_XMLNode> element = NewVersionElement();
  if (docRoot.IsEmpty() || !element || !m_pVersions->Reserve(m_pVersions->GetSize() + 1)) return 0;
  // The version keeps a plain pointer to the element. It is declared after the element's holder
  // and so is destroyed before it on an early return.
  std::unique_ptr<COFD_Version> version(new COFD_Version(this, element.get()));
  if (!version) return 0;
  version->SetIndex(0);
  version->SetCurrent(0);
  version->SetVersionID(MakeIDForNextIndirectObject());
  version->SetCreationDate(m_pMetadata ? m_pMetadata->GetCreateDate()
                                       : CCA_StringConverter::local_to_unicode(CA_GetSystemDateString()));

  CA_ReleasePtr<ICA_XMLDoc> part = OFD_NewPart("DocVersion");
  CCA_String stored =
      part ? OFD_WritePart(m_pPackage, this, m_DocDir + "/Versions/Version.xml", part.get()) : CCA_String();
  if (stored.IsEmpty()) return 0;
  OFD_PartReservation reserved(m_pPackage, this, stored);
  version->SetBaseLoc(stored);
  version->SetDocRoot(docRoot);
  // Version 0 takes over all the files the document knows at this moment. IsListedBelow later
  // finds them here, which is what makes MakeVersionLoc send a later version's changes to a new
  // name instead of over these parts.
  version->SetFileMap(m_FileIDMap);

  bool made = false;
  ICA_XMLNode* list = FindOrMakeVersionsNode(made);
  if (!list || !list->ReserveChildren(1)) {
    if (made) m_pDocBody->RemoveChild(list);
    return 0;
  }
  // From here on the XML tree owns the element and the list holds the version. Both had their room
  // reserved above, so the two cannot get out of step.
  list->AppendChild(element.release());
  m_pVersions->Add(version.get());
  reserved.Keep();
  SetCurrentVersion(version.release());
  return 1;
}

// Adds a version with its own index part and its own copy of Document.xml, and returns it without
// making it loaded or current; AutoAddVersion does both. Null means that no new version was
// listed.
COFD_Version* COFD_Document::AddVersion() {
  if (!m_pVersions || !m_pPackage || !m_pDocBody) return nullptr;
  if (m_pVersions->GetSize() == 0 && !_AddOriginalVersion()) return nullptr;
  // The copy starts from the Document.xml in use: that of the loaded version, or the DocBody's
  // DocRoot when none is loaded.
  CCA_String source = m_pLoadedVersion ? m_pLoadedVersion->GetDocRoot() : DocRootOf(m_pDocBody);
  CA_ReleasePtr<ICA_XMLNode> element = NewVersionElement();
  if (source.IsEmpty() || !element || !m_pVersions->Reserve(m_pVersions->GetSize() + 1)) return nullptr;
  std::unique_ptr<COFD_Version> version(new COFD_Version(this, element.get()));
  if (!version) return nullptr;
  version->Load(this);
  version->SetBasicVersion(m_pLoadedVersion ? m_pLoadedVersion : (*m_pVersions)[0]);
  // The number follows the highest one given, not the list's size, because removals leave gaps.
  // With versions 0, 1 and 3 and a highest index of 3, the new one is 4 and its part is
  // Version_4.xml.
  int index = m_pVersions->GetMaxIndex() + 1;
  m_pVersions->SetMaxIndex(index);
  version->SetIndex(index);
  version->SetCurrent(0);
  version->SetVersionID(m_pVersions->NextFileID());
  version->SetCreationDate(CCA_StringConverter::local_to_unicode(CA_GetSystemDatetimeString()));

  CCA_String baseLoc;
  baseLoc.Format("%s/Versions/Version_%d.xml", m_DocDir.c_str(), index);
  unsigned int baseID = NextFileID();
  version->SetBaseLoc(baseLoc);
  version->AddFileToMap(baseLoc, baseID);
  // The part goes into the document's file map as well as the version's own. This entry and the
  // reservations below are confirmed with Keep only at the end, once no step is left that can
  // fail.
  FileIDEntry baseEntry(m_FileIDMap, baseLoc, baseID);
  CA_ReleasePtr<ICA_XMLDoc> part = OFD_NewPart("DocVersion");
  CCA_String storedBase = part ? OFD_WritePart(m_pPackage, this, baseLoc, part.get()) : CCA_String();
  if (!baseEntry || storedBase.IsEmpty()) return nullptr;
  OFD_PartReservation basePart(m_pPackage, this, storedBase);

  // The new version's own copy of Document.xml, where no earlier version's part is.
  CCA_String target = MakeVersionLoc(source, version.get());
  CA_ReleasePtr<ICA_StreamReader> bytes(m_pPackage->LoadRawStream(this, source, 1));
  // An empty target means no free name was found. A target equal to the source would make the new
  // version share the Document.xml it is meant to leave untouched, so that is refused too.
  if (target.IsEmpty() || Bare(target) == Bare(source) || !bytes) return nullptr;
  CCA_String docRoot = m_pPackage->SetRawStream(this, target, bytes.get(), 0, 0, 0, CA_ZIP_DEFLATE);
  bytes.reset();
  if (docRoot.IsEmpty()) return nullptr;
  OFD_PartReservation docPart(m_pPackage, this, docRoot);
  unsigned int docID = NextFileID();
  // The version records the location the package returned, not the one asked for, since
  // GetDocumentXMLLoc later writes the document back through it.
  version->SetDocRoot(docRoot);
  version->AddFileToMap(docRoot, docID);
  FileIDEntry docEntry(m_FileIDMap, docRoot, docID);

  bool made = false;
  ICA_XMLNode* list = FindOrMakeVersionsNode(made);
  if (!docEntry || !list || !list->ReserveChildren(1)) {
    if (made) m_pDocBody->RemoveChild(list);
    return nullptr;
  }
  list->AppendChild(element.release());
  m_pVersions->Add(version.get());
  baseEntry.Keep();
  basePart.Keep();
  docEntry.Keep();
  docPart.Keep();
  return version.release();
}

// Called before a change such as creating the annotation index. Only a coverage of 1 adds a
// version: 0 means no signature covers the loaded version, and -1 means a locking signature is
// present. If a signature covers version 0 and version 1 is added, later calls compare against
// index 1 and add nothing more on that signature's account.
void COFD_Document::AutoAddVersion() {
  if (!m_bAutoAddVersion || GetSignatureCoverage() <= 0) return;
  if (COFD_Version* version = AddVersion()) {
    SetLoadedVersion(version);
    SetCurrentVersion(version);
  }
}

void COFD_Document::RemoveVersion(COFD_Version* version) {
  // A version some document has loaded stays: that document reads and writes through it.
  if (!version || version->m_Loaders.value > 0 || !m_pPackage) return;
  int position = GetVersionNum(version);
  // The location and the element are read from the version while it still exists; it is deleted
  // last. Only its index part is removed from the package here, not the files its map lists.
  CCA_String baseLoc = version->GetBaseLoc();
  if (position < 0 || baseLoc.IsEmpty()) return;
  m_pPackage->RemoveStream(this, baseLoc, 1);
  m_pVersions->RemoveAt(position);
  ICA_XMLNode* element = version->GetXMLNode();
  if (ICA_XMLNode* list = element ? element->GetParent() : nullptr) list->RemoveChild(element);
  delete version;
}

void COFD_Document::RemoveAllVersion() {
  if (!m_pVersions || !m_pPackage || !m_pDocBody) return;
  if (!IsLoadedOriginalVersion()) return;
  // All versions are checked before anything is touched, so the removal happens wholly or not at
  // all. This document's own hold is not counted: a loaded version with a count of 1 is free to
  // go, one with 2 is held by another document.
  for (int i = 0; i < m_pVersions->GetSize(); ++i) {
    COFD_Version* version = (*m_pVersions)[i];
    int others = version ? version->m_Loaders.value - (version == m_pLoadedVersion ? 1 : 0) : 0;
    if (others > 0) return;
  }
  // Must come before the deletions, because it lowers the count inside the version object.
  SetLoadedVersion(nullptr);
  while (ICA_XMLNode* list = m_pDocBody->GetElement("Versions")) m_pDocBody->RemoveChild(list);
  for (int i = 0; i < m_pVersions->GetSize(); ++i) {
    COFD_Version* version = (*m_pVersions)[i];
    if (!version) continue;
    CCA_String baseLoc = version->GetBaseLoc();
    if (!baseLoc.IsEmpty()) m_pPackage->RemoveStream(this, baseLoc, 1);
    delete version;
  }
  m_pVersions->RemoveAll();
  // A document loaded at a version moved the DocBody's location there.
  CCA_String docRoot = DocRootOf(m_pDocBody);
  if (!docRoot.IsEmpty() && m_pPackage->GetDocumentIndex(m_pDocBody) >= 0) m_pPackage->GetDocLoc(m_pDocBody) = docRoot;
}

// Only versions with a strictly smaller index count, so a part that appears first in a later
// version does not make the location taken for this one.
bool COFD_Document::IsListedBelow(const CCA_String& location, int index) const {
  CCA_String bare = Bare(location);
  for (int i = 0; i < GetVersionCount(); ++i) {
    COFD_Version* version = (*m_pVersions)[i];
    if (version && version->GetIndex() < index && ListsLocation(version, bare)) return true;
  }
  return false;
}

// Answers where a version may write a part without changing what an earlier version reads: the
// location itself, or a name carrying the version's index. Without a version given, the loaded one
// decides; with none loaded, or with version 0, the location is returned as it is. An empty result
// for a location that was not empty means no free name was found, and callers must check for it.
CCA_String COFD_Document::MakeVersionLoc(const CCA_String& location, COFD_Version* version) const {
  if (location.IsEmpty()) return location;
  if (!version) {
    if (!m_pLoadedVersion || m_pLoadedVersion->GetIndex() == 0) return location;
    version = m_pLoadedVersion;
  }
  const int index = version->GetIndex();
  auto exists = [this](const CCA_String& at) { return m_pPackage && m_pPackage->ExistStream(at); };
  // The version's own copy: listed by it and by no earlier version.
  auto isOwn = [&](const CCA_String& at) { return ListsLocation(version, Bare(at)) && !IsListedBelow(at, index); };
  // A part is written in place when it is the version's own, or new: not
  // there yet and listed by no earlier version. A part that is there but
  // listed by no version at all belongs to the package as it was opened.
  if (m_pVersions && (isOwn(location) || (!exists(location) && !IsListedBelow(location, index)))) return location;

  // The extension is looked for in the file name only: a "." in a folder
  // name is no extension.
  int slash = location.ReverseFind('/');
  // For "/Doc_0/Document_1.xml" and index 2 this gives "/Doc_0/", "Document_1" and ".xml". What
  // follows the last underscore is replaced, so the candidate is "/Doc_0/Document_2.xml". A name
  // already ending in _2 stays as it is, fails isFree as the location itself, and goes on to the
  // numbered names.
  CCA_String directory = location.Left(slash + 1);
  CCA_String file = location.Mid(slash + 1);
  int dot = file.ReverseFind('.');
  CCA_String name = dot > 0 ? file.Left(dot) : file;
  CCA_String extension = dot > 0 ? file.Mid(dot) : CCA_String();
  CCA_String suffix;
  suffix.Format("_%d", index);
  CCA_String candidate = location;
  int underscore = name.ReverseFind('_');
  if (underscore <= 0 || name.Mid(underscore + 1).GetInteger() != index)
    candidate = directory + (underscore > 0 ? name.Left(underscore) : name) + suffix + extension;
  // Without a list nothing tells the parts of earlier versions apart.
  if (!m_pVersions) return candidate;

  // A name is free when no part is there, or when the part there is this
  // version's own copy.
  auto isFree = [&](const CCA_String& at) { return at != location && (!exists(at) || isOwn(at)); };
  if (isFree(candidate)) return candidate;
  // The fallback keeps the whole name and appends to it: "Page_2.xml" at index 2 tries
  // "Page_2_2.xml", then "Page_2_2_2.xml", "Page_2_2_3.xml" and so on.
  CCA_String whole = directory + name + suffix;
  for (int n = 1; n <= kMaxVersionNameNumber; ++n) {
    CCA_String numbered = whole;
    if (n > 1) numbered.AppendFormat("_%d", n);
    numbered += extension;
    if (isFree(numbered)) return numbered;
  }
  return CCA_String();
}
