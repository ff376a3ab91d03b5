/*
 * Manages custom tags: trees of named items, each tree in its own XML file, whose leaves can refer
 * to page objects. COFD_CustomTags loads the list of CustomTag entries from the custom-tags part
 * and from Document.xml, and makes one COFD_CustomTag per accepted entry. That object reads the
 * file its entry names and mirrors its elements as COFD_CustomTagItem objects, which edit the XML
 * directly. Load has to run before tags can be added or removed, and changes to tag files reach
 * the package only through FlushToDocument.
 */
#include "ofdkit/document/COFD_CustomTags.h"

#include <cstdint>
#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "document/OFD_PartClaims.h"
#include "document/OFD_PartSafety.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/OFD_PartIO.h"

namespace {

// Attribute names of items, in UTF-8: official document mark, document kind
// and the version number written by SetVersion.
const char kOfficialLogo[] = "\xE5\x85\xAC\xE6\x96\x87\xE6\xA0\x87\xE8\xAF\x86";
const char kOfficialType[] = "\xE6\x96\x87\xE7\xA7\x8D";
const char kVersionNumber[] = "\xE7\x89\x88\xE6\x9C\xAC\xE5\x8F\xB7";

// Numbered tag file names stop here.
const int kMaxNumberedTag = 9999;

// Entries are the data an item carries, as opposed to child items; LoadSubItems uses this to tell
// the two apart.
bool IsEntry(ICA_XMLNode* element) {
  CCA_String tag = element->GetTag();
  return tag == "ObjectRef" || tag == "ObjectData";
}

// Null becomes an empty string, which IsElementName then refuses.
CCA_String UTF8(const wchar_t* text) { return text ? CCA_WString(text).UTF8Encode() : CCA_String(); }

// A name the XML layer reads back as that element's name, without a prefix
// (an item's element takes none of its own). Any other name would make the
// tag file unreadable once written, or its items come back renamed.
bool IsElementName(const CCA_String& name) {
  if (name.IsEmpty() || name.Find(':') >= 0) return false;
  CCA_String text = "<" + name + "/>";
  CA_ReleasePtr<ICA_XMLDoc> doc(
      CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(text.c_str(), size_t(text.GetLength())));
  // Parsing alone is not enough: the name "a x='1'" gives a well-formed element, but its tag is
  // "a", so the comparison refuses it.
  return doc && doc->GetRoot() && doc->GetRoot()->GetTag() == name;
}

// The FileLoc text of a CustomTag element, else its TagUrl text.
CCA_String TagFileText(ICA_XMLNode* customTag) {
  if (!customTag) return CCA_String();
  ICA_XMLNode* file = customTag->GetElement("FileLoc");
  if (!file) file = customTag->GetElement("TagUrl");
  return file ? file->GetText() : CCA_String();
}

// The full location of the tag file a CustomTag element names.
CCA_String TagLocation(ICA_XMLNode* customTag, const CCA_String& tagsLoc) {
  // The text in the entry is resolved against the directory of the custom-tags part, not against
  // that of Document.xml.
  return OFD_LocRelativeToFull(OFD_GetFileDir(tagsLoc), TagFileText(customTag));
}

// Writes an XML document to its part, clearing its modified mark once stored.
void StoreXMLDoc(COFD_Document* document, const CCA_String& location, ICA_XMLDoc* doc) {
  if (document) OFD_WritePart(document->GetPackage(), document, location, doc);
}

// The page goes into the PageRef attribute and the object into the text, which is where
// GetPageObjectRef looks for them.
void SetObjectRef(ICA_XMLNode* ref, unsigned int pageID, unsigned int objectID) {
  ref->SetAttrInteger("PageRef", pageID);
  CCA_String text;
  text.Format("%u", objectID);
  ref->SetText(text);
}

// Values that do not fit 32 unsigned bits become 0 instead of wrapping: 4294967295 is kept, while
// 4294967296 and -1 give 0.
unsigned int ToID(int64_t value) { return value < 0 || value > 0xFFFFFFFFLL ? 0 : (unsigned int)value; }

}  // namespace

