/*
 * Keeps an ordered list of page objects that the block owns, any of which may be a block itself,
 * so that together they form a tree. Loading builds the tree from an XML element's children, and
 * the insert and remove calls change it later, marking the page's content as modified when neither
 * the block nor the object is a runtime one. Objects released by the block, be it on removal,
 * copying or destruction, go through one routine that flattens nested blocks. Copying clones the
 * source's objects before the old ones are let go.
 */
#include "ofdkit/content/COFD_PageBlock.h"

#include "content/COFD_DrawParamLayer.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Page.h"

// Takes over the objects and leaves the array empty. For a block A holding B and C, pending goes
// from [A] to [B, C], A is released empty, then C, then B.
void COFD_PageBlock::ReleaseObjects(CCA_ArrayTemplate<COFD_PageObject*>& objects) {
  // Blocks inside go one by one rather than by recursion, however deep they
  // nest: each hands its objects over before it is released.
  CCA_ArrayTemplate<COFD_PageObject*> pending;
  pending.Append(objects);
  if (pending.GetSize() != objects.GetSize()) {
    // No memory to lay the tree out: each object takes its own with it.
    for (int i = 0; i < objects.GetSize(); ++i)
      if (objects[i]) objects[i]->Release();
    objects.RemoveAll();
    return;
  }
  objects.RemoveAll();
  while (pending.GetSize() > 0) {
    COFD_PageObject* object = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    if (!object) continue;
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK) {
      CCA_ArrayTemplate<COFD_PageObject*>& inside = static_cast<COFD_PageBlock*>(object)->m_PageObjects;
      // Without room for the inner objects the block keeps them, and its destructor releases them
      // one level further down the call stack.
      if (inside.GetSize() > 0 && pending.Reserve(pending.GetSize() + inside.GetSize())) {
        pending.Append(inside);
        // Emptied before the block is released, or its destructor would release the same objects a
        // second time.
        inside.RemoveAll();
      }
    }
    object->Release();
  }
}

COFD_PageBlock::COFD_PageBlock(int runtime) : COFD_PageObject(OFD_PAGEOBJECT_PAGEBLOCK, runtime) {}

// The new block is not a runtime one, so from a runtime source Copy brings over the child objects
// but not the ID, name and other common values.
COFD_PageBlock::COFD_PageBlock(const COFD_PageBlock& source) : COFD_PageObject(OFD_PAGEOBJECT_PAGEBLOCK, 0) {
  Copy(source);
}

COFD_PageBlock::~COFD_PageBlock() { ReleaseObjects(m_PageObjects); }

COFD_PageBlock* COFD_PageBlock::Create(COFD_ResourceContainer* container, int runtime) {
  return OFD_CreatePageObject<COFD_PageBlock>(container, runtime);
}

COFD_PageBlock* COFD_PageBlock::Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  if (!element) return nullptr;
  COFD_PageBlock* block = new COFD_PageBlock(0);
  if (!block) return nullptr;
  if (!block->_Load(container, element, inherited)) {
    block->Release();
    return nullptr;
  }
  return block;
}

int COFD_PageBlock::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  const char* const read[] = {"ID", "Name", nullptr};
  return LoadBlockPart(container, element, inherited, read);
}

// Returns 0 on failure and leaves the objects added so far in the block, where Load's Release
// frees them. The list in read must end with null and start with "ID", since read + 1 is how an
// unusable ID is passed on to be kept as text.
int COFD_PageBlock::LoadBlockPart(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
                                  const char* const* read) {
  SetID(OFD_GetIDAttr(element, "ID"));
  m_wsName = element->GetAttrValueW("Name");
  // A text comes back empty when memory runs out.
  const char* name = element->FindAttr("Name");
  if (name && *name && m_wsName.IsEmpty()) return 0;
  // An ID that reads as none stays as written.
  if (!KeepUnreadAttrs(element, GetID() ? read : read + 1)) return 0;
  int count = element->CountChildren();
  // Room is made up front because the result of Add in the loop is not checked.
  if (!m_PageObjects.Reserve(m_PageObjects.GetSize() + count)) return 0;
  // Each draw parameter is folded once for all the objects.
  COFD_DrawParamLayer::Cache cache;
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    if (!child) continue;
    COFD_PageObject* object = OFD_LoadPageObject(container, child, inherited);
    if (!object) return 0;
    m_PageObjects.Add(object);
  }
  return 1;
}

// The block still owns the object returned; an index out of range gives null.
COFD_PageObject* COFD_PageBlock::GetPageObject(int index) const {
  return index >= 0 && index < m_PageObjects.GetSize() ? m_PageObjects[index] : nullptr;
}

int COFD_PageBlock::AddPageObject(COFD_PageObject* object) { return Insert(-1, object); }

