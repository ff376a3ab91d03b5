#include "ofdkit/content/COFD_PathObject.h"

#include <cstring>
#include <utility>

#include "content/COFD_DrawParamLayer.h"
#include "content/COFD_KeptObject.h"
#include "content/OFD_ActionNames.h"
#include "content/OFD_ContentNames.h"
#include "content/OFD_PageObjectKinds.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/document/COFD_ResourceContainer.h"
#include "ofdkit/foundation/OFD_PathText.h"

namespace {

template <size_t N>
bool IsOneOf(const CCA_String& name, const char* const (&names)[N]) {
  return OFD_IndexOfName(name.c_str(), names, int(N)) >= 0;
}

template <size_t N>
bool AttrsAmong(const ICA_XMLNode* element, const char* const (&names)[N]) {
  for (int i = 0; i < element->CountAttrs(); ++i)
    if (!IsOneOf(element->GetAttrName(i), names)) return false;
  return true;
}

// Every child has one of the names (at most 16) and, with once, none comes
// twice.
template <size_t N>
bool ChildrenAmong(const ICA_XMLNode* element, const char* const (&names)[N], bool once) {
  unsigned int seen = 0;
  for (int i = 0; i < element->CountChildren(); ++i) {
    const int index = OFD_IndexOfName(element->GetChild(i)->GetTag().c_str(), names, int(N));
    if (index < 0 || (once && (seen & (1u << index)))) return false;
    seen |= 1u << index;
  }
  return true;
}

bool IsActionKind(const CCA_String& tag) {
  for (const OFD_NameEntry<OFD_ActionType>& kind : kOFDActionKindNames)
    if (tag.Compare(kind.name) == 0) return true;
  return false;
}

// An action the action list reads whole: an Event, a Region, one kind.
bool IsWholeAction(const ICA_XMLNode* action) {
  static const char* const kAttrs[] = {"Event"};
  if (action->GetTag().Compare("Action") != 0 || !AttrsAmong(action, kAttrs)) return false;
  int kinds = 0;
  for (int i = 0; i < action->CountChildren(); ++i) {
    CCA_String tag = action->GetChild(i)->GetTag();
    if (IsActionKind(tag))
      ++kinds;
    else if (tag.Compare("Region") != 0 || action->CountElements("Region") > 1)
      return false;
  }
  return kinds == 1;
}

int CanHold(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* element,
            ICA_XMLNode* inherited);

bool CanHoldClips(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* clips,
                  int& failed) {
  static const char* const kClipsAttrs[] = {"TransFlag"};
  static const char* const kClip[] = {"Clip"};
  static const char* const kArea[] = {"Area"};
  static const char* const kAreaAttrs[] = {"DrawParam", "CTM"};
  static const char* const kPath[] = {"Path"};
  if (!AttrsAmong(clips, kClipsAttrs) || !ChildrenAmong(clips, kClip, false)) return false;
  for (int i = 0; i < clips->CountChildren(); ++i) {
    ICA_XMLNode* clip = clips->GetChild(i);
    if (clip->CountAttrs() > 0 || !ChildrenAmong(clip, kArea, false)) return false;
    for (int k = 0; k < clip->CountChildren(); ++k) {
      ICA_XMLNode* area = clip->GetChild(k);
      if (!AttrsAmong(area, kAreaAttrs) || !ChildrenAmong(area, kPath, true)) return false;
      ICA_XMLNode* path = area->GetElement("Path");
      if (!path) continue;
      unsigned int drawParam = OFD_GetIDAttr(area, "DrawParam");
      int hold = CanHold(cache, container, path, container && drawParam ? container->GetResource(drawParam) : nullptr);
      if (hold < 0) failed = 1;
      if (hold <= 0) return false;
    }
  }
  return true;
}

// Whether the path element can be read into a path object and written back
// as it was read: no child, attribute or colour that the object does not
// hold (a foreign or second child, a pattern or shading, an action the list
// does not read whole, a Text outline among its clips). -1 when memory ran
// out.
int CanHold(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* element,
            ICA_XMLNode* inherited) {
  // Clips nest paths: deeper ones are left as read.
  OFD_BlockLevel level;
  if (!level.IsEntered()) return 0;
  static const char* const kChildren[] = {"FillColor", "StrokeColor", "Actions", "Clips", "AbbreviatedData"};
  static const char* const kColorAttrs[] = {"Value", "Index", "ColorSpace", "Alpha"};
  unsigned int seen = 0;
  for (int i = 0; i < element->CountChildren(); ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    const int index = OFD_IndexOfName(child->GetTag().c_str(), kChildren, 5);
    if (index < 0 || (seen & (1u << index))) return 0;
    seen |= 1u << index;
    if (index <= 1) {
      if (child->CountChildren() > 0 || !AttrsAmong(child, kColorAttrs)) return 0;
    } else if (index == 2) {
      if (child->CountAttrs() > 0) return 0;
      for (int k = 0; k < child->CountChildren(); ++k)
        if (!IsWholeAction(child->GetChild(k))) return 0;
    } else if (index == 3) {
      int failed = 0;
      if (!CanHoldClips(cache, container, child, failed)) return failed ? -1 : 0;
    } else if (child->CountAttrs() > 0 || child->CountChildren() > 0) {
      return 0;
    }
  }
  // The colours the draw parameters give: patterns and shadings come later.
  unsigned int drawParam = OFD_GetIDAttr(element, "DrawParam");
  unsigned int relative = OFD_GetIDAttr(element, "Relative");
  const COFD_DrawParamLayer* layers[3] = {};
  if (!cache.Find(container, container && relative ? container->GetResource(relative) : nullptr, layers[0]) ||
      !cache.Find(container, container && drawParam ? container->GetResource(drawParam) : nullptr, layers[1]) ||
      !cache.Find(container, inherited, layers[2]))
    return -1;
  COFD_DrawParamLayer given;
  for (const COFD_DrawParamLayer* layer : layers) given.Inherit(layer);
  if (!given.IsFillPaint() && !given.IsStrokePaint()) return 1;
  // The element's own colours may stand over them.
  COFD_DrawParamLayer own;
  if (!own.ReadOwn(container, element)) return -1;
  own.Inherit(&given);
  return own.IsFillPaint() || own.IsStrokePaint() ? 0 : 1;
}

}  // namespace