// Builds the whole subtree, since LoadSubItems constructs an item for each child and that
// constructor loads its own children in turn. With a null element, as COFD_CustomTag passes,
// nothing is loaded yet.
COFD_CustomTagItem::COFD_CustomTagItem(ICA_XMLNode* element) : COFD_DOMElement(element), m_pParent(nullptr) {
  LoadSubItems(false);
}

COFD_CustomTagItem::~COFD_CustomTagItem() { DeleteSubItems(); }

// With entries set, ObjectRef and ObjectData children become items too. This applies to one level
// only, because the nested items load themselves through the constructor, which passes false.
void COFD_CustomTagItem::LoadSubItems(bool entries) {
  if (!m_pElement) return;
  for (int i = 0; i < m_pElement->CountChildren(); ++i) {
    ICA_XMLNode* child = m_pElement->GetChild(i);
    if (!child || (!entries && IsEntry(child))) continue;
    COFD_CustomTagItem* item = new COFD_CustomTagItem(child);
    if (!item) continue;
    if (m_SubItems.Add(item) < 0) {
      delete item;
      continue;
    }
    // The parent is set only after the item is in the list; GetRootItem climbs by this link.
    item->SetParent(this);
  }
}

void COFD_CustomTagItem::DeleteSubItems() {
  for (int i = 0; i < m_SubItems.GetSize(); ++i) delete m_SubItems[i];
  m_SubItems.RemoveAll();
}

COFD_CustomTagItem* COFD_CustomTagItem::GetRootItem() {
  COFD_CustomTagItem* item = this;
  while (item->m_pParent) item = item->m_pParent;
  return item;
}

CCA_WString COFD_CustomTagItem::GetTagName() const {
  return m_pElement ? CCA_WString::FromUTF8(m_pElement->GetTag()) : CCA_WString();
}

// A name that IsElementName refuses is ignored without notice, and the old tag stays.
void COFD_CustomTagItem::SetTagName(const wchar_t* name) {
  CCA_String tag = UTF8(name);
  if (m_pElement && IsElementName(tag)) m_pElement->SetTag(tag);
}

void COFD_CustomTagItem::GetNamespaces(CCA_String& namespaceURI, CCA_String& prefix) const {
  namespaceURI = m_pElement ? m_pElement->GetNamespaceURI() : CCA_String();
  prefix = m_pElement ? m_pElement->GetPrefix() : CCA_String();
}

CCA_String COFD_CustomTagItem::GetVersion() const {
  return m_pElement ? m_pElement->GetAttrValue("version") : CCA_String();
}

CCA_WString COFD_CustomTagItem::GetContextRef() const {
  return m_pElement ? m_pElement->GetAttrValueW("ContextRef") : CCA_WString();
}

// Null stores an empty value; the attribute is not removed.
void COFD_CustomTagItem::SetContextRef(const wchar_t* value) {
  if (m_pElement) m_pElement->SetAttrValueW("ContextRef", value ? value : L"");
}

CCA_WString COFD_CustomTagItem::GetOfficialLogo() const {
  return m_pElement ? m_pElement->GetAttrValueW(kOfficialLogo) : CCA_WString();
}

void COFD_CustomTagItem::SetOfficialLogo(const wchar_t* value) {
  if (m_pElement) m_pElement->SetAttrValueW(kOfficialLogo, value ? value : L"");
}

CCA_WString COFD_CustomTagItem::GetOfficialType() const {
  return m_pElement ? m_pElement->GetAttrValueW(kOfficialType) : CCA_WString();
}

void COFD_CustomTagItem::SetOfficialType(const wchar_t* value) {
  if (m_pElement) m_pElement->SetAttrValueW(kOfficialType, value ? value : L"");
}

int COFD_CustomTagItem::CountSubCustomTagItem(const wchar_t* name) const {
  CCA_WString wanted(name ? name : L"");
  int count = 0;
  for (int i = 0; i < m_SubItems.GetSize(); ++i)
    if (m_SubItems[i]->GetTagName() == wanted) ++count;
  return count;
}

COFD_CustomTagItem* COFD_CustomTagItem::GetSubCustomTagItem(int index) const {
  return index >= 0 && index < m_SubItems.GetSize() ? m_SubItems[index] : nullptr;
}

