#include "content/OFD_PageObjectHold.h"

#include "content/OFD_ActionNames.h"
#include "content/OFD_ContentNames.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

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

bool CanHoldClips(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* clips,
                  int& failed) {
  static const char* const kClipsAttrs[] = {"TransFlag"};
  static const char* const kClip[] = {"Clip"};
  static const char* const kArea[] = {"Area"};
  static const char* const kAreaAttrs[] = {"DrawParam", "CTM"};
  static const char* const kOutlines[] = {"Path", "Text"};
  static const OFD_PageObjType kOutlineKinds[] = {OFD_PAGEOBJECT_PATH, OFD_PAGEOBJECT_TEXT};
  if (!AttrsAmong(clips, kClipsAttrs) || !ChildrenAmong(clips, kClip, false)) return false;
  for (int i = 0; i < clips->CountChildren(); ++i) {
    ICA_XMLNode* clip = clips->GetChild(i);
    if (clip->CountAttrs() > 0 || !ChildrenAmong(clip, kArea, false)) return false;
    for (int k = 0; k < clip->CountChildren(); ++k) {
      ICA_XMLNode* area = clip->GetChild(k);
      if (!AttrsAmong(area, kAreaAttrs) || !ChildrenAmong(area, kOutlines, true)) return false;
      unsigned int drawParam = OFD_GetIDAttr(area, "DrawParam");
      ICA_XMLNode* inherited = container && drawParam ? container->GetResource(drawParam) : nullptr;
      for (int n = 0; n < 2; ++n) {
        ICA_XMLNode* outline = area->GetElement(kOutlines[n]);
        int hold = outline ? OFD_CanHoldObject(cache, container, outline, inherited, kOutlineKinds[n]) : 1;
        if (hold < 0) failed = 1;
        if (hold <= 0) return false;
      }
    }
  }
  return true;
}

// A Border an image or video reads whole: its own attributes and at most a
// plain BorderColor.
bool IsHeldBorder(const ICA_XMLNode* border) {
  static const char* const kAttrs[] = {"LineWidth", "HorizonalCornerRadius", "VerticalCornerRadius", "DashOffset",
                                       "DashPattern"};
  static const char* const kColorAttrs[] = {"Value", "Index", "ColorSpace", "Alpha"};
  if (!AttrsAmong(border, kAttrs) || border->CountChildren() > 1) return false;
  const ICA_XMLNode* color = border->CountChildren() ? border->GetChild(0) : nullptr;
  return !color || (color->GetTag().Compare("BorderColor") == 0 && color->CountChildren() == 0 &&
                    AttrsAmong(color, kColorAttrs));
}

// A child of the kind's own that the object holds whole: one AbbreviatedData
// of a path; TextCode and CGTransform records of a text with nothing the
// records do not hold; one Border of an image or video. SVG and composite
// objects read none.
bool IsKindChild(const ICA_XMLNode* child, int& seenData, OFD_PageObjType kind) {
  static const char* const kCodeAttrs[] = {"X", "Y", "x", "y", "DeltaX", "DeltaY"};
  static const char* const kTransformAttrs[] = {"CodePosition", "CodeCount", "GlyphCount"};
  static const char* const kGlyphs[] = {"Glyphs"};
  CCA_String tag = child->GetTag();
  if (kind == OFD_PAGEOBJECT_PATH)
    return tag.Compare("AbbreviatedData") == 0 && !seenData++ && child->CountAttrs() == 0 &&
           child->CountChildren() == 0;
  if (kind == OFD_PAGEOBJECT_IMAGE || kind == OFD_PAGEOBJECT_VIDEO)
    return tag.Compare("Border") == 0 && !seenData++ && IsHeldBorder(child);
  if (kind != OFD_PAGEOBJECT_TEXT) return false;
  if (tag.Compare("TextCode") == 0) return child->CountChildren() == 0 && AttrsAmong(child, kCodeAttrs);
  if (tag.Compare("CGTransform") != 0 || !AttrsAmong(child, kTransformAttrs) || !ChildrenAmong(child, kGlyphs, true))
    return false;
  const ICA_XMLNode* glyphs = child->GetElement("Glyphs");
  return !glyphs || (glyphs->CountAttrs() == 0 && glyphs->CountChildren() == 0);
}

}  // namespace

int OFD_CanHoldObject(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* element,
                      ICA_XMLNode* inherited, OFD_PageObjType kind) {
  // Clips nest paths and texts: deeper ones are left as read.
  OFD_BlockLevel level;
  if (!level.IsEntered()) return 0;
  static const char* const kChildren[] = {"FillColor", "StrokeColor", "Actions", "Clips"};
  static const char* const kColorAttrs[] = {"Value", "Index", "ColorSpace", "Alpha"};
  static const char* const kPaints[] = {"Pattern", "AxialShd", "RadialShd", "GouraudShd", "LaGouraudShd"};
  unsigned int seen = 0;
  int seenData = 0;
  for (int i = 0; i < element->CountChildren(); ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    const int index = OFD_IndexOfName(child->GetTag().c_str(), kChildren, 4);
    if (index < 0) {
      if (!IsKindChild(child, seenData, kind)) return 0;
      continue;
    }
    if (seen & (1u << index)) return 0;
    seen |= 1u << index;
    if (index <= 1) {
      if (!AttrsAmong(child, kColorAttrs)) return 0;
      // Its own pattern or shading is held; anything more is not.
      const int children = child->CountChildren();
      if (children > 1 || (children == 1 && OFD_IndexOfName(child->GetChild(0)->GetTag().c_str(), kPaints, 5) < 0))
        return 0;
      // Such a colour reads no Alpha, so it would not be written back.
      if (children == 1 && child->HasAttr("Alpha")) return 0;
    } else if (index == 2) {
      if (child->CountAttrs() > 0) return 0;
      for (int k = 0; k < child->CountChildren(); ++k)
        if (!IsWholeAction(child->GetChild(k))) return 0;
    } else {
      int failed = 0;
      if (!CanHoldClips(cache, container, child, failed)) return failed ? -1 : 0;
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
  const unsigned int set = own.GetSet();
  const bool fillGiven = given.IsFillPaint() && !(set & COFD_DrawParamLayer::kFill);
  const bool strokeGiven = given.IsStrokePaint() && !(set & COFD_DrawParamLayer::kStroke);
  return fillGiven || strokeGiven ? 0 : 1;
}
