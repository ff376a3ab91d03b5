#ifndef OFDKIT_DOCUMENT_COFD_BOOKMARKS_H
#define OFDKIT_DOCUMENT_COFD_BOOKMARKS_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Dest;
class COFD_Document;
class ICA_XMLNode;

// A document's named places, read from its Bookmarks element once and
// written back as a new element. Names are compared exactly; the list owns
// its destinations. Where an operation takes a destination with a take-over
// flag, 0 stores a copy (the caller keeps its own) and nonzero stores the
// given object, which the list then owns; when nothing is stored the caller
// keeps its destination either way.
class OFDKIT_API COFD_Bookmarks : public CCA_Object {
public:
  // Reads the Bookmark children of the element (null: an empty list).
  COFD_Bookmarks(COFD_Document* document, ICA_XMLNode* bookmarks);
  ~COFD_Bookmarks();
  COFD_Bookmarks(const COFD_Bookmarks&) = delete;
  COFD_Bookmarks& operator=(const COFD_Bookmarks&) = delete;

  int GetBookmarkCount() const { return m_Dests.GetSize(); }
  // The destination of the first bookmark of that name, or null.
  COFD_Dest* GetBookmark(CCA_String name) const;
  // Name and destination at the index; both untouched outside the list.
  void GetBookmark(int index, CCA_String& name, COFD_Dest*& dest) const;

  // 0 for an index outside 0 .. count, a name in use or no memory.
  int InsertBookmark(int index, const CCA_String& name, COFD_Dest* dest, int takeOver);
  // Replaces the destination of the named bookmark (deleting the old one),
  // else appends a bookmark. 0 when nothing was stored.
  int SetBookmark(CCA_String name, COFD_Dest* dest, int takeOver);
  // The named bookmark takes the destination over; the one it had is
  // deleted. Without such a bookmark the list owns nothing new.
  void ReDestBookmark(CCA_String name, COFD_Dest* dest);
  void ReNameBookmark(CCA_String oldName, CCA_String newName);
  // The bookmark ends at index to; 0 for an index outside the list.
  int MoveBookmark(int from, int to);
  void RemoveBookmark(int index);
  void RemoveBookmark(CCA_String name);

  // 1 when the list or any destination is marked; a marked destination marks
  // the list.
  int IsModified();
  // Stores the value in the list and every destination.
  void SetModified(int modified);
  COFD_Document* GetDocument() const { return m_pDocument; }

  // A new Bookmarks element; the parent (when given) becomes its parent
  // without taking it as a child. Null when it cannot be made.
  ICA_XMLNode* MakeXMLNode(ICA_XMLNode* parent);

private:
  int FindName(const CCA_String& name) const;

  CCA_ArrayTemplate<void*> m_Dests;
  CCA_ObjArrayTemplate<CCA_String> m_Names;
  COFD_Document* m_pDocument;
  int m_bModified;
};

#endif