COFD_CustomTagItem* COFD_CustomTagItem::GetSubCustomTagItem(const wchar_t* name, int n) const {
  CCA_WString wanted(name ? name : L"");
  // The counter n goes down only on a matching name, because the name is tested first. For items
  // a, b, a and n = 1 the third item is returned; a negative n never reaches 0 and gives null.
  for (int i = 0; i < m_SubItems.GetSize(); ++i)
    if (m_SubItems[i]->GetTagName() == wanted && n-- == 0) return m_SubItems[i];
  return nullptr;
}

COFD_CustomTagItem* COFD_CustomTagItem::AddSubCustomTagItem(const wchar_t* name) {
  return InsertSubCustomTagItem(name, m_SubItems.GetSize());
}

// An index of -1, or one at or past the end, appends; anything below -1 is refused. The returned
// item belongs to this one.
COFD_CustomTagItem* COFD_CustomTagItem::InsertSubCustomTagItem(const wchar_t* name, int index) {
  CCA_String tag = UTF8(name);
  // An element of an entry's name would read back as an entry, not an item.
  if (!m_pElement || tag == "ObjectRef" || tag == "ObjectData" || index < -1 || !IsElementName(tag)) return nullptr;
  if (index >= m_SubItems.GetSize()) index = -1;
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode(tag));
  std::unique_ptr<COFD_CustomTagItem> item(element ? new COFD_CustomTagItem(element.get()) : nullptr);
  // Room is reserved in both lists before either is changed, so a lack of memory cannot leave an
  // element without its item. Until then the smart pointers free both on return.
  if (!item || !m_pElement->ReserveChildren(1) || !m_SubItems.Reserve(m_SubItems.GetSize() + 1)) return nullptr;
  // Before the element of the index-th sub-item, so that elements and
  // sub-items keep one order whatever entries stand between them.
  int position = index < 0 ? -1 : m_pElement->GetChildIndex(m_SubItems[index]->GetXMLNode());
  // Example: with children ObjectRef, x, ObjectRef, y the sub-items are x and y, so inserting at
  // index 1 puts the element at child position 3, just before y.
  m_pElement->InsertChild(position, element.release());
  m_SubItems.InsertAt(index, item.get());
  item->SetParent(this);
  return item.release();
}

// The pointer is looked up among the direct sub-items before it is used, so null or an item from
// elsewhere in the tree does nothing. On success the item is deleted and the caller's pointer is
// no longer valid.
void COFD_CustomTagItem::RemoveSubCustomTagItem(COFD_CustomTagItem* item) {
  int slot = -1;
  for (int i = 0; item && i < m_SubItems.GetSize() && slot < 0; ++i)
    if (m_SubItems[i] == item) slot = i;
  if (slot < 0) return;
  item->RemoveAllSubCustomTagItem();
  // The element has to leave the tree while the item still exists, because the item holds the
  // pointer to it.
  if (m_pElement && item->GetXMLNode()) m_pElement->RemoveChild(item->GetXMLNode());
  m_SubItems.RemoveAt(slot);
  delete item;
}

void COFD_CustomTagItem::RemoveAllSubCustomTagItem() {
  // Going backwards keeps the remaining indices valid while each call shortens the list.
  for (int i = m_SubItems.GetSize() - 1; i >= 0; --i) RemoveSubCustomTagItem(m_SubItems[i]);
}

// Works from the bottom up: an item's own sub-items are cleaned first, so a parent that loses its
// last one is then a leaf and can go in the same pass. ObjectRef is what keeps a leaf; one with
// only ObjectData is removed.
void COFD_CustomTagItem::RemoveEmptySubItem() {
  for (int i = 0; i < m_SubItems.GetSize();) {
    COFD_CustomTagItem* item = m_SubItems[i];
    if (!item->IsLeaf()) item->RemoveEmptySubItem();
    ICA_XMLNode* element = item->GetXMLNode();
    // The index advances only when the item stays, since a removal moves the next item into the
    // same slot.
    if (item->IsLeaf() && (!element || !element->GetElement("ObjectRef")))
      RemoveSubCustomTagItem(item);
    else
      ++i;
  }
}

int COFD_CustomTagItem::CountPageObjectRefs() const { return m_pElement ? m_pElement->CountElements("ObjectRef") : 0; }

