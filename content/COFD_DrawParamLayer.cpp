#include "content/COFD_DrawParamLayer.h"

#include <cmath>

#include "content/OFD_ContentNames.h"
#include "foundation/OFD_MapHelpers.h"
#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/foundation/CCA_Map.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// The children that make a colour a pattern or a shading.
const char* const kPaintElements[] = {"Pattern", "AxialShd", "RadialShd", "GouraudShd", "LaGouraudShd"};

bool HoldsPaint(const ICA_XMLNode* color) {
  if (color->CountChildren() == 0) return false;
  for (const char* name : kPaintElements)
    if (color->GetElement(name)) return true;
  return false;
}

// A float attribute that is there and reads as a finite number; text that is
// no number reads as no attribute.
bool ReadFinite(const ICA_XMLNode* element, const char* name, float& value) {
  if (!element->FindAttr(name)) return false;
  value = element->GetAttrFloat(name, NAN);
  return std::isfinite(value);
}

// A colour of the ARGB in the default RGB space, where a copy of a colour
// without a space lands.
COFD_Color DefaultRGB(unsigned int argb) {
  const COFD_Color none;
  COFD_Color color;
  color.Copy(&none);
  color.SetArgb(argb);
  return color;
}

}  // namespace

struct COFD_DrawParamLayer::Cache::Store : public CCA_Object {
  // Element to its folded layers, one per container that looked it up,
  // chained through m_pNextOfElement.
  CCA_Map<ICA_XMLNode*, COFD_DrawParamLayer*> index;
  // Every layer made, those left out of the index too.
  CCA_ArrayTemplate<COFD_DrawParamLayer*> layers;

  ~Store() {
    for (int i = 0; i < layers.GetSize(); ++i) delete layers[i];
  }
  const COFD_DrawParamLayer* Lookup(COFD_ResourceContainer* container, ICA_XMLNode* element) const {
    COFD_DrawParamLayer* layer = nullptr;
    if (!index.Lookup(element, layer)) return nullptr;
    while (layer && layer->m_pContainer != container) layer = layer->m_pNextOfElement;
    return layer;
  }
  // Not indexed when memory runs out: the layer is folded again next time.
  void Enter(COFD_ResourceContainer* container, ICA_XMLNode* element, COFD_DrawParamLayer* layer) {
    COFD_DrawParamLayer* first = nullptr;
    index.Lookup(element, first);
    layer->m_pContainer = container;
    layer->m_pNextOfElement = first;
    if (!OFD_SetAtChecked(index, element, layer)) layer->m_pNextOfElement = nullptr;
  }
};

thread_local COFD_DrawParamLayer::Cache::Store* COFD_DrawParamLayer::Cache::t_pActive = nullptr;

COFD_DrawParamLayer::Cache::Cache() : m_pStore(t_pActive), m_bOwner(false) {
  if (m_pStore) return;
  m_pStore = new Store;
  m_bOwner = m_pStore != nullptr;
  t_pActive = m_pStore;
}

COFD_DrawParamLayer::Cache::~Cache() {
  if (!m_bOwner) return;
  t_pActive = nullptr;
  delete m_pStore;
}

