/*
 * Keeps a doubly linked list of void pointers whose nodes come from blocks of m_nBlockSize and
 * return to a free list when removed. A position is the node's own address, so it stays valid
 * until that node is removed or the list is emptied. Only the nodes are owned: the data pointed to
 * is never freed here.
 */
#include "ofdkit/foundation/CCA_List.h"

#include <algorithm>

CCA_List::CCA_List(int blockSize)
    : m_pNodeHead(nullptr),
      m_pNodeTail(nullptr),
      m_nCount(0),
      m_pNodeFree(nullptr),
      m_pBlocks(nullptr),
      m_nBlockSize(std::max(1, blockSize)) {}

CCA_List::~CCA_List() { RemoveAll(); }

// Moves position on before returning the data. It must not be null on entry, and becomes null
// after the tail.
void*& CCA_List::GetNext(__CA_POSITION*& position) {
  CNode* node = reinterpret_cast<CNode*>(position);
  position = reinterpret_cast<__CA_POSITION*>(node->pNext);
  return node->data;
}

void* CCA_List::GetNext(__CA_POSITION*& position) const {
  const CNode* node = reinterpret_cast<const CNode*>(position);
  position = reinterpret_cast<__CA_POSITION*>(node->pNext);
  return node->data;
}

CCA_List::CNode* CCA_List::NewNode(CNode* prev, CNode* next) {
  if (!m_pNodeFree) {
    CCA_Plex* block = CCA_Plex::Create(m_pBlocks, unsigned(m_nBlockSize), unsigned(sizeof(CNode)));
    if (!block) return nullptr;
    // Chained so that the block's nodes are handed out in address order.
    auto* nodes = static_cast<CNode*>(block->data());
    for (int i = m_nBlockSize - 1; i >= 0; --i) {
      nodes[i].pNext = m_pNodeFree;
      m_pNodeFree = &nodes[i];
    }
  }
  CNode* node = m_pNodeFree;
  m_pNodeFree = node->pNext;
  node->pPrev = prev;
  node->pNext = next;
  node->data = nullptr;
  ++m_nCount;
  return node;
}

void CCA_List::FreeNode(CNode* node) {
  // Reuses pNext for the free chain, so the node must already be unlinked.
  node->pNext = m_pNodeFree;
  m_pNodeFree = node;
  // The last removal gives the blocks back, after which no node may be touched.
  if (--m_nCount == 0) RemoveAll();
}

// Null when no block can be made; the list is then unchanged.
__CA_POSITION* CCA_List::AddTail(void* value) {
  CNode* node = NewNode(m_pNodeTail, nullptr);
  if (!node) return nullptr;
  node->data = value;
  if (m_pNodeTail)
    m_pNodeTail->pNext = node;
  else
    m_pNodeHead = node;
  m_pNodeTail = node;
  return reinterpret_cast<__CA_POSITION*>(node);
}

void CCA_List::RemoveAt(__CA_POSITION* position) {
  CNode* node = reinterpret_cast<CNode*>(position);
  if (node == m_pNodeHead)
    m_pNodeHead = node->pNext;
  else
    node->pPrev->pNext = node->pNext;
  if (node == m_pNodeTail)
    m_pNodeTail = node->pPrev;
  else
    node->pNext->pPrev = node->pPrev;
  FreeNode(node);
}

void CCA_List::RemoveAll() {
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  m_nCount = 0;
  if (m_pBlocks) m_pBlocks->FreeDataChain();
  m_pBlocks = nullptr;
}

int CCA_List::GetBlockCountForTest() const {
  int blocks = 0;
  for (const CCA_Plex* block = m_pBlocks; block; block = block->pNext) ++blocks;
  return blocks;
}
