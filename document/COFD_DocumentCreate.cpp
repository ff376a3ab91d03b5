// Document-level sub-objects made on demand, and the two that are removed
// whole; the annotation, form and signature indexes are made in
// COFD_DocumentUpperParts.cpp.
#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_DocumentInternal.h"
#include "document/OFD_PartSafety.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// The holder owns the node until release() hands it on, so callers can return early without
// freeing it.
CA_ReleasePtr<ICA_XMLNode> NewElement(const char* name) {
  return CA_ReleasePtr<ICA_XMLNode>(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(name));
}

// Makes an element and the object over it, and puts the element under the
// parent (at the position; -1 appends) only once both exist.
template <class T, class Make>
T* AttachNew(ICA_XMLNode* parent, const char* name, int position, Make make) {
  // A null parent, such as the root of a document that was not loaded, gives null before anything
  // is made.
  if (!parent) return nullptr;
  CA_ReleasePtr<ICA_XMLNode> element = NewElement(name);
  // Declared after the element, the object is destroyed first on failure, so it does not outlive
  // the node it was built over.
  std::unique_ptr<T> object(element ? make(element.get()) : nullptr);
  // Room for the child is reserved before the insertion, the last step, so a failure up to here
  // leaves the parent's children as they were.
  if (!object || !parent->ReserveChildren(1)) return nullptr;
  parent->InsertChild(position, element.release());
  return object.release();
}

// Numbered names of a new part stop here.
const int kMaxNumberedPart = 9999;

}  // namespace

// Returns the location itself when it is free, else the first free numbered name: with
// "/Doc_0/Extensions.xml" taken it tries "/Doc_0/Extensions_1.xml", then "_2", up to "_9999". An
// empty result means that no name was found, and callers must check for it.
CCA_String OFD_FreePartLocation(COFD_Package* package, const CCA_String& location) {
  if (!package->ExistStream(location)) return location;
  int slash = location.ReverseFind('/');
  int dot = location.ReverseFind('.');
  // Only a dot after the last slash starts an extension. In "/Doc.1/Tags" the dot belongs to the
  // folder, so the number goes to the end: "/Doc.1/Tags_1".
  CCA_String stem = dot > slash ? location.Left(dot) : location;
  CCA_String extension = dot > slash ? location.Mid(dot) : CCA_String();
  CCA_String candidate;
  for (int number = 1; number <= kMaxNumberedPart; ++number) {
    candidate.Format("%s_%d%s", stem.c_str(), number, extension.c_str());
    if (candidate.IsEmpty()) break;
    if (!package->ExistStream(candidate)) return candidate;
  }
  return CCA_String();
}

// Writes the new part if asked, builds its entry under the document root and runs the caller's
// make over it; only when all of that succeeds does the new entry replace the old one. Returns the
// full location used, which may be a numbered name, or an empty string on failure.
CCA_String COFD_Document::CreatePartEntry(const char* element, const char* rootName, const CCA_String& location,
                                          int writePart,
                                          const std::function<bool(ICA_XMLNode*, const CCA_String&)>& make) {
  if (!m_pPackage || !m_pElement || location.IsEmpty()) return CCA_String();
  CCA_String named = OFD_FreePartLocation(m_pPackage, location[0] == '/' ? location : "/" + location);
  if (named.IsEmpty()) return CCA_String();
  CCA_String stored;
  // With writePart 0 no part is written and stored stays empty; the entry then just names the free
  // location.
  if (writePart) {
    CA_ReleasePtr<ICA_XMLDoc> part = OFD_NewPart(rootName);
    stored = part ? OFD_WritePart(m_pPackage, this, named, part.get()) : CCA_String();
    if (stored.IsEmpty()) return CCA_String();
    // The entry text and make must use the location the writer returned, not the one asked for.
    named = stored;
  }
  // Keep() is reached only once the entry is in the tree; each earlier return leaves the
  // reservation unkept.
  OFD_PartReservation reserved(m_pPackage, this, stored);
  CCA_String text = OFD_LocFullToRelative(OFD_DirOrRoot(m_DocDir), named);
  CA_ReleasePtr<ICA_XMLNode> entry = NewElement(element);
  if (!entry) return CCA_String();
  // The entry knows its parent while make runs, though it is not yet among the parent's children.
  entry->SetParent(m_pElement);
  entry->SetText(text);
  // Reading the text back catches an entry that did not take it. make runs last, once room for the
  // child is reserved, so no later check can fail after the caller's object is built.
  if (entry->GetText() != text || !m_pElement->ReserveChildren(1) || !make(entry.get(), named)) return CCA_String();
  // The old entry goes only now, so a failed make leaves the existing one in place.
  if (ICA_XMLNode* old = m_pElement->GetElement(element)) m_pElement->RemoveChild(old);
  m_pElement->AppendChild(entry.release());
  reserved.Keep();
  return named;
}

