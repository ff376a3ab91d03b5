/*
 * Reads a tiling pattern from its XML element, and copies and destroys it together with the page
 * block that forms its cell. Load fills the plain fields, keeps the XML it does not read itself in
 * m_pUnread, then builds the cell through COFD_PageBlock. The pattern owns both the cell and
 * m_pUnread, so whatever replaces one of them has to release the old one.
 */
#include "ofdkit/content/COFD_Pattern.h"

#include "content/OFD_PageObjectTree.h"
#include "content/OFD_UnreadXML.h"
#include "foundation/OFD_NameTable.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_PageBlock.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

constexpr OFD_NameEntry<OFD_PatternReflectMethod> kReflectNames[] = {
    {"Column", OFD_PATTERNREFLECT_COLUMN},
    {"Row", OFD_PATTERNREFLECT_ROW},
    {"RowAndColumn", OFD_PATTERNREFLECT_ROWANDCOLUMN},
};
constexpr OFD_NameEntry<OFD_PatternRelativeType> kRelativeNames[] = {
    {"Page", OFD_PATTERNRELATIVE_PAGE},
};

const char* const kReadAttrs[] = {"Width", "Height", "XStep", "YStep", "ReflectMethod", "RelativeTo", "CTM", nullptr};
const char* const kReadChildren[] = {"CellContent", nullptr};

}  // namespace

COFD_Pattern::COFD_Pattern()
    : m_fWidth(0),
      m_fHeight(0),
      m_fXStep(-1),
      m_fYStep(-1),
      m_ReflectMethod(OFD_PATTERNREFLECT_NONE),
      m_RelativeTo(OFD_PATTERNRELATIVE_NONE),
      m_pCellContent(nullptr),
      m_pUnread(nullptr) {}

COFD_Pattern::COFD_Pattern(const COFD_Pattern& source) : COFD_Pattern() { Copy(&source); }

COFD_Pattern& COFD_Pattern::operator=(const COFD_Pattern& source) {
  Copy(&source);
  return *this;
}

COFD_Pattern::~COFD_Pattern() {
  SetCellContent(nullptr);
  if (m_pUnread) m_pUnread->Release();
}

// Takes ownership of the block. Setting the block already held does nothing, since releasing it
// first would leave a dangling pointer.
void COFD_Pattern::SetCellContent(COFD_PageBlock* block) {
  if (block == m_pCellContent) return;
  if (m_pCellContent) m_pCellContent->Release();
  m_pCellContent = block;
}

int COFD_Pattern::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 0;
  m_fWidth = element->GetAttrFloat("Width", 0);
  m_fHeight = element->GetAttrFloat("Height", 0);
  // The steps fall back to the cell size: Width 10 without XStep gives a step of 10. The -1 from
  // the constructor lasts only until a Load.
  m_fXStep = element->GetAttrFloat("XStep", m_fWidth);
  m_fYStep = element->GetAttrFloat("YStep", m_fHeight);
  OFD_ValueOfName(kReflectNames, element->FindAttr("ReflectMethod"), m_ReflectMethod);
  OFD_ValueOfName(kRelativeNames, element->FindAttr("RelativeTo"), m_RelativeTo);
  const char* ctm = element->FindAttr("CTM");
  if (ctm && *ctm) m_CTM = OFD_StringToMatrix(ctm);
  if (m_pUnread) m_pUnread->Release();
  if (!OFD_KeepUnreadXML(element, kReadAttrs, kReadChildren, m_pUnread)) return 0;
  ICA_XMLNode* cell = element->GetElement("CellContent");
  // A pattern without a cell still loads; a cell that is present but cannot be built fails the
  // whole load.
  if (!cell) return 1;
  COFD_PageBlock* block = COFD_PageBlock::Load(container, cell, nullptr);
  if (!block) return 0;
  SetCellContent(block);
  return 1;
}

COFD_Pattern* COFD_Pattern::Clone() const {
  COFD_Pattern* clone = new COFD_Pattern;
  if (clone && !clone->Copy(this)) {
    delete clone;
    return nullptr;
  }
  return clone;
}

// Clones the cell and the unread XML before touching a field, so a failure returns 0 with this
// pattern unchanged. A null source or the pattern itself counts as success.
int COFD_Pattern::Copy(const COFD_Pattern* source) {
  if (!source || source == this) return 1;
  COFD_PageBlock* cell = nullptr;
  if (source->m_pCellContent) {
    // Cells nest no deeper than they are read.
    OFD_NestedContentLevel level;
    if (!level.IsEntered()) return 0;
    cell = static_cast<COFD_PageBlock*>(source->m_pCellContent->Clone());
    if (!cell) return 0;
  }
  ICA_XMLNode* unread = nullptr;
  if (!OFD_CloneUnreadXML(source->m_pUnread, unread)) {
    // The cell clone has no owner yet and would leak.
    if (cell) cell->Release();
    return 0;
  }
  m_fWidth = source->m_fWidth;
  m_fHeight = source->m_fHeight;
  m_fXStep = source->m_fXStep;
  m_fYStep = source->m_fYStep;
  m_ReflectMethod = source->m_ReflectMethod;
  m_RelativeTo = source->m_RelativeTo;
  m_CTM = source->m_CTM;
  // The source may lie inside this pattern's cell: the clone is made first.
  SetCellContent(cell);
  if (m_pUnread) m_pUnread->Release();
  m_pUnread = unread;
  return 1;
}
