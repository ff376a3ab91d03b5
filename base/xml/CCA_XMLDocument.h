#ifndef OFDKIT_BASE_XML_CCA_XMLDOCUMENT_H
#define OFDKIT_BASE_XML_CCA_XMLDOCUMENT_H

#include <atomic>

#include "base/xml/CCA_XMLElement.h"
#include "ofdkit/base/ICA_XMLDoc.h"

// The document behind ICA_XMLDoc. It owns its root and its parked elements
// (removed ones, kept so their addresses stay unique while maps may hold them).
class CCA_XMLDocument final : public ICA_XMLDoc, public CCA_Object {
public:
  static CCA_XMLDocument* New() { return new CCA_XMLDocument; }

  void Retain() override { m_Holders.fetch_add(1, std::memory_order_relaxed); }
  void Release() override;
  ICA_XMLNode* GetRoot() const override { return m_pRoot; }
  void SetRoot(ICA_XMLNode* root) override;
  int IsModified() const override { return m_nModified; }
  void SetModified(int modified) override { m_nModified = modified ? 1 : 0; }

  void MarkModified() { m_nModified = 1; }
  CCA_XMLElement* Root() const { return m_pRoot; }
  // Links of free top elements.
  void AttachRoot(CCA_XMLElement* root);
  void DetachRoot();
  bool ReserveParked(uint32_t count) { return m_Parked.Reserve(m_Parked.count + count); }
  // Needs room reserved first.
  void Park(CCA_XMLElement* element);
  void Unpark(CCA_XMLElement* element);
  // The block that elements built in this document, and their names,
  // attributes, texts and child lists, are carved from: the block of its parse
  // (taken over with the parser's reference), or one made on first use; null
  // when memory runs out.
  CCA_XMLBlock* BuildBlock();
  void TakeParseBlock(CCA_XMLBlock* block);

private:
  CCA_XMLDocument() = default;
  ~CCA_XMLDocument() override;

  CCA_XMLElement* m_pRoot = nullptr;
  CA_XMLNodeArray m_Parked;
  CCA_XMLBlock* m_pBuildBlock = nullptr;
  int m_nModified = 0;
  std::atomic<long> m_Holders{1};
};

#endif