// The member is set only after the entry is in place; on failure the unique_ptr frees the object
// and a later call can try again.
COFD_Attachments* COFD_Document::CreateAttachments() {
  if (m_pAttachments) return m_pAttachments;
  std::unique_ptr<COFD_Attachments> made;
  // Loaded at once, so that attachments can be added to it.
  auto make = [&](ICA_XMLNode* entry, const CCA_String&) {
    made.reset(new COFD_Attachments(this, entry));
    return made && made->Load();
  };
  CCA_String location = CreatePartEntry("Attachments", "Attachments", m_DocDir + "/Attachs/Attachments.xml", 1, make);
  if (location.IsEmpty()) return nullptr;
  m_pAttachments = made.release();
  AddRevisionLoc(location);
  return m_pAttachments;
}

// Made over a null element: unlike the outlines, this adds nothing to the XML tree here.
COFD_Bookmarks* COFD_Document::CreateBookmarks() {
  if (!m_pBookmarks) m_pBookmarks = new COFD_Bookmarks(this, nullptr);
  return m_pBookmarks;
}

COFD_CustomTags* COFD_Document::CreateCustomTags() {
  if (m_pCustomTags) return m_pCustomTags;
  // m_pCustomTags is null from here on, so the removal below takes out just the element and
  // returns before it touches any part.
  if (!m_pElement || !m_pPackage) return nullptr;
  // A CustomTags element whose part did not load is taken out first.
  RemoveCustomTags();
  std::unique_ptr<COFD_CustomTags> made;
  auto make = [&](ICA_XMLNode*, const CCA_String& named) {
    // The index is built from the part's location, not from the entry, just as LoadCustomTags does
    // it.
    made.reset(new COFD_CustomTags(this, named));
    return made && made->Load();
  };
  CCA_String location = OFD_LocRelativeToFull(m_DocDir, "Tags/CustomTags.xml");
  CCA_String named = CreatePartEntry("CustomTags", "CustomTags", location, 1, make);
  if (named.IsEmpty()) return nullptr;
  m_pCustomTags = made.release();
  AddRevisionLoc(named);
  return m_pCustomTags;
}

COFD_Extensions* COFD_Document::CreateExtensions() {
  if (m_pExtensions) return m_pExtensions;
  std::unique_ptr<COFD_Extensions> made;
  auto make = [&](ICA_XMLNode* entry, const CCA_String&) {
    made.reset(new COFD_Extensions(this, entry));
    return made && made->Load();
  };
  if (CreatePartEntry("Extensions", "Extensions", m_DocDir + "/Extensions.xml", 1, make).IsEmpty()) return nullptr;
  m_pExtensions = made.release();
  return m_pExtensions;
}

