#ifndef OFDKIT_BASE_XML_CCA_XMLELEMENT_H
#define OFDKIT_BASE_XML_CCA_XMLELEMENT_H

#include "base/xml/CCA_XMLBlock.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/ICA_XMLNode.h"

class CCA_XMLDocument;
class CCA_XMLElement;

// Element pointers held in order; parsed elements keep an exact array in
// their block until an edit moves it to the heap.
struct CA_XMLNodeArray {
  CCA_XMLElement** items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  bool onHeap = false;

  bool Reserve(uint32_t wanted);
  // The same with the room carved from a block; an array held in a block
  // stays there as it grows.
  bool ReserveIn(CCA_XMLBlock* block, uint32_t wanted);
  void Free();
};

struct CA_XMLAttr {
  const CCA_String* shared;  // interned name, or null when `owned` holds it
  CCA_String owned;
  const char* value;  // NUL-terminated
  uint32_t length;
  bool ownsValue;

  const CCA_String& Name() const { return shared ? *shared : owned; }
};

// The element behind ICA_XMLNode.
//
// Where an element stands:
// - a child: parent set, index among the parent's children;
// - a side child: parent set by SetParent alone, index in the parent's side list;
// - parked in a detached tree: removed from a tree in no document, kept in the
//   side list of that tree's top (GetParent gives null);
// - a top (no parent): the root of its document, parked in its document, or free.
// Lifetime follows the links: a document frees its root, its parked elements
// and everything below them (children and side lists); releasing a free top
// frees its tree.
class CCA_XMLElement final : public ICA_XMLNode, public CCA_Object {
public:
  // A new element on the heap in no document; null when memory runs out.
  // Without a prefix (in the name or given) and without a uri, the element
  // takes the prefix of the element it is put under.
  static CCA_XMLElement* New(const char* name, const char* uri = nullptr, const char* prefix = nullptr);
  // A new element in no document, to be put into the tree of `parent`: made,
  // with its name, in the block that tree builds in (its document's, or for
  // a tree in no document one its top makes for it; as New when the top
  // cannot have one); null when memory runs out.
  static CCA_XMLElement* NewFor(ICA_XMLNode* parent, const char* name, const char* uri = nullptr,
                                const char* prefix = nullptr);
  // An element made in a parse block (the caller sets name and arrays).
  static CCA_XMLElement* NewInBlock(CCA_XMLBlock* block);
  // Frees the element and everything below it, whatever links it still has.
  static void DestroyTree(CCA_XMLElement* top);

  void Release() override;
  ICA_XMLDoc* GetXMLDoc() const override;

  CCA_String GetTag() const override { return m_pName->local; }
  CCA_String GetPrefix() const override { return EffectivePrefix(); }
  CCA_String GetQualifiedName() const override;
  CCA_String GetNamespaceURI() const override;
  void SetTag(const char* localName) override;
  void SetNamespace(const char* prefix, const char* uri) override;
  int GetNodeType() const override { return m_nType; }
  void SetNodeType(int type) override;

  ICA_XMLNode* GetParent() const override { return const_cast<CCA_XMLElement*>(NamespaceParent()); }
  void SetParent(ICA_XMLNode* parent) override;
  int CountChildren() const override { return (int)m_Children.count; }
  ICA_XMLNode* GetChild(int index) const override;
  int CountElements(const char* name) const override;
  ICA_XMLNode* GetElement(const char* name, int index = 0) const override;
  int GetChildIndex(const ICA_XMLNode* child) const override;
  int AppendChild(ICA_XMLNode* child) override { return InsertChild(-1, child); }
  int InsertChild(int index, ICA_XMLNode* child) override;
  int ReserveChildren(int count) override { return count >= 0 && ReserveChildSlots((uint32_t)count); }
  int RemoveChild(ICA_XMLNode* child) override;
  int RemoveChild(int index) override;
  void RemoveAllChildren() override;
  ICA_XMLNode* Clone() const override;

  int CountAttrs() const override { return (int)m_nAttrs; }
  CCA_String GetAttrName(int index) const override;
  CCA_String GetAttrValueAt(int index) const override;
  bool HasAttr(const char* name) const override { return FindAttrEntry(name) != nullptr; }
  const char* FindAttr(const char* name) const override;
  CCA_String GetAttrValue(const char* name, const char* defaultValue = "") const override;
  CCA_WString GetAttrValueW(const char* name, const wchar_t* defaultValue = L"") const override;
  int GetAttrInteger(const char* name, int defaultValue = 0) const override;
  int64_t GetAttrInteger64(const char* name, int64_t defaultValue = 0) const override;
  float GetAttrFloat(const char* name, float defaultValue = 0) const override;
  double GetAttrDouble(const char* name, double defaultValue = 0) const override;
  bool GetAttrBoolean(const char* name, bool defaultValue = false) const override;
  void SetAttrValue(const char* name, const char* value) override;
  void SetAttrValueW(const char* name, const wchar_t* value) override;
  void SetAttrInteger(const char* name, int64_t value) override;
  void SetAttrFloat(const char* name, float value) override;
  void SetAttrBoolean(const char* name, bool value) override;
  int RemoveAttr(const char* name) override;

  CCA_String GetText() const override { return CCA_String(m_pText, (int)m_nTextLength); }
  CCA_WString GetTextW() const override;
  void SetText(const char* text) override;
  void SetTextW(const wchar_t* text) override;