void COFD_CustomTagItem::AddPageObjectRef(unsigned int pageID, unsigned int objectID) {
  if (!m_pElement) return;
  ICA_XMLNode* ref = OFD_AppendElement(m_pElement, "ObjectRef", "ofd");
  if (!ref) return;
  SetObjectRef(ref, pageID, objectID);
}

// A missing reference gives 0 for both IDs.
void COFD_CustomTagItem::GetPageObjectRef(int index, unsigned int& pageID, unsigned int& objectID) const {
  ICA_XMLNode* ref = m_pElement && index >= 0 ? m_pElement->GetElement("ObjectRef", index) : nullptr;
  pageID = ref ? OFD_GetIDAttr(ref, "PageRef") : 0;
  objectID = ref ? ToID(ref->GetText().GetInteger64()) : 0;
}

// Reads the text as a list of IDs, where the other overload takes a single number. When the
// reference is missing, page 0 is returned and one 0 is appended to the array.
void COFD_CustomTagItem::GetPageObjectRef(int index, unsigned int& pageID,
                                          CCA_ArrayTemplate<unsigned int>& objectIDs) const {
  ICA_XMLNode* ref = m_pElement && index >= 0 ? m_pElement->GetElement("ObjectRef", index) : nullptr;
  if (!ref) {
    pageID = 0;
    objectIDs.Add(0);
    return;
  }
  pageID = OFD_GetIDAttr(ref, "PageRef");
  OFD_IDArrayFromString(objectIDs, ref->GetText());
}

// Replaces the whole text, so a reference that listed several object IDs is left with this one.
void COFD_CustomTagItem::SetPageObjectRef(int index, unsigned int pageID, unsigned int objectID) {
  ICA_XMLNode* ref = m_pElement && index >= 0 ? m_pElement->GetElement("ObjectRef", index) : nullptr;
  if (ref) SetObjectRef(ref, pageID, objectID);
}

void COFD_CustomTagItem::RemovePageObjectRef(int index) {
  ICA_XMLNode* ref = m_pElement && index >= 0 ? m_pElement->GetElement("ObjectRef", index) : nullptr;
  // Later references move down by one index, so a loop that removes several should run from the
  // end.
  if (ref) m_pElement->RemoveChild(ref);
}

int COFD_CustomTagItem::CountObjectDatas() const { return m_pElement ? m_pElement->CountElements("ObjectData") : 0; }

void COFD_CustomTagItem::AddObjectData(const wchar_t* data) {
  if (!m_pElement) return;
  if (ICA_XMLNode* element = OFD_AppendElement(m_pElement, "ObjectData")) element->SetTextW(data ? data : L"");
}

CCA_WString COFD_CustomTagItem::GetObjectData(int index) const {
  ICA_XMLNode* element = m_pElement && index >= 0 ? m_pElement->GetElement("ObjectData", index) : nullptr;
  return element ? element->GetTextW() : CCA_WString();
}

// The base class starts without an element, because the tag's root is known only once its file is
// read. If reading fails, m_pElement stays null, and Load and AddCustomTag test for that through
// GetXMLNode. The customTag entry belongs to the list's XML and is only pointed to here.
COFD_CustomTag::COFD_CustomTag(COFD_Document* document, ICA_XMLNode* customTag, CCA_String tagsLoc)
    : COFD_CustomTagItem(nullptr), m_pTagDoc(nullptr), m_pDocument(document), m_pCustomTagNode(customTag) {
  m_TagLoc = TagLocation(customTag, tagsLoc);
  if (!document) return;
  m_pTagDoc = OFD_ReadPart(document->GetPackage(), document, m_TagLoc, OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE)
                  .release();
  if (!m_pTagDoc) return;
  m_pElement = m_pTagDoc->GetRoot();
  LoadSubCustomTag();
}

COFD_CustomTag::~COFD_CustomTag() {
  // The items point into the tag document, so they go first.
  DeleteSubItems();
  if (m_pTagDoc) m_pTagDoc->Release();
}

// At the root of a tag file, elements named ObjectRef or ObjectData become items as well.
void COFD_CustomTag::LoadSubCustomTag() { LoadSubItems(true); }

void COFD_CustomTag::SetVersion(const CCA_WString& version) {
  if (m_pElement) m_pElement->SetAttrValueW(kVersionNumber, version);
}

