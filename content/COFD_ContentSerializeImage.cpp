// The content writer's image, video, SVG and composite objects.
#include <cmath>
#include <memory>

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/content/COFD_Border.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_CompositeObject.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_ImageObject.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Both kinds are cast to COFD_ImageObject, so a kind added here must derive from that class.
bool IsImageKind(const COFD_PageObject* object) {
  return object->GetType() == OFD_PAGEOBJECT_IMAGE || object->GetType() == OFD_PAGEOBJECT_VIDEO;
}

}  // namespace

void COFD_ContentSerialize::WriteImageObjectToNode(COFD_PageObject* object, ICA_XMLNode* element,
                                                   unsigned int inherited) {
  if (object && object->GetType() == OFD_PAGEOBJECT_IMAGE) WriteImageObject(object, element, inherited);
}

void COFD_ContentSerialize::WriteVideoObjectToNode(COFD_PageObject* object, ICA_XMLNode* element) {
  // Videos take no inherited value from the caller; 0 is passed on, as WriteClips does for its
  // outlines.
  if (object && object->GetType() == OFD_PAGEOBJECT_VIDEO) WriteImageObject(object, element, 0);
}

void COFD_ContentSerialize::WriteImageObject(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited) {
  // The kind test must come before the cast below; an object of another kind is left unwritten.
  if (!object || !element || !IsImageKind(object)) return;
  auto* image = static_cast<COFD_ImageObject*>(object);
  // The common part adds its child elements first, so Border comes after the colours, Actions and
  // Clips.
  WriteGraphicUnitFullInfoToNode(object, element, inherited);
  const struct {
    const char* name;
    COFD_MultiMedia* media;
  } media[] = {{"ResourceID", image->GetMultiMedia()},
               {"Substitution", image->GetSubstitution()},
               {"ImageMask", image->GetImageMask()}};
  // Stand-alone media have no ID to name.
  for (const auto& one : media)
    if (one.media && one.media->GetID()) element->SetAttrInteger(one.name, one.media->GetID());
  // The type is checked before the cast, since an image reaches this line too and has no title to
  // read.
  if (object->GetType() == OFD_PAGEOBJECT_VIDEO) {
    const CCA_WString title = static_cast<COFD_VideoObject*>(object)->GetTitle();
    if (!title.IsEmpty()) element->SetAttrValueW("Title", title);
  }
  WriteUnreadAttrsToNode(object, element);
  // The border of a video as of an image: only one that was read or set, so
  // that an object without one does not gain a drawn border.
  if (image->HasBorder())
    if (ICA_XMLNode* border = OFD_AppendElement(element, "Border")) WriteBorderToNode(image->GetBorder(), border);
}

void COFD_ContentSerialize::WriteBorderToNode(const COFD_Border& border, ICA_XMLNode* element) {
  if (!element) return;
  // 0.353 is the width left unsaid; the test is exact, so even 0.3531 is written.
  if (border.GetLineWidth() != 0.353f) element->SetAttrFloat("LineWidth", border.GetLineWidth());
  const struct {
    const char* name;
    float value;
  } values[] = {{"HorizonalCornerRadius", border.GetHorizonalCornerRadius()},
                {"VerticalCornerRadius", border.GetVerticalCornerRadius()},
                {"DashOffset", border.GetDashOffset()}};
  // Negative values are values too.
  for (const auto& value : values)
    if (std::fabs(value.value) > 0.0001f) element->SetAttrFloat(value.name, value.value);
  if (border.GetDashPattern().GetSize() > 0)
    element->SetAttrValue("DashPattern", OFD_ArrayToString(border.GetDashPattern(), 0));
  COFD_Color* color = border.GetColor();
  if (!color) return;
  std::unique_ptr<COFD_Color> black(COFD_Color::Black());
  // Black is left unsaid. The comparison colour is owned here and freed on each way out; should it
  // not be made, the border colour is simply written.
  if (black && IsSameColor(color, black.get())) return;
  if (ICA_XMLNode* node = OFD_AppendElement(element, "BorderColor"))
    WriteColorInfoToNode(color, node, 0, nullptr, nullptr);
}

// Writes the common part of any object, with a ResourceID added only for a composite; the
// attributes special to images, paths and texts have to come from their own methods.
void COFD_ContentSerialize::WriteGraphicUnitKindToNode(COFD_PageObject* object, ICA_XMLNode* element,
                                                       unsigned int inherited) {
  if (!object || !element) return;
  WriteGraphicUnitFullInfoToNode(object, element, inherited);
  // An ID of 0 names no unit and is left out.
  if (object->GetType() == OFD_PAGEOBJECT_COMPOSITE)
    if (unsigned int id = static_cast<COFD_CompositeObject*>(object)->GetCompositeGraphicUnitID())
      element->SetAttrInteger("ResourceID", id);
  WriteUnreadAttrsToNode(object, element);
}
