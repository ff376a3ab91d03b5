/*
 * Reads and edits a document's extension entries, which stand either directly below the element
 * given to the constructor or in a separate part that the element's text names. Load settles which
 * of the two it is, sets the root node, and wraps each Extension element in an object; adding and
 * removing work on that root and so need a successful Load first. The wrappers keep only plain
 * pointers into the XML tree, plus a kind and entry counts that every edit must keep in step with
 * the elements. An extension holds entries of one kind at a time: properties, data or references
 * to other parts. Changes go straight into the tree, and only a separate part is written back from
 * here.
 */
#include "ofdkit/document/COFD_Extensions.h"

#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_PartSafety.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// A copy's prefixes mean nothing where their declarations stayed behind with
// the source's ancestors: each copied element whose place resolves its
// prefix otherwise declares the source's namespace, so that the written part
// reads back as the same names. The first declaration serves those below.
void DeclareNamespacesOf(ICA_XMLNode* source, ICA_XMLNode* copy) {
  struct Pair {
    ICA_XMLNode* source;
    ICA_XMLNode* copy;
  };
  // An explicit stack replaces recursion, so deep nesting in the source does not use up the call
  // stack. A pair is handled before its children are pushed, which matters because a declaration
  // set on a parent already settles the namespace of the elements below it.
  CCA_ArrayTemplate<Pair> pending;
  pending.Add(Pair{source, copy});
  while (pending.GetSize() > 0) {
    Pair pair = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    CCA_String uri = pair.source->GetNamespaceURI();
    if (!uri.IsEmpty() && uri != pair.copy->GetNamespaceURI()) pair.copy->SetNamespace(pair.copy->GetPrefix(), uri);
    // A copy cut short by memory has fewer children.
    const int count = pair.copy->CountChildren() < pair.source->CountChildren() ? pair.copy->CountChildren()
                                                                                  : pair.source->CountChildren();
    // Children are paired by position, so the copy must hold them in the source's order.
    for (int i = 0; i < count; ++i) pending.Add(Pair{pair.source->GetChild(i), pair.copy->GetChild(i)});
  }
}

}  // namespace

// The element stays the property of the tree it stands in; the object must not be used after that
// element is removed.
COFD_Extension::COFD_Extension(COFD_Extensions* extensions, ICA_XMLNode* element)
    : m_pElement(element),
      m_pExtensions(extensions),
      m_Type(OFD_EXTENSION_NONE),
      m_nPropertyCount(0),
      m_nDataCount(0),
      m_nExtendDataCount(0) {
  _load();
}

// Sets the kind and the one count that goes with it. An element with two Property children and one
// Data child becomes a property extension with a count of 2, while its data count stays 0. An
// element without entries keeps the kind NONE and accepts any kind later.
void COFD_Extension::_load() {
  if (!m_pElement) return;
  // The first kind present decides; entries of later kinds stay unreachable.
  m_nPropertyCount = m_pElement->CountElements("Property");
  if (m_nPropertyCount > 0) {
    m_Type = OFD_EXTENSION_PROPERTY;
    return;
  }
  m_nDataCount = m_pElement->CountElements("Data");
  if (m_nDataCount > 0) {
    m_Type = OFD_EXTENSION_DATA;
    return;
  }
  m_nExtendDataCount = m_pElement->CountElements("ExtendData");
  if (m_nExtendDataCount > 0) m_Type = OFD_EXTENSION_EXTENDDATA;
}

CCA_WString COFD_Extension::GetAppName() const {
  return m_pElement ? m_pElement->GetAttrValueW("AppName") : CCA_WString();
}

CCA_WString COFD_Extension::GetCompany() const {
  return m_pElement ? m_pElement->GetAttrValueW("Company") : CCA_WString();
}

CCA_WString COFD_Extension::GetAppVersion() const {
  return m_pElement ? m_pElement->GetAttrValueW("AppVersion") : CCA_WString();
}

CCA_String COFD_Extension::GetDate() const { return m_pElement ? m_pElement->GetAttrValue("Date") : CCA_String(); }

unsigned int COFD_Extension::GetRefID() const {
  if (!m_pElement) return 0;
  return OFD_GetIDAttr(m_pElement, "RefId");
}

// In this and the other text setters null leaves the attribute as it is, while an empty string
// overwrites it.
void COFD_Extension::SetAppName(const wchar_t* name) {
  if (m_pElement && name) m_pElement->SetAttrValueW("AppName", name);
}

void COFD_Extension::SetCompany(const wchar_t* company) {
  if (m_pElement && company) m_pElement->SetAttrValueW("Company", company);
}

