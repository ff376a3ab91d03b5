/*
 * Decides whether a graphic unit's element can become an object and later be written back without
 * loss. OFD_CanHoldGraphicUnit tests the children by name and number, then the colours its draw
 * parameters give. Clips lead to paths that are graphic units themselves, so it and CanHoldClips
 * call each other. Running out of memory is reported apart from a plain no, because OFD_LoadHeld
 * keeps the element as read only for the latter.
 */
#include "content/OFD_HeldElements.h"

#include "content/OFD_ActionNames.h"
#include "content/OFD_ContentNames.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_ResourceContainer.h"

namespace {

template <size_t N>
bool AttrsAmong(const ICA_XMLNode* element, const char* const (&names)[N]) {
  return OFD_AttrsAmong(element, names, int(N));
}

// Every child has one of the names (at most 16) and, with once, none comes
// twice.
template <size_t N>
bool ChildrenAmong(const ICA_XMLNode* element, const char* const (&names)[N], bool once) {
  // One bit for each name already met. With the single name Path the first child sets bit 0, and a
  // second Path finds it set and fails.
  unsigned int seen = 0;
  for (int i = 0; i < element->CountChildren(); ++i) {
    const int index = OFD_IndexOfName(element->GetChild(i)->GetTag().c_str(), names, int(N));
    if (index < 0 || (once && (seen & (1u << index)))) return false;
    seen |= 1u << index;
  }
  return true;
}

// Goes by the table, so both spellings of the reset form count as a kind.
bool IsActionKind(const CCA_String& tag) {
  for (const OFD_NameEntry<OFD_ActionType>& kind : kOFDActionKindNames)
    if (tag.Compare(kind.name) == 0) return true;
  return false;
}

// An action the action list reads whole: an Event, a Region, one kind.
bool IsWholeAction(const ICA_XMLNode* action) {
  static const char* const kAttrs[] = {"Event"};
  if (action->GetTag().Compare("Action") != 0 || !AttrsAmong(action, kAttrs)) return false;
  // Exactly one kind is needed: an action with none fails as well as one with two. A second Region
  // fails at once.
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

// Looks at attributes and children only, not at the text.
bool IsBareChild(const ICA_XMLNode* child) { return child->CountAttrs() == 0 && child->CountChildren() == 0; }

// Stands in for a kind without child names. An unknown child is turned down by its name before
// this could be called.
bool NoKindChild(const ICA_XMLNode*) { return false; }

const char* const kPathChildNames[] = {"AbbreviatedData"};

// Returns false both for clips that cannot be held and when memory ran out; failed is set only in
// the second case, so the caller must start it at 0.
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
      // An Area without a Path has nothing more to test.
      if (!path) continue;
      unsigned int drawParam = OFD_GetIDAttr(area, "DrawParam");
      // The draw parameter of the Area is passed on as the inherited one, since its colours can
      // reach the path.
      int hold = OFD_CanHoldGraphicUnit(cache, container, path,
                                        container && drawParam ? container->GetResource(drawParam) : nullptr,
                                        kOFDPathChildren);
      if (hold < 0) failed = 1;
      if (hold <= 0) return false;
    }
  }
  return true;
}

}  // namespace

const OFD_KindChildren kOFDPathChildren = {kPathChildNames, 1, &IsBareChild};
const OFD_KindChildren kOFDNoKindChildren = {nullptr, 0, &NoKindChild};

// An element without attributes passes.
bool OFD_AttrsAmong(const ICA_XMLNode* element, const char* const* names, int count) {
  for (int i = 0; i < element->CountAttrs(); ++i)
    if (OFD_IndexOfName(element->GetAttrName(i).c_str(), names, count) < 0) return false;
  return true;
}

bool OFD_IsPlainColorElement(const ICA_XMLNode* element) {
  static const char* const kColorAttrs[] = {"Value", "Index", "ColorSpace", "Alpha"};
  return element->CountChildren() == 0 && AttrsAmong(element, kColorAttrs);
}

