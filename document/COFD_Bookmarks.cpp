/*
 * Keeps a document's bookmarks in two parallel arrays, m_Names and m_Dests, where equal indices
 * make up one bookmark, and converts them from and to a Bookmarks XML element. The constructor
 * fills the arrays from XML, the edit methods raise m_bModified, and MakeXMLNode builds a fresh
 * element from the current entries. The list owns its destinations and deletes them in the
 * destructor, so a pointer handed out by a getter lasts only until its entry is replaced or
 * removed.
 */
#include "ofdkit/document/COFD_Bookmarks.h"

#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Dest.h"

COFD_Bookmarks::COFD_Bookmarks(COFD_Document* document, ICA_XMLNode* bookmarks)
    : m_pDocument(document), m_bModified(0) {
  if (!bookmarks) return;
  // One pass over the children keeps reading linear in the number of bookmarks.
  const int count = bookmarks->CountChildren();
  for (int i = 0; i < count; ++i) {
    ICA_XMLNode* bookmark = bookmarks->GetChild(i);
    if (!bookmark || bookmark->GetTag() != "Bookmark") continue;
    ICA_XMLNode* element = bookmark->GetElement("Dest");
    if (!element) continue;
    COFD_Dest* dest = new COFD_Dest(document, element);
    if (!dest) continue;
    // The name goes in first and is taken out again if the destination cannot be added; a name
    // left alone would put later pairs out of step.
    if (m_Names.Add(bookmark->GetAttrValue("Name")) < 0) {
      delete dest;
      continue;
    }
    if (m_Dests.Add(dest) < 0) {
      m_Names.RemoveAt(m_Names.GetSize() - 1);
      delete dest;
    }
  }
}

COFD_Bookmarks::~COFD_Bookmarks() {
  for (int i = 0; i < m_Dests.GetSize(); ++i) delete static_cast<COFD_Dest*>(m_Dests[i]);
}

// Returns the first match in list order, or -1 when there is none.
int COFD_Bookmarks::FindName(const CCA_String& name) const {
  for (int i = 0; i < m_Names.GetSize(); ++i)
    if (m_Names[i] == name) return i;
  return -1;
}

COFD_Dest* COFD_Bookmarks::GetBookmark(CCA_String name) const {
  int index = FindName(name);
  return index >= 0 ? static_cast<COFD_Dest*>(m_Dests[index]) : nullptr;
}

// An index out of range leaves name and dest as the caller set them, so a caller that wants to
// notice it must preset dest.
void COFD_Bookmarks::GetBookmark(int index, CCA_String& name, COFD_Dest*& dest) const {
  if (index < 0 || index >= m_Dests.GetSize()) return;
  name = m_Names[index];
  dest = static_cast<COFD_Dest*>(m_Dests[index]);
}

// With takeOver set the list stores dest itself, but owns it only if 1 is returned; on 0 the
// caller still has to free it. Without takeOver a copy is stored. An index equal to the count
// appends.
int COFD_Bookmarks::InsertBookmark(int index, const CCA_String& name, COFD_Dest* dest, int takeOver) {
  if (!dest || index < 0 || index > m_Dests.GetSize() || FindName(name) >= 0) return 0;
  COFD_Dest* stored = takeOver ? dest : new COFD_Dest(*dest);
  if (!stored) return 0;
  if (!m_Names.InsertAt(index, name)) {
    if (!takeOver) delete stored;
    return 0;
  }
  if (!m_Dests.InsertAt(index, stored)) {
    m_Names.RemoveAt(index);
    if (!takeOver) delete stored;
    return 0;
  }
  m_bModified = 1;
  return 1;
}

int COFD_Bookmarks::SetBookmark(CCA_String name, COFD_Dest* dest, int takeOver) {
  if (!dest) return 0;
  COFD_Dest* stored = takeOver ? dest : new COFD_Dest(*dest);
  if (!stored) return 0;
  int index = FindName(name);
  if (index >= 0) {
    // Setting the pointer already stored must not delete it. The copy for takeOver 0 was made
    // before this point, so dest may also be the list's own object.
    if (m_Dests[index] != stored) delete static_cast<COFD_Dest*>(m_Dests[index]);
    m_Dests[index] = stored;
    m_bModified = 1;
    return 1;
  }
  if (m_Names.Add(name) < 0) {
    if (!takeOver) delete stored;
    return 0;
  }
  if (m_Dests.Add(stored) < 0) {
    m_Names.RemoveAt(m_Names.GetSize() - 1);
    if (!takeOver) delete stored;
    return 0;
  }
  m_bModified = 1;
  return 1;
}

