#include "ofdkit/content/COFD_PageObject.h"

#include <algorithm>
#include <new>

#include "content/COFD_DrawParamLayer.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/foundation/OFD_NumberText.h"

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
  delete m_pClips;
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
  COFD_Clips* clips = source.m_pClips ? source.m_pClips->Clone() : nullptr;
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
  delete m_pClips;
  m_pClips = clips;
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

bool COFD_PageObject::HasCommonPartOf(const COFD_PageObject& source) const {
  auto has = [](const void* mine, const void* theirs) { return mine || !theirs; };
  return has(m_pFillColor, source.m_pFillColor) && has(m_pStrokeColor, source.m_pStrokeColor) &&
         has(m_pClips, source.m_pClips) && has(m_pUnreadAttrs, source.m_pUnreadAttrs) &&
         (!source.m_pActions || (m_pActions && m_pActions->GetActionCount() == source.m_pActions->GetActionCount())) &&
         m_DashPattern.GetSize() == source.m_DashPattern.GetSize();
}

void COFD_PageObject::SetClips(COFD_Clips* clips) {
  if (clips == m_pClips) return;
  delete m_pClips;
  m_pClips = clips;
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

int COFD_PageObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  SetID(OFD_GetIDAttr(element, "ID"));
  // A text comes back empty when memory runs out.
  const char* name = element->FindAttr("Name");
  if (name && *name) {
    m_wsName = element->GetAttrValueW("Name");
    if (m_wsName.IsEmpty()) return 0;
  }
  m_bVisible = element->GetAttrBoolean("Visible", true) ? 1 : 0;
  m_CTM = OFD_StringToMatrix(element->FindAttr("CTM"));
  m_Boundary = OFD_StringToRect(element->FindAttr("Boundary"));
  const char* blendMode = element->FindAttr("BlendMode");
  if (blendMode && *blendMode) {
    m_BlendMode = OFD_StringToBlendMode(blendMode);
    m_bBlendModeAbsent = 0;
  }
  m_dwDrawParam = OFD_GetIDAttr(element, "DrawParam");
  if (!_LoadDrawParam(container, element, inherited)) return 0;
  // Past 255 is opaque, not the low byte.
  m_nAlpha = (unsigned char)std::clamp<int64_t>(element->GetAttrInteger64("Alpha", 255), 0, 255);
  if (element->CountChildren() == 0) return 1;
  if (ICA_XMLNode* node = element->GetElement("Actions")) {
    COFD_Actions* actions = new COFD_Actions;
    if (!actions || !actions->Load(container, node)) {
      delete actions;
      return 0;
    }
    SetActions(actions);
  }
  if (ICA_XMLNode* node = element->GetElement("Clips")) {
    COFD_Clips* clips = new COFD_Clips;
    if (!clips || !clips->Load(container, node)) {
      delete clips;
      return 0;
    }
    SetClips(clips);
  }
  return 1;
}

int COFD_PageObject::_LoadDrawParam(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  COFD_DrawParamLayer::Cache cache;
  const unsigned int relative = OFD_GetIDAttr(element, "Relative");
  ICA_XMLNode* own = container && m_dwDrawParam ? container->GetResource(m_dwDrawParam) : nullptr;
  // Nearest first: what the element's Relative gives lies just beneath its
  // own attributes.
  const COFD_DrawParamLayer* below[3] = {};
  if (!cache.Find(container, container && relative ? container->GetResource(relative) : nullptr, below[0]) ||
      !cache.Find(container, own, below[1]) || !cache.Find(container, inherited, below[2]))
    return 0;
  COFD_DrawParamLayer layer;
  if (!layer.ReadOwn(container, element)) return 0;
  for (const COFD_DrawParamLayer* farther : below) layer.Inherit(farther);

  const unsigned int set = layer.GetSet();
  if (set & COFD_DrawParamLayer::kLineWidth) m_fLineWidth = layer.GetLineWidth();
  if (set & COFD_DrawParamLayer::kJoin) m_LineJoin = layer.GetLineJoin();
  if (set & COFD_DrawParamLayer::kCap) m_LineCap = layer.GetLineCap();
  if (set & COFD_DrawParamLayer::kDashOffset) m_fDashOffset = layer.GetDashOffset();
  if (set & COFD_DrawParamLayer::kMiterLimit) m_fMiterLimit = layer.GetMiterLimit();
  if (set & COFD_DrawParamLayer::kDashPattern) {
    m_DashPattern.Copy(*layer.GetDashPattern());
    if (m_DashPattern.GetSize() != layer.GetDashPattern()->GetSize()) return 0;
  }
  if (set & COFD_DrawParamLayer::kFill) {
    COFD_Color* fill = layer.TakeOwnFill();
    if (!fill) fill = layer.GetFillColor()->Clone();
    if (!fill) return 0;
    SetFillColor(fill);
  }
  if (set & COFD_DrawParamLayer::kStroke) {
    COFD_Color* stroke = layer.TakeOwnStroke();
    if (!stroke) stroke = layer.GetStrokeColor()->Clone();
    if (!stroke) return 0;
    SetStrokeColor(stroke);
  }
  return 1;
}

int COFD_PageObject::KeepUnreadGraphicAttrs(const ICA_XMLNode* element, const char* const* kindRead) {
  static const char* const kCommon[] = {"Name", "Visible",    "CTM",         "Boundary",   "LineWidth", "Join",
                                        "Cap",  "DashOffset", "DashPattern", "MiterLimit", "Alpha",     "Relative"};
  const char* read[3 + sizeof kCommon / sizeof kCommon[0] + 25];
  int count = 0;
  // An ID, DrawParam or BlendMode that reads as none stays as written.
  if (GetID()) read[count++] = "ID";
  if (m_dwDrawParam) read[count++] = "DrawParam";
  if (!m_bBlendModeAbsent) read[count++] = "BlendMode";
  for (const char* name : kCommon) read[count++] = name;
  for (int i = 0; kindRead && kindRead[i] && i < 24; ++i) read[count++] = kindRead[i];
  read[count] = nullptr;
  return KeepUnreadAttrs(element, read);
}
