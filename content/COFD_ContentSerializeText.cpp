// The text half of the content writer: a TextObject's attributes, its
// CGTransform and TextCode records, or one TextCode made from its char infos.
#include <cmath>

#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Differences below this are not worth a DeltaY.
constexpr float kFlat = 1e-4f;

// The number a reader gets back from the step as the writer prints it.
float AsWritten(float step, CCA_ArrayTemplate<float>& one) {
  one[0] = step;
  CCA_ArrayTemplate<float> read = OFD_StringToArray(OFD_ArrayToString(one, 0), 0);
  return read.GetSize() == 1 ? read[0] : step;
}

// The steps between consecutive positions, each taken from where a reader
// summing the steps written before it stands, not from the position before:
// the errors of printing do not add up, and positions read back from them
// give these same steps again.
CCA_ArrayTemplate<float> Steps(const CCA_ArrayTemplate<float>& positions) {
  CCA_ArrayTemplate<float> steps;
  CCA_ArrayTemplate<float> one;
  if (positions.GetSize() < 2 || !steps.SetSize(positions.GetSize() - 1) || !one.SetSize(1)) return steps;
  double reached = positions[0];
  for (int i = 1; i < positions.GetSize(); ++i) {
    steps[i - 1] = AsWritten(float(double(positions[i]) - reached), one);
    reached += steps[i - 1];
  }
  return steps;
}

bool AnyStep(const CCA_ArrayTemplate<float>& steps) {
  for (int i = 0; i < steps.GetSize(); ++i)
    if (std::fabs(steps[i]) > kFlat) return true;
  return false;
}

// X, Y, DeltaX and DeltaY of a TextCode: DeltaX whenever there is more than
// one position, DeltaY only when the run leaves its line.
void WritePositions(ICA_XMLNode* code, const CCA_ArrayTemplate<float>& x, const CCA_ArrayTemplate<float>& y,
                    int compress) {
  code->SetAttrFloat("X", x.GetSize() ? x[0] : 0);
  code->SetAttrFloat("Y", y.GetSize() ? y[0] : 0);
  CCA_ArrayTemplate<float> deltaX = Steps(x);
  if (deltaX.GetSize() > 0) code->SetAttrValue("DeltaX", OFD_ArrayToString(deltaX, compress));
  CCA_ArrayTemplate<float> deltaY = Steps(y);
  if (AnyStep(deltaY)) code->SetAttrValue("DeltaY", OFD_ArrayToString(deltaY, compress));
}

// What the reader takes back: a substitution with a position, at least one
// character and its glyphs.
bool IsReadable(const OFD_CGTransform& transform) {
  return transform.CodePosition != -1 && transform.CodeCount >= 1 && transform.Glyphs.GetSize() > 0;
}

void WriteTransform(ICA_XMLNode* element, const OFD_CGTransform& transform) {
  ICA_XMLNode* node = OFD_AppendElement(element, "CGTransform");
  if (!node) return;
  node->SetAttrInteger("CodePosition", transform.CodePosition);
  node->SetAttrInteger("CodeCount", transform.CodeCount);
  node->SetAttrInteger("GlyphCount", transform.GlyphCount);
  if (ICA_XMLNode* glyphs = OFD_AppendElement(node, "Glyphs")) glyphs->SetText(OFD_IntArrayToString(transform.Glyphs));
}

// One TextCode of the characters of the char infos; entries that stand for no
// character are glyphs of a substitution and have nothing to write.
void WriteCharInfos(ICA_XMLNode* element, const CCA_ObjArrayTemplate<OFD_CharInfo>& infos, int compress) {
  CCA_WString text;
  CCA_ArrayTemplate<float> x;
  CCA_ArrayTemplate<float> y;
  for (int i = 0; i < infos.GetSize(); ++i) {
    const OFD_CharInfo& info = infos[i];
    if (!info.unicode) continue;
    text += wchar_t(info.unicode);
    if (x.Add(info.x) < 0 || y.Add(info.y) < 0) return;
  }
  if (text.IsEmpty() || text.GetLength() != x.GetSize()) return;
  ICA_XMLNode* code = OFD_AppendElement(element, "TextCode");
  if (!code) return;
  WritePositions(code, x, y, compress);
  code->SetTextW(text);
}

}  // namespace

void COFD_ContentSerialize::WriteTextObjectToNode(COFD_PageObject* object, ICA_XMLNode* element,
                                                  unsigned int inherited) {
  if (object) WriteTextObject(object, element, inherited, object->GetPage());
}

void COFD_ContentSerialize::WriteTextObject(COFD_PageObject* object, ICA_XMLNode* element, unsigned int inherited,
                                            COFD_Page* page) {
  if (!object || !element || object->GetType() != OFD_PAGEOBJECT_TEXT) return;
  COFD_TextObject* text = static_cast<COFD_TextObject*>(object);
  WriteGraphicUnitFull(object, element, inherited, page);
  if (text->isStroke()) {
    // Written although reading them back gives the same: the miter limit of
    // a stroked text is told, and a hairline-sized text stroked without a
    // LineWidth reads as bold instead.
    if (text->GetLineJoin() == OFD_LINEJOIN_MITER && !element->HasAttr("MiterLimit"))
      element->SetAttrFloat("MiterLimit", text->GetMiterLimit());
    if (std::fabs(text->GetFontSize() - 1) < 0.001f && !element->HasAttr("LineWidth"))
      element->SetAttrFloat("LineWidth", text->GetLineWidth());
  }
  COFD_Font* font = text->GetFont();
  if (font && font->GetID())
    element->SetAttrInteger("Font", font->GetID());
  else if (!text->GetFontText().IsEmpty())
    element->SetAttrValue("Font", text->GetFontText());
  element->SetAttrFloat("Size", text->GetFontSize());
  if (text->isStroke()) element->SetAttrBoolean("Stroke", true);
  if (!text->isFill()) element->SetAttrBoolean("Fill", false);
  if (text->GetHScale() != 1) element->SetAttrFloat("HScale", text->GetHScale());
  if (text->GetReadDirection()) element->SetAttrInteger("ReadDirection", text->GetReadDirection());
  if (text->GetCharDirection()) element->SetAttrInteger("CharDirection", text->GetCharDirection());
  if (text->GetWeight() != 400) element->SetAttrInteger("Weight", text->GetWeight());
  if (text->isItalic()) element->SetAttrBoolean("Italic", true);
  WriteUnreadAttrsToNode(object, element);

  const CCA_ObjArrayTemplate<OFD_TextCode>& codes = text->GetTextCodeArray();
  if (codes.GetSize() == 0) {
    WriteCharInfos(element, text->GetCharInfoArray(), m_bSaveOptimize);
    return;
  }
  // Each record's substitutions go just before its TextCode, where a reader
  // applies them to that TextCode.
  for (int i = 0; i < codes.GetSize(); ++i) {
    const OFD_TextCode& record = codes[i];
    for (int k = 0; k < record.CGTransforms.GetSize(); ++k)
      if (IsReadable(record.CGTransforms[k])) WriteTransform(element, record.CGTransforms[k]);
    ICA_XMLNode* code = OFD_AppendElement(element, "TextCode");
    if (!code) continue;
    WritePositions(code, record.X, record.Y, m_bSaveOptimize);
    if (!record.text.IsEmpty()) code->SetTextW(record.text);
  }
}
