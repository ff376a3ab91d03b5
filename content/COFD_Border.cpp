/*
 * Holds a line width, corner radii, a dash offset and pattern, and an optional colour that it
 * owns. Load reads these from an XML element over the defaults set by the constructor. Copy
 * duplicates the colour as well, and Clone checks the result so that a border missing its colour
 * or dashes is not handed out.
 */
#include "ofdkit/content/COFD_Border.h"

#include "foundation/OFD_TextScan.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/foundation/OFD_NumberText.h"

COFD_Border::COFD_Border()
    : m_fLineWidth(0.353f),
      m_fHorizonalCornerRadius(0),
      m_fVerticalCornerRadius(0),
      m_fDashOffset(0),
      m_pColor(nullptr) {}

COFD_Border::COFD_Border(const COFD_Border& source) : COFD_Border() { Copy(source); }

COFD_Border::~COFD_Border() { delete m_pColor; }

COFD_Border* COFD_Border::Clone() const {
  COFD_Border* clone = new COFD_Border(*this);
  // Copy reports nothing, so a lost colour or dash pattern shows only in this comparison.
  if (clone && ((m_pColor && !clone->m_pColor) || clone->m_DashPattern.GetSize() != m_DashPattern.GetSize())) {
    delete clone;
    return nullptr;
  }
  return clone;
}

void COFD_Border::Copy(const COFD_Border& source) {
  if (&source == this) return;
  // The clone comes first: the colour deleted below may be the source's.
  COFD_Color* color = source.m_pColor ? source.m_pColor->Clone() : nullptr;
  m_fLineWidth = source.m_fLineWidth;
  m_fHorizonalCornerRadius = source.m_fHorizonalCornerRadius;
  m_fVerticalCornerRadius = source.m_fVerticalCornerRadius;
  m_fDashOffset = source.m_fDashOffset;
  m_DashPattern.Copy(source.m_DashPattern);
  SetColor(color);
}

void COFD_Border::SetColor(COFD_Color* color) {
  // Setting the colour already held must do nothing, or it would be deleted and kept.
  if (color == m_pColor) return;
  delete m_pColor;
  m_pColor = color;
}

int COFD_Border::Load(COFD_ResourceContainer* container, ICA_XMLNode* element) {
  if (!element) return 1;
  float width = element->GetAttrFloat("LineWidth", m_fLineWidth);
  // Tiny negatives pass: -0.00005 is stored, while -1 keeps the earlier width.
  if (width > -0.0001f) m_fLineWidth = width;
  m_fHorizonalCornerRadius = element->GetAttrFloat("HorizonalCornerRadius", 0);
  m_fVerticalCornerRadius = element->GetAttrFloat("VerticalCornerRadius", 0);
  m_fDashOffset = element->GetAttrFloat("DashOffset", 0);
  const char* dashes = element->FindAttr("DashPattern");
  CCA_ArrayTemplate<float> pattern = OFD_StringToArray(dashes, 0);
  // The array is sized once for all the text's numbers.
  if (dashes && pattern.GetSize() == 0 && *OFD_SkipBlanks(dashes)) return 0;
  m_DashPattern.Copy(pattern);
  // A shorter array is the sign that the copy failed.
  if (m_DashPattern.GetSize() != pattern.GetSize()) return 0;
  ICA_XMLNode* child = element->CountChildren() > 0 ? element->GetElement("BorderColor") : nullptr;
  if (!child) return 1;
  COFD_Color* color = new COFD_Color;
  if (!color) return 0;
  color->Load(container, child, nullptr);
  // An invalid colour is dropped without failing the load; a valid one passes to the border.
  if (color->IsValidity())
    SetColor(color);
  else
    delete color;
  return 1;
}