void COFD_Extension::SetAppVersion(const wchar_t* version) {
  if (m_pElement && version) m_pElement->SetAttrValueW("AppVersion", version);
}

void COFD_Extension::SetDate(const char* date) {
  if (m_pElement && date) m_pElement->SetAttrValue("Date", date);
}

void COFD_Extension::SetRefID(unsigned int id) {
  if (m_pElement) m_pElement->SetAttrInteger("RefId", id);
}

// The one gate to the entries: it returns null for a wrong kind or an index outside 0 to count -
// 1, so the getters, setters and removers need no checks of their own. The index counts elements
// of that name, not all children.
ICA_XMLNode* COFD_Extension::EntryAt(const char* name, OFD_ExtensionType kind, int count, int index) const {
  if (!m_pElement || m_Type != kind || index < 0 || index >= count) return nullptr;
  return m_pElement->GetElement(name, index);
}

// Succeeds only on an extension that is still empty or already holds properties, and needs a name
// or a type; one of them may be null and is then left out. Kind and count change only after the
// element is in the tree, so a failure leaves them correct.
int COFD_Extension::AddProperty(const wchar_t* name, const wchar_t* type) {
  if (!m_pElement || (m_Type != OFD_EXTENSION_NONE && m_Type != OFD_EXTENSION_PROPERTY) || (!name && !type))
    return 0;
  ICA_XMLNode* property = OFD_AppendElement(m_pElement, "Property");
  if (!property) return 0;
  if (name) property->SetAttrValueW("Name", name);
  if (type) property->SetAttrValueW("Type", type);
  m_Type = OFD_EXTENSION_PROPERTY;
  ++m_nPropertyCount;
  return 1;
}

int COFD_Extension::GetProperty(int index, CCA_WString& name, CCA_WString& type) const {
  // Both results are emptied first, so a caller that passes used strings finds no old values in
  // them when 0 is returned.
  name.Empty();
  type.Empty();
  ICA_XMLNode* property = EntryAt("Property", OFD_EXTENSION_PROPERTY, m_nPropertyCount, index);
  if (!property) return 0;
  name = property->GetAttrValueW("Name");
  type = property->GetAttrValueW("Type");
  return 1;
}

// Null keeps the old attribute, so the name and the type can be changed separately.
int COFD_Extension::SetProperty(int index, const wchar_t* name, const wchar_t* type) {
  ICA_XMLNode* property = EntryAt("Property", OFD_EXTENSION_PROPERTY, m_nPropertyCount, index);
  if (!property) return 0;
  if (name) property->SetAttrValueW("Name", name);
  if (type) property->SetAttrValueW("Type", type);
  return 1;
}

int COFD_Extension::RemoveProperty(int index) {
  ICA_XMLNode* property = EntryAt("Property", OFD_EXTENSION_PROPERTY, m_nPropertyCount, index);
  if (!property) return 0;
  // With the last entry gone the kind returns to NONE, which lets the extension take entries of
  // another kind. RemoveData and RemoveExtendData do the same.
  if (--m_nPropertyCount == 0) m_Type = OFD_EXTENSION_NONE;
  m_pElement->RemoveChild(property);
  return 1;
}

// Returns the new Data element, which the tree owns. A null source gives an empty one for the
// caller to fill; otherwise the source is copied below it and is itself left unchanged.
ICA_XMLNode* COFD_Extension::AddData(ICA_XMLNode* source) {
  if (!m_pElement || (m_Type != OFD_EXTENSION_NONE && m_Type != OFD_EXTENSION_DATA)) return nullptr;
  ICA_XMLNode* data = OFD_AppendElement(m_pElement, "Data");
  if (!data) return nullptr;
  if (source) {
    // An unprefixed source stays unprefixed rather than taking "ofd".
    CCA_String name = source->GetQualifiedName();
    ICA_XMLNode* copy = OFD_AppendElement(data, name, name.Find(':') >= 0 ? nullptr : "");
    if (!copy) {
      // The Data element was already attached, so it is taken out again; otherwise the tree would
      // hold an entry that the count does not include.
      m_pElement->RemoveChild(data);
      return nullptr;
    }
    OFD_CopyXMLNode(source, copy);
    // Has to follow the copying, since it walks the copied children next to those of the source.
    DeclareNamespacesOf(source, copy);
  }
  m_Type = OFD_EXTENSION_DATA;
  ++m_nDataCount;
  return data;
}

