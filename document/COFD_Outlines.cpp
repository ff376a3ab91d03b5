/*
 * Lays a tree of objects over the OutlineElem elements of a document outline. Each level keeps one
 * slot per OutlineElem child in m_ChildItems; GetSubOutlineItem fills a slot on first access, and
 * the level owns the item. m_NewItems lists the items inserted here without owning them, so that
 * RemoveNewOutlineItems can take back just those. Insertion and removal change elements and slots
 * together, because slot n must stand for the n-th OutlineElem. An item is itself such a level and
 * adds a title, count, expanded state and actions.
 */
#include "ofdkit/document/COFD_Outlines.h"

#include <memory>

#include "base/core/CA_ReleasePtr.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"

namespace {

// A null item would match the first slot not loaded yet, so callers must rule null out beforehand.
int IndexIn(const CCA_ArrayTemplate<COFD_OutlineItem*>& items, const COFD_OutlineItem* item) {
  for (int i = 0; i < items.GetSize(); ++i)
    if (items[i] == item) return i;
  return -1;
}

// The child position of the index-th OutlineElem child, or -1.
int ChildPositionOfEntry(ICA_XMLNode* element, int index) {
  int seen = 0;
  for (int i = 0; i < element->CountChildren(); ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    // seen advances only on OutlineElem children. For Actions, OutlineElem, OutlineElem and index
    // 1, the second child compares 0 with 1 and the third compares 1 with 1, so the result is
    // position 2.
    if (child && child->GetTag() == "OutlineElem" && seen++ == index) return i;
  }
  return -1;
}

}  // namespace

COFD_Outlines::COFD_Outlines(COFD_Document* document, ICA_XMLNode* element)
    : COFD_DOMElement(element), m_pDocument(document), m_pParent(nullptr) {
  // Only the number of slots is set here; the items themselves are made when first asked for.
  if (m_pElement) m_ChildItems.SetSize(m_pElement->CountElements("OutlineElem"));
}

COFD_Outlines::~COFD_Outlines() { DeleteChildItems(); }

// Frees the objects and leaves the XML alone. m_NewItems is just emptied, as its pointers are the
// same objects that m_ChildItems owned. Deleting an item frees its own sub items through the base
// destructor.
void COFD_Outlines::DeleteChildItems() {
  for (int i = 0; i < m_ChildItems.GetSize(); ++i) delete m_ChildItems[i];
  m_ChildItems.RemoveAll();
  m_NewItems.RemoveAll();
}

void COFD_Outlines::DeleteChildAt(int slot) {
  COFD_OutlineItem* item = m_ChildItems[slot];
  // The item leaves both lists before it is freed, so neither keeps a dead pointer. The caller has
  // to remove the element.
  m_ChildItems.RemoveAt(slot);
  int created = IndexIn(m_NewItems, item);
  if (created >= 0) m_NewItems.RemoveAt(created);
  delete item;
}

int COFD_Outlines::GetSubOutlineItemCount() { return m_pElement ? m_pElement->CountElements("OutlineElem") : 0; }

// The item returned stays owned by this level, so the caller must not delete it.
COFD_OutlineItem* COFD_Outlines::GetSubOutlineItem(int index) {
  if (index < 0 || index >= m_ChildItems.GetSize()) return nullptr;
  if (m_ChildItems[index]) return m_ChildItems[index];
  ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("OutlineElem", index) : nullptr;
  if (!element) return nullptr;
  COFD_OutlineItem* item = new COFD_OutlineItem(m_pDocument, element);
  if (!item) return nullptr;
  item->SetParent(this);
  m_ChildItems[index] = item;
  return item;
}

COFD_OutlineItem* COFD_Outlines::AddSubOutlineItem() { return InsertSubOutlineItem(m_ChildItems.GetSize()); }

COFD_OutlineItem* COFD_Outlines::InsertSubOutlineItem(int index) {
  const int count = m_ChildItems.GetSize();
  if (!m_pElement || index < -1 || index > count) return nullptr;
  // Both ways to ask for the end become one: with 3 entries, index 3 and index -1 take the same
  // path from here.
  if (index == count) index = -1;
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("OutlineElem"));
  std::unique_ptr<COFD_OutlineItem> item(element ? new COFD_OutlineItem(m_pDocument, element.get()) : nullptr);
  // Room is reserved in all three lists before any of them changes, so a failure leaves the tree
  // as it was. The item is declared after the element and is therefore destroyed before the
  // element it points at.
  if (!item || !m_pElement->ReserveChildren(1) || !m_ChildItems.Reserve(count + 1) ||
      !m_NewItems.Reserve(m_NewItems.GetSize() + 1))
    return nullptr;
  // Before the element of the index-th entry, so that elements and entries keep one order.
  int position = index < 0 ? -1 : ChildPositionOfEntry(m_pElement, index);
  m_pElement->InsertChild(position, element.release());
  m_ChildItems.InsertAt(index, item.get());
  m_NewItems.Add(item.get());
  item->SetParent(this);
  return item.release();
}

