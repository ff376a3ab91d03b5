// The content writer's page objects: the common graphic-unit part, clips and
// the path kind (the text kind is in COFD_ContentSerializeText.cpp).
#include <cmath>

#include "content/COFD_DrawParamLayer.h"
#include "content/OFD_ContentNames.h"
#include "content/OFD_PageObjectTree.h"
#include "foundation/OFD_TextScan.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_PathObject.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Numbers within 1e-4 read back as the same.
bool Near(float value, float base) { return std::fabs(value - base) <= 0.0001f; }

// The numbers as OFD_MatrixToString and OFD_RectToString write them, made in
// place.
void SetNumbersAttr(OFD_NumberWriter& writer, ICA_XMLNode* element, const char* name, const double* values, int count) {
  // Six slots, each with room for one number and one more character, so count is capped at six to
  // stay inside the buffer.
  char text[6 * (OFD_NumberWriter::kScratchSize + 1)];
  writer.JoinTo(values, count < 6 ? count : 6, text);
  element->SetAttrValue(name, text);
}

}  // namespace

void COFD_ContentSerialize::WriteGraphicUnitAttrToNode(COFD_PageObject* object, ICA_XMLNode* element,
                                                       unsigned int inherited) {
  if (!object || !element) return;
  COFD_DrawParamLayer::Cache cache;
  COFD_DrawParamLayer base;
  // The base is what a reader would give the object if its element said nothing. When it cannot be
  // worked out, a null base is passed on and the line attributes are written without comparison.
  const bool known = COFD_DrawParamLayer::ReadBackBase(cache, object, object->GetPage(), inherited, base);
  WriteGraphicUnitAttrs(object, element, known ? &base : nullptr);
}

// Object and element are used unchecked; the callers here test them first. The attributes up to
// DrawParam are held against fixed defaults, the line attributes after it against the base.
void COFD_ContentSerialize::WriteGraphicUnitAttrs(COFD_PageObject* object, ICA_XMLNode* element,
                                                  const COFD_DrawParamLayer* base) {
  if (!object->BlendModeIsAbsent()) element->SetAttrValue("BlendMode", OFD_BlendModeToString(object->GetBlendMode()));
  if (object->GetID()) element->SetAttrInteger("ID", object->GetID());
  if (!object->GetName().IsEmpty()) element->SetAttrValueW("Name", object->GetName());
  if (!object->IsVisible()) element->SetAttrBoolean("Visible", false);
  OFD_NumberWriter writer;
  const CCA_Matrix ctm = object->GetCTM();
  if (!ctm.IsUnitMatrix()) {
    const double values[] = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
    SetNumbersAttr(writer, element, "CTM", values, 6);
  }
  // A line's Boundary has no area and is still one.
  const CCA_GRect box = object->GetBoundary();
  if (!box.IsRectNull()) {
    // Written as left, top, width and height, not as two corners: a box from (10, 20) to (110, 70)
    // gives 10 20 100 50.
    const double values[] = {box.left, box.top, box.right - box.left, box.bottom - box.top};
    SetNumbersAttr(writer, element, "Boundary", values, 4);
  }
  if (object->GetAlpha() != 255) element->SetAttrInteger("Alpha", object->GetAlpha());
  if (object->GetDrawParam()) element->SetAttrInteger("DrawParam", object->GetDrawParam());

  // The comparison is with the base and not with a fixed default. If the base gives 1, an object's
  // 0.353 must be written or it would read back as 1; over a base of 0.353 it is left out.
  if (!base || !Near(object->GetLineWidth(), base->GetLineWidth()))
    element->SetAttrFloat("LineWidth", object->GetLineWidth());
  // A cap without a name in the table is not written, even where it differs from the base.
  if (!base || object->GetLineCap() != base->GetLineCap())
    if (const char* cap = OFD_NameOfValue(kOFDLineCapNames, object->GetLineCap())) element->SetAttrValue("Cap", cap);
  if (!base || object->GetLineJoin() != base->GetLineJoin())
    if (const char* join = OFD_NameOfValue(kOFDLineJoinNames, object->GetLineJoin()))
      element->SetAttrValue("Join", join);
  if (!base || !Near(object->GetMiterLimit(), base->GetMiterLimit()))
    element->SetAttrFloat("MiterLimit", object->GetMiterLimit());
  if (!base || !Near(object->GetDashOffset(), base->GetDashOffset()))
    element->SetAttrFloat("DashOffset", object->GetDashOffset());
  // No pattern cannot be written over one below.
  const CCA_ArrayTemplate<float>& dashes = object->GetDashPattern();
  if (dashes.GetSize() > 0) {
    CCA_String text = OFD_ArrayToString(dashes, 0);
    const CCA_ArrayTemplate<float>* below = base ? base->GetDashPattern() : nullptr;
    // Patterns are compared as the text that would be written, so differences lost in printing do
    // not count.
    if (!base || !below || text != OFD_ArrayToString(*below, 0)) element->SetAttrValue("DashPattern", text);
  }
}