void COFD_Bookmarks::ReDestBookmark(CCA_String name, COFD_Dest* dest) {
  int index = FindName(name);
  if (index < 0 || !dest) return;
  // The replaced destination is the list's own, and nobody else frees it.
  if (m_Dests[index] != dest) delete static_cast<COFD_Dest*>(m_Dests[index]);
  m_Dests[index] = dest;
  m_bModified = 1;
}

void COFD_Bookmarks::ReNameBookmark(CCA_String oldName, CCA_String newName) {
  int index = FindName(oldName);
  if (index < 0) return;
  m_Names[index] = newName;
  m_bModified = 1;
}

int COFD_Bookmarks::MoveBookmark(int from, int to) {
  const int count = m_Dests.GetSize();
  if (from < 0 || from >= count || to < 0 || to >= count) return 0;
  if (from == to) return 1;
  // The target is the final position, counted after removal: with A, B, C, moving 0 to 2 first
  // leaves B, C and then gives B, C, A.
  CCA_String name = m_Names[from];
  void* dest = m_Dests[from];
  m_Names.RemoveAt(from);
  m_Dests.RemoveAt(from);
  // Both arrays just shrank by one, so putting the entry back needs no memory.
  m_Names.InsertAt(to, name);
  m_Dests.InsertAt(to, dest);
  m_bModified = 1;
  return 1;
}

void COFD_Bookmarks::RemoveBookmark(int index) {
  if (index < 0 || index >= m_Dests.GetSize()) return;
  delete static_cast<COFD_Dest*>(m_Dests[index]);
  m_Dests.RemoveAt(index);
  m_Names.RemoveAt(index);
  m_bModified = 1;
}

// An unknown name gives -1, which the index overload ignores.
void COFD_Bookmarks::RemoveBookmark(CCA_String name) { RemoveBookmark(FindName(name)); }

int COFD_Bookmarks::IsModified() {
  if (m_bModified) return 1;
  for (int i = 0; i < m_Dests.GetSize(); ++i) {
    if (static_cast<COFD_Dest*>(m_Dests[i])->IsModified()) {
      // The result is remembered, so later calls skip the scan until SetModified clears the flag.
      m_bModified = 1;
      return 1;
    }
  }
  return 0;
}

void COFD_Bookmarks::SetModified(int modified) {
  m_bModified = modified;
  // Clearing has to reach the destinations too, or the next IsModified would find one still marked
  // and raise the flag again.
  for (int i = 0; i < m_Dests.GetSize(); ++i) static_cast<COFD_Dest*>(m_Dests[i])->SetModified(modified);
}

ICA_XMLNode* COFD_Bookmarks::MakeXMLNode(ICA_XMLNode* parent) {
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  ICA_XMLNode* node = factory->CreateXMLNode("Bookmarks");
  if (!node) return nullptr;
  if (parent) node->SetParent(parent);
  for (int i = 0; i < m_Dests.GetSize(); ++i) {
    ICA_XMLNode* bookmark = factory->CreateXMLNode("Bookmark");
    if (!bookmark) continue;
    bookmark->SetParent(node);
    bookmark->SetAttrValue("Name", m_Names[i]);
    ICA_XMLNode* dest = static_cast<COFD_Dest*>(m_Dests[i])->MakeXMLNode(bookmark);
    if (!dest) {
      bookmark->Release();
      continue;
    }
    // A Dest that was not appended is released here, and the check below then drops its Bookmark
    // as well.
    if (!bookmark->AppendChild(dest)) dest->Release();
    // A Bookmark is appended only with its Dest.
    if (!bookmark->GetElement("Dest") || !node->AppendChild(bookmark)) bookmark->Release();
  }
  return node;
}
