#ifndef OFDKIT_CONTENT_COFD_SHADING_H
#define OFDKIT_CONTENT_COFD_SHADING_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class COFD_Color;
class COFD_ColorSpace;
class COFD_ContentSerialize;
class COFD_ResourceContainer;
class ICA_XMLNode;

enum OFD_ShadingType {
  OFD_SHADING_AXIAL = 0,
  OFD_SHADING_RADIAL = 1,
  OFD_SHADING_GOURAUD = 2,
  OFD_SHADING_LAGOURAUD = 3,
};

enum OFD_ShadingMapType {
  OFD_SHADINGMAP_NONE = 0,
  OFD_SHADINGMAP_REPEAT = 1,
  OFD_SHADINGMAP_REFLECT = 2,
};

// One colour stop of an axial or radial shading. Position -1 means none was
// given; the colour (null for none) belongs to the shading.
struct OFDKIT_API OFD_ShadingSegment {
  float Position;
  COFD_Color* Color;
};

// A shading a colour paints with: axial, radial, Gouraud (free vertices) or
// lattice Gouraud (vertices in rows). A shading owns its segment colours
// and, for the Gouraud kinds, its vertices and back colour; copies are deep.
// What its element held that no reader takes is kept and written back.
class OFDKIT_API COFD_Shading : public CCA_Object {
public:
  virtual ~COFD_Shading();
  COFD_Shading& operator=(const COFD_Shading&) = delete;

  // A new caller-owned shading of the same kind with copies of everything
  // it owns; null in the base and when memory runs out.
  virtual COFD_Shading* Clone() const;
  // Destroys the shading, whatever its kind.
  void Release();

  OFD_ShadingType GetShadingType() const { return m_Type; }
  OFD_ShadingMapType GetMapType() const { return m_MapType; }
  void SetMapType(OFD_ShadingMapType type) { m_MapType = type; }
  // -1 when none was given.
  float GetMapUnit() const { return m_fMapUnit; }
  void SetMapUnit(float unit) { m_fMapUnit = unit; }
  int GetExtend() const { return m_nExtend; }
  void SetExtend(int extend) { m_nExtend = extend; }
  const CCA_GPoint& GetStartPoint() const { return m_StartPoint; }
  void SetStartPoint(const CCA_GPoint& point) { m_StartPoint = point; }
  const CCA_GPoint& GetEndPoint() const { return m_EndPoint; }
  void SetEndPoint(const CCA_GPoint& point) { m_EndPoint = point; }
  // The fallback space of the segment colours read after it is set; not owned.
  COFD_ColorSpace* GetColorSpace() const { return m_pColorSpace; }
  void SetColorSpace(COFD_ColorSpace* space) { m_pColorSpace = space; }

  int GetSegmentCount() const { return m_Segments.GetSize(); }
  // The index must be below the count.
  OFD_ShadingSegment& GetSegment(int index) { return m_Segments[index]; }
  const OFD_ShadingSegment& GetSegment(int index) const { return m_Segments[index]; }
  // Stores the position and takes the colour (null allowed) in place of the
  // segment's own, growing the list to index + 1 with segments of position
  // 0 and no colour. 0, with the colour not taken, for a negative index or
  // when memory runs out.
  int SetSegment(int index, float position, COFD_Color* color);

protected:
  explicit COFD_Shading(OFD_ShadingType type);
  // The common part and kept XML of the source, deep; the type stays.
  COFD_Shading(const COFD_Shading& source);

  // Reads the common attributes and the Segment children, then completes
  // the positions. A segment colour that is a pattern or shading leaves no
  // segments. 0 when memory ran out (what was read stays).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // Keeps what the element holds besides the attributes and children named.
  int KeepUnread(const ICA_XMLNode* element, const char* const* readAttrs, const char* const* readChildren);
  // The common part of the source and copies of its segments and kept XML
  // in place of this one's; the type and colour space stay. 0, with this
  // shading as it was, when memory ran out.
  int Copy(const COFD_Shading& source);
  void ReleaseSegments();

  OFD_ShadingType m_Type;
  OFD_ShadingMapType m_MapType;
  float m_fMapUnit;
  int m_nExtend;
  CCA_GPoint m_StartPoint;
  CCA_GPoint m_EndPoint;
  CCA_ArrayTemplate<OFD_ShadingSegment> m_Segments;
  // What each Segment element held besides its Position and Color, null for
  // nothing; one entry per segment.
  CCA_ArrayTemplate<ICA_XMLNode*> m_SegmentUnread;
  COFD_ColorSpace* m_pColorSpace;
  ICA_XMLNode* m_pUnread;

  friend class COFD_ContentSerialize;
};

class OFDKIT_API COFD_AxialShading : public COFD_Shading {
public:
  COFD_AxialShading();
  COFD_AxialShading(const COFD_AxialShading& source);

  // Reads an AxialShd element into this new shading; its colour space, when
  // set first, is the fallback of the segment colours. 0 for null, or when
  // memory ran out (what was read stays).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  COFD_Shading* Clone() const override;
  // Each kind's Copy takes the source's values and copies of what it owns in
  // place of this shading's; 0, with this one as it was, when memory ran out.
  int Copy(const COFD_AxialShading& source) { return COFD_Shading::Copy(source); }
};