int COFD_CustomTag::IsModified() const { return m_pTagDoc && m_pTagDoc->IsModified() ? 1 : 0; }

// An unchanged tag file is not rewritten.
void COFD_CustomTag::FlushToDocument() {
  if (IsModified()) StoreXMLDoc(m_pDocument, m_TagLoc, m_pTagDoc);
}

// Only stores its arguments; no part is read before Load.
COFD_CustomTags::COFD_CustomTags(COFD_Document* document, CCA_String tagsLoc)
    : m_pRoot(nullptr),
      m_pDocument(document),
      m_pXMLDoc(nullptr),
      m_TagsLoc(tagsLoc),
      m_bLoaded(0),
      m_pDocCustomTagsNode(nullptr) {}

COFD_CustomTags::~COFD_CustomTags() {
  // Tags point at entries inside m_pXMLDoc, so they are deleted before it is released.
  for (int i = 0; i < m_Tags.GetSize(); ++i) delete m_Tags[i];
  if (m_pXMLDoc) m_pXMLDoc->Release();
}

// Reads the custom-tags part first and then the entries in Document.xml, adding both to m_Tags in
// that order. Returns 1 once the part has been read, even if it lists no tags, or once an entry
// from Document.xml was added.
int COFD_CustomTags::Load() {
  if (!m_pDocument) return 0;
  if (m_bLoaded) return 1;
  CCA_MutexLock lock(m_Tags);
  COFD_Package* package = m_pDocument->GetPackage();
  int result = 0;
  // Each tag owns its file: an entry naming a file that an earlier entry
  // named, the custom-tags part or a part of another kind is skipped with
  // bit 128, and the part keeps its element.
  OFD_PartClaims files(m_pDocument, OFD_PARTKIND_CUSTOMTAG);
  auto takeFile = [&](ICA_XMLNode* entry) {
    // An entry without file text has no file to claim and passes.
    if (TagFileText(entry).IsEmpty()) return true;
    if (files.Take(TagLocation(entry, m_TagsLoc)) == OFD_PartClaims::OFD_CLAIM_NEW) return true;
    if (package) package->AddErrorCode(OFD_PARSE_PARTMISSING);
    return false;
  };
  // A part that cannot be claimed is reported and not read, but the entries in Document.xml are
  // still loaded below.
  if (!m_TagsLoc.IsEmpty() && package && !m_pXMLDoc &&
      !OFD_PartClaims::Claim(m_pDocument, m_TagsLoc, OFD_PARTKIND_CUSTOMTAGS)) {
    package->AddErrorCode(OFD_PARSE_PARTMISSING);
  } else if (!m_TagsLoc.IsEmpty() && package && !m_pXMLDoc) {
    m_pXMLDoc =
        OFD_ReadPart(package, m_pDocument, m_TagsLoc, OFD_PARTCHECK_MISSING | OFD_PARTCHECK_NAMESPACE).release();
    if (m_pXMLDoc) {
      result = 1;
      m_pRoot = m_pXMLDoc->GetRoot();
      // One pass over the children keeps loading linear in the number of tags.
      const int count = m_pRoot ? m_pRoot->CountChildren() : 0;
      for (int i = 0; i < count; ++i) {
        ICA_XMLNode* entry = m_pRoot->GetChild(i);
        if (!entry || entry->GetTag() != "CustomTag" || !takeFile(entry)) continue;
        // A tag whose file cannot be read has recorded bit 128 and is skipped.
        COFD_CustomTag* tag = new COFD_CustomTag(m_pDocument, entry, m_TagsLoc);
        if (!tag) continue;
        if (!tag->GetXMLNode() || m_Tags.Add(tag) < 0) {
          delete tag;
          continue;
        }
        tag->SetTypeID(entry->GetAttrValue("TypeID"));
      }
    }
  }
  ICA_XMLNode* documentRoot = m_pDocument->GetXMLNode();
  m_pDocCustomTagsNode = documentRoot ? documentRoot->GetElement("CustomTags") : nullptr;
  const int inlineCount = m_pDocCustomTagsNode ? m_pDocCustomTagsNode->CountChildren() : 0;
  for (int i = 0; i < inlineCount; ++i) {
    ICA_XMLNode* entry = m_pDocCustomTagsNode->GetChild(i);
    if (!entry || entry->GetTag() != "CustomTag" || !takeFile(entry)) continue;
    COFD_CustomTag* tag = new COFD_CustomTag(m_pDocument, entry, m_TagsLoc);
    if (!tag) continue;
    // Unlike the loop above, this one keeps a tag whose file gave no root, so such a tag has no
    // element and its item methods find nothing.
    if (m_Tags.Add(tag) < 0) {
      delete tag;
      continue;
    }
    result = 1;
  }
  // Only success is remembered. After a result of 0 no tag has been added, so another call can
  // start over without doubling entries.
  m_bLoaded = result;
  return result;
}

