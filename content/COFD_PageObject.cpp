/*
 * Holds the state that the kinds of page object share: identity, visibility, placement, line
 * style, colours, clips, actions and blend mode. To load a graphic kind, its loader first scans
 * the attribute names into a bit mask, then calls the common load with that mask, which also
 * resolves the draw parameters, and last stores the attributes nobody understood. Those are kept
 * as text so that they are not lost. Setters for colours, clips and actions take ownership, while
 * the page and blend mode setters reach the whole tree beneath the object.
 */
#include "ofdkit/content/COFD_PageObject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "content/COFD_DrawParamLayer.h"
#include "content/OFD_ContentNames.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/foundation/OFD_NumberText.h"

// Colours start as null, and a kind that needs them supplies its own. The absent mark for the
// blend mode tells a default normal mode from one that was set.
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

// The page pointer is left out because the object does not own its page.
COFD_PageObject::~COFD_PageObject() {
  delete m_pFillColor;
  delete m_pStrokeColor;
  delete m_pClips;
  delete m_pActions;
  delete m_pUnreadAttrs;
}

void COFD_PageObject::Release() { delete this; }

// A kind without its own Clone cannot be cloned; COFD_PageBlock::Copy stops its list at the null
// returned here.
COFD_PageObject* COFD_PageObject::Clone() const { return nullptr; }

// Does nothing between a runtime and a non-runtime object. Unread attributes are not part of it,
// so the kinds call CopyUnreadAttrs as well. A clone that fails leaves a null member, which
// HasCommonPartOf can detect afterwards.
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
  // The setter deletes the old colour and takes over the clone.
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

// Takes ownership of the colour, and null clears it. Passing the colour already held must change
// nothing, or it would be deleted and then kept; the stroke, clips and actions setters follow the
// same rule.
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

// Tells after a Copy whether a part was lost for lack of memory. A part fails when the source has
// it and this object does not; having more than the source passes. Lists are compared by size, so
// a pattern of 3 dashes copied as 0 gives false.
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

// Sets the mode on this object and everything nested in it, and marks it as given even when it is
// the normal mode.
void COFD_PageObject::SetBlendMode(CA_BlendMode mode) {
  OFD_WalkPageObjects(this, [mode](COFD_PageObject* object) {
    object->m_BlendMode = mode;
    object->m_bBlendModeAbsent = 0;
    return true;
  });
}

// An object created as runtime cannot lose the runtime flag. On another object the flag may come
// and go, but m_bRuntime stays 0.
void COFD_PageObject::SetFlags(unsigned int flags) {
  m_dwFlags = m_bRuntime ? flags | OFD_PAGEOBJECTFLAG_RUNTIME : flags;
}

// Nested objects get the same page, so that a block deep in the tree can mark it as modified.
void COFD_PageObject::SetPage(COFD_Page* page) {
  OFD_WalkPageObjects(this, [page](COFD_PageObject* object) {
    object->m_pPage = page;
    return true;
  });
}

// Adds the attributes not named in read to one flat list, so two of them are stored as name,
// value, name, value. The list in read ends with null; a null read keeps every attribute. Returns
// 0 when memory runs out, possibly after storing some pairs.
int COFD_PageObject::KeepUnreadAttrs(const ICA_XMLNode* element, const char* const* read) {
  int count = element ? element->CountAttrs() : 0;
  for (int i = 0; i < count; ++i) {
    CCA_String name = element->GetAttrName(i);
    const char* text = name.c_str();
    bool known = false;
    // Most names differ from the first letter on.
    for (const char* const* r = read; r && *r && !known; ++r) known = **r == *text && std::strcmp(*r, text) == 0;
    if (known) continue;
    // Texts come back empty when memory runs out.
    CCA_String value = element->GetAttrValueAt(i);
    // An attribute that is really empty passes, since its raw text is empty too; an empty value
    // with raw text behind it is a failure.
    if (name.IsEmpty() || (value.IsEmpty() && *element->FindAttr(name.c_str()))) return 0;
    if (!m_pUnreadAttrs) m_pUnreadAttrs = new (std::nothrow) CCA_ObjArrayTemplate<CCA_String>;
    // Room for both first, so that names and values stay in pairs.
    if (!m_pUnreadAttrs || !m_pUnreadAttrs->Reserve(m_pUnreadAttrs->GetSize() + 2)) return 0;
    m_pUnreadAttrs->Add(name);
    m_pUnreadAttrs->Add(value);
  }
  return 1;
}

