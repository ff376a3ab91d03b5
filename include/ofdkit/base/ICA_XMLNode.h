#ifndef OFDKIT_BASE_ICA_XMLNODE_H
#define OFDKIT_BASE_ICA_XMLNODE_H

#include "ofdkit/base/CCA_String.h"

class ICA_XMLDoc;
class ICA_StreamReader;

// Node types carried as a node property (copied by element copies).
enum CA_XMLNodeType {
  CA_XMLNODE_ELEMENT = 0,
  // An element whose text is written as a CDATA section.
  CA_XMLNODE_CDATA = 1,
};

// An XML element. Its address is its identity for its document's life: edits,
// detaching and re-inserting never move it, and a removed element stays owned
// by its document until the document is released.
//
// Names: an element has a local name, a prefix ("" for none) and a namespace
// URI resolved through the xmlns declarations of itself and its ancestors.
// Child lookups by a name without a colon compare local names; a name with a
// colon compares the qualified name.
class OFDKIT_API ICA_XMLNode {
public:
  virtual ~ICA_XMLNode();

  // A node in no document is freed with its subtree; a node of a document is
  // detached and stays parked until the document is released.
  virtual void Release() = 0;
  virtual ICA_XMLDoc* GetXMLDoc() const = 0;

  virtual CCA_String GetTag() const = 0;
  virtual CCA_String GetPrefix() const = 0;
  virtual CCA_String GetQualifiedName() const = 0;
  virtual CCA_String GetNamespaceURI() const = 0;
  virtual void SetTag(const char* localName) = 0;
  // Sets the prefix; a non-null uri also declares xmlns[:prefix]=uri here.
  virtual void SetNamespace(const char* prefix, const char* uri) = 0;
  virtual int GetNodeType() const = 0;
  virtual void SetNodeType(int type) = 0;

  virtual ICA_XMLNode* GetParent() const = 0;
  // Gives the node a parent without making it a child: it joins the parent's
  // document (kept alive and freed with it) and inherits its namespaces.
  virtual void SetParent(ICA_XMLNode* parent) = 0;
  virtual int CountChildren() const = 0;
  virtual ICA_XMLNode* GetChild(int index) const = 0;
  virtual int CountElements(const char* name) const = 0;
  // The index-th child of that name, or null.
  virtual ICA_XMLNode* GetElement(const char* name, int index = 0) const = 0;
  // Index among the children, or -1.
  virtual int GetChildIndex(const ICA_XMLNode* child) const = 0;
  // Each takes a node from any document or none (detaching it first) and
  // returns 0 when the node cannot be taken (null, itself or an ancestor).
  // InsertChild appends for an index below 0 or past the last child.
  virtual int AppendChild(ICA_XMLNode* child) = 0;
  virtual int InsertChild(int index, ICA_XMLNode* child) = 0;
  // Room for count more children: that many AppendChild and InsertChild
  // calls cannot then fail for want of memory. 1, or 0 when memory runs out.
  virtual int ReserveChildren(int count) = 0;
  virtual int RemoveChild(ICA_XMLNode* child) = 0;
  virtual int RemoveChild(int index) = 0;
  virtual void RemoveAllChildren() = 0;
  // A deep copy in no document.
  virtual ICA_XMLNode* Clone() const = 0;

  virtual int CountAttrs() const = 0;
  virtual CCA_String GetAttrName(int index) const = 0;
  virtual CCA_String GetAttrValueAt(int index) const = 0;
  virtual bool HasAttr(const char* name) const = 0;
  // The stored text of an attribute, or null; valid until the attribute changes.
  virtual const char* FindAttr(const char* name) const = 0;
  virtual CCA_String GetAttrValue(const char* name, const char* defaultValue = "") const = 0;
  virtual CCA_WString GetAttrValueW(const char* name, const wchar_t* defaultValue = L"") const = 0;
  // Parsed through 64 bits, so unsigned IDs above 2^31 survive GetAttrInteger64.
  virtual int GetAttrInteger(const char* name, int defaultValue = 0) const = 0;
  virtual int64_t GetAttrInteger64(const char* name, int64_t defaultValue = 0) const = 0;
  virtual float GetAttrFloat(const char* name, float defaultValue = 0) const = 0;
  virtual double GetAttrDouble(const char* name, double defaultValue = 0) const = 0;
  // "true"/"false" in any case and "1"/"0"; anything else gives the default.
  virtual bool GetAttrBoolean(const char* name, bool defaultValue = false) const = 0;
  virtual void SetAttrValue(const char* name, const char* value) = 0;
  virtual void SetAttrValueW(const char* name, const wchar_t* value) = 0;
  virtual void SetAttrInteger(const char* name, int64_t value) = 0;
  // Shortest text that reads back as the same float; "-0" is written "0", NaN
  // "0" and an infinity as the largest float of its sign.
  virtual void SetAttrFloat(const char* name, float value) = 0;
  virtual void SetAttrBoolean(const char* name, bool value) = 0;
  virtual int RemoveAttr(const char* name) = 0;

  // The element's own character data: a leaf's as it stands, white space
  // included; of an element with children, its runs that are not only white
  // space, joined (they are written before the children).
  virtual CCA_String GetText() const = 0;
  virtual CCA_WString GetTextW() const = 0;
  virtual void SetText(const char* text) = 0;
  virtual void SetTextW(const wchar_t* text) = 0;
};

#endif
