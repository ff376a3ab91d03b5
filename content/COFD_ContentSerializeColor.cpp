// The colour half of the content writer.
#include <cstring>

#include "content/COFD_DrawParamLayer.h"
#include "content/OFD_PageObjectTree.h"
#include "content/OFD_UnreadXML.h"
#include "foundation/OFD_NameTable.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_Pattern.h"
#include "ofdkit/content/COFD_Shading.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Room for the components of any space.
constexpr int kComponentTextSize = 32;

// The colour's components as written at its space's depth, so that reading
// the text back gives the same component bytes, into text (of
// kComponentTextSize); its length. Depths the reader does not know count as
// 8, as they do there.
int ComponentText(const COFD_Color* color, char* text) {
  const COFD_ColorSpace* space = color->GetColorSpace();
  int length = 0;
  text[0] = 0;
  if (!space) return 0;
  int bits = space->GetBitsPerComponent();
  // Any depth outside 1, 2, 4 and 16 is folded to 8, which also keeps the shift below defined: a
  // stray 32 would be as wide as the unsigned int itself.
  if (bits != 1 && bits != 2 && bits != 4 && bits != 16) bits = 8;
  const unsigned int limit = (1u << bits) - 1;
  const unsigned char* components = color->GetComponents();
  // The cap of four keeps the text inside its buffer: four numbers of at most five digits, three
  // spaces and the terminator take 24 of the 32 characters. A fifth component would not be
  // written.
  for (int i = 0; i < space->GetComponentCount() && i < 4; ++i) {
    // Scales a byte to the depth and rounds to the nearest step. At 4 bits the limit is 15, so 128
    // gives (1920 + 127) / 255 = 8; at 8 bits each byte comes back unchanged; at 16 bits 255 gives
    // 65535. The largest product, 255 * 65535, still fits a 32-bit unsigned int.
    unsigned int value = (components[i] * limit + 127) / 255;
    if (i) text[length++] = ' ';
    char digits[8];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse. The loop body runs once even
    // for 0, so a zero component is written as 0 and not skipped.
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value);
    while (count) text[length++] = digits[--count];
  }
  text[length] = 0;
  return length;
}

// String form for comparing two colours. A colour without a space gives an empty string, and two
// such strings match, so the callers check that both spaces exist before they compare.
CCA_String ComponentText(const COFD_Color* color) {
  char text[kComponentTextSize];
  const int length = ComponentText(color, text);
  return CCA_String(text, length);
}

bool HasPalette(const COFD_ColorSpace* space) { return space->GetPaletteCount() > 0; }

constexpr OFD_NameEntry<int> kMapTypeNames[] = {{"Repeat", OFD_SHADINGMAP_REPEAT}, {"Reflect", OFD_SHADINGMAP_REFLECT}};
constexpr OFD_NameEntry<int> kReflectNames[] = {{"Column", OFD_PATTERNREFLECT_COLUMN},
                                                {"Row", OFD_PATTERNREFLECT_ROW},
                                                {"RowAndColumn", OFD_PATTERNREFLECT_ROWANDCOLUMN}};
// The shading elements by OFD_ShadingType.
const char* const kShadingTags[] = {"AxialShd", "RadialShd", "GouraudShd", "LaGouraudShd"};

// Small magnitudes count as zero; a negative value is as much a value as a
// positive one.
bool IsNonZero(float value) { return value > 1e-4f || value < -1e-4f; }

// A step is left out where reading gives it back: the cell's size, which
// -1, the step of a pattern given none, stands for too. Any other step is
// written, so that reading it back gives it again.
bool WritesStep(float step, float size) { return step != -1 && (step - size > 0.001f || size - step > 0.001f); }

// Value or Index, then ColorSpace, as the plain form writes them.
void WritePlainValue(const COFD_Color* color, ICA_XMLNode* element) {
  const COFD_ColorSpace* space = color->GetColorSpace();
  if (!space) return;
  if (HasPalette(space))
    element->SetAttrInteger("Index", color->GetIndex());
  else {
    char text[kComponentTextSize];
    ComponentText(color, text);
    element->SetAttrValue("Value", text);
  }
  // A space with ID 0 cannot be named, so the attribute stays off and the reader picks the space;
  // WriteDrawParamColorToNode adjusts the Value where a DefaultCS would change that choice.
  if (space->GetID()) element->SetAttrInteger("ColorSpace", space->GetID());
}

}  // namespace