  // For the parser, the writer and the document.
  const CA_XMLName* Name() const { return m_pName; }
  // The prefix written for the element: its own, or for an element created
  // without one, its parent's.
  const CCA_String& EffectivePrefix() const;
  // Whether the qualified name carries a colon (an empty prefix may).
  bool EffectiveColon() const;
  bool InheritsPrefix() const { return m_bInheritPrefix; }
  const CA_XMLAttr* Attrs() const { return m_pAttrs; }
  const char* Text() const { return m_pText; }
  uint32_t TextLength() const { return m_nTextLength; }
  const CA_XMLNodeArray& Children() const { return m_Children; }
  CCA_XMLElement* ParentElement() const { return m_pParent; }
  uint32_t Index() const { return m_nIndex; }

  // Parse-time setup of an element made in a block.
  void InitParsed(const CA_XMLName* name, CA_XMLAttr* attrs, uint32_t attrCount, CCA_XMLElement* parent);
  void SetParsedText(const char* text, uint32_t length) {
    m_pText = text;
    m_nTextLength = length;
  }
  void SetParsedChildren(CCA_XMLElement** children, uint32_t count);
  void SetParsedType(int type) { m_nType = (uint8_t)type; }

  // Owner links of tops, kept by the document.
  void MakeRootOf(CCA_XMLDocument* owner) { m_pOwner = owner; }
  void SetParkedAt(CCA_XMLDocument* owner, uint32_t index) {
    m_pOwner = owner;
    m_bParked = true;
    m_nIndex = index;
  }
  void ClearParked() {
    m_pOwner = nullptr;
    m_bParked = false;
  }
  void ClearOwner() { m_pOwner = nullptr; }
  void SetIndex(uint32_t index) { m_nIndex = index; }

  // Takes the element out of wherever it stands, leaving a free top.
  void Unlink();
  // Room for `count` RemoveChild calls in this element's tree, which then
  // cannot fail; false when memory runs out.
  bool ReserveRemovals(uint32_t count) { return ReserveParking(Top(), count); }

private:
  CCA_XMLElement() = default;
  ~CCA_XMLElement() override;
  static void Free(CCA_XMLElement* element);
  // Frees the element alone; the block whose reference it held (null for
  // none) is left to the caller to release.
  static CCA_XMLBlock* FreeOwingBlock(CCA_XMLElement* element);

  // The end of the ownership chain (parked elements lead to their tree's top).
  CCA_XMLElement* Top() const;
  CCA_XMLDocument* Document() const { return Top()->m_pOwner; }
  void MarkModified() const;
  const CCA_XMLElement* NamespaceParent() const { return m_bParked ? nullptr : m_pParent; }
  bool OwnsOrIs(const CCA_XMLElement* other) const;
  bool ReserveSide(uint32_t count);
  // Needs room reserved first.
  void AddSide(CCA_XMLElement* element, bool parked);
  // Room to park `count` more elements removed from the tree of `top`, and
  // the parking itself.
  static bool ReserveParking(CCA_XMLElement* top, uint32_t count);
  static void Park(CCA_XMLElement* top, CCA_XMLElement* element);
  bool Matches(const char* name, size_t length, const char* colon, const CCA_String& parentPrefix) const;

  // The block the tree of this top builds in: its document's, or the one a
  // top in no document made for its tree (made now when `make` and the top
  // holds no other block); null when there is none.
  CCA_XMLBlock* TreeBlock(bool make);
  // The block that new storage of the element comes from: its tree's block
  // when the element lives in it, or lives on the heap without a block (it
  // then takes a reference); null for the heap. `top` is the element's top.
  CCA_XMLBlock* StorageBlock(CCA_XMLElement* top);
  bool ReserveChildSlots(uint32_t count);
  CA_XMLAttr* FindAttrEntry(const char* name) const;
  CA_XMLAttr* AddAttr(const char* name, CCA_XMLBlock* block);
  // A new attribute's value goes to the block when there is one; a changed
  // value, which may change again, to the heap.
  bool PutAttr(const char* name, const char* value, size_t length, CCA_XMLBlock* block);
  void SetAttrText(const char* name, const char* value, size_t length);
  void FreeAttrValue(CA_XMLAttr& attr);
  bool ReplaceName(CA_XMLName* name);
  void SetOwnedText(const char* text, size_t length);
  CCA_XMLElement* CloneOne(bool top) const;

  CCA_XMLElement* m_pParent = nullptr;
  CCA_XMLDocument* m_pOwner = nullptr;
  const CA_XMLName* m_pName = nullptr;
  CCA_XMLBlock* m_pBlock = nullptr;  // holds the texts this element shares
  CA_XMLAttr* m_pAttrs = nullptr;
  uint32_t m_nAttrs = 0;
  uint32_t m_nAttrCapacity = 0;
  CA_XMLNodeArray m_Children;
  CA_XMLNodeArray* m_pSide = nullptr;
  const char* m_pText = nullptr;
  uint32_t m_nTextLength = 0;
  uint32_t m_nIndex = 0;
  uint8_t m_nType = CA_XMLNODE_ELEMENT;
  bool m_bInBlock = false;
  bool m_bOwnsName = false;
  bool m_bAttrsOnHeap = false;
  bool m_bOwnsText = false;
  bool m_bInheritPrefix = false;
  bool m_bSide = false;
  bool m_bParked = false;
  // A top in no document that made m_pBlock for its tree to build in.
  bool m_bBuildsTree = false;
};

#endif