ICA_XMLNode* COFD_Extension::GetData(int index) const {
  return EntryAt("Data", OFD_EXTENSION_DATA, m_nDataCount, index);
}

int COFD_Extension::RemoveData(int index) {
  ICA_XMLNode* data = EntryAt("Data", OFD_EXTENSION_DATA, m_nDataCount, index);
  if (!data) return 0;
  if (--m_nDataCount == 0) m_Type = OFD_EXTENSION_NONE;
  m_pElement->RemoveChild(data);
  return 1;
}

// Stores the location exactly as given and neither checks nor writes the part. A relative location
// is resolved against the document's folder only when it is compared or removed.
int COFD_Extension::AddExtendData(const char* location) {
  if (!m_pElement || (m_Type != OFD_EXTENSION_NONE && m_Type != OFD_EXTENSION_EXTENDDATA) || !location) return 0;
  ICA_XMLNode* entry = OFD_AppendElement(m_pElement, "ExtendData");
  if (!entry) return 0;
  entry->SetText(location);
  m_Type = OFD_EXTENSION_EXTENDDATA;
  ++m_nExtendDataCount;
  return 1;
}

CCA_String COFD_Extension::GetExtendData(int index) const {
  ICA_XMLNode* entry = EntryAt("ExtendData", OFD_EXTENSION_EXTENDDATA, m_nExtendDataCount, index);
  return entry ? entry->GetText() : CCA_String();
}

// The entry is removed in any case once it is found; removeFile only asks for the part it names to
// go as well. The part stays when the document may not remove it or when another entry still names
// it.
int COFD_Extension::RemoveExtendData(int index, int removeFile) {
  ICA_XMLNode* entry = EntryAt("ExtendData", OFD_EXTENSION_EXTENDDATA, m_nExtendDataCount, index);
  if (!entry) return 0;
  if (--m_nExtendDataCount == 0) m_Type = OFD_EXTENSION_NONE;
  COFD_Document* document = m_pExtensions ? m_pExtensions->GetDocument() : nullptr;
  if (removeFile && document && document->GetPackage()) {
    // The text is outside input: it removes only a part of the document's
    // own that nothing else needs.
    CCA_String location = OFD_LocRelativeToFull(document->GetDocDir(), entry->GetText());
    // The entry is still in the tree at this point and is passed as the exception, as it would
    // otherwise count as a user of its own part and the part would never be removed.
    if (OFD_MayRemoveDocumentPart(document, location, 0) && !m_pExtensions->NamesExtendData(location, entry))
      document->GetPackage()->RemoveStream(document, location, 1);
  }
  m_pElement->RemoveChild(entry);
  return 1;
}

// Nothing is read here. Until Load succeeds there is no root, and AddExtension and RemoveExtension
// do nothing.
COFD_Extensions::COFD_Extensions(COFD_Document* document, ICA_XMLNode* extensions)
    : m_pRoot(nullptr),
      m_bLoaded(0),
      m_pDocument(document),
      m_pExtensionsNode(extensions),
      m_pXMLDoc(nullptr) {}

// The extension objects belong to this list, and so does the separate part's XML when one was
// read. Extensions standing directly below the given element stay with that element's own tree.
COFD_Extensions::~COFD_Extensions() {
  for (int i = 0; i < m_Extensions.GetSize(); ++i) delete m_Extensions[i];
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

int COFD_Extensions::Load() {
  if (!m_pDocument || !m_pExtensionsNode) return 0;
  if (m_bLoaded) return 1;
  m_bLoaded = 1;
  // A single Extension child is enough to treat the element itself as the list; its text is then
  // not read as a location.
  if (m_pExtensionsNode->CountElements("Extension") > 0) {
    m_pRoot = m_pExtensionsNode;
  } else {
    CCA_String location = m_pExtensionsNode->GetText();
    if (!location.IsEmpty() && location[0] != '/') location = OFD_LocRelativeToFull(m_pDocument->GetDocDir(), location);
    // A part the document reads as another kind (OFD.xml, Document.xml, a
    // page) is none: writing extensions back would replace it.
    if (!location.IsEmpty() && !OFD_PartClaims::Claim(m_pDocument, location, OFD_PARTKIND_EXTENSIONS)) {
      if (COFD_Package* package = m_pDocument->GetPackage()) package->AddErrorCode(OFD_PARSE_PARTMISSING);
      return 0;
    }
    m_pXMLDoc = OFD_ReadPart(m_pDocument->GetPackage(), m_pDocument, location, OFD_PARTCHECK_MISSING).release();
    if (!m_pXMLDoc) return 0;
    // Kept only after the part was read, as this is where FlushToDocument writes.
    m_ExtensionsLoc = location;
    m_pRoot = m_pXMLDoc->GetRoot();
  }
  // One pass over the children keeps loading linear in the number of extensions.
  const int count = m_pRoot->CountChildren();
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = m_pRoot->GetChild(i);
    // Other children are passed over, so an index into m_Extensions is not a child position in the
    // XML.
    if (!child || child->GetTag() != "Extension") continue;
    COFD_Extension* extension = new COFD_Extension(this, child);
    if (!extension) return 0;
    if (m_Extensions.Add(extension) < 0) {
      delete extension;
      return 0;
    }
  }
  return 1;
}

