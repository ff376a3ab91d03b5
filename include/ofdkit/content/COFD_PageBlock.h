#ifndef OFDKIT_CONTENT_COFD_PAGEBLOCK_H
#define OFDKIT_CONTENT_COFD_PAGEBLOCK_H

#include "ofdkit/content/COFD_PageObject.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_ResourceContainer;
class ICA_XMLNode;

// An ordered list of page objects, in drawing order: a PageBlock element of
// page content, and the content of layers, pattern cells, composite units and
// annotation appearances. A block is itself a page object (kind PageBlock),
// so blocks nest. It owns its objects; each takes the block's page.
//
// A runtime block holds runtime objects only. Adding or removing an object
// that is not runtime in a block that is not runtime marks the block's page
// content modified.
class OFDKIT_API COFD_PageBlock : public COFD_PageObject {
public:
  explicit COFD_PageBlock(int runtime = 0);
  // A block that is not runtime, copied from the source as Copy does.
  COFD_PageBlock(const COFD_PageBlock& source);
  COFD_PageBlock& operator=(const COFD_PageBlock&) = delete;

  // A new empty block with the document's next ID (a runtime ID for a
  // runtime block), on no page; null when the container has no document or
  // memory runs out.
  static COFD_PageBlock* Create(COFD_ResourceContainer* container, int runtime = 0);
  // A new block read from a block element (ID, Name, then every child in
  // order); `inherited` is the draw-parameter element its objects inherit
  // (may be null). A child that no kind reads is kept as read, in its place.
  // The block belongs to the caller and is on no page. Null when memory runs
  // out.
  static COFD_PageBlock* Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  int GetPageObjectCount() const { return m_PageObjects.GetSize(); }
  // Null outside 0 .. count - 1.
  COFD_PageObject* GetPageObject(int index) const;
  // Appends the object, which the block then owns, and gives it the block's
  // page. 1 when taken; 0 when refused, and the caller keeps the object: a
  // null object, one that is not runtime offered to a runtime block, the
  // block itself or a block holding it (which would make a loop), or no
  // memory.
  int AddPageObject(COFD_PageObject* object);
  // The same at an index from 0 to the count; -1 appends. Another index is
  // refused.
  int Insert(int index, COFD_PageObject* object);
  // Takes the object at the index out without destroying it: the caller owns
  // it again. Nothing outside 0 .. count - 1.
  void RemoveObjFromArray(int index);
  // Takes the object at the index out and releases it.
  void RemovePageObject(int index);
  void RemoveAllPageObjects();
  // The first object with the ID among the block's objects, each block
  // searched before its next sibling; null when none.
  COFD_PageObject* GetPageObjectByID(unsigned int id) const;

  COFD_PageObject* Clone() const override;
  // The common part as COFD_PageObject::Copy gives it, and clones of the
  // source's objects in place of this block's (copying stops at the first
  // object that cannot be cloned). The source may be this block or one
  // inside it.
  void Copy(const COFD_PageBlock& source);

protected:
  ~COFD_PageBlock() override;

  // Reads the block part of an element; 0 when memory ran out (the objects
  // read before stay).
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);
  // The same, with the attributes the reader of the element's kind takes
  // (a null-terminated list that starts with "ID"); the others are kept
  // for the writer.
  int LoadBlockPart(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
                    const char* const* read);
  // Releases every object of the list and empties it.
  static void ReleaseObjects(CCA_ArrayTemplate<COFD_PageObject*>& objects);
  // Whether the object is this block or holds it.
  bool WouldLoop(const COFD_PageObject* object) const;
  // Marks the page content modified for an object taken in or out.
  void MarkPageFor(const COFD_PageObject* object);

  CCA_ArrayTemplate<COFD_PageObject*> m_PageObjects;
};

#endif