COFD_Metadata* COFD_Document::CreateMetadata() {
  if (m_pMetadata) return m_pMetadata;
  // DocInfo belongs to the DocBody, not to the root of Document.xml, and goes in as its first
  // child.
  m_pMetadata = AttachNew<COFD_Metadata>(m_pDocBody, "DocInfo", 0,
                                         [](ICA_XMLNode* element) { return new COFD_Metadata(element); });
  if (!m_pMetadata) return nullptr;
  // These setters share one signature, so a loop over member pointers can call them in the listed
  // order. SetKeywords takes an array and has to stand apart.
  for (void (COFD_Metadata::*set)(const wchar_t*) :
       {&COFD_Metadata::SetDocID, &COFD_Metadata::SetTitle, &COFD_Metadata::SetAuthor, &COFD_Metadata::SetSubject,
        &COFD_Metadata::SetAbstract, &COFD_Metadata::SetCreateDate, &COFD_Metadata::SetModifyDate,
        &COFD_Metadata::SetDocUsage, &COFD_Metadata::SetCover})
    (m_pMetadata->*set)(L"");
  CCA_ObjArrayTemplate<CCA_WString> noKeywords;
  m_pMetadata->SetKeywords(noKeywords);
  m_pMetadata->SetCreator(L"");
  m_pMetadata->SetCreatorVersion(L"");
  return m_pMetadata;
}

COFD_Outlines* COFD_Document::CreateOutlines() {
  if (!m_pOutlines)
    m_pOutlines = AttachNew<COFD_Outlines>(m_pElement, "Outlines", -1,
                                           [this](ICA_XMLNode* element) { return new COFD_Outlines(this, element); });
  return m_pOutlines;
}

COFD_Permissions* COFD_Document::CreatePermissions() {
  if (m_pPermissions) return m_pPermissions;
  m_pPermissions = AttachNew<COFD_Permissions>(m_pElement, "Permissions", -1,
                                               [](ICA_XMLNode* element) { return new COFD_Permissions(element); });
  // LoadPermissions pairs the constructor with SetDocument too; the constructor is given only the
  // element.
  if (m_pPermissions) m_pPermissions->SetDocument(this);
  return m_pPermissions;
}

COFD_VPreferences* COFD_Document::CreateVPreferences() {
  if (!m_pVPreferences) m_pVPreferences = new COFD_VPreferences(nullptr, this);
  return m_pVPreferences;
}

void COFD_Document::RemoveCustomTags() {
  // Loaded first, since the location and the tag list are needed below, after the element has left
  // the tree.
  if (m_pCustomTags) m_pCustomTags->Load();
  if (m_pElement)
    if (ICA_XMLNode* element = m_pElement->GetElement("CustomTags")) m_pElement->RemoveChild(element);
  if (!m_pCustomTags) return;
  // The index part goes only when it is one of the document's own.
  CCA_String location = m_pCustomTags->GetCustomTagsLoc();
  if (!location.IsEmpty() && OFD_MayRemoveDocumentPart(this, location, OFD_PARTKIND_CUSTOMTAGS))
    m_pPackage->RemoveStream(this, location, 1);
  // Counts down so that removing a tag does not shift the indexes still to be visited.
  for (int i = m_pCustomTags->CountCustomTags() - 1; i >= 0; --i) m_pCustomTags->RemoveCustomTag(i);
  delete m_pCustomTags;
  m_pCustomTags = nullptr;
}

// Without an Extensions element the part is left alone and only the object goes.
void COFD_Document::RemoveExtensions() {
  if (!m_pExtensions) return;
  if (ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Extensions") : nullptr) {
    // The location is asked of the object, so this has to come before the delete below.
    CCA_String location = m_pExtensions->GetExtensionsLoc();
    if (m_pPackage && !location.IsEmpty() && OFD_MayRemoveDocumentPart(this, location, OFD_PARTKIND_EXTENSIONS))
      m_pPackage->RemoveStream(this, location, 1);
    m_pElement->RemoveChild(element);
  }
  delete m_pExtensions;
  m_pExtensions = nullptr;
}
