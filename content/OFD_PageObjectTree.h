#ifndef OFDKIT_CONTENT_OFD_PAGEOBJECTTREE_H
#define OFDKIT_CONTENT_OFD_PAGEOBJECTTREE_H

#include "foundation/OFD_RecursionGuard.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

// Helpers over trees of page objects (blocks holding blocks), shared by the
// object kinds, the readers and the writer.

// Blocks nest no deeper than XML parts are read (the parser stops at 256
// elements), so that whatever is written can be read again; each reading,
// writing or cloning level of a block holds one of these.
using OFD_BlockLevel = OFD_RecursionGuard<struct OFD_BlockLevelTag, 240>;

// Content reached through pattern cells and composite units (a draw
// parameter whose pattern cell uses it again, say) nests no deeper than
// this: each pattern or unit being read, written or cloned holds one level.
using OFD_NestedContentLevel = OFD_RecursionGuard<struct OFD_NestedContentTag, 32>;

// Visits the object and, for a block, every object inside it, in document
// order, without recursion. visit(object) returns false to stop the walk.
// Returns false when the walk stopped early, or when memory for the walk ran
// out and a subtree was left out.
template <class Visit>
bool OFD_WalkPageObjects(COFD_PageObject* top, Visit visit) {
  if (!top) return true;
  if (!visit(top)) return false;
  if (top->GetType() != OFD_PAGEOBJECT_PAGEBLOCK) return true;
  struct Frame {
    COFD_PageBlock* block;
    int next;
  };
  CCA_ArrayTemplate<Frame> stack;
  if (stack.Add(Frame{static_cast<COFD_PageBlock*>(top), 0}) < 0) return false;
  bool whole = true;
  while (stack.GetSize() > 0) {
    Frame& frame = stack[stack.GetSize() - 1];
    if (frame.next >= frame.block->GetPageObjectCount()) {
      stack.SetSize(stack.GetSize() - 1);
      continue;
    }
    COFD_PageObject* object = frame.block->GetPageObject(frame.next++);
    if (!object) continue;
    if (!visit(object)) return false;
    if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK && stack.Add(Frame{static_cast<COFD_PageBlock*>(object), 0}) < 0)
      whole = false;
  }
  return whole;
}

// A new object of the kind made by `make` for the runtime value, with the
// container's document's next ID (a runtime ID for runtime objects); null,
// with nothing left behind, when there is no document, no ID is left or
// memory runs out.
template <class T>
T* OFD_CreatePageObject(COFD_ResourceContainer* container, int runtime) {
  COFD_Document* document = container ? container->GetDocument() : nullptr;
  if (!document) return nullptr;
  T* object = new T(runtime);
  if (!object) return nullptr;
  unsigned int id = runtime ? document->MakeRuntimeIDForNextIndirectObject() : document->MakeIDForNextIndirectObject();
  if (id == 0) {
    object->Release();
    return nullptr;
  }
  object->SetID(id);
  return object;
}

// A clone of the block or layer: a new one of its class with its runtime
// value, copied from it; null when memory runs out or blocks nest too deep.
template <class T>
COFD_PageObject* OFD_CloneBlock(const T& source) {
  OFD_BlockLevel level;
  if (!level.IsEntered()) return nullptr;
  T* clone = new T(source.IsRuntime());
  if (clone) clone->Copy(source);
  return clone;
}

#endif