// Before loading this judges by the element alone: Extension children or a text that is not empty
// will do. It does not read the part, so the part named there may still turn out to be missing.
int COFD_Extensions::IsValid() const {
  if (m_bLoaded) return 1;
  if (!m_pExtensionsNode) return 0;
  return m_pExtensionsNode->CountElements("Extension") > 0 || !m_pExtensionsNode->GetText().IsEmpty() ? 1 : 0;
}

// Speaks for the separate part only. Extensions held directly below the given element have no
// document of their own here, so a change to them has to be noticed through the XML they stand in.
int COFD_Extensions::IsModified() const { return m_pXMLDoc && m_pXMLDoc->IsModified() ? 1 : 0; }

void COFD_Extensions::FlushToDocument() {
  if (!m_pXMLDoc || !m_pXMLDoc->IsModified() || !m_pDocument) return;
  OFD_WritePart(m_pDocument->GetPackage(), m_pDocument, m_ExtensionsLoc, m_pXMLDoc);
}

// Tells whether another entry in any extension names the same part. It looks at the elements
// rather than at kinds and counts, so an ExtendData entry that its extension does not expose,
// because a property comes first, still protects the part. Both locations are compared in full
// form, so a relative and an absolute spelling of one part match.
bool COFD_Extensions::NamesExtendData(const CCA_String& location, const ICA_XMLNode* except) const {
  const CCA_String docDir = m_pDocument ? m_pDocument->GetDocDir() : CCA_String();
  for (int i = 0; i < m_Extensions.GetSize(); ++i) {
    ICA_XMLNode* element = m_Extensions[i]->GetXMLNode();
    const int children = element ? element->CountChildren() : 0;
    for (int c = 0; c < children; ++c) {
      ICA_XMLNode* entry = element->GetChild(c);
      if (entry && entry != except && entry->GetTag().Compare("ExtendData") == 0 &&
          OFD_SameEntry(OFD_LocRelativeToFull(docDir, entry->GetText()), location))
        return true;
    }
  }
  return false;
}

COFD_Extension* COFD_Extensions::GetExtension(int index) const {
  return index >= 0 && index < m_Extensions.GetSize() ? m_Extensions[index] : nullptr;
}

COFD_Extension* COFD_Extensions::AddExtension() {
  if (!m_pRoot) return nullptr;
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Extension"));
  std::unique_ptr<COFD_Extension> extension(element ? new COFD_Extension(this, element.get()) : nullptr);
  // Room is secured in both the tree and the list before either changes. On failure the new object
  // and its element are let go and neither side has been touched.
  if (!extension || !m_pRoot->ReserveChildren(1) || !m_Extensions.Reserve(m_Extensions.GetSize() + 1))
    return nullptr;
  // The tree takes over the element here while the extension goes on pointing to it. The list
  // likewise becomes the owner of the object, so the returned pointer must not be deleted by the
  // caller.
  m_pRoot->AppendChild(element.release());
  m_Extensions.Add(extension.get());
  // Date and application name are starting values, which the caller may replace through the
  // setters.
  extension->SetDate(CA_GetSystemDatetimeString());
  extension->SetAppName(L"Quorvel OFD Reader");
  return extension.release();
}

// An index out of range is ignored. The element is taken from the tree while the object can still
// name it, and the object is deleted last, so pointers a caller kept to it become invalid. Later
// extensions move down by one index. Parts named by its ExtendData entries stay in the package; to
// remove them, call RemoveExtendData first.
void COFD_Extensions::RemoveExtension(int index) {
  if (!m_pRoot || index < 0 || index >= m_Extensions.GetSize()) return;
  COFD_Extension* extension = m_Extensions[index];
  if (extension->GetXMLNode()) m_pRoot->RemoveChild(extension->GetXMLNode());
  m_Extensions.RemoveAt(index);
  delete extension;
}