void COFD_ContentSerialize::WritePatternToNode(COFD_Pattern* pattern, ICA_XMLNode* element) {
  if (!pattern || !element) return;
  element->SetAttrFloat("Width", pattern->GetWith());
  element->SetAttrFloat("Height", pattern->GetHeight());
  // For a cell 10 wide, a step of 10.0005 is within the 0.001 tolerance and is left out, as is -1,
  // while 12 is written. The vertical step is judged against the height in the same way.
  if (WritesStep(pattern->GetXStep(), pattern->GetWith())) element->SetAttrFloat("XStep", pattern->GetXStep());
  if (WritesStep(pattern->GetYStep(), pattern->GetHeight())) element->SetAttrFloat("YStep", pattern->GetYStep());
  if (const char* reflect = OFD_NameOfValue(kReflectNames, pattern->GetReflectMethod()))
    element->SetAttrValue("ReflectMethod", reflect);
  if (pattern->GetRelativeType() == OFD_PATTERNRELATIVE_PAGE) element->SetAttrValue("RelativeTo", "Page");
  if (!pattern->GetCTM().IsUnitMatrix()) element->SetAttrValue("CTM", OFD_MatrixToString(pattern->GetCTM()));
  if (COFD_PageBlock* cell = pattern->GetCellContent()) {
    if (ICA_XMLNode* node = OFD_AppendElement(element, "CellContent")) WritePageBlockInfoToNode(cell, node, 0);
  }
  OFD_WriteUnreadXML(pattern->m_pUnread, element);
}

void COFD_ContentSerialize::WriteShadToNode(COFD_Shading* shading, ICA_XMLNode* element) {
  if (!shading || !element) return;
  // A map type without a name in the table leaves out MapUnit too, since the unit is only written
  // beside a MapType.
  if (const char* mapType = OFD_NameOfValue(kMapTypeNames, shading->GetMapType())) {
    element->SetAttrValue("MapType", mapType);
    element->SetAttrFloat("MapUnit", shading->GetMapUnit());
  }
  if (shading->GetExtend()) element->SetAttrInteger("Extend", shading->GetExtend());
  element->SetAttrValue("StartPoint", OFD_PointToString(shading->GetStartPoint()));
  element->SetAttrValue("EndPoint", OFD_PointToString(shading->GetEndPoint()));
  for (int i = 0; i < shading->GetSegmentCount(); ++i) {
    const OFD_ShadingSegment& segment = shading->GetSegment(i);
    ICA_XMLNode* node = OFD_AppendElement(element, "Segment");
    if (!node) return;
    node->SetAttrFloat("Position", segment.Position);
    if (segment.Color)
      if (ICA_XMLNode* color = OFD_AppendElement(node, "Color"))
        WriteColorInfoToNode(segment.Color, color, 1, nullptr, nullptr);
    if (i < shading->m_SegmentUnread.GetSize()) OFD_WriteUnreadXML(shading->m_SegmentUnread[i], node);
  }
}

