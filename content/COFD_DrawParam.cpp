#include "ofdkit/content/COFD_DrawParam.h"

#include <cmath>
#include <cstring>

#include "content/OFD_ResourceCreate.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

constexpr float kDefaultLineWidth = 0.353f;
constexpr float kDefaultMiterLimit = 10.0f;

// A Join or Cap text; anything else is the first kind.
int KindOf(const char* text, const char* one, const char* two) {
  if (std::strcmp(text, one) == 0) return 1;
  if (std::strcmp(text, two) == 0) return 2;
  return 0;
}

}  // namespace

COFD_DrawParam::COFD_DrawParam(COFD_ResourceContainer* container, ICA_XMLNode* element)
    : COFD_Resource(OFD_RESOURCE_DRAWPARAM, container, element),
      m_fLineWidth(kDefaultLineWidth),
      m_LineJoin(OFD_LINEJOIN_MITER),
      m_LineCap(OFD_LINECAP_BUTT),
      m_fDashOffset(0),
      m_fMiterLimit(kDefaultMiterLimit),
      m_pFillColor(nullptr),
      m_pStrokeColor(nullptr),
      m_bFolded(0) {}

COFD_DrawParam::~COFD_DrawParam() {
  delete m_pFillColor;
  delete m_pStrokeColor;
}

COFD_DrawParam* COFD_DrawParam::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return nullptr;
  COFD_DrawParam* drawParam = new COFD_DrawParam(container, element);
  if (drawParam) drawParam->_Load();
  return drawParam;
}

COFD_DrawParam* COFD_DrawParam::Create(COFD_ResourceContainer* container, int runtime) {
  return CreateResource<COFD_DrawParam>(container, OFD_RESOURCE_DRAWPARAM, runtime,
                                        &COFD_ResourceContainer::LoadDrawParam,
                                        &COFD_ResourceContainer::RemoveDrawParam);
}

void COFD_DrawParam::_Load() {
  m_dwID = OFD_GetIDAttr(m_pElement, "ID");
  COFD_Document* document = m_pContainer ? m_pContainer->GetDocument() : nullptr;
  if (document && !m_bRuntime) document->FixMaxUnitID(m_dwID);
  // The own ID heads the walk, which keeps it among the IDs not to follow.
  CCA_Map<unsigned int, unsigned int> visited;
  _Load_v2(m_pContainer, m_pElement, visited);
}

namespace {

// One link of a chain: the element and the ID that led to it.
struct OFD_ChainLink {
  ICA_XMLNode* element;
  unsigned int id;
};

// The links of a walk, nearest first. Nearly every chain is short, so the
// first links live here and only long chains reach the heap; short walks
// find repeated IDs by a scan, long ones through the visited map.
class OFD_Chain {
public:
  static constexpr int kInline = 16;

  bool Add(ICA_XMLNode* element, unsigned int id) {
    if (m_nCount < kInline) {
      m_Inline[m_nCount++] = {element, id};
      return true;
    }
    if (m_More.Add({element, id}) < 0) return false;
    ++m_nCount;
    return true;
  }
  int Count() const { return m_nCount; }
  const OFD_ChainLink& operator[](int i) const { return i < kInline ? m_Inline[i] : m_More[i - kInline]; }
  bool Holds(unsigned int id) const {
    for (int i = 0; i < m_nCount && i < kInline; ++i)
      if (m_Inline[i].id == id) return true;
    return false;
  }

private:
  OFD_ChainLink m_Inline[kInline];
  CCA_ArrayTemplate<OFD_ChainLink> m_More;
  int m_nCount = 0;
};

}  // namespace

