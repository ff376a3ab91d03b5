#ifndef OFDKIT_CONTENT_COFD_BORDER_H
#define OFDKIT_CONTENT_COFD_BORDER_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Color;
class COFD_ResourceContainer;
class ICA_XMLNode;

// The Border of an image object: its line width, corner radii, dash pattern
// and colour. A new border has LineWidth 0.353, no corner radii, no dashes
// and no colour. The border owns its colour.
class OFDKIT_API COFD_Border : public CCA_Object {
public:
  COFD_Border();
  // The values, the dash pattern and a clone of the colour.
  COFD_Border(const COFD_Border& source);
  COFD_Border& operator=(const COFD_Border&) = delete;
  ~COFD_Border();

  // A new border as the copy constructor makes it; null when memory runs out.
  COFD_Border* Clone() const;
  // The source's values, dash pattern and a clone of its colour (none when
  // it has none) in place of this border's. The source may be this border.
  void Copy(const COFD_Border& source);

  float GetLineWidth() const { return m_fLineWidth; }
  void SetLineWidth(float width) { m_fLineWidth = width; }
  // The attribute is spelt so in the format.
  float GetHorizonalCornerRadius() const { return m_fHorizonalCornerRadius; }
  void SetHorizonalCornerRadius(float radius) { m_fHorizonalCornerRadius = radius; }
  float GetVerticalCornerRadius() const { return m_fVerticalCornerRadius; }
  void SetVerticalCornerRadius(float radius) { m_fVerticalCornerRadius = radius; }
  float GetDashOffset() const { return m_fDashOffset; }
  void SetDashOffset(float offset) { m_fDashOffset = offset; }
  CCA_ArrayTemplate<float>& GetDashPattern() { return m_DashPattern; }
  const CCA_ArrayTemplate<float>& GetDashPattern() const { return m_DashPattern; }
  // Copies the values; an empty array empties the pattern.
  void SetDashPattern(const CCA_ArrayTemplate<float>& pattern) { m_DashPattern.Copy(pattern); }
  // Null for none.
  COFD_Color* GetColor() const { return m_pColor; }
  // Frees the colour held before and takes the one given (null allowed);
  // given the colour it holds already, it keeps it.
  void SetColor(COFD_Color* color);

  // Reads a Border element: LineWidth when above -0.0001, the corner radii
  // and DashOffset (0 when absent), the DashPattern (empty when absent) and
  // a valid BorderColor child in place of the colour. 0 when memory ran out.
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);

private:
  float m_fLineWidth;
  float m_fHorizonalCornerRadius;
  float m_fVerticalCornerRadius;
  float m_fDashOffset;
  CCA_ArrayTemplate<float> m_DashPattern;
  COFD_Color* m_pColor;
};

#endif
