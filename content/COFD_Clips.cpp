/*
 * Keeps a three-level tree of clipping outlines: COFD_Clips owns regions, a region owns areas, and
 * an area holds a path, a text or both next to a matrix. Loading runs down the tree and leaves out
 * areas without an outline and regions without areas. Both lists use the same templates, which own
 * what they hold and refuse duplicates. Cloning also runs downward, and a clone that lost a part
 * is discarded at each level. Outlines can hold clips themselves, so level guards end the
 * recursion.
 */
#include "ofdkit/content/COFD_Clips.h"

#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Clones of the items, made before anything of the target changes (the
// source may be the target); stops at the first that cannot be made.
template <class T>
void CloneItems(const CCA_ArrayTemplate<T*>& source, CCA_ArrayTemplate<T*>& clones) {
  // A failure leaves `clones` shorter than the source, which the Clone methods notice by comparing
  // sizes.
  if (!clones.Reserve(source.GetSize())) return;
  for (int i = 0; i < source.GetSize(); ++i) {
    T* clone = source[i] ? source[i]->Clone() : nullptr;
    if (!clone) return;
    clones.Add(clone);
  }
}

template <class T>
void DeleteItems(CCA_ArrayTemplate<T*>& items) {
  for (int i = 0; i < items.GetSize(); ++i) delete items[i];
  items.RemoveAll();
}

// The items in place of the list's own; what there is no room for goes.
template <class T>
void ReplaceItems(CCA_ArrayTemplate<T*>& items, CCA_ArrayTemplate<T*>& clones) {
  DeleteItems(items);
  // When this fails the target stays empty, since its old items are already deleted.
  if (!items.Reserve(clones.GetSize())) {
    DeleteItems(clones);
    return;
  }
  for (int i = 0; i < clones.GetSize(); ++i) items.Add(clones[i]);
  // The list owns the items now; `clones` only forgets its pointers.
  clones.RemoveAll();
}

template <class T>
int AddItem(CCA_ArrayTemplate<T*>& items, T* item) {
  // Ownership passes only when 1 is returned; after 0 the caller still has to delete the item. A
  // duplicate is refused because DeleteItems would delete it twice.
  if (!item) return 0;
  for (int i = 0; i < items.GetSize(); ++i)
    if (items[i] == item) return 0;
  return items.Add(item) >= 0 ? 1 : 0;
}

template <class T>
void RemoveItem(CCA_ArrayTemplate<T*>& items, T* item) {
  // An item that is not in the list is neither removed nor deleted.
  for (int i = 0; item && i < items.GetSize(); ++i) {
    if (items[i] != item) continue;
    items.RemoveAt(i);
    delete item;
    return;
  }
}

// A clone of an area's outline, with ID 0.
template <class T>
T* CloneOutline(const T* object) {
  T* clone = object ? static_cast<T*>(object->Clone()) : nullptr;
  if (clone) clone->SetID(0);
  return clone;
}

// The area's outline replaced by the one given, which gets ID 0.
template <class T>
void ReplaceOutline(T*& held, T* object) {
  // Handing in the outline already held must not release it; only its ID is reset. Null releases
  // the held outline and leaves none.
  if (object != held) {
    if (held) held->Release();
    held = object;
  }
  if (held) held->SetID(0);
}

}  // namespace

COFD_ClipArea::COFD_ClipArea() : m_pPath(nullptr), m_pText(nullptr) {}

// A failed outline clone leaves a null pointer here, which Clone detects.
COFD_ClipArea::COFD_ClipArea(const COFD_ClipArea& source) : COFD_ClipArea() {
  m_CTM = source.m_CTM;
  m_pPath = CloneOutline(source.m_pPath);
  m_pText = CloneOutline(source.m_pText);
}

COFD_ClipArea::~COFD_ClipArea() {
  if (m_pPath) m_pPath->Release();
  if (m_pText) m_pText->Release();
}

COFD_ClipArea* COFD_ClipArea::Clone() const {
  // Clip paths hold clips of their own: deeper ones are not cloned.
  OFD_BlockLevel level;
  // The guard has to live until the copy below is made, because clips nested in an outline are
  // cloned within that call. Null makes the region above give up its own clone too.
  if (!level.IsEntered()) return nullptr;
  COFD_ClipArea* clone = new COFD_ClipArea(*this);
  // An area that lost an outline would clip to something else.
  if (clone && ((m_pPath && !clone->m_pPath) || (m_pText && !clone->m_pText))) {
    delete clone;
    return nullptr;
  }
  return clone;
}

void COFD_ClipArea::Copy(const COFD_ClipArea& source) {
  if (&source == this) return;
  m_CTM = source.m_CTM;
  if (COFD_PathObject* path = CloneOutline(source.m_pPath)) SetPath(path);
  if (COFD_TextObject* text = CloneOutline(source.m_pText)) SetText(text);
}

void COFD_ClipArea::SetPath(COFD_PathObject* path) { ReplaceOutline(m_pPath, path); }

void COFD_ClipArea::SetText(COFD_TextObject* text) { ReplaceOutline(m_pText, text); }