class OFDKIT_API COFD_RadialShading : public COFD_Shading {
public:
  COFD_RadialShading();
  COFD_RadialShading(const COFD_RadialShading& source);

  // Reads a RadialShd element into this new shading; its colour space, when
  // set first, is the fallback of the segment colours. 0 for null, or when
  // memory ran out (what was read stays).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  COFD_Shading* Clone() const override;
  int Copy(const COFD_RadialShading& source);

  float GetEccentricity() const { return m_fEccentricity; }
  void SetEccentricity(float value) { m_fEccentricity = value; }
  float GetAngle() const { return m_fAngle; }
  void SetAngle(float value) { m_fAngle = value; }
  float GetStartRadius() const { return m_fStartRadius; }
  void SetStartRadius(float value) { m_fStartRadius = value; }
  float GetEndRadius() const { return m_fEndRadius; }
  void SetEndRadius(float value) { m_fEndRadius = value; }

private:
  float m_fEccentricity;
  float m_fAngle;
  float m_fStartRadius;
  float m_fEndRadius;
};

// A vertex of a Gouraud shading: X, Y, EdgeFlag and an owned colour (none
// by default). Copies are deep.
class OFDKIT_API COFD_GouraudPoint : public CCA_Object {
public:
  COFD_GouraudPoint();
  COFD_GouraudPoint(float x, float y, int edgeFlag);
  COFD_GouraudPoint(const COFD_GouraudPoint& source);
  COFD_GouraudPoint& operator=(const COFD_GouraudPoint& source);
  ~COFD_GouraudPoint();

  // Reads a Point element: X, Y, EdgeFlag and a Color child read in no
  // fallback space. 0 for null, or when memory ran out.
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // Null when memory runs out.
  COFD_GouraudPoint* Clone() const;
  // The source's values, a clone of its colour and of what it kept.
  void Copy(const COFD_GouraudPoint* source);

  float GetX() const { return m_fX; }
  void SetX(float x) { m_fX = x; }
  float GetY() const { return m_fY; }
  void SetY(float y) { m_fY = y; }
  int GetEdgeFlag() const { return m_nEdgeFlag; }
  void SetEdgeFlag(int flag) { m_nEdgeFlag = flag; }
  COFD_Color* GetColor() const { return m_pColor; }
  // Frees the colour held before and takes the one given (null allowed).
  void SetColor(COFD_Color* color);

private:
  float m_fX;
  float m_fY;
  int m_nEdgeFlag;
  COFD_Color* m_pColor;
  ICA_XMLNode* m_pUnread;

  friend class COFD_ContentSerialize;
};

// Free vertices, and a colour behind them.
class OFDKIT_API COFD_GouraudShd : public COFD_Shading {
public:
  COFD_GouraudShd();
  COFD_GouraudShd(const COFD_GouraudShd& source);
  ~COFD_GouraudShd() override;

  // Reads a GouraudShd element into this new shading; its colour space, when
  // set first, is the fallback of the segment colours. 0 for null, or when
  // memory ran out (what was read stays).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  COFD_Shading* Clone() const override;
  // The source's values and clones of its vertices and back colour.
  int Copy(const COFD_GouraudShd& source);

  // The kind's own Extend, read from the same attribute as the common one.
  int GetExtend() const { return m_nOwnExtend; }
  void SetExtend(int extend) { m_nOwnExtend = extend; }
  int GetPointCount() const { return m_Points.GetSize(); }
  // Null outside 0 .. count - 1.
  COFD_GouraudPoint* GetPoint(int index) const;
  // Sets X, Y and EdgeFlag of the vertex at the index and frees its colour;
  // past the end the list grows with default vertices. The last argument is
  // not used. 0 for a negative index or when memory runs out.
  int SetPoint(int index, float x, float y, int edgeFlag, COFD_GouraudPoint* vertex = nullptr);
  COFD_Color* GetBackColor() const { return m_pBackColor; }
  // Frees the colour held before and takes the one given (null allowed).
  void SetBackColor(COFD_Color* color);

protected:
  explicit COFD_GouraudShd(OFD_ShadingType type);
  // The kind's part after the common one: Extend, the Point children and
  // BackColor. 0 when memory ran out.
  int LoadVertices(COFD_ResourceContainer* container, ICA_XMLNode* element);
  void ReleasePoints();

  int m_nOwnExtend;
  CCA_ArrayTemplate<COFD_GouraudPoint*> m_Points;
  COFD_Color* m_pBackColor;
};

// Vertices in rows of VerticesPerRow.
class OFDKIT_API COFD_LaGouraudShd : public COFD_GouraudShd {
public:
  COFD_LaGouraudShd();
  COFD_LaGouraudShd(const COFD_LaGouraudShd& source);

  // Reads a LaGouraudShd element into this new shading; its colour space, when
  // set first, is the fallback of the segment colours. 0 for null, or when
  // memory ran out (what was read stays).
  int Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  COFD_Shading* Clone() const override;
  int Copy(const COFD_LaGouraudShd& source);

  int GetVerticesPerRow() const { return m_nVerticesPerRow; }
  void SetVerticesPerRow(int count) { m_nVerticesPerRow = count; }

private:
  int m_nVerticesPerRow;
};

#endif
