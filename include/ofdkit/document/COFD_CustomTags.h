#ifndef OFDKIT_DOCUMENT_COFD_CUSTOMTAGS_H
#define OFDKIT_DOCUMENT_COFD_CUSTOMTAGS_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

class COFD_Document;
class ICA_XMLDoc;

// One element of a custom tag tree. Child elements other than ObjectRef and
// ObjectData are sub-items, made when the item is and owned by it; entries
// and attributes are read from and written to the element at once.
class OFDKIT_API COFD_CustomTagItem : public COFD_DOMElement {
public:
  explicit COFD_CustomTagItem(ICA_XMLNode* element);
  virtual ~COFD_CustomTagItem();
  COFD_CustomTagItem(const COFD_CustomTagItem&) = delete;
  COFD_CustomTagItem& operator=(const COFD_CustomTagItem&) = delete;

  COFD_CustomTagItem* GetParent() const { return m_pParent; }
  void SetParent(COFD_CustomTagItem* parent) { m_pParent = parent; }
  // Follows the parents to the top.
  COFD_CustomTagItem* GetRootItem();

  // The element's name; empty without element.
  CCA_WString GetTagName() const;
  // Renames the element; a name that is no XML element name without prefix
  // is ignored.
  void SetTagName(const wchar_t* name);
  // The namespace URI and prefix of the element; empty without element.
  void GetNamespaces(CCA_String& namespaceURI, CCA_String& prefix) const;
  // The "version" attribute; COFD_CustomTag::SetVersion writes another one.
  CCA_String GetVersion() const;
  CCA_WString GetContextRef() const;
  void SetContextRef(const wchar_t* value);
  // The official document mark and kind attributes.
  CCA_WString GetOfficialLogo() const;
  void SetOfficialLogo(const wchar_t* value);
  CCA_WString GetOfficialType() const;
  void SetOfficialType(const wchar_t* value);

  int CountSubCustomTagItem() const { return m_SubItems.GetSize(); }
  int CountSubCustomTagItem(const wchar_t* name) const;
  int IsLeaf() const { return m_SubItems.GetSize() == 0 ? 1 : 0; }
  // Null outside the list.
  COFD_CustomTagItem* GetSubCustomTagItem(int index) const;
  // The n-th (from 0) sub-item of that name, or null.
  COFD_CustomTagItem* GetSubCustomTagItem(const wchar_t* name, int n) const;
  // A new element and sub-item; null for a name that is no XML element name
  // without prefix, for the entry names ObjectRef and ObjectData, or when it
  // cannot be made.
  COFD_CustomTagItem* AddSubCustomTagItem(const wchar_t* name);
  // Before the index-th sub-item's element, so that element order and
  // sub-item order agree (-1 or the count: at the end); null below -1.
  COFD_CustomTagItem* InsertSubCustomTagItem(const wchar_t* name, int index);
  // Removes the sub-item's subtree, element and object; others are ignored.
  void RemoveSubCustomTagItem(COFD_CustomTagItem* item);
  void RemoveAllSubCustomTagItem();
  // Removes, depth first, the sub-items left without sub-items and without
  // ObjectRef entries.
  void RemoveEmptySubItem();

  // ObjectRef entries: PageRef and an object ID as text.
  int CountPageObjectRefs() const;
  void AddPageObjectRef(unsigned int pageID, unsigned int objectID);
  // Both 0 without an index-th entry.
  void GetPageObjectRef(int index, unsigned int& pageID, unsigned int& objectID) const;
  // Appends the entry's ID list to the array (one 0 without an entry).
  void GetPageObjectRef(int index, unsigned int& pageID, CCA_ArrayTemplate<unsigned int>& objectIDs) const;
  void SetPageObjectRef(int index, unsigned int pageID, unsigned int objectID);
  void RemovePageObjectRef(int index);

  // ObjectData entries.
  int CountObjectDatas() const;
  void AddObjectData(const wchar_t* data);
  // Empty without an index-th entry.
  CCA_WString GetObjectData(int index) const;

protected:
  // One sub-item per child element; with entries false, ObjectRef and
  // ObjectData children stay entries.
  void LoadSubItems(bool entries);
  void DeleteSubItems();

