// The colour half of the content writer.
#include <cstring>

#include "content/COFD_DrawParamLayer.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"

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
  if (bits != 1 && bits != 2 && bits != 4 && bits != 16) bits = 8;
  const unsigned int limit = (1u << bits) - 1;
  const unsigned char* components = color->GetComponents();
  for (int i = 0; i < space->GetComponentCount() && i < 4; ++i) {
    unsigned int value = (components[i] * limit + 127) / 255;
    if (i) text[length++] = ' ';
    char digits[8];
    int count = 0;
    do {
      digits[count++] = char('0' + value % 10);
      value /= 10;
    } while (value);
    while (count) text[length++] = digits[--count];
  }
  text[length] = 0;
  return length;
}

CCA_String ComponentText(const COFD_Color* color) {
  char text[kComponentTextSize];
  const int length = ComponentText(color, text);
  return CCA_String(text, length);
}

bool HasPalette(const COFD_ColorSpace* space) { return space->GetPaletteCount() > 0; }

bool IsPattern(const ICA_XMLNode* paint) { return paint && paint->GetTag() == "Pattern"; }

bool IsShading(const ICA_XMLNode* paint) { return paint && paint->GetTag() != "Pattern"; }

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
  if (space->GetID()) element->SetAttrInteger("ColorSpace", space->GetID());
}

void AppendCopy(ICA_XMLNode* element, const ICA_XMLNode* paint) {
  ICA_XMLNode* copy = paint->Clone();
  if (copy && !element->AppendChild(copy)) copy->Release();
}

}  // namespace

void COFD_ContentSerialize::WriteColorInfoToNode(COFD_Color* color, ICA_XMLNode* element, int fill,
                                                 COFD_Color* reference1, COFD_Color* reference2) {
  if (!color || !element) return;
  if (reference1 || reference2) {
    CompareDrawColor(color, element, reference1 ? reference1 : reference2);
    return;
  }
  WritePlainValue(color, element);
  if (color->GetAlpha() != 255) element->SetAttrInteger("Alpha", color->GetAlpha());
  if (color->m_pPaint) AppendCopy(element, color->m_pPaint);
}

void COFD_ContentSerialize::CompareDrawColor(COFD_Color* color, ICA_XMLNode* element, COFD_Color* reference) {
  const COFD_ColorSpace* space = color->GetColorSpace();
  const COFD_ColorSpace* referenceSpace = reference->GetColorSpace();
  if (space && referenceSpace) {
    if (!HasPalette(space)) {
      CCA_String text = ComponentText(color);
      if (text != ComponentText(reference)) element->SetAttrValue("Value", text);
    } else if (color->GetIndex() != reference->GetIndex()) {
      element->SetAttrInteger("Index", color->GetIndex());
    }
    if (space->GetID() != referenceSpace->GetID()) element->SetAttrInteger("ColorSpace", space->GetID());
  } else {
    // Nothing to leave to a reference without a space.
    WritePlainValue(color, element);
  }
  if (color->GetAlpha() != reference->GetAlpha()) element->SetAttrInteger("Alpha", color->GetAlpha());
  const ICA_XMLNode* paint = color->m_pPaint;
  const ICA_XMLNode* referencePaint = reference->m_pPaint;
  if ((IsPattern(paint) && !IsPattern(referencePaint)) || (IsShading(paint) && !IsShading(referencePaint)))
    AppendCopy(element, paint);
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
  return id > 0 && id <= int64_t(0xFFFFFFFFu) && page->LoadColorSpaceByID(unsigned(id));
}

}  // namespace

bool COFD_ContentSerialize::IsSameColor(const COFD_Color* color, const COFD_Color* base) {
  if (!color) return true;
  if (!base || color->m_pPaint || base->m_pPaint) return false;
  const COFD_ColorSpace* space = color->GetColorSpace();
  const COFD_ColorSpace* baseSpace = base->GetColorSpace();
  if (!space || !baseSpace || color->GetAlpha() != base->GetAlpha()) return false;
  if (space != baseSpace && !(IsPlainRGB(space) && IsPlainRGB(baseSpace))) return false;
  if (HasPalette(space)) return color->GetIndex() == base->GetIndex();
  const int bits = space->GetBitsPerComponent();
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
  int defaultSpace = -1;
  for (const auto& color : colors) {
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
    if (defaultSpace) node->SetAttrValue("Value", "[R " + node->GetAttrValue("Value") + "]");
  }
}
