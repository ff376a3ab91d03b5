#ifndef OFDKIT_DOCUMENT_COFD_OUTLINES_H
#define OFDKIT_DOCUMENT_COFD_OUTLINES_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/COFD_DOMElement.h"

class COFD_Actions;
class COFD_Document;
class COFD_OutlineItem;

// One node of a document's outline tree: the Outlines element for the root,
// an OutlineElem for an item. Child items are made on first request and
// owned by the node; everything else is read from and written to the XML at
// once. Deleting a node never touches the XML.
class OFDKIT_API COFD_Outlines : public COFD_DOMElement {
public:
  COFD_Outlines(COFD_Document* document, ICA_XMLNode* element);
  virtual ~COFD_Outlines();
  // Nodes are reached only through their parents.
  COFD_Outlines(const COFD_Outlines&) = delete;
  COFD_Outlines& operator=(const COFD_Outlines&) = delete;

  // The number of OutlineElem children the element has now.
  virtual int GetSubOutlineItemCount();
  // The item of the index-th OutlineElem child, made on first request; null
  // outside the range.
  virtual COFD_OutlineItem* GetSubOutlineItem(int index);
  // A new last entry, or null.
  virtual COFD_OutlineItem* AddSubOutlineItem();
  // A new entry before the index-th one (-1 and the count: at the end); null
  // for an index above the count or below -1.
  virtual COFD_OutlineItem* InsertSubOutlineItem(int index);
  // Removes the entry with its subtree, element and object; an item that is
  // not a child of this node is ignored.
  virtual void RemoveSubOutlineItem(COFD_OutlineItem* item);
  // Removes every entry: the OutlineElem children and their objects. An
  // item's Actions element and any other child stay.
  virtual void RemoveAllSubOutlineItem();
  virtual COFD_Document* GetDocument() { return m_pDocument; }

  // Removes the first already obtained entry whose Title equals the text.
  void RemoveSubOutlineItem(CCA_WString title);
  // Removes the entries that this node added or inserted and still holds.
  void RemoveNewOutlineItems();
  COFD_Outlines* GetParent() const { return m_pParent; }
  void SetParent(COFD_Outlines* parent) { m_pParent = parent; }

protected:
  // Deletes the item objects (recursively) and empties the child slots.
  void DeleteChildItems();
  // Takes the item at the slot out of the child and new items and deletes it.
  void DeleteChildAt(int slot);

  CCA_ArrayTemplate<COFD_OutlineItem*> m_ChildItems;
  CCA_ArrayTemplate<COFD_OutlineItem*> m_NewItems;
  COFD_Document* m_pDocument;
  COFD_Outlines* m_pParent;
};

// One OutlineElem: Title, Count and Expanded, its sub-entries and its
// actions.
class OFDKIT_API COFD_OutlineItem : public COFD_Outlines {
public:
  COFD_OutlineItem(COFD_Document* document, ICA_XMLNode* element);
  ~COFD_OutlineItem() override;

  // Empty when absent.
  CCA_WString GetTitle() const;
  void SetTitle(const wchar_t* title);
  // 0 when absent.
  int GetCount() const;
  void SetCount(int count);
  // 1 when absent.
  int IsExpanded() const;
  void SetExpanded(int expanded);

  // The item's action list (kept by the item), read from its Actions child
  // on first request; null without one.
  COFD_Actions* LoadActions();
  // Replaces the Actions element and the held list; the item takes the list
  // over. Null removes both.
  void SetActions(COFD_Actions* actions);

private:
  COFD_Actions* m_pActions;
};

#endif
