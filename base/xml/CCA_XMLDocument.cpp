/*
 * Owns one root tree, a list of parked elements and the block that new elements are carved from,
 * and lets them all go when the last holder releases the document. Replacing the root parks the
 * old one. Room for it is reserved beforehand, since Park itself has no way to report failure.
 */
#include "base/xml/CCA_XMLDocument.h"

ICA_XMLDoc::~ICA_XMLDoc() = default;

namespace {
// A document built through the API starts with a small chunk.
constexpr size_t kFirstBuildChunk = 2 * 1024;
}  // namespace

CCA_XMLDocument::~CCA_XMLDocument() {
  if (m_pRoot) CCA_XMLElement::DestroyTree(m_pRoot);
  for (uint32_t i = 0; i < m_Parked.count; ++i) CCA_XMLElement::DestroyTree(m_Parked.items[i]);
  m_Parked.Free();
  if (m_pBuildBlock) m_pBuildBlock->Release();
}

CCA_XMLBlock* CCA_XMLDocument::BuildBlock() {
  if (!m_pBuildBlock) m_pBuildBlock = CCA_XMLBlock::Create(0, kFirstBuildChunk);
  return m_pBuildBlock;
}

void CCA_XMLDocument::TakeParseBlock(CCA_XMLBlock* block) {
  if (m_pBuildBlock) m_pBuildBlock->Release();
  block->RestartGrowth();
  m_pBuildBlock = block;
}

void CCA_XMLDocument::Release() {
  if (m_Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CCA_XMLDocument::SetRoot(ICA_XMLNode* root) {
  auto* element = static_cast<CCA_XMLElement*>(root);
  if (element == m_pRoot) return;
  CCA_XMLElement* old = m_pRoot;
  // Checked before anything is unlinked, so a shortage of memory leaves both trees as they were.
  if (old && !ReserveParked(1)) return;
  if (element) element->Unlink();
  if (old) {
    DetachRoot();
    Park(old);
  }
  if (element) AttachRoot(element);
  MarkModified();
}

void CCA_XMLDocument::AttachRoot(CCA_XMLElement* root) {
  m_pRoot = root;
  root->MakeRootOf(this);
}

void CCA_XMLDocument::DetachRoot() {
  if (m_pRoot) m_pRoot->ClearOwner();
  m_pRoot = nullptr;
}

void CCA_XMLDocument::Park(CCA_XMLElement* element) {
  element->SetParkedAt(this, m_Parked.count);
  m_Parked.items[m_Parked.count++] = element;
}

// The last entry fills the gap, which is quick but changes the order. Unparking the last entry
// just rewrites its own slot.
void CCA_XMLDocument::Unpark(CCA_XMLElement* element) {
  uint32_t at = element->Index();
  CCA_XMLElement* last = m_Parked.items[--m_Parked.count];
  m_Parked.items[at] = last;
  last->SetIndex(at);
  element->ClearParked();
}