COFD_PageObject* OFD_LoadPathObject(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  COFD_DrawParamLayer::Cache cache;
  int hold = CanHold(cache, container, element, inherited);
  if (hold < 0) return nullptr;
  if (hold == 0) return COFD_KeptObject::Load(element);
  return COFD_PathObject::Load(container, element, inherited);
}

COFD_PathObject::COFD_PathObject(int runtime) : COFD_PathObject(runtime, WithoutColors()) {
  m_pStrokeColor = COFD_Color::Black();
  m_pFillColor = COFD_Color::Transparent();
}

COFD_PathObject::COFD_PathObject(int runtime, WithoutColors)
    : COFD_PageObject(OFD_PAGEOBJECT_PATH, runtime), m_bStroke(1), m_bFill(0), m_Rule(OFD_PATHFILLRULE_NONZERO) {}

COFD_PathObject::COFD_PathObject(const COFD_PathObject& source) : COFD_PathObject(0) { Copy(source); }

COFD_PathObject::~COFD_PathObject() = default;

COFD_PathObject* COFD_PathObject::Create(COFD_ResourceContainer* container, int runtime) {
  COFD_PathObject* object = OFD_CreatePageObject<COFD_PathObject>(container, runtime);
  if (object && (!object->m_pFillColor || !object->m_pStrokeColor)) {
    object->Release();
    return nullptr;
  }
  return object;
}

COFD_PathObject* COFD_PathObject::Load(COFD_ResourceContainer* container, ICA_XMLNode* element,
                                       ICA_XMLNode* inherited) {
  if (!element) return nullptr;
  COFD_PathObject* object = new COFD_PathObject(0, WithoutColors());
  if (!object) return nullptr;
  // The start colours only where the element and its draw parameters give none.
  if (object->_Load(container, element, inherited)) {
    if (!object->m_pStrokeColor) object->m_pStrokeColor = COFD_Color::Black();
    if (!object->m_pFillColor) object->m_pFillColor = COFD_Color::Transparent();
    if (object->m_pFillColor && object->m_pStrokeColor) return object;
  }
  object->Release();
  return nullptr;
}

int COFD_PathObject::_Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited) {
  static const char* const kRead[] = {"Stroke", "Fill", "Rule", nullptr};
  const unsigned int attrs = ScanAttrs(element, kRead);
  if (!COFD_PageObject::_Load(container, element, inherited, attrs)) return 0;
  if (attrs & (1u << 16)) m_bStroke = element->GetAttrBoolean("Stroke", true) ? 1 : 0;
  if (attrs & (1u << 17)) m_bFill = element->GetAttrBoolean("Fill", false) ? 1 : 0;
  const char* rule = attrs & (1u << 18) ? element->FindAttr("Rule") : nullptr;
  if (rule && std::strcmp(rule, "Even-Odd") == 0) m_Rule = OFD_PATHFILLRULE_EVENODD;
  if (ICA_XMLNode* data = element->CountChildren() > 0 ? element->GetElement("AbbreviatedData") : nullptr) {
    CCA_String text = data->GetText();
    // A text that memory ran out for comes back empty, and allocating fails
    // then too.
    if (text.IsEmpty()) {
      void* probe = CA_AllocMemory(1);
      if (!probe) return 0;
      CA_FreeMemory(probe);
    }
    CCA_Path path;
    if (OFD_StringToPath(text.c_str(), path)) {
      if (!path.IsEmpty()) m_Path = std::move(path);
    } else if (*OFD_SkipBlanks(text.c_str())) {
      return 0;
    }
  }
  return KeepUnreadGraphicAttrs(element, kRead, attrs);
}

COFD_PageObject* COFD_PathObject::Clone() const {
  COFD_PathObject* clone = new COFD_PathObject(m_bRuntime);
  if (!clone) return nullptr;
  clone->Copy(*this);
  if (!clone->HasCommonPartOf(*this) || clone->m_Path.GetPointCount() != m_Path.GetPointCount()) {
    clone->Release();
    return nullptr;
  }
  return clone;
}

void COFD_PathObject::Copy(const COFD_PathObject& source) {
  if (&source == this) return;
  if (IsRuntime() == source.IsRuntime()) {
    COFD_PageObject::Copy(source);
    CopyUnreadAttrs(source);
  }
  m_bStroke = source.m_bStroke;
  m_bFill = source.m_bFill;
  m_Rule = source.m_Rule;
  m_Path.Copy(source.m_Path);
}
