#ifndef OFDKIT_CONTENT_COFD_PATHOBJECT_H
#define OFDKIT_CONTENT_COFD_PATHOBJECT_H

#include "ofdkit/base/CCA_Path.h"
#include "ofdkit/content/COFD_PageObject.h"

class COFD_ResourceContainer;
class ICA_XMLNode;

// How a filled path decides what is inside.
enum OFD_PathFillRule : int {
  OFD_PATHFILLRULE_NONZERO = 0,
  OFD_PATHFILLRULE_EVENODD = 1,
};

// A PathObject: an outline, stroked and filled with the object's line
// attributes and colours. A new one strokes in black, does not fill, has a
// transparent fill colour and the non-zero rule. The object owns its path.
class OFDKIT_API COFD_PathObject : public COFD_PageObject {
public:
  explicit COFD_PathObject(int runtime = 0);
  // An object that is not runtime, copied from the source as Copy does.
  COFD_PathObject(const COFD_PathObject& source);
  COFD_PathObject& operator=(const COFD_PathObject&) = delete;

  // A new path object with the document's next ID (a runtime ID for a
  // runtime object), on no page; null when the container has no document or
  // memory runs out.
  static COFD_PathObject* Create(COFD_ResourceContainer* container, int runtime = 0);
  // A new object read from a path element: the graphic-unit attributes, its
  // draw parameters over those of `inherited` (a DrawParam element, may be
  // null), actions and clips, then Stroke, Fill, Rule and AbbreviatedData.
  // Attributes it does not read are kept for the writer. The object belongs
  // to the caller and is on no page. Null when memory runs out.
  static COFD_PathObject* Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  // Null when memory runs out.
  COFD_PageObject* Clone() const override;
  // The common part as COFD_PageObject::Copy gives it, then Stroke, Fill,
  // Rule and the path whatever the runtime values.
  void Copy(const COFD_PathObject& source);

  int IsStroke() const { return m_bStroke; }
  void SetStroke(int stroke) { m_bStroke = stroke; }
  int IsFill() const { return m_bFill; }
  void SetFill(int fill) { m_bFill = fill; }
  OFD_PathFillRule GetRule() const { return m_Rule; }
  void SetRule(OFD_PathFillRule rule) { m_Rule = rule; }
  CCA_Path& GetPath() { return m_Path; }
  const CCA_Path& GetPath() const { return m_Path; }
  // Copies the path.
  void SetPath(const CCA_Path& path) { m_Path.Copy(path); }

protected:
  // An object without its start colours, for a reader that gives them after
  // its own.
  struct WithoutColors {};
  COFD_PathObject(int runtime, WithoutColors);
  ~COFD_PathObject() override;
  // 0 when memory ran out.
  int _Load(COFD_ResourceContainer* container, ICA_XMLNode* element, ICA_XMLNode* inherited);

  int m_bStroke;
  int m_bFill;
  OFD_PathFillRule m_Rule;
  CCA_Path m_Path;
};

#endif