  CCA_ArrayTemplate<COFD_CustomTagItem*> m_SubItems;
  COFD_CustomTagItem* m_pParent;
};

// One tag file: the root item of its tree, with the file's XML document.
class OFDKIT_API COFD_CustomTag : public COFD_CustomTagItem {
public:
  // Reads the tag file that the CustomTag element names (FileLoc, else
  // TagUrl) against the directory of the custom-tags part. A missing file
  // records error bit 128 and leaves the tag without element.
  COFD_CustomTag(COFD_Document* document, ICA_XMLNode* customTag, CCA_String tagsLoc);
  ~COFD_CustomTag() override;

  COFD_Document* GetDocument() const { return m_pDocument; }
  CCA_String GetTagLoc() const { return m_TagLoc; }
  // The element in the custom-tags part (or Document.xml) that lists the tag.
  ICA_XMLNode* GetCustomTagNode() const { return m_pCustomTagNode; }
  CCA_String GetTypeID() const { return m_TypeID; }
  // In memory only.
  void SetTypeID(const CCA_String& typeID) { m_TypeID = typeID; }
  // Writes the root attribute "版本号" (not the "version" that GetVersion reads).
  void SetVersion(const CCA_WString& version);

  // The tag document is marked changed (0 without one).
  int IsModified() const;
  // Writes the tag file when it is marked changed.
  void FlushToDocument();

private:
  void LoadSubCustomTag();

  ICA_XMLDoc* m_pTagDoc;
  COFD_Document* m_pDocument;
  CCA_String m_TagLoc;
  ICA_XMLNode* m_pCustomTagNode;
  CCA_String m_TypeID;
};

// A document's custom tags: the CustomTag entries of the custom-tags part,
// then those inside Document.xml's CustomTags element. The list owns its tags
// and the part's XML document.
class OFDKIT_API COFD_CustomTags : public CCA_Object {
public:
  // tagsLoc: the full location of the custom-tags part. Nothing is read
  // until Load.
  COFD_CustomTags(COFD_Document* document, CCA_String tagsLoc);
  ~COFD_CustomTags();
  COFD_CustomTags(const COFD_CustomTags&) = delete;
  COFD_CustomTags& operator=(const COFD_CustomTags&) = delete;

  // 1 when anything was loaded (also already), else 0; a list that loaded
  // nothing can be loaded again.
  int Load();
  int IsLoaded() const { return m_bLoaded; }
  CCA_String GetCustomTagsLoc() const { return m_TagsLoc; }
  int CountCustomTags() const { return m_Tags.GetSize(); }
  // Null outside the list.
  COFD_CustomTag* GetCustomTag(int index) const;
  // A new CustomTag entry and tag file (root element rootName, an XML element
  // name without prefix, in namespaceURI with prefix); the list owns the
  // returned tag. The file name is one name
  // in Tags/ ("/", "\" and ":" become "_"), cut before a dot that is not its first
  // character. Null for the file name "." or "..", without a container for
  // the entry, when all 9,999 numbered names are taken or when something
  // cannot be made.
  COFD_CustomTag* AddCustomTag(const wchar_t* rootName, const char* prefix, const char* namespaceURI,
                               const char* version, const char* fileName, const char* typeID);
  // Removes the entry from the element holding it and deletes the tag; the
  // tag file goes too when it is a part of the document's own that no other
  // entry names (not OFD.xml, a Document.xml, a version or index part, nor
  // anything outside the document's directory).
  void RemoveCustomTag(int index);

  // The part document or any tag document is marked changed.
  int IsModified() const;
  // Writes the changed part and tag files.
  void FlushToDocument();

private:
  // A CustomTag entry of the part or of Document.xml names the tag file at
  // the location.
  bool IsFileNamed(const CCA_String& location) const;

  ICA_XMLNode* m_pRoot;
  COFD_Document* m_pDocument;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_TagsLoc;
  int m_bLoaded;
  CCA_ArrayTemplate<COFD_CustomTag*> m_Tags;
  ICA_XMLNode* m_pDocCustomTagsNode;
};

#endif