void COFD_DrawParam::_Load_v2(COFD_ResourceContainer* container, ICA_XMLNode* element,
                              CCA_Map<unsigned int, unsigned int>& visited) {
  if (!element) return;
  OFD_Chain chain;
  // IDs this call put into visited, once the chain outgrew its scan.
  CCA_ArrayTemplate<unsigned int> added;
  bool mapped = false;
  auto seen = [&](unsigned int id) {
    unsigned int value = 0;
    return visited.Lookup(id, value) || (!mapped && chain.Holds(id));
  };
  auto remember = [&](unsigned int id) {
    unsigned int value = 0;
    if (visited.Lookup(id, value)) return true;
    return added.Add(id) >= 0 && OFD_SetAtChecked(visited, id, 1u);
  };
  // Memory ran out before the chain's end: the values are then short of it.
  bool truncated = !chain.Add(element, m_dwID);
  bool cycle = false;
  // A loaded ancestor may stand for the rest of the chain: reading on from it
  // could only add elements that this chain reads again above it, so the
  // values are the same. That holds only for the element that its own ID
  // names, whose ID stops the walk where the element repeats.
  int shortcut = -1;
  auto mayShortcut = [&] {
    if (shortcut < 0) shortcut = m_dwID && container->GetResource(m_dwID) == element ? 1 : 0;
    return shortcut == 1;
  };
  const COFD_DrawParam* base = nullptr;
  for (ICA_XMLNode* current = element; !truncated && container;) {
    unsigned int relative = OFD_GetIDAttr(current, "Relative");
    ICA_XMLNode* parent = relative ? container->GetResource(relative) : nullptr;
    if (!parent) break;
    if (seen(relative)) {
      cycle = true;
      break;
    }
    if (mayShortcut()) {
      const COFD_DrawParam* loaded = container->FindLoadedDrawParam(relative);
      if (loaded && loaded->m_bFolded) {
        base = loaded;
        break;
      }
    }
    if (!chain.Add(parent, relative)) {
      truncated = true;
      break;
    }
    if (!mapped && chain.Count() == OFD_Chain::kInline) {
      mapped = true;
      for (int i = 0; i < chain.Count() && !truncated; ++i) truncated = !remember(chain[i].id);
    } else if (mapped) {
      truncated = !remember(relative);
    }
    current = parent;
  }

  int first = chain.Count() - 1;
  if (!truncated && !cycle && first > 0 && mayShortcut()) {
    // Each ancestor, loaded from the most distant down, stands on the one
    // above it, so each load reads one element. Without a cycle none of them
    // leads back here.
    for (int i = first; i >= 1; --i) container->LoadDrawParamByID(chain[i].id);
    const COFD_DrawParam* parent = container->FindLoadedDrawParam(chain[1].id);
    if (parent && parent->m_bFolded) {
      base = parent;
      first = 0;
    }
  }
  if (base && !CopyValues(*base)) truncated = true;
  for (int i = first; i >= 0; --i) ReadOwn(chain[i].element);
  // Only the nearest colour of each kind counts: the ones beneath it are not read.
  struct {
    const char* name;
    COFD_Color*& slot;
    const COFD_Color* inherited;
  } colors[] = {{"FillColor", m_pFillColor, base ? base->m_pFillColor : nullptr},
                {"StrokeColor", m_pStrokeColor, base ? base->m_pStrokeColor : nullptr}};
  for (auto& color : colors) {
    ICA_XMLNode* child = nullptr;
    for (int i = 0; i <= first && !child; ++i)
      if (chain[i].element->CountChildren() > 0) child = chain[i].element->GetElement(color.name);
    delete color.slot;
    color.slot = nullptr;
    if (child) {
      color.slot = new COFD_Color;
      if (color.slot) color.slot->Load(container, child, nullptr);
    } else if (color.inherited) {
      color.slot = color.inherited->Clone();
    }
    // A colour lost for want of memory must not pass on to descendants.
    if ((child || color.inherited) && !color.slot) truncated = true;
  }
  m_bFolded = truncated ? 0 : 1;

  for (int i = 0; i < added.GetSize(); ++i) visited.RemoveKey(added[i]);
}

void COFD_DrawParam::ReadOwn(ICA_XMLNode* element) {
  // Most links of a chain hold only their ID and Relative: nothing to read.
  const int count = element->CountAttrs();
  if (count <= 2 && count <= (element->FindAttr("ID") ? 1 : 0) + (element->FindAttr("Relative") ? 1 : 0)) return;
  // A negative width keeps the one inherited.
  float width = element->GetAttrFloat("LineWidth", m_fLineWidth);
  if (width > -0.0001f) m_fLineWidth = width;
  if (const char* join = element->FindAttr("Join")) m_LineJoin = OFD_LineJoinType(KindOf(join, "Round", "Bevel"));
  if (const char* cap = element->FindAttr("Cap")) m_LineCap = OFD_LineCapType(KindOf(cap, "Round", "Square"));
  m_fDashOffset = element->GetAttrFloat("DashOffset", m_fDashOffset);
  if (const char* dashes = element->FindAttr("DashPattern")) {
    CCA_ArrayTemplate<float> pattern = OFD_StringToArray(dashes, 0);
    // A pattern without a visible dash would draw nothing: the inherited one stays.
    bool visible = false;
    for (int i = 0; i < pattern.GetSize() && !visible; ++i) visible = pattern[i] > 0.0001f;
    if (visible) m_DashPattern.Copy(pattern);
  }
  m_fMiterLimit = element->GetAttrFloat("MiterLimit", m_fMiterLimit);
}