int COFD_DrawParamLayer::Cache::Find(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                     const COFD_DrawParamLayer*& layer) {
  layer = nullptr;
  if (!element) return 1;
  if (!m_pStore) return 0;
  if ((layer = m_pStore->Lookup(container, element))) return 1;

  // The chain up to an element folded before, its end, or an ID met again;
  // each element's values then go over those of the one after it, so the
  // nearest element that sets a value gives it. After a cycle, the layers
  // from the element the cycle returns to onwards lack what lies before it on
  // the way round: they serve this chain only.
  CCA_ArrayTemplate<ICA_XMLNode*> chain;
  CCA_Map<unsigned int, int> seen;
  if (chain.Add(element) < 0) return 0;
  const COFD_DrawParamLayer* farther = nullptr;
  int cycleTo = -1;
  while (container) {
    unsigned int relative = OFD_GetIDAttr(chain[chain.GetSize() - 1], "Relative");
    ICA_XMLNode* parent = relative ? container->GetResource(relative) : nullptr;
    if (!parent) break;
    int at = 0;
    if (seen.Lookup(relative, at)) {
      cycleTo = at;
      break;
    }
    if ((farther = m_pStore->Lookup(container, parent))) break;
    if (!OFD_SetAtChecked(seen, relative, chain.GetSize()) || chain.Add(parent) < 0) return 0;
  }

  if (!m_pStore->layers.Reserve(m_pStore->layers.GetSize() + chain.GetSize())) return 0;
  for (int i = chain.GetSize() - 1; i >= 0; --i) {
    COFD_DrawParamLayer* fold = new COFD_DrawParamLayer;
    if (!fold) return 0;
    m_pStore->layers.Add(fold);
    if (!fold->ReadOwn(container, chain[i])) return 0;
    fold->Inherit(farther);
    if (cycleTo < 0 || i <= cycleTo) m_pStore->Enter(container, chain[i], fold);
    farther = fold;
  }
  layer = farther;
  return 1;
}

COFD_DrawParamLayer::COFD_DrawParamLayer()
    : m_Set(0),
      m_fLineWidth(0.353f),
      m_Join(OFD_LINEJOIN_MITER),
      m_Cap(OFD_LINECAP_BUTT),
      m_fDashOffset(0),
      m_fMiterLimit(10),
      m_pDashPattern(nullptr),
      m_pContainer(nullptr),
      m_pNextOfElement(nullptr) {}

COFD_DrawParamLayer::~COFD_DrawParamLayer() {
  delete m_Fill.own;
  delete m_Stroke.own;
}

int COFD_DrawParamLayer::ReadOwn(COFD_ResourceContainer* container, ICA_XMLNode* element, unsigned int present) {
  if (!element) return 1;
  if (element->CountAttrs() > 0 && (present & (kLineWidth | kJoin | kCap | kDashOffset | kDashPattern | kMiterLimit))) {
    // Infinities and NaN would not read back as what is written for them.
    float value = 0;
    if ((present & kLineWidth) && ReadFinite(element, "LineWidth", value) && value > -0.0001f) {
      m_fLineWidth = value;
      m_Set |= kLineWidth;
    }
    if (const char* join = present & kJoin ? element->FindAttr("Join") : nullptr) {
      m_Join = OFD_LINEJOIN_MITER;
      OFD_ValueOfName(kOFDLineJoinNames, join, m_Join);
      m_Set |= kJoin;
    }
    if (const char* cap = present & kCap ? element->FindAttr("Cap") : nullptr) {
      m_Cap = OFD_LINECAP_BUTT;
      OFD_ValueOfName(kOFDLineCapNames, cap, m_Cap);
      m_Set |= kCap;
    }
    if ((present & kDashOffset) && ReadFinite(element, "DashOffset", value)) {
      m_fDashOffset = value;
      m_Set |= kDashOffset;
    }
    if (const char* text = present & kDashPattern ? element->FindAttr("DashPattern") : nullptr) {
      CCA_ArrayTemplate<float> pattern = OFD_StringToArray(text, 0);
      // The array is sized once for all the text's numbers.
      if (pattern.GetSize() == 0 && *OFD_SkipBlanks(text)) return 0;
      // A pattern without a visible dash would draw nothing: the one below stays.
      bool visible = false;
      for (int i = 0; i < pattern.GetSize() && !visible; ++i) visible = pattern[i] > 0.0001f;
      if (visible) {
        m_OwnDashPattern.Copy(pattern);
        if (m_OwnDashPattern.GetSize() != pattern.GetSize()) return 0;
        m_pDashPattern = &m_OwnDashPattern;
        m_Set |= kDashPattern;
      }
    }
    if ((present & kMiterLimit) && ReadFinite(element, "MiterLimit", value)) {
      m_fMiterLimit = value;
      m_Set |= kMiterLimit;
    }
  }
  if (element->CountChildren() > 0) {
    if (!ReadColor(container, element, "FillColor", m_Fill)) return 0;
    if (m_Fill.color) m_Set |= kFill;
    if (!ReadColor(container, element, "StrokeColor", m_Stroke)) return 0;
    if (m_Stroke.color) m_Set |= kStroke;
  }
  return 1;
}