// On 1 the block owns the object; on 0 nothing has changed and the caller still owns it. With
// three objects, indexes 0 to 3 and -1 are accepted, -1 meaning the end, while 4 and -2 are
// refused.
int COFD_PageBlock::Insert(int index, COFD_PageObject* object) {
  if (!object) return 0;
  if (m_bRuntime && !object->IsRuntime()) return 0;
  // Tested apart from m_bRuntime, as SetFlags can put the runtime flag on a block that was not
  // created as runtime.
  if ((m_dwFlags & OFD_PAGEOBJECTFLAG_RUNTIME) && !(object->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME)) return 0;
  if (index == -1) index = m_PageObjects.GetSize();
  if (index < 0 || index > m_PageObjects.GetSize() || WouldLoop(object)) return 0;
  if (!m_PageObjects.InsertAt(index, object)) return 0;
  object->SetPage(m_pPage);
  MarkPageFor(object);
  return 1;
}

// Looks for this block in the object's own tree. If A holds B, inserting A into B finds B beneath
// A and is refused, as is inserting a block into itself.
bool COFD_PageBlock::WouldLoop(const COFD_PageObject* object) const {
  bool found = false;
  // A walk cut short by memory counts as a loop: the object is refused.
  bool whole = OFD_WalkPageObjects(const_cast<COFD_PageObject*>(object), [this, &found](COFD_PageObject* inside) {
    found = inside == this;
    return !found;
  });
  return found || !whole;
}

// A runtime object, or any object in a runtime block, leaves the page's modified state alone.
void COFD_PageBlock::MarkPageFor(const COFD_PageObject* object) {
  if (m_pPage && !(m_dwFlags & OFD_PAGEOBJECTFLAG_RUNTIME) && !(object->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME))
    m_pPage->SetContentModified(1);
}

// Takes the object out without releasing it, so ownership passes to the caller, who should fetch
// the pointer first.
void COFD_PageBlock::RemoveObjFromArray(int index) {
  if (index < 0 || index >= m_PageObjects.GetSize()) return;
  COFD_PageObject* object = m_PageObjects[index];
  m_PageObjects.RemoveAt(index);
  if (object) MarkPageFor(object);
}

void COFD_PageBlock::RemovePageObject(int index) {
  if (index < 0 || index >= m_PageObjects.GetSize()) return;
  COFD_PageObject* object = m_PageObjects[index];
  m_PageObjects.RemoveAt(index);
  if (!object) return;
  // Has to come before the release, because it reads the object's flags.
  MarkPageFor(object);
  CCA_ArrayTemplate<COFD_PageObject*> gone;
  // Wrapped in an array so that a removed block is taken apart without recursion; if even that
  // fails, a plain Release does the work.
  if (gone.Add(object) < 0) {
    object->Release();
    return;
  }
  ReleaseObjects(gone);
}

void COFD_PageBlock::RemoveAllPageObjects() {
  bool persistent = false;
  // Looked up before the release, while the flags can still be read. One object without the
  // runtime flag is enough, and the page is then marked once for the whole list.
  for (int i = 0; i < m_PageObjects.GetSize() && !persistent; ++i)
    persistent = m_PageObjects[i] && !(m_PageObjects[i]->GetFlags() & OFD_PAGEOBJECTFLAG_RUNTIME);
  ReleaseObjects(m_PageObjects);
  if (persistent && m_pPage && !(m_dwFlags & OFD_PAGEOBJECTFLAG_RUNTIME)) m_pPage->SetContentModified(1);
}

// Searches the children's trees in list order and stops at the first match; the block's own ID is
// not tested. An id of 0 finds the first object whose ID is 0.
COFD_PageObject* COFD_PageBlock::GetPageObjectByID(unsigned int id) const {
  COFD_PageObject* found = nullptr;
  for (int i = 0; i < m_PageObjects.GetSize() && !found; ++i)
    OFD_WalkPageObjects(m_PageObjects[i], [id, &found](COFD_PageObject* object) {
      if (object->GetID() == id) found = object;
      return !found;
    });
  return found;
}

COFD_PageObject* COFD_PageBlock::Clone() const { return OFD_CloneBlock(*this); }

// Returns no result: a null entry or a failed clone ends the list there, so a caller who must know
// compares the object counts.
void COFD_PageBlock::Copy(const COFD_PageBlock& source) {
  // The clones are made first: the source may be this block or lie inside
  // it, and so go when this block's objects do.
  CCA_ArrayTemplate<COFD_PageObject*> clones;
  if (clones.Reserve(source.m_PageObjects.GetSize())) {
    for (int i = 0; i < source.m_PageObjects.GetSize(); ++i) {
      COFD_PageObject* object = source.m_PageObjects[i];
      COFD_PageObject* clone = object ? object->Clone() : nullptr;
      if (!clone) break;
      clones.Add(clone);
    }
  }
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  ReleaseObjects(m_PageObjects);
  // If there is no room, the clones are released and the block ends up empty.
  if (!m_PageObjects.Reserve(clones.GetSize())) {
    ReleaseObjects(clones);
    return;
  }
  for (int i = 0; i < clones.GetSize(); ++i) m_PageObjects.Add(clones[i]);
}