bool COFD_DrawParam::CopyValues(const COFD_DrawParam& other) {
  m_fLineWidth = other.m_fLineWidth;
  m_LineJoin = other.m_LineJoin;
  m_LineCap = other.m_LineCap;
  m_fDashOffset = other.m_fDashOffset;
  // Copying between empty arrays would still make the array's lock.
  if (other.m_DashPattern.GetSize() || m_DashPattern.GetSize()) m_DashPattern.Copy(other.m_DashPattern);
  m_fMiterLimit = other.m_fMiterLimit;
  return m_DashPattern.GetSize() == other.m_DashPattern.GetSize();
}

bool COFD_DrawParam::HasRelative() const { return OFD_GetIDAttr(m_pElement, "Relative") != 0; }

void COFD_DrawParam::SetLineWidth(float width) {
  m_fLineWidth = width;
  m_bFolded = 0;
  if (!m_pElement) return;
  if (std::fabs(width - kDefaultLineWidth) <= 0.0001f && !HasRelative())
    m_pElement->RemoveAttr("LineWidth");
  else
    m_pElement->SetAttrFloat("LineWidth", width);
}

void COFD_DrawParam::SetMiterLimit(float limit) {
  m_fMiterLimit = limit;
  m_bFolded = 0;
  if (!m_pElement) return;
  if (CA_FloatEqual(limit, kDefaultMiterLimit) && !HasRelative())
    m_pElement->RemoveAttr("MiterLimit");
  else
    m_pElement->SetAttrFloat("MiterLimit", limit);
}

void COFD_DrawParam::SetLineJoin(OFD_LineJoinType join) {
  m_LineJoin = join;
  m_bFolded = 0;
  if (!m_pElement) return;
  if (join == OFD_LINEJOIN_ROUND)
    m_pElement->SetAttrValue("Join", "Round");
  else if (join == OFD_LINEJOIN_BEVEL)
    m_pElement->SetAttrValue("Join", "Bevel");
  else if (HasRelative())
    m_pElement->SetAttrValue("Join", "Miter");
  else
    m_pElement->RemoveAttr("Join");
}

void COFD_DrawParam::SetLineCap(OFD_LineCapType cap) {
  m_LineCap = cap;
  m_bFolded = 0;
  if (!m_pElement) return;
  if (cap == OFD_LINECAP_ROUND)
    m_pElement->SetAttrValue("Cap", "Round");
  else if (cap == OFD_LINECAP_SQUARE)
    m_pElement->SetAttrValue("Cap", "Square");
  else if (HasRelative())
    m_pElement->SetAttrValue("Cap", "Butt");
  else
    m_pElement->RemoveAttr("Cap");
}

void COFD_DrawParam::SetDashOffset(float offset) {
  m_fDashOffset = offset;
  m_bFolded = 0;
  if (m_pElement) m_pElement->SetAttrFloat("DashOffset", offset);
}

void COFD_DrawParam::SetDashPattern(const CCA_ArrayTemplate<float>& pattern) {
  m_DashPattern.Copy(pattern);
  m_bFolded = 0;
  if (m_pElement) m_pElement->SetAttrValue("DashPattern", OFD_ArrayToString(pattern, 0));
}

void COFD_DrawParam::SetFillColor(COFD_Color* color) { ReplaceColor(m_pFillColor, color, "FillColor", 1); }

void COFD_DrawParam::SetStrokeColor(COFD_Color* color) { ReplaceColor(m_pStrokeColor, color, "StrokeColor", 0); }

void COFD_DrawParam::ReplaceColor(COFD_Color*& slot, COFD_Color* color, const char* name, int fill) {
  if (slot != color) delete slot;
  slot = color;
  m_bFolded = 0;
  if (!m_pElement) return;
  OFD_RemoveElements(m_pElement, name);
  if (!color) return;
  if (ICA_XMLNode* child = OFD_AppendElement(m_pElement, name))
    COFD_ContentSerialize().WriteColorInfoToNode(color, child, fill, nullptr, nullptr);
}