// The two flags let CompareDrawColor hold back each kind of paint separately. The colour is used
// without a null check, so a caller must pass a real one.
void COFD_ContentSerialize::WritePaintToNode(COFD_Color* color, ICA_XMLNode* element, bool pattern, bool shading) {
  if (pattern && color->GetPattern()) {
    // Cells nest no deeper than they are read.
    OFD_NestedContentLevel level;
    if (level.IsEntered())
      if (ICA_XMLNode* node = OFD_AppendElement(element, "Pattern")) WritePatternToNode(color->GetPattern(), node);
  }
  COFD_Shading* paint = shading ? color->GetShading() : nullptr;
  const int type = paint ? int(paint->GetShadingType()) : -1;
  // No shading, or one held back by the flag, gives -1 and ends here. The range test also guards
  // the index into kShadingTags, so a new shading type needs a tag in that table and a wider test.
  if (type < OFD_SHADING_AXIAL || type > OFD_SHADING_LAGOURAUD) return;
  ICA_XMLNode* node = OFD_AppendElement(element, kShadingTags[type]);
  if (!node) return;
  if (type == OFD_SHADING_AXIAL || type == OFD_SHADING_RADIAL) WriteShadToNode(paint, node);
  if (type == OFD_SHADING_RADIAL) {
    auto* radial = static_cast<COFD_RadialShading*>(paint);
    if (IsNonZero(radial->GetEccentricity())) node->SetAttrFloat("Eccentricity", radial->GetEccentricity());
    if (IsNonZero(radial->GetAngle())) node->SetAttrFloat("Angle", radial->GetAngle());
    if (IsNonZero(radial->GetStartRadius())) node->SetAttrFloat("StartRadius", radial->GetStartRadius());
    node->SetAttrFloat("EndRadius", radial->GetEndRadius());
  }
  if (type == OFD_SHADING_GOURAUD || type == OFD_SHADING_LAGOURAUD) {
    auto* gouraud = static_cast<COFD_GouraudShd*>(paint);
    if (type == OFD_SHADING_LAGOURAUD)
      node->SetAttrInteger("VerticesPerRow", static_cast<COFD_LaGouraudShd*>(paint)->GetVerticesPerRow());
    node->SetAttrInteger("Extend", gouraud->GetExtend());
    for (int i = 0; i < gouraud->GetPointCount(); ++i) {
      COFD_GouraudPoint* point = gouraud->GetPoint(i);
      ICA_XMLNode* pointNode = OFD_AppendElement(node, "Point");
      // Leaves only the point loop, so the points written so far still get their BackColor and the
      // unread XML.
      if (!pointNode) break;
      pointNode->SetAttrFloat("X", point->GetX());
      pointNode->SetAttrFloat("Y", point->GetY());
      pointNode->SetAttrInteger("EdgeFlag", point->GetEdgeFlag());
      if (point->GetColor())
        if (ICA_XMLNode* color = OFD_AppendElement(pointNode, "Color"))
          WriteColorInfoToNode(point->GetColor(), color, 1, nullptr, nullptr);
      OFD_WriteUnreadXML(point->m_pUnread, pointNode);
    }
    if (gouraud->GetBackColor())
      if (ICA_XMLNode* back = OFD_AppendElement(node, "BackColor"))
        WriteColorInfoToNode(gouraud->GetBackColor(), back, 1, nullptr, nullptr);
  }
  OFD_WriteUnreadXML(paint->m_pUnread, node);
}

void COFD_ContentSerialize::WriteColorInfoToNode(COFD_Color* color, ICA_XMLNode* element, int fill,
                                                 COFD_Color* reference1, COFD_Color* reference2) {
  if (!color || !element) return;
  // With a reference only the differences are written, and the first one given wins; with two
  // nulls the element gets the full colour and can be read by itself.
  if (reference1 || reference2) {
    CompareDrawColor(color, element, reference1 ? reference1 : reference2);
    return;
  }
  WritePlainValue(color, element);
  if (color->GetAlpha() != 255) element->SetAttrInteger("Alpha", color->GetAlpha());
  WritePaintToNode(color, element, true, true);
}

void COFD_ContentSerialize::CompareDrawColor(COFD_Color* color, ICA_XMLNode* element, COFD_Color* reference) {
  const COFD_ColorSpace* space = color->GetColorSpace();
  const COFD_ColorSpace* referenceSpace = reference->GetColorSpace();
  if (space && referenceSpace) {
    if (!HasPalette(space)) {
      CCA_String text = ComponentText(color);
      // Compared as text, so a difference that vanishes at the space's depth writes nothing: at 4
      // bits 128 and 130 both become 8.
      if (text != ComponentText(reference)) element->SetAttrValue("Value", text);
    } else if (color->GetIndex() != reference->GetIndex()) {
      element->SetAttrInteger("Index", color->GetIndex());
    }
    if (space->GetID() != referenceSpace->GetID()) element->SetAttrInteger("ColorSpace", space->GetID());
  } else {
    // Nothing to leave to a reference without a space.
    WritePlainValue(color, element);
  }
  // Measured against the reference and not against 255: an opaque colour over a reference of alpha
  // 128 must say 255, or it would take on the 128.
  if (color->GetAlpha() != reference->GetAlpha()) element->SetAttrInteger("Alpha", color->GetAlpha());
  WritePaintToNode(color, element, !reference->GetPattern(), !reference->GetShading());
}