COFD_CustomTag* COFD_CustomTags::GetCustomTag(int index) const {
  return index >= 0 && index < m_Tags.GetSize() ? m_Tags[index] : nullptr;
}

// Writes a new tag file holding just a root element, then adds an entry naming it and a
// COFD_CustomTag for it. The list owns the returned tag. Null means nothing was added to the list,
// which covers a refused root or file name and a document without any container loaded.
COFD_CustomTag* COFD_CustomTags::AddCustomTag(const wchar_t* rootName, const char* prefix, const char* namespaceURI,
                                              const char* version, const char* fileName, const char* typeID) {
  // New entries go to the custom-tags part if there is one, otherwise to the CustomTags element of
  // Document.xml.
  ICA_XMLNode* container = m_pRoot ? m_pRoot : m_pDocCustomTagsNode;
  CCA_String rootTag = UTF8(rootName);
  if (!container || !m_pDocument || !m_pDocument->GetPackage() || !IsElementName(rootTag)) return nullptr;
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  CCA_String tagPrefix(prefix ? prefix : "");
  CCA_String uri(namespaceURI ? namespaceURI : "");
  // Without a typeID the prefix serves as the type.
  CCA_String type(typeID && *typeID ? typeID : tagPrefix.c_str());

  // The caller's name stays one file name in Tags/.
  CCA_String file;
  if (fileName && !OFD_OneFileName(fileName, file)) return nullptr;
  CCA_String base = m_pDocument->GetDocDir() + "/Tags";
  if (!file.IsEmpty()) {
    int dot = file.Find('.');
    // Cut at the first dot, as ".xml" is added below: "a.b.xml" gives "a". A dot in first place is
    // kept, so the base name is never empty.
    base += "/" + (dot > 0 ? file.Left(dot) : file);
  } else if (uri.Find("eGovDoc") >= 0) {
    base += "/Tag_OfficeDoc";
  } else if (uri.Find("EInvoice") >= 0 || uri.Find("e-invoice") >= 0) {
    base += "/Tag_Invoice";
  } else if (uri.Find("ECertification") >= 0) {
    base += "/Tag_Certificate";
  } else if (uri.Find("eMilDoc") >= 0) {
    base += "/Tag_MilitaryOfficialDocument";
  } else {
    base += "/CustomTag";
  }
  COFD_Package* package = m_pDocument->GetPackage();
  CCA_String location = base + ".xml";
  // Tries CustomTag.xml, then CustomTag1.xml, CustomTag2.xml and so on up to CustomTag9999.xml,
  // and takes the first that does not exist.
  for (int counter = 1; package->ExistStream(location); ++counter) {
    // Every name taken: nothing is written.
    if (counter > kMaxNumberedTag) return nullptr;
    location = base;
    location.AppendFormat("%d.xml", counter);
  }

  CA_ReleasePtr<ICA_XMLDoc> tagDoc(factory->CreateXMLDoc());
  // A prefix is bound only with a namespace; alone it would leave the file unreadable.
  ICA_XMLNode* root = tagDoc ? (uri.IsEmpty() ? factory->CreateXMLNode(rootTag, nullptr, "")
                                              : factory->CreateXMLNode(rootTag, uri, tagPrefix))
                             : nullptr;
  if (!root) return nullptr;
  tagDoc->SetRoot(root);
  if (version && *version) root->SetAttrValue("version", version);
  // The file must be stored before the COFD_CustomTag is made below, because its constructor reads
  // it from the package.
  CCA_String stored = OFD_WritePart(package, m_pDocument, location, tagDoc.get());
  tagDoc.reset();
  if (stored.IsEmpty()) return nullptr;
  OFD_PartReservation part(package, m_pDocument, stored);

  CA_ReleasePtr<ICA_XMLNode> entry(factory->CreateXMLNode("CustomTag"));
  ICA_XMLNode* fileLoc = entry ? OFD_AppendElement(entry.get(), "FileLoc") : nullptr;
  // Both lists get their room here, so that AppendChild and Add below do not fail halfway and
  // leave an entry without its tag.
  if (!fileLoc || !container->ReserveChildren(1) || !m_Tags.Reserve(m_Tags.GetSize() + 1)) return nullptr;
  entry->SetAttrValue("TypeID", type);
  fileLoc->SetText(OFD_LocFullToRelative(OFD_GetFileDir(m_TagsLoc), location));
  // The tag reads its file back; one that cannot is no tag to add.
  std::unique_ptr<COFD_CustomTag> tag(new COFD_CustomTag(m_pDocument, entry.get(), m_TagsLoc));
  if (!tag || !tag->GetXMLNode()) return nullptr;
  // From here the container owns the entry. The tag keeps its plain pointer to it, which
  // RemoveCustomTag later uses to find the holder.
  container->AppendChild(entry.release());
  m_Tags.Add(tag.get());
  // Comes after both lists are complete; the returns further up leave the reservation without
  // Keep.
  part.Keep();
  m_pDocument->AddRevisionLoc(location);
  tag->SetTypeID(type);
  return tag.release();
}

