#ifndef OFDKIT_FOUNDATION_CCA_LIST_H
#define OFDKIT_FOUNDATION_CCA_LIST_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_Plex.h"

// A doubly linked list of untyped pointers, which it does not own. Nodes come
// in blocks from CCA_Plex and are recycled; a list that becomes empty gives all
// its blocks back. No lock: the owner serialises access.
class OFDKIT_API CCA_List : public CCA_Object {
public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    void* data;
  };

  explicit CCA_List(int blockSize = 10);
  ~CCA_List();
  CCA_List(const CCA_List&) = delete;
  CCA_List& operator=(const CCA_List&) = delete;

  int GetCount() const { return m_nCount; }
  // Null when the list is empty.
  __CA_POSITION* GetHeadPosition() const { return reinterpret_cast<__CA_POSITION*>(m_pNodeHead); }
  // The value at the position; the position moves on to the next node (null
  // after the last).
  void*& GetNext(__CA_POSITION*& position);
  void* GetNext(__CA_POSITION*& position) const;
  // Position of the new last node, or null (list unchanged) when memory runs out.
  __CA_POSITION* AddTail(void* value);
  void RemoveAt(__CA_POSITION* position);
  void RemoveAll();

  int GetBlockCountForTest() const;

private:
  CNode* NewNode(CNode* prev, CNode* next);
  void FreeNode(CNode* node);

  CNode* m_pNodeHead;
  CNode* m_pNodeTail;
  int m_nCount;
  CNode* m_pNodeFree;
  CCA_Plex* m_pBlocks;
  int m_nBlockSize;
};

#endif