namespace {

// A space a colour of no ColorSpace reads into when no DefaultCS says
// otherwise, or that a bracketed Value names.
bool IsPlainRGB(const COFD_ColorSpace* space) {
  return space->GetID() == 0 && space->GetCSType() == OFD_COLORSPACE_RGB && !HasPalette(space) &&
         space->GetBitsPerComponent() == 8 && space->GetProfile().IsEmpty();
}

// Whether the document of the page has a DefaultCS that colours of no
// ColorSpace read into.
bool HasDefaultSpace(COFD_Page* page) {
  COFD_Document* document = page ? page->GetDocument() : nullptr;
  ICA_XMLNode* commonData = document ? document->GetCommonData() : nullptr;
  ICA_XMLNode* defaultCS = commonData ? commonData->GetElement("DefaultCS") : nullptr;
  if (!defaultCS) return false;
  const int64_t id = defaultCS->GetText().GetInteger64();
  // Parsed at 64 bits and range-checked before the cast: 4294967297 would otherwise be cut to 1
  // and name the wrong space. An ID whose space does not load counts as no DefaultCS.
  return id > 0 && id <= int64_t(0xFFFFFFFFu) && page->LoadColorSpaceByID(unsigned(id));
}

}  // namespace

bool COFD_ContentSerialize::IsSameColor(const COFD_Color* color, const COFD_Color* base) {
  // No colour means nothing to write, so it counts as the same. Patterns and shadings are not
  // compared: a colour with one, or over a base with one, counts as different and is written.
  if (!color) return true;
  if (!base || color->GetPattern() || color->GetShading() || base->GetPattern() || base->GetShading()) return false;
  const COFD_ColorSpace* space = color->GetColorSpace();
  const COFD_ColorSpace* baseSpace = base->GetColorSpace();
  if (!space || !baseSpace || color->GetAlpha() != base->GetAlpha()) return false;
  // Spaces match by pointer, as two objects may interpret the same numbers differently. Plain RGB
  // is the exception: separate objects of it mean the same colours.
  if (space != baseSpace && !(IsPlainRGB(space) && IsPlainRGB(baseSpace))) return false;
  if (HasPalette(space)) return color->GetIndex() == base->GetIndex();
  const int bits = space->GetBitsPerComponent();
  // At depth 8 the written numbers are the bytes themselves, so the bytes are compared directly
  // and no text is made.
  if (bits != 1 && bits != 2 && bits != 4 && bits != 16)
    return std::memcmp(color->GetComponents(), base->GetComponents(), size_t(space->GetComponentCount())) == 0;
  // Components that differ may still be written alike at a smaller depth.
  return ComponentText(color) == ComponentText(base);
}

void COFD_ContentSerialize::WriteDrawParamColorToNode(COFD_PageObject* object, ICA_XMLNode* element,
                                                      const COFD_DrawParamLayer* base, COFD_Page* page) {
  struct {
    const char* name;
    COFD_Color* color;
    const COFD_Color* below;
    int fill;
  } colors[] = {{"FillColor", object->GetFillColor(), base ? base->GetFillColor() : nullptr, 1},
                {"StrokeColor", object->GetStrokeColor(), base ? base->GetStrokeColor() : nullptr, 0}};
  // -1 means not looked up yet. The DefaultCS is only fetched for a colour that needs the answer,
  // and at most once for the two.
  int defaultSpace = -1;
  for (const auto& color : colors) {
    // Without a base each colour that is set is written, since it is not known what a reader would
    // fall back on.
    if (!color.color || (base && IsSameColor(color.color, color.below))) continue;
    // Whole: a colour element is read by itself, so one without its Value
    // would be dropped as invalid.
    ICA_XMLNode* node = OFD_AppendElement(element, color.name);
    if (!node) continue;
    WriteColorInfoToNode(color.color, node, color.fill, nullptr, nullptr);
    // Under a DefaultCS a plain RGB colour needs the bracketed form that
    // names the document's own RGB space.
    const COFD_ColorSpace* space = color.color->GetColorSpace();
    if (!space || !IsPlainRGB(space) || !node->HasAttr("Value")) continue;
    if (defaultSpace < 0) defaultSpace = HasDefaultSpace(page) ? 1 : 0;
    // WriteColorInfoToNode has already written the plain text, so it is wrapped in place: 255 0 0
    // becomes [R 255 0 0].
    if (defaultSpace) node->SetAttrValue("Value", "[R " + node->GetAttrValue("Value") + "]");
  }
}
