#ifndef OFDKIT_CONTENT_COFD_PATTERN_H
#define OFDKIT_CONTENT_COFD_PATTERN_H

#include "ofdkit/base/CCA_Matrix.h"
#include "ofdkit/base/CCA_Object.h"

class COFD_ContentSerialize;
class COFD_PageBlock;
class COFD_ResourceContainer;
class ICA_XMLNode;

enum OFD_PatternReflectMethod {
  OFD_PATTERNREFLECT_NONE = 0,
  OFD_PATTERNREFLECT_COLUMN = 1,
  OFD_PATTERNREFLECT_ROW = 2,
  OFD_PATTERNREFLECT_ROWANDCOLUMN = 3,
};

enum OFD_PatternRelativeType {
  OFD_PATTERNRELATIVE_NONE = 0,
  OFD_PATTERNRELATIVE_PAGE = 1,
};

// A tiled cell of page content a colour paints with. The pattern owns its
// cell content; copies are deep. What its element held that no reader takes
// is kept and written back.
class OFDKIT_API COFD_Pattern : public CCA_Object {
public:
  // Width and Height 0, XStep and YStep -1 (none), no reflection, unit CTM,
  // no cell content.
  COFD_Pattern();
  COFD_Pattern(const COFD_Pattern& source);
  COFD_Pattern& operator=(const COFD_Pattern& source);
  ~COFD_Pattern();

  // Reads a Pattern element: Width, Height, XStep and YStep (by default the
  // Width and Height), ReflectMethod, RelativeTo, CTM and the CellContent
  // block. Patterns nest through their cells only so deep: past that the
  // colour holding one is read without it. 0 for null, or when memory ran
  // out (what was read stays).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // Null when memory runs out.
  COFD_Pattern* Clone() const;
  // Every value and a clone of the cell content and of what was kept, in
  // place of this pattern's; 0, with this one as it was, when memory ran out.
  int Copy(const COFD_Pattern* source);

  // The name is spelt so.
  float GetWith() const { return m_fWidth; }
  void SetWith(float width) { m_fWidth = width; }
  float GetHeight() const { return m_fHeight; }
  void SetHeight(float height) { m_fHeight = height; }
  float GetXStep() const { return m_fXStep; }
  void SetXStep(float step) { m_fXStep = step; }
  float GetYStep() const { return m_fYStep; }
  void SetYStep(float step) { m_fYStep = step; }
  OFD_PatternReflectMethod GetReflectMethod() const { return m_ReflectMethod; }
  void SetReflectMethod(OFD_PatternReflectMethod method) { m_ReflectMethod = method; }
  OFD_PatternRelativeType GetRelativeType() const { return m_RelativeTo; }
  void SetRelativeType(OFD_PatternRelativeType type) { m_RelativeTo = type; }
  const CCA_Matrix& GetCTM() const { return m_CTM; }
  void SetCTM(const CCA_Matrix& ctm) { m_CTM = ctm; }
  COFD_PageBlock* GetCellContent() const { return m_pCellContent; }
  // Frees the cell content held before and takes the block given (null
  // allowed); no XML is written.
  void SetCellContent(COFD_PageBlock* block);

private:
  float m_fWidth;
  float m_fHeight;
  float m_fXStep;
  float m_fYStep;
  OFD_PatternReflectMethod m_ReflectMethod;
  OFD_PatternRelativeType m_RelativeTo;
  CCA_Matrix m_CTM;
  COFD_PageBlock* m_pCellContent;
  ICA_XMLNode* m_pUnread;

  friend class COFD_ContentSerialize;
};

#endif