// The copy is completed before the old list is deleted, so on 0 this object keeps what it had. A
// source without a list clears this one's.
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

namespace {

// The attributes every kind reads, in the order of ScanAttrs' bits; the line
// attributes from bit 9 on are those of COFD_DrawParamLayer's bits.
const char* const kCommonAttrs[] = {"ID",        "Name",      "Visible",    "CTM",         "Boundary",
                                    "BlendMode", "DrawParam", "Relative",   "Alpha",       "LineWidth",
                                    "Join",      "Cap",       "DashOffset", "DashPattern", "MiterLimit"};
// Each of the first nine bits matches a position in kCommonAttrs: "Alpha" is entry 8 and has bit
// 8. Reordering the table means changing these values too.
enum : unsigned int {
  kAttrID = 1u << 0,
  kAttrName = 1u << 1,
  kAttrVisible = 1u << 2,
  kAttrCTM = 1u << 3,
  kAttrBoundary = 1u << 4,
  kAttrBlendMode = 1u << 5,
  kAttrDrawParam = 1u << 6,
  kAttrRelative = 1u << 7,
  kAttrAlpha = 1u << 8,
  kLineAttrsShift = 9,
  kAttrOther = 1u << 31,
};

}  // namespace

// Puts common names in bits 0 to 14, the kind's own in bits 16 to 30 and any other name in bit 31.
// For a path, "Fill" is entry 1 of its list and so sets bit 17.
unsigned int COFD_PageObject::ScanAttrs(const ICA_XMLNode* element, const char* const* kindRead) {
  unsigned int attrs = 0;
  const int count = element ? element->CountAttrs() : 0;
  for (int i = 0; i < count; ++i) {
    CCA_String name = element->GetAttrName(i);
    int index = OFD_IndexOfName(name.c_str(), kCommonAttrs, int(sizeof kCommonAttrs / sizeof kCommonAttrs[0]));
    if (index >= 0) {
      attrs |= 1u << index;
      continue;
    }
    // The limit of 15 keeps the kind's bits below kAttrOther.
    index = kindRead ? OFD_IndexOfName(name.c_str(), kindRead, 15) : -1;
    attrs |= index >= 0 ? 1u << (16 + index) : kAttrOther;
  }
  return attrs;
}

