#include "ofdkit/content/COFD_PageObject.h"

#include <new>

#include "content/OFD_PageObjectTree.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Color.h"

COFD_PageObject::COFD_PageObject(OFD_PageObjType type, int runtime)
    : m_pPage(nullptr),
      m_Type(type),
      m_bVisible(1),
      m_fLineWidth(0.353f),
      m_LineCap(OFD_LINECAP_BUTT),
      m_LineJoin(OFD_LINEJOIN_MITER),
      m_fMiterLimit(10),
      m_fDashOffset(0),
      m_pFillColor(nullptr),
      m_pStrokeColor(nullptr),
      m_nAlpha(255),
      m_pClips(nullptr),
      m_pActions(nullptr),
      m_BlendMode(CA_BLENDMODE_NORMAL),
      m_dwDrawParam(0),
      m_dwFlags(runtime ? unsigned(OFD_PAGEOBJECTFLAG_RUNTIME) : 0u),
      m_bRuntime(runtime ? 1 : 0),
      m_bBlendModeAbsent(1),
      m_pUnreadAttrs(nullptr) {}

COFD_PageObject::~COFD_PageObject() {
  delete m_pFillColor;
  delete m_pStrokeColor;
  delete m_pActions;
  delete m_pUnreadAttrs;
}

void COFD_PageObject::Release() { delete this; }

COFD_PageObject* COFD_PageObject::Clone() const { return nullptr; }

void COFD_PageObject::Copy(const COFD_PageObject& source) {
  if (&source == this || IsRuntime() != source.IsRuntime()) return;
  // Taken before anything of this object changes.
  COFD_Color* fill = source.m_pFillColor ? source.m_pFillColor->Clone() : nullptr;
  COFD_Color* stroke = source.m_pStrokeColor ? source.m_pStrokeColor->Clone() : nullptr;
  COFD_Actions* actions = source.m_pActions ? source.m_pActions->Clone() : nullptr;
  m_pPage = source.m_pPage;
  m_dwID = source.m_dwID;
  m_wsName = source.m_wsName;
  m_bVisible = source.m_bVisible;
  m_fLineWidth = source.m_fLineWidth;
  m_LineCap = source.m_LineCap;
  m_LineJoin = source.m_LineJoin;
  m_fMiterLimit = source.m_fMiterLimit;
  m_fDashOffset = source.m_fDashOffset;
  m_BlendMode = source.m_BlendMode;
  m_bBlendModeAbsent = source.m_bBlendModeAbsent;
  m_DashPattern.Copy(source.m_DashPattern);
  SetFillColor(fill);
  SetStrokeColor(stroke);
  m_nAlpha = source.m_nAlpha;
  m_Boundary = source.m_Boundary;
  m_CTM = source.m_CTM;
  delete m_pActions;
  m_pActions = actions;
  m_dwDrawParam = source.m_dwDrawParam;
  SetFlags(source.m_dwFlags);
}

void COFD_PageObject::SetFillColor(COFD_Color* color) {
  if (color == m_pFillColor) return;
  delete m_pFillColor;
  m_pFillColor = color;
}

void COFD_PageObject::SetStrokeColor(COFD_Color* color) {
  if (color == m_pStrokeColor) return;
  delete m_pStrokeColor;
  m_pStrokeColor = color;
}

void COFD_PageObject::SetActions(COFD_Actions* actions) {
  if (actions == m_pActions) return;
  delete m_pActions;
  m_pActions = actions;
}

void COFD_PageObject::SetBlendMode(CA_BlendMode mode) {
  OFD_WalkPageObjects(this, [mode](COFD_PageObject* object) {
    object->m_BlendMode = mode;
    object->m_bBlendModeAbsent = 0;
    return true;
  });
}

void COFD_PageObject::SetFlags(unsigned int flags) {
  m_dwFlags = m_bRuntime ? flags | OFD_PAGEOBJECTFLAG_RUNTIME : flags;
}

void COFD_PageObject::SetPage(COFD_Page* page) {
  OFD_WalkPageObjects(this, [page](COFD_PageObject* object) {
    object->m_pPage = page;
    return true;
  });
}

int COFD_PageObject::KeepUnreadAttrs(const ICA_XMLNode* element, const char* const* read) {
  int count = element ? element->CountAttrs() : 0;
  for (int i = 0; i < count; ++i) {
    CCA_String name = element->GetAttrName(i);
    bool known = false;
    for (const char* const* r = read; r && *r && !known; ++r) known = name.Compare(*r) == 0;
    if (known) continue;
    // Texts come back empty when memory runs out.
    CCA_String value = element->GetAttrValueAt(i);
    if (name.IsEmpty() || (value.IsEmpty() && *element->FindAttr(name.c_str()))) return 0;
    if (!m_pUnreadAttrs) m_pUnreadAttrs = new (std::nothrow) CCA_ObjArrayTemplate<CCA_String>;
    // Room for both first, so that names and values stay in pairs.
    if (!m_pUnreadAttrs || !m_pUnreadAttrs->Reserve(m_pUnreadAttrs->GetSize() + 2)) return 0;
    m_pUnreadAttrs->Add(name);
    m_pUnreadAttrs->Add(value);
  }
  return 1;
}

int COFD_PageObject::CopyUnreadAttrs(const COFD_PageObject& source) {
  if (&source == this) return 1;
  CCA_ObjArrayTemplate<CCA_String>* copy = nullptr;
  if (source.m_pUnreadAttrs) {
    copy = new (std::nothrow) CCA_ObjArrayTemplate<CCA_String>;
    if (!copy) return 0;
    copy->Copy(*source.m_pUnreadAttrs);
    if (copy->GetSize() != source.m_pUnreadAttrs->GetSize()) {
      delete copy;
      return 0;
    }
  }
  delete m_pUnreadAttrs;
  m_pUnreadAttrs = copy;
  return 1;
}