int COFD_ClipArea::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 1;
  unsigned int drawParam = OFD_GetIDAttr(element, "DrawParam");
  // Looked up once, as both outlines get the same node; it stays null without a container or an
  // ID.
  ICA_XMLNode* inherited = container && drawParam ? container->GetResource(drawParam) : nullptr;
  m_CTM = OFD_StringToMatrix(element->FindAttr("CTM"));
  // The matrix has been read by now, and an element without children still counts as loaded.
  if (element->CountChildren() == 0) return 1;
  // Clip outlines hold clips of their own: deeper ones are not read.
  OFD_BlockLevel level;
  // Being too deep is no failure: the area stays without outlines, and the region that loads it
  // drops it.
  if (!level.IsEntered()) return 1;
  if (ICA_XMLNode* node = element->GetElement("Path")) {
    COFD_PathObject* path = COFD_PathObject::Load(container, node, inherited);
    if (!path) return 0;
    SetPath(path);
  }
  if (ICA_XMLNode* node = element->GetElement("Text")) {
    COFD_TextObject* text = COFD_TextObject::Load(container, node, inherited);
    // A path already read stays with the area, whose destructor releases it when the region gives
    // up.
    if (!text) return 0;
    SetText(text);
  }
  return 1;
}

COFD_ClipRegion::COFD_ClipRegion() {}

COFD_ClipRegion::COFD_ClipRegion(const COFD_ClipRegion& source) : COFD_ClipRegion() { Copy(source); }

COFD_ClipRegion::~COFD_ClipRegion() { DeleteItems(m_Areas); }

int COFD_ClipRegion::AddArea(COFD_ClipArea* area) { return AddItem(m_Areas, area); }

COFD_ClipArea* COFD_ClipRegion::GetArea(int index) const {
  return index >= 0 && index < m_Areas.GetSize() ? m_Areas[index] : nullptr;
}

void COFD_ClipRegion::RemoveArea(COFD_ClipArea* area) { RemoveItem(m_Areas, area); }

void COFD_ClipRegion::RemoveAllAreas() { DeleteItems(m_Areas); }

COFD_ClipRegion* COFD_ClipRegion::Clone() const {
  COFD_ClipRegion* clone = new COFD_ClipRegion;
  if (!clone) return nullptr;
  clone->Copy(*this);
  // Copy reports no failure. A region with fewer areas than its source would clip differently, so
  // it is refused.
  if (clone->m_Areas.GetSize() != m_Areas.GetSize()) {
    delete clone;
    return nullptr;
  }
  return clone;
}

void COFD_ClipRegion::Copy(const COFD_ClipRegion& source) {
  CCA_ArrayTemplate<COFD_ClipArea*> clones;
  CloneItems(source.m_Areas, clones);
  ReplaceItems(m_Areas, clones);
}

// Adds to the areas already held rather than replacing them. After a 0 result the ones read so far
// are still in the list.
int COFD_ClipRegion::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 1;
  const int count = element->CountChildren();
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    if (!child || child->GetTag().Compare("Area") != 0) continue;
    COFD_ClipArea* area = new COFD_ClipArea;
    if (!area) return 0;
    if (!area->Load(container, child)) {
      delete area;
      return 0;
    }
    // An area without an outline clips nothing away.
    if (!area->GetPath() && !area->GetText()) {
      delete area;
      continue;
    }
    // The area is new and so no duplicate: a refusal means that the list could not take it, and it
    // still has to be deleted here.
    if (!AddArea(area)) {
      delete area;
      return 0;
    }
  }
  return 1;
}

COFD_Clips::COFD_Clips() : m_bTransFlag(1) {}

COFD_Clips::COFD_Clips(const COFD_Clips& source) : COFD_Clips() { Copy(source); }

COFD_Clips::~COFD_Clips() { DeleteItems(m_Clips); }

int COFD_Clips::AddClip(COFD_ClipRegion* region) { return AddItem(m_Clips, region); }

COFD_ClipRegion* COFD_Clips::GetClip(int index) const {
  return index >= 0 && index < m_Clips.GetSize() ? m_Clips[index] : nullptr;
}

void COFD_Clips::RemoveClip(COFD_ClipRegion* region) { RemoveItem(m_Clips, region); }

void COFD_Clips::RemoveAllClips() { DeleteItems(m_Clips); }

COFD_Clips* COFD_Clips::Clone() const {
  COFD_Clips* clone = new COFD_Clips;
  if (!clone) return nullptr;
  clone->Copy(*this);
  // A failure at any depth shows up here: an outline that is not cloned costs its area, then its
  // region, and so the counts differ.
  if (clone->m_Clips.GetSize() != m_Clips.GetSize()) {
    delete clone;
    return nullptr;
  }
  return clone;
}

void COFD_Clips::Copy(const COFD_Clips& source) {
  CCA_ArrayTemplate<COFD_ClipRegion*> clones;
  CloneItems(source.m_Clips, clones);
  m_bTransFlag = source.m_bTransFlag;
  ReplaceItems(m_Clips, clones);
}

// Appends like the region's Load. Children other than Clip are skipped, and TransFlag counts as
// true when it is absent.
int COFD_Clips::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 1;
  m_bTransFlag = element->GetAttrBoolean("TransFlag", true) ? 1 : 0;
  const int count = element->CountChildren();
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    if (!child || child->GetTag().Compare("Clip") != 0) continue;
    COFD_ClipRegion* region = new COFD_ClipRegion;
    if (!region) return 0;
    // Deleting the region also deletes the areas it read before failing.
    if (!region->Load(container, child)) {
      delete region;
      return 0;
    }
    if (region->GetAreaCount() == 0) {
      delete region;
      continue;
    }
    if (!AddClip(region)) {
      delete region;
      return 0;
    }
  }
  return 1;
}
