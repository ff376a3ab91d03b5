#ifndef OFDKIT_BASE_CCA_PATH_H
#define OFDKIT_BASE_CCA_PATH_H

#include "ofdkit/base/CCA_Matrix.h"

// Point kinds (bits 8-15 of a point's flag) and figure markers (low byte).
enum {
  CA_PATH_MOVETO = 0x100,
  CA_PATH_LINETO = 0x200,
  CA_PATH_QUADTO = 0x400,
  CA_PATH_CUBICTO = 0x800,
  CA_PATH_ARCTO = 0x1000,
  CA_PATH_KINDMASK = 0xFF00,
  CA_PATH_FIGURESTART = 1,
  CA_PATH_FIGURECLOSE = 2,
  CA_PATH_MARKMASK = 0xFF,
};

struct CCA_PathPoint {
  float x;
  float y;
  int flag;
};

// A list of flagged points. A quadratic curve stores (control, end), a cubic
// (control 1, control 2, end), an arc four points: (rx, ry), (angle in
// radians, large-arc), (sweep, 0), (end x, end y).
class OFDKIT_API CCA_Path {
public:
  CCA_Path() noexcept : m_pPoints(nullptr), m_Count(0), m_Capacity(0) {}
  CCA_Path(const CCA_Path& other);
  CCA_Path(CCA_Path&& other) noexcept;
  ~CCA_Path();
  CCA_Path& operator=(const CCA_Path& other);
  CCA_Path& operator=(CCA_Path&& other) noexcept;

  int GetPointCount() const { return m_Count; }
  const CCA_PathPoint& GetPoint(int index) const { return m_pPoints[index]; }
  const CCA_PathPoint* GetPoints() const { return m_pPoints; }
  bool IsEmpty() const { return m_Count == 0; }

  // Each returns false, leaving the path unchanged, when memory runs out.
  bool StartFigure(float x, float y);
  bool MoveTo(float x, float y);
  bool LineTo(float x, float y);
  bool QuadraticBezierTo(float x1, float y1, float x2, float y2);
  bool CubicBezierTo(float x1, float y1, float x2, float y2, float x3, float y3);
  bool ArcTo(float rx, float ry, float angle, float largeArc, float sweep, float x, float y);
  // Marks the last point as closing its figure.
  void CloseFigure();
  // A closed figure of the rectangle's four corners.
  bool AppendRect(float left, float top, float right, float bottom);
  bool Append(const CCA_Path& other);
  void Copy(const CCA_Path& other) { *this = other; }
  void Clear() { m_Count = 0; }

  // True when the path is one axis-aligned rectangle with an area: a start or
  // move and three lines, or four lines back to the start; the figure need not
  // be marked closed. Its normalised box goes to rect.
  bool IsRect(CCA_GRect* rect = nullptr) const;
  // Box of all stored points (arc parameters excluded; the zero rectangle for
  // an empty path).
  CCA_GRect GetBoundingBox() const;
  // Transforms the points. An arc keeps its meaning: its end point is
  // transformed, its radii and angle become those of the transformed ellipse,
  // and a mirroring matrix flips its sweep flag.
  void Transform(const CCA_Matrix& matrix);

private:
  // Room for extra more points; false when memory runs out.
  bool Reserve(int extra);
  bool AddPoint(float x, float y, int flag);
  CCA_PathPoint* m_pPoints;
  int m_Count;
  int m_Capacity;
};

#endif
