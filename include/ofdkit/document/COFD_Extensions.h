#ifndef OFDKIT_DOCUMENT_COFD_EXTENSIONS_H
#define OFDKIT_DOCUMENT_COFD_EXTENSIONS_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Document;
class COFD_Extensions;
class ICA_XMLDoc;
class ICA_XMLNode;

// The kind of an extension's entries; an extension holds one kind only.
enum OFD_ExtensionType : int {
  OFD_EXTENSION_NONE = 0,
  OFD_EXTENSION_PROPERTY = 1,
  OFD_EXTENSION_DATA = 2,
  OFD_EXTENSION_EXTENDDATA = 3,
};

// One Extension element: another application's name, company, version, date
// and reference ID, with Property, Data or ExtendData entries. Attributes and
// entries are read from the element at every call; the kind and the entry
// counts live in the object and bound the indexed operations.
class OFDKIT_API COFD_Extension : public CCA_Object {
public:
  // Reads the kind and counts from the element.
  COFD_Extension(COFD_Extensions* extensions, ICA_XMLNode* element);
  COFD_Extension(const COFD_Extension& other) = default;
  COFD_Extension& operator=(const COFD_Extension& other) = default;

  ICA_XMLNode* GetXMLNode() const { return m_pElement; }
  OFD_ExtensionType GetType() const { return m_Type; }
  // Sets the member only.
  void SetType(OFD_ExtensionType type) { m_Type = type; }

  // Empty text (0 for RefId) when the attribute is missing.
  CCA_WString GetAppName() const;
  CCA_WString GetCompany() const;
  CCA_WString GetAppVersion() const;
  CCA_String GetDate() const;
  unsigned int GetRefID() const;
  // A null text writes nothing.
  void SetAppName(const wchar_t* name);
  void SetCompany(const wchar_t* company);
  void SetAppVersion(const wchar_t* version);
  void SetDate(const char* date);
  void SetRefID(unsigned int id);

  // Property entries: Name and Type attributes. Add refuses another kind and
  // two null texts; the others refuse an index outside the count.
  int AddProperty(const wchar_t* name, const wchar_t* type);
  int GetProperty(int index, CCA_WString& name, CCA_WString& type) const;
  int SetProperty(int index, const wchar_t* name, const wchar_t* type);
  int RemoveProperty(int index);
  int GetPropertyCount() const { return m_nPropertyCount; }

  // Data entries, each holding a copy of an XML element. AddData gives the
  // new Data element (empty for a null source), or null for another kind.
  ICA_XMLNode* AddData(ICA_XMLNode* source);
  ICA_XMLNode* GetData(int index) const;
  int RemoveData(int index);
  int GetDataCount() const { return m_nDataCount; }

  // ExtendData entries, each the location of a package part. With removeFile
  // set, RemoveExtendData also removes that part from the package, when it
  // is a part of the document's own that no structural list, other kind of
  // reading or other ExtendData entry needs.
  int AddExtendData(const char* location);
  CCA_String GetExtendData(int index) const;
  int RemoveExtendData(int index, int removeFile);
  int GetExtendDataCount() const { return m_nExtendDataCount; }

protected:
  void _load();

private:
  ICA_XMLNode* EntryAt(const char* name, OFD_ExtensionType kind, int count, int index) const;

  ICA_XMLNode* m_pElement;
  COFD_Extensions* m_pExtensions;
  OFD_ExtensionType m_Type;
  int m_nPropertyCount;
  int m_nDataCount;
  int m_nExtendDataCount;
};

// A document's extensions: the Extension children of Document.xml's
// Extensions element, or of the root of the part that element names. The
// list owns its extension objects and the part's XML document.
class OFDKIT_API COFD_Extensions : public CCA_Object {
public:
  // Nothing is read until Load.
  COFD_Extensions(COFD_Document* document, ICA_XMLNode* extensions);
  ~COFD_Extensions();
  // Copies would delete the same extensions and XML document twice.
  COFD_Extensions(const COFD_Extensions&) = delete;
  COFD_Extensions& operator=(const COFD_Extensions&) = delete;

  // Reads once (the loaded flag stays set also when reading fails): 1 on
  // success, 0 without document or element, for a missing part or root, or
  // when an extension cannot be stored.
  int Load();
  int IsLoaded() const { return m_bLoaded; }
  // 1 when loaded, or when the element holds Extension children or a text.
  int IsValid() const;
  // The part's XML document is marked changed (0 for inline extensions).
  int IsModified() const;
  // Writes the part when its XML document is marked changed.
  void FlushToDocument();

  int GetExtensionCount() const { return m_Extensions.GetSize(); }
  // Null outside 0 .. count - 1; the list keeps ownership.
  COFD_Extension* GetExtension(int index) const;
  // A new Extension element with Date and AppName, and its object; null
  // before loading or when it cannot be made.
  COFD_Extension* AddExtension();
  // Removes the element and deletes the object; nothing outside the list.
  void RemoveExtension(int index);

  COFD_Document* GetDocument() const { return m_pDocument; }
  // The part location; empty for inline extensions.
  CCA_String GetExtensionsLoc() const { return m_ExtensionsLoc; }

private:
  friend class COFD_Extension;
  // True when an ExtendData entry of any extension other than `except` names
  // the location.
  bool NamesExtendData(const CCA_String& location, const ICA_XMLNode* except) const;

  ICA_XMLNode* m_pRoot;
  CCA_ArrayTemplate<COFD_Extension*> m_Extensions;
  int m_bLoaded;
  COFD_Document* m_pDocument;
  ICA_XMLNode* m_pExtensionsNode;
  ICA_XMLDoc* m_pXMLDoc;
  CCA_String m_ExtensionsLoc;
};

#endif