// Searches the XML entries rather than m_Tags, so an entry that Load skipped still counts as
// naming its file. Locations are compared after resolving, so differently written relative paths
// can match.
bool COFD_CustomTags::IsFileNamed(const CCA_String& location) const {
  for (ICA_XMLNode* container : {m_pRoot, m_pDocCustomTagsNode}) {
    const int count = container ? container->CountChildren() : 0;
    for (int i = 0; i < count; ++i) {
      ICA_XMLNode* entry = container->GetChild(i);
      if (entry && entry->GetTag() == "CustomTag" && !TagFileText(entry).IsEmpty() &&
          OFD_SameEntry(TagLocation(entry, m_TagsLoc), location))
        return true;
    }
  }
  return false;
}

void COFD_CustomTags::RemoveCustomTag(int index) {
  COFD_CustomTag* tag = GetCustomTag(index);
  if (!tag || (!m_pRoot && !m_pDocCustomTagsNode)) return;
  // The entry leaves the element that holds it: the part's root, or
  // Document.xml's CustomTags element for a tag listed there.
  ICA_XMLNode* entry = tag->GetCustomTagNode();
  ICA_XMLNode* holder = entry ? entry->GetParent() : nullptr;
  // The entry has to be gone before IsFileNamed searches the lists, or it would find itself and
  // the file would never be removed.
  if (holder && (holder == m_pRoot || holder == m_pDocCustomTagsNode)) holder->RemoveChild(entry);
  // The file goes only when it is one of the document's own that no other
  // entry names, whatever the FileLoc or TagUrl text says.
  CCA_String location = tag->GetTagLoc();
  if (!TagFileText(entry).IsEmpty() && !IsFileNamed(location) &&
      OFD_MayRemoveDocumentPart(m_pDocument, location, OFD_PARTKIND_CUSTOMTAG))
    m_pDocument->GetPackage()->RemoveStream(m_pDocument, location, 1);
  m_Tags.RemoveAt(index);
  delete tag;
}

// Covers the list part and the tag files; a change in Document.xml alone does not show here.
int COFD_CustomTags::IsModified() const {
  if (m_pXMLDoc && m_pXMLDoc->IsModified()) return 1;
  for (int i = 0; i < m_Tags.GetSize(); ++i)
    if (m_Tags[i]->IsModified()) return 1;
  return 0;
}

void COFD_CustomTags::FlushToDocument() {
  // The list part goes first: IsModified also counts changed tags, and storing those clears their
  // marks. In the other order a change in a tag file alone would no longer cause the list to be
  // written. Without a list part only the tag files are stored.
  if (m_pXMLDoc && IsModified()) StoreXMLDoc(m_pDocument, m_TagsLoc, m_pXMLDoc);
  for (int i = 0; i < m_Tags.GetSize(); ++i) m_Tags[i]->FlushToDocument();
}