bool OFD_IsHeldColorElement(const ICA_XMLNode* element) {
  static const char* const kColorAttrs[] = {"Value", "Index", "ColorSpace", "Alpha"};
  static const char* const kPaints[] = {"Pattern", "AxialShd", "RadialShd", "GouraudShd", "LaGouraudShd"};
  if (!AttrsAmong(element, kColorAttrs)) return false;
  // Its own pattern or shading is held; anything more is not.
  const int children = element->CountChildren();
  if (children == 0) return true;
  if (children > 1 || OFD_IndexOfName(element->GetChild(0)->GetTag().c_str(), kPaints, 5) < 0) return false;
  // Such a colour reads no Alpha, so it would not be written back.
  return !element->HasAttr("Alpha");
}

int OFD_CanHoldGraphicUnit(COFD_DrawParamLayer::Cache& cache, COFD_ResourceContainer* container, ICA_XMLNode* element,
                           ICA_XMLNode* inherited, const OFD_KindChildren& kind) {
  // Clips nest paths: deeper ones are left as read.
  OFD_BlockLevel level;
  // Refused as not held, not as an error, so too deep a nesting leaves the element kept as read.
  if (!level.IsEntered()) return 0;
  static const char* const kCommon[] = {"FillColor", "StrokeColor", "Actions", "Clips"};
  const int common = int(sizeof kCommon / sizeof kCommon[0]);
  unsigned int seen = 0;
  for (int i = 0; i < element->CountChildren(); ++i) {
    ICA_XMLNode* child = element->GetChild(i);
    CCA_String tag = child->GetTag();
    int index = OFD_IndexOfName(tag.c_str(), kCommon, common);
    if (index < 0) {
      const int own = OFD_IndexOfName(tag.c_str(), kind.names, kind.count);
      if (own < 0) return 0;
      // The kind's own names follow the four common ones in the bit set: a path's AbbreviatedData
      // is 4 + 0 and uses bit 4.
      index = common + own;
    }
    if (seen & (1u << index)) return 0;
    seen |= 1u << index;
    // The numbers are positions in kCommon: 0 and 1 are the colours, 2 the actions, 3 the clips.
    // Reordering that list breaks these tests.
    if (index <= 1) {
      if (!OFD_IsHeldColorElement(child)) return 0;
    } else if (index == 2) {
      if (child->CountAttrs() > 0) return 0;
      for (int k = 0; k < child->CountChildren(); ++k)
        if (!IsWholeAction(child->GetChild(k))) return 0;
    } else if (index == 3) {
      int failed = 0;
      if (!CanHoldClips(cache, container, child, failed)) return failed ? -1 : 0;
    } else if (!kind.held(child)) {
      return 0;
    }
  }
  // A pattern or shading the draw parameters give is not held.
  unsigned int drawParam = OFD_GetIDAttr(element, "DrawParam");
  unsigned int relative = OFD_GetIDAttr(element, "Relative");
  // Entries stay null where no draw parameter applies. Three sources can give colours: Relative,
  // DrawParam and what the caller passes as inherited.
  const COFD_DrawParamLayer* layers[3] = {};
  if (!cache.Find(container, container && relative ? container->GetResource(relative) : nullptr, layers[0]) ||
      !cache.Find(container, container && drawParam ? container->GetResource(drawParam) : nullptr, layers[1]) ||
      !cache.Find(container, inherited, layers[2]))
    return -1;
  COFD_DrawParamLayer given;
  for (const COFD_DrawParamLayer* layer : layers) given.Inherit(layer);
  // Without a pattern or shading from outside there is nothing to cover, and the element's own
  // values need not be read.
  if (!given.IsFillPaint() && !given.IsStrokePaint()) return 1;
  // The element's own colours may stand over them.
  COFD_DrawParamLayer own;
  if (!own.ReadOwn(container, element)) return -1;
  const unsigned int set = own.GetSet();
  // A given fill paint matters only if the element sets no fill itself; with kFill among its own
  // values, this is false and the unit can still be held. Fill and stroke are judged apart, and
  // either one left uncovered is enough for 0.
  const bool fillGiven = given.IsFillPaint() && !(set & COFD_DrawParamLayer::kFill);
  const bool strokeGiven = given.IsStrokePaint() && !(set & COFD_DrawParamLayer::kStroke);
  return fillGiven || strokeGiven ? 0 : 1;
}