void COFD_ContentSerialize::WriteGraphicUnitFullInfoToNode(COFD_PageObject* object, ICA_XMLNode* element,
                                                           unsigned int inherited) {
  if (object) WriteGraphicUnitFull(object, element, inherited, object->GetPage());
}

void COFD_ContentSerialize::WriteGraphicUnitFull(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited,
                                                 COFD_Page* page) {
  if (!object || !element) return;
  COFD_DrawParamLayer::Cache cache;
  COFD_DrawParamLayer base;
  // One base serves both the attributes and the colours below. The page comes as a parameter
  // because the outlines of clips are written with the page of the object they clip.
  const bool known = COFD_DrawParamLayer::ReadBackBase(cache, object, page, inherited, base);
  WriteGraphicUnitAttrs(object, element, known ? &base : nullptr);
  WriteDrawParamColorToNode(object, element, known ? &base : nullptr, page);
  if (object->GetActions())
    if (ICA_XMLNode* actions = OFD_AppendElement(element, "Actions"))
      WriteActionsInfoToNode(object->GetActions(), actions);
  if (COFD_Clips* clips = object->GetClips()) {
    if (ICA_XMLNode* node = OFD_AppendElement(element, "Clips")) {
      // Only a false flag is written; true is what an absent attribute stands for.
      if (!clips->GetTransFlag()) node->SetAttrBoolean("TransFlag", false);
      WriteClips(clips, node, page);
    }
  }
}

void COFD_ContentSerialize::WritePathObjectToNode(COFD_PageObject* object, ICA_XMLNode* element,
                                                  unsigned int inherited) {
  if (object) WritePathObject(object, element, inherited, object->GetPage());
}

void COFD_ContentSerialize::WritePathObject(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited,
                                            COFD_Page* page) {
  if (!object || !element || object->GetType() != OFD_PAGEOBJECT_PATH) return;
  auto* path = static_cast<COFD_PathObject*>(object);
  WriteGraphicUnitFull(object, element, inherited, page);
  // Stroke is on and Fill is off when unsaid, so each is written only in the other state.
  if (!path->IsStroke()) element->SetAttrBoolean("Stroke", false);
  if (path->IsFill()) element->SetAttrBoolean("Fill", true);
  if (path->GetRule() == OFD_PATHFILLRULE_EVENODD) element->SetAttrValue("Rule", "Even-Odd");
  WriteUnreadAttrsToNode(object, element);
  // A path without points gets no AbbreviatedData element at all.
  if (path->GetPath().GetPointCount() > 0) {
    if (ICA_XMLNode* data = OFD_AppendElement(element, "AbbreviatedData")) {
      // About two numbers of ten characters for each point.
      OFD_TextBuilder text(size_t(path->GetPath().GetPointCount()) * 24);
      OFD_AppendPathText(path->GetPath(), text);
      data->SetText(text.Text());
    }
  }
}

void COFD_ContentSerialize::WriteClipsInfoToNode(COFD_Clips* clips, ICA_XMLNode* element) {
  // No page is at hand here, so HasDefaultSpace answers false and colours in these outlines keep
  // the plain Value form.
  WriteClips(clips, element, nullptr);
}

void COFD_ContentSerialize::WriteClips(COFD_Clips* clips, ICA_XMLNode* element, COFD_Page* page) {
  if (!clips || !element) return;
  // Clip paths hold clips of their own: deeper ones would not read back.
  OFD_BlockLevel level;
  // The recursion runs from here through WritePathObject and WriteGraphicUnitFull back to this
  // method. The caller has already appended Clips, so past the limit that element stays empty.
  if (!level.IsEntered()) return;
  for (int i = 0; i < clips->GetClipCount(); ++i) {
    COFD_ClipRegion* region = clips->GetClip(i);
    // A null region gives a null clip, which the inner loop tests before it touches the region.
    ICA_XMLNode* clip = region ? OFD_AppendElement(element, "Clip") : nullptr;
    for (int k = 0; clip && k < region->GetAreaCount(); ++k) {
      COFD_ClipArea* area = region->GetArea(k);
      ICA_XMLNode* node = area ? OFD_AppendElement(clip, "Area") : nullptr;
      // A missing area or a failed append skips just this one; the rest of the region is still
      // written.
      if (!node) continue;
      if (!area->GetCTM().IsUnitMatrix()) node->SetAttrValue("CTM", OFD_MatrixToString(area->GetCTM()));
      // The outline is read with the resources of the page, and without the
      // Area's DrawParam, which is not kept: its values are written over none.
      if (area->GetPath())
        if (ICA_XMLNode* path = OFD_AppendElement(node, "Path")) WritePathObject(area->GetPath(), path, 0, page);
      // An area may hold both an outline and a text, and each gets its own element.
      if (area->GetText())
        if (ICA_XMLNode* text = OFD_AppendElement(node, "Text")) WriteTextObject(area->GetText(), text, 0, page);
    }
  }
}