int COFD_DrawParamLayer::ReadColor(COFD_ResourceContainer* container, ICA_XMLNode* element, const char* name,
                                   ColorSlot& slot) {
  ICA_XMLNode* child = element->GetElement(name);
  if (!child) return 1;
  COFD_Color* color = new COFD_Color;
  if (!color) return 0;
  color->Load(container, child, nullptr);
  // An invalid colour leaves the one below.
  if (!color->IsValidity()) {
    delete color;
    return 1;
  }
  delete slot.own;
  slot.own = color;
  slot.color = color;
  slot.paint = HoldsPaint(child);
  return 1;
}

void COFD_DrawParamLayer::Inherit(const COFD_DrawParamLayer* farther) {
  if (!farther) return;
  const unsigned int taken = farther->m_Set & ~m_Set;
  if (taken & kLineWidth) m_fLineWidth = farther->m_fLineWidth;
  if (taken & kJoin) m_Join = farther->m_Join;
  if (taken & kCap) m_Cap = farther->m_Cap;
  if (taken & kDashOffset) m_fDashOffset = farther->m_fDashOffset;
  if (taken & kDashPattern) m_pDashPattern = farther->m_pDashPattern;
  if (taken & kMiterLimit) m_fMiterLimit = farther->m_fMiterLimit;
  if (taken & kFill) {
    m_Fill.color = farther->m_Fill.color;
    m_Fill.paint = farther->m_Fill.paint;
  }
  if (taken & kStroke) {
    m_Stroke.color = farther->m_Stroke.color;
    m_Stroke.paint = farther->m_Stroke.paint;
  }
  m_Set |= taken;
}

COFD_Color* COFD_DrawParamLayer::Take(ColorSlot& slot) {
  if (!slot.own || slot.color != slot.own) return nullptr;
  COFD_Color* color = slot.own;
  slot.own = nullptr;
  return color;
}

COFD_Color* COFD_DrawParamLayer::TakeOwnFill() { return Take(m_Fill); }

COFD_Color* COFD_DrawParamLayer::TakeOwnStroke() { return Take(m_Stroke); }

const COFD_DrawParamLayer& COFD_DrawParamLayer::Start(OFD_PageObjType type) {
  struct Starts {
    COFD_DrawParamLayer plain;
    COFD_DrawParamLayer path;
    COFD_DrawParamLayer text;
    COFD_Color transparent = DefaultRGB(0);
    COFD_Color black = DefaultRGB(0xFF000000u);
    Starts() {
      // No dash pattern is an empty one.
      plain.m_Set = path.m_Set = text.m_Set = kLineWidth | kJoin | kCap | kDashOffset | kMiterLimit;
      path.m_Fill.color = &transparent;
      path.m_Stroke.color = &black;
      path.m_Set |= kFill | kStroke;
      // Text fills in black and has a miter limit of its own.
      text.m_Fill.color = &black;
      text.m_Stroke.color = &transparent;
      text.m_fMiterLimit = 3.528f;
      text.m_Set |= kFill | kStroke;
    }
  };
  static const Starts starts;
  if (type == OFD_PAGEOBJECT_PATH) return starts.path;
  return type == OFD_PAGEOBJECT_TEXT ? starts.text : starts.plain;
}

int COFD_DrawParamLayer::ReadBackBase(Cache& cache, const COFD_PageObject* object, COFD_Page* page,
                                      unsigned int inherited, COFD_DrawParamLayer& base) {
  const unsigned int own = object->GetDrawParam();
  if ((own || inherited) && !page) return 0;
  const COFD_DrawParamLayer* ownLayer = nullptr;
  const COFD_DrawParamLayer* inheritedLayer = nullptr;
  if (own && !cache.Find(page, page->GetResource(own), ownLayer)) return 0;
  if (inherited && !cache.Find(page, page->GetResource(inherited), inheritedLayer)) return 0;
  base.Inherit(ownLayer);
  base.Inherit(inheritedLayer);
  base.Inherit(&Start(object->GetType()));
  return 1;
}