void COFD_Outlines::RemoveSubOutlineItem(COFD_OutlineItem* item) {
  // Only direct children are found; an item from a deeper level is ignored.
  int slot = item ? IndexIn(m_ChildItems, item) : -1;
  if (slot < 0) return;
  item->RemoveAllSubOutlineItem();
  // The element must go first, since the item that knows it is freed by the next call. After that
  // the caller's pointer is dead.
  if (m_pElement && item->GetXMLNode()) m_pElement->RemoveChild(item->GetXMLNode());
  DeleteChildAt(slot);
}

void COFD_Outlines::RemoveSubOutlineItem(CCA_WString title) {
  for (int i = 0; i < m_ChildItems.GetSize(); ++i) {
    if (m_ChildItems[i] && m_ChildItems[i]->GetTitle() == title) {
      RemoveSubOutlineItem(m_ChildItems[i]);
      // At most one item goes per call. The removal has also shifted the slots this loop is
      // walking.
      return;
    }
  }
}

void COFD_Outlines::RemoveAllSubOutlineItem() {
  // The objects point at the elements, so they are freed before the elements are removed.
  DeleteChildItems();
  if (!m_pElement) return;
  // Only the entries go: an item's Actions element stays with the list that
  // LoadActions still gives, and other children are kept as read.
  for (int i = m_pElement->CountChildren() - 1; i >= 0; --i) {
    // The walk runs backwards so that a removal does not shift the children still to be visited.
    ICA_XMLNode* child = m_pElement->GetChild(i);
    if (child && child->GetTag() == "OutlineElem") m_pElement->RemoveChild(i);
  }
}

void COFD_Outlines::RemoveNewOutlineItems() {
  // Removal edits the new items, so walk a copy of them.
  CCA_ArrayTemplate<COFD_OutlineItem*> created;
  created.Copy(m_NewItems);
  // A copy that came out short removes nothing rather than a part of the new items.
  if (created.GetSize() != m_NewItems.GetSize()) return;
  for (int i = 0; i < created.GetSize(); ++i) RemoveSubOutlineItem(created[i]);
}

COFD_OutlineItem::COFD_OutlineItem(COFD_Document* document, ICA_XMLNode* element)
    : COFD_Outlines(document, element), m_pActions(nullptr) {}

COFD_OutlineItem::~COFD_OutlineItem() { delete m_pActions; }

CCA_WString COFD_OutlineItem::GetTitle() const {
  return m_pElement ? m_pElement->GetAttrValueW("Title") : CCA_WString();
}

void COFD_OutlineItem::SetTitle(const wchar_t* title) {
  if (m_pElement) m_pElement->SetAttrValueW("Title", title ? title : L"");
}

// Count is a plain attribute: nothing here ties it to the number of sub items, and inserting or
// removing does not update it.
int COFD_OutlineItem::GetCount() const { return m_pElement ? m_pElement->GetAttrInteger("Count", 0) : 0; }

void COFD_OutlineItem::SetCount(int count) {
  if (m_pElement) m_pElement->SetAttrInteger("Count", count);
}

// An item without the attribute, or without an element, reads as expanded.
int COFD_OutlineItem::IsExpanded() const { return !m_pElement || m_pElement->GetAttrBoolean("Expanded", true) ? 1 : 0; }

void COFD_OutlineItem::SetExpanded(int expanded) {
  if (m_pElement) m_pElement->SetAttrBoolean("Expanded", expanded != 0);
}

COFD_Actions* COFD_OutlineItem::LoadActions() {
  if (m_pActions) return m_pActions;
  // A missing Actions element is not remembered, so a later call looks again. A list once loaded
  // is kept and owned by the item.
  ICA_XMLNode* element = m_pElement ? m_pElement->GetElement("Actions") : nullptr;
  if (!element) return nullptr;
  m_pActions = new COFD_Actions;
  if (m_pActions) m_pActions->Load(nullptr, element);
  return m_pActions;
}

// The item takes ownership of the list; null removes the actions.
void COFD_OutlineItem::SetActions(COFD_Actions* actions) {
  if (!m_pElement) {
    // Nothing to write into; the list is still taken over.
    if (actions != m_pActions) delete m_pActions;
    m_pActions = actions;
    return;
  }
  ICA_XMLNode* old = m_pElement->GetElement("Actions");
  if (old) m_pElement->RemoveChild(old);
  // Handing in the held list again rewrites its element instead of freeing it.
  if (actions != m_pActions) delete m_pActions;
  m_pActions = actions;
  if (!actions) return;
  // The new element goes to the end, after any sub entries. Entries added later follow it, which
  // does no harm because ChildPositionOfEntry counts by tag.
  ICA_XMLNode* element = OFD_AppendElement(m_pElement, "Actions");
  if (!element) return;
  COFD_ContentSerialize writer;
  writer.WriteActionsInfoToNode(actions, element);
}
