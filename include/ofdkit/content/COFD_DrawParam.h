#ifndef OFDKIT_CONTENT_COFD_DRAWPARAM_H
#define OFDKIT_CONTENT_COFD_DRAWPARAM_H

#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/CCA_Map.h"

class COFD_Color;

enum OFD_LineJoinType : int {
  OFD_LINEJOIN_MITER = 0,
  OFD_LINEJOIN_ROUND = 1,
  OFD_LINEJOIN_BEVEL = 2,
};

enum OFD_LineCapType : int {
  OFD_LINECAP_BUTT = 0,
  OFD_LINECAP_ROUND = 1,
  OFD_LINECAP_SQUARE = 2,
};

// A draw parameter resource (element "DrawParam"): line attributes and fill
// and stroke colours, with the values of its Relative ancestors folded in
// beneath its own when it is loaded. Later changes to an ancestor are not
// seen. Reading writes nothing. Loaded and created objects belong to their
// container's cache; the object owns its colours.
class OFDKIT_API COFD_DrawParam : public COFD_Resource {
public:
  // The draw parameter of a DrawParam element; null only when memory runs out.
  static COFD_DrawParam* Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // A new DrawParam element with the next ID (a runtime ID and
  // Runtime="true" for runtime) in a document resource file of the
  // container, and the container's object for it; null when no file can take it.
  static COFD_DrawParam* Create(COFD_ResourceContainer* container, int runtime);
  ~COFD_DrawParam();
  // It owns its colours: copies would free them twice.
  COFD_DrawParam(const COFD_DrawParam&) = delete;
  COFD_DrawParam& operator=(const COFD_DrawParam&) = delete;

  float GetLineWidth() const { return m_fLineWidth; }
  OFD_LineJoinType GetLineJoin() const { return m_LineJoin; }
  OFD_LineCapType GetLineCap() const { return m_LineCap; }
  float GetDashOffset() const { return m_fDashOffset; }
  // Changes made through the reference go into the object, not the element.
  CCA_ArrayTemplate<float>& GetDashPattern() { return m_DashPattern; }
  float GetMiterLimit() const { return m_fMiterLimit; }
  // Owned by the draw parameter; null for none.
  COFD_Color* GetFillColor() const { return m_pFillColor; }
  COFD_Color* GetStrokeColor() const { return m_pStrokeColor; }

  // Each stores the value and writes it into the element at once. A value
  // equal to its default removes the attribute, unless the element names a
  // Relative ancestor, whose value would then show through on reading; there
  // the default is written.
  void SetLineWidth(float width);
  void SetLineJoin(OFD_LineJoinType join);
  void SetLineCap(OFD_LineCapType cap);
  // Always written, 0 too.
  void SetDashOffset(float offset);
  // Copies the values; written as a plain number list, empty for none.
  void SetDashPattern(const CCA_ArrayTemplate<float>& pattern);
  void SetMiterLimit(float limit);
  // Each takes the colour over and frees the one held; every FillColor (or
  // StrokeColor) child is replaced by one written from the colour, or by
  // none for null.
  void SetFillColor(COFD_Color* color);
  void SetStrokeColor(COFD_Color* color);

protected:
  COFD_DrawParam(COFD_ResourceContainer* container, ICA_XMLNode* element);
  void _Load();
  // Reads the element with its Relative chain, the most distant ancestor
  // first. The chain stops at the first ID met again (the element's own ID
  // counts) or held in `visited`, which is left as it was given. A chain of
  // any length is walked without recursion and each element is read once.
  void _Load_v2(COFD_ResourceContainer* container, ICA_XMLNode* element, CCA_Map<unsigned int, unsigned int>& visited);

private:
  friend class COFD_ResourceContainer;
  // Reads one element's line attributes over the current values.
  void ReadOwn(ICA_XMLNode* element);
  // Takes over the line attributes of a loaded ancestor; false when memory
  // ran out for the dash pattern.
  bool CopyValues(const COFD_DrawParam& other);
  bool HasRelative() const;
  void ReplaceColor(COFD_Color*& slot, COFD_Color* color, const char* name, int fill);

  float m_fLineWidth;
  OFD_LineJoinType m_LineJoin;
  OFD_LineCapType m_LineCap;
  float m_fDashOffset;
  CCA_ArrayTemplate<float> m_DashPattern;
  float m_fMiterLimit;
  COFD_Color* m_pFillColor;
  COFD_Color* m_pStrokeColor;
  // 1 while the values are what reading its chain gives: the walk was not
  // cut short for want of memory and no setter has run. Only such an object
  // stands in for its chain when a descendant loads.
  int m_bFolded;
};

#endif
