/*
 * Builds page layers from XML and copies them, adding a draw parameter ID and a z-order to what
 * the page block base handles. Load creates the object and has _Load fill it, so a caller gets
 * either a finished layer or null. _Load resolves the draw parameter first, because the base reads
 * the block with that resource as the inherited element.
 */
#include "ofdkit/content/COFD_Layer.h"

#include "content/OFD_ContentNames.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

COFD_Layer::COFD_Layer(int runtime) : COFD_PageBlock(runtime), m_ZOrderType(OFD_ZORDER_BODY), m_bDisplay(1) {}

COFD_Layer::COFD_Layer(const COFD_Layer& source) : COFD_Layer(0) { Copy(source); }

COFD_Layer::~COFD_Layer() = default;

COFD_Layer* COFD_Layer::Create(COFD_ResourceContainer* container, int runtime) {
  return OFD_CreatePageObject<COFD_Layer>(container, runtime);
}

COFD_Layer* COFD_Layer::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return nullptr;
  COFD_Layer* layer = new COFD_Layer(0);
  if (!layer) return nullptr;
  if (!layer->_Load(container, element)) {
    // A layer that failed halfway is given up through Release, and the caller sees only null.
    layer->Release();
    return nullptr;
  }
  return layer;
}

int COFD_Layer::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  m_dwDrawParam = OFD_GetIDAttr(element, "DrawParam");
  // An ID of 0 means no draw parameter, so nothing is looked up and the block inherits nothing.
  ICA_XMLNode* inherited = container && m_dwDrawParam ? container->GetResource(m_dwDrawParam) : nullptr;
  // Type is read whatever it says; a DrawParam that reads as none stays as
  // written.
  const char* const read[] = {"ID", "Name", "Type", m_dwDrawParam ? "DrawParam" : nullptr, nullptr};
  if (!LoadBlockPart(container, element, inherited, read)) return 0;
  // A text the table lacks leaves the default, Body.
  m_ZOrderType = OFD_ZORDER_BODY;
  OFD_ValueOfName(kOFDZOrderNames, element->FindAttr("Type"), m_ZOrderType);
  return 1;
}

COFD_PageObject* COFD_Layer::Clone() const { return OFD_CloneBlock(*this); }

void COFD_Layer::Copy(const COFD_Layer& source) {
  // Read first: the source may lie inside this layer.
  OFD_ZOrderType zOrder = source.m_ZOrderType;
  COFD_PageBlock::Copy(source);
  m_ZOrderType = zOrder;
}