// The mask must come from ScanAttrs on this same element, since an attribute whose bit is clear is
// not looked up. On 0 the object may be partly filled, and the caller has to release it.
int COFD_PageObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
                           unsigned int attrs) {
  SetID(attrs & kAttrID ? OFD_GetIDAttr(element, "ID") : 0);
  // A text comes back empty when memory runs out.
  const char* name = attrs & kAttrName ? element->FindAttr("Name") : nullptr;
  if (name && *name) {
    m_wsName = element->GetAttrValueW("Name");
    if (m_wsName.IsEmpty()) return 0;
  }
  m_bVisible = !(attrs & kAttrVisible) || element->GetAttrBoolean("Visible", true) ? 1 : 0;
  if (attrs & kAttrCTM) m_CTM = OFD_StringToMatrix(element->FindAttr("CTM"));
  if (attrs & kAttrBoundary) m_Boundary = OFD_StringToRect(element->FindAttr("Boundary"));
  const char* blendMode = attrs & kAttrBlendMode ? element->FindAttr("BlendMode") : nullptr;
  // An empty BlendMode counts as absent, which later makes KeepUnreadGraphicAttrs store it as
  // written.
  if (blendMode && *blendMode) {
    m_BlendMode = OFD_StringToBlendMode(blendMode);
    m_bBlendModeAbsent = 0;
  }
  m_dwDrawParam = attrs & kAttrDrawParam ? OFD_GetIDAttr(element, "DrawParam") : 0;
  // Needs m_dwDrawParam, so it has to follow the assignment above.
  if (!_LoadDrawParam(container, element, inherited, attrs)) return 0;
  // Past 255 is opaque, not the low byte.
  if (attrs & kAttrAlpha)
    m_nAlpha = (unsigned char)std::clamp<int64_t>(element->GetAttrInteger64("Alpha", 255), 0, 255);
  // What remains is read from child elements, so an element without children is finished here.
  if (element->CountChildren() == 0) return 1;
  if (ICA_XMLNode* node = element->GetElement("Actions")) {
    COFD_Actions* actions = new COFD_Actions;
    if (!actions || !actions->Load(container, node)) {
      delete actions;
      return 0;
    }
    // Handed over after a complete load, so the object does not hold half-read actions; clips are
    // treated the same way.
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

// Builds the line style and colours from four layers: the element's attributes, then Relative,
// DrawParam and the inherited node. If the element gives a line width of 1 and its DrawParam gives
// 2, the result is 1; a join found in the inherited node alone comes from there.
int COFD_PageObject::_LoadDrawParam(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited,
                                    unsigned int attrs) {
  COFD_DrawParamLayer::Cache cache;
  const unsigned int relative = attrs & kAttrRelative ? OFD_GetIDAttr(element, "Relative") : 0;
  ICA_XMLNode* own = container && m_dwDrawParam ? container->GetResource(m_dwDrawParam) : nullptr;
  // Nearest first: what the element's Relative gives lies just beneath its
  // own attributes.
  const COFD_DrawParamLayer* below[3] = {};
  if (!cache.Find(container, container && relative ? container->GetResource(relative) : nullptr, below[0]) ||
      !cache.Find(container, own, below[1]) || !cache.Find(container, inherited, below[2]))
    return 0;
  COFD_DrawParamLayer layer;
  // The shift brings LineWidth from bit 9 down to bit 0, where the layer's numbering starts.
  if (!layer.ReadOwn(container, element, attrs >> kLineAttrsShift)) return 0;
  for (const COFD_DrawParamLayer* farther : below) layer.Inherit(farther);
  const unsigned int set = layer.GetSet();
  // Values no layer gives keep what the constructor set, such as the line width of 0.353.
  if (set & COFD_DrawParamLayer::kLineWidth) m_fLineWidth = layer.GetLineWidth();
  if (set & COFD_DrawParamLayer::kJoin) m_LineJoin = layer.GetLineJoin();
  if (set & COFD_DrawParamLayer::kCap) m_LineCap = layer.GetLineCap();
  if (set & COFD_DrawParamLayer::kDashOffset) m_fDashOffset = layer.GetDashOffset();
  if (set & COFD_DrawParamLayer::kMiterLimit) m_fMiterLimit = layer.GetMiterLimit();
  if (set & COFD_DrawParamLayer::kDashPattern) {
    m_DashPattern.Copy(*layer.GetDashPattern());
    // Copy does not report failure, so a differing size is taken as one.
    if (m_DashPattern.GetSize() != layer.GetDashPattern()->GetSize()) return 0;
  }
  if (set & COFD_DrawParamLayer::kFill) {
    // The element's own colour can be taken over as it is. One from a farther layer is cloned,
    // because this object will delete its colour.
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

// Must run after _Load, as it checks the ID, draw parameter and blend mode that were stored there.
// If the ID came out as 0, "ID" is left off the list of read names and KeepUnreadAttrs stores its
// text.
int COFD_PageObject::KeepUnreadGraphicAttrs(const ICA_XMLNode* element, const char* const* kindRead,
                                            unsigned int attrs) {
  // An ID, DrawParam or BlendMode that reads as none stays as written.
  const bool noID = (attrs & kAttrID) && !GetID();
  const bool noDrawParam = (attrs & kAttrDrawParam) && !m_dwDrawParam;
  const bool noBlendMode = (attrs & kAttrBlendMode) && m_bBlendModeAbsent;
  // With nothing unknown and nothing unusable, a second pass over the attributes is spared.
  if (!(attrs & kAttrOther) && !noID && !noDrawParam && !noBlendMode) return 1;
  const int common = int(sizeof kCommonAttrs / sizeof kCommonAttrs[0]);
  // Large enough for the 15 common names, up to 15 of the kind's and the closing null.
  const char* read[sizeof kCommonAttrs / sizeof kCommonAttrs[0] + 16];
  int count = 0;
  for (int i = 0; i < common; ++i) {
    // The numbers are positions in kCommonAttrs: 0 is ID, 5 is BlendMode and 6 is DrawParam. They
    // must follow any change of that table.
    const bool none = (i == 0 && noID) || (i == 6 && noDrawParam) || (i == 5 && noBlendMode);
    if (!none) read[count++] = kCommonAttrs[i];
  }
  for (int i = 0; kindRead && kindRead[i] && i < 15; ++i) read[count++] = kindRead[i];
  read[count] = nullptr;
  return KeepUnreadAttrs(element, read);
}
