#include "ofdkit/base/CCA_Path.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ofdkit/base/CA_Memory.h"

namespace {

const double kPi = 3.14159265358979323846;

int KindOf(const CCA_PathPoint& p) { return p.flag & CA_PATH_KINDMASK; }

// Number of points of the segment that starts at index: the data points of a
// curve or arc follow the point that names the segment.
int SegmentLength(const CCA_PathPoint* points, int count, int index) {
  int n = 1;
  switch (KindOf(points[index])) {
    case CA_PATH_QUADTO: n = 2; break;
    case CA_PATH_CUBICTO: n = 3; break;
    case CA_PATH_ARCTO: n = 4; break;
    default: break;
  }
  return std::min(n, count - index);
}

// The angle of the same axis that lies within a quarter turn of reference.
double NearestAxisAngle(double angle, double reference) {
  return reference + std::remainder(angle - reference, kPi);
}

// Maps the ellipse of an arc through the linear part of the matrix: the image
// of an ellipse is an ellipse whose radii are the singular values of
// L * R(angle) * diag(rx, ry). The new radius x stays on the axis that the old
// one was mapped to, so a rotation or uniform scale keeps the arc's form.
void TransformArcShape(const CCA_Matrix& m, CCA_PathPoint& radii, CCA_PathPoint& angleLarge, CCA_PathPoint& sweep) {
  double rx = radii.x, ry = radii.y, angle = angleLarge.x;
  double cosine = std::cos(angle), sine = std::sin(angle);
  // Column form of the row-vector matrix: (x, y) goes to (a x + c y, b x + d y).
  double e11 = (m.a * cosine + m.c * sine) * rx, e21 = (m.b * cosine + m.d * sine) * rx;
  double e12 = (-m.a * sine + m.c * cosine) * ry, e22 = (-m.b * sine + m.d * cosine) * ry;
  double q = (e11 + e22) / 2, r = (e21 - e12) / 2, s = (e11 - e22) / 2, t = (e21 + e12) / 2;
  double sumHalf = std::hypot(q, r), diffHalf = std::hypot(s, t);
  double major = sumHalf + diffHalf, minor = std::fabs(sumHalf - diffHalf);
  double theta = (std::atan2(t, s) + std::atan2(r, q)) / 2;
  double reference = std::atan2(e21, e11);
  if (e11 == 0 && e21 == 0) reference = theta;
  double offset = std::remainder(theta - reference, kPi);
  if (std::fabs(offset) > kPi / 4) {
    std::swap(major, minor);
    theta += kPi / 2;
  }
  radii.x = (float)major;
  radii.y = (float)minor;
  angleLarge.x = (float)NearestAxisAngle(theta, reference);
  // A mirroring matrix turns the arc the other way round.
  if ((double)m.a * m.d - (double)m.b * m.c < 0) sweep.x = sweep.x > 0 ? 0.0f : 1.0f;
}

}  // namespace

CCA_Path::CCA_Path(const CCA_Path& other) : CCA_Path() { *this = other; }

CCA_Path::CCA_Path(CCA_Path&& other) noexcept
    : m_pPoints(other.m_pPoints), m_Count(other.m_Count), m_Capacity(other.m_Capacity) {
  other.m_pPoints = nullptr;
  other.m_Count = 0;
  other.m_Capacity = 0;
}

CCA_Path::~CCA_Path() { CA_FreeMemory(m_pPoints); }

CCA_Path& CCA_Path::operator=(const CCA_Path& other) {
  if (this == &other) return *this;
  if (other.m_Count > m_Capacity) {
    void* block = CA_AllocMemory(sizeof(CCA_PathPoint) * (size_t)other.m_Count);
    if (!block) return *this;
    CA_FreeMemory(m_pPoints);
    m_pPoints = static_cast<CCA_PathPoint*>(block);
    m_Capacity = other.m_Count;
  }
  if (other.m_Count) std::memcpy(m_pPoints, other.m_pPoints, sizeof(CCA_PathPoint) * (size_t)other.m_Count);
  m_Count = other.m_Count;
  return *this;
}

CCA_Path& CCA_Path::operator=(CCA_Path&& other) noexcept {
  if (this != &other) {
    CA_FreeMemory(m_pPoints);
    m_pPoints = other.m_pPoints;
    m_Count = other.m_Count;
    m_Capacity = other.m_Capacity;
    other.m_pPoints = nullptr;
    other.m_Count = 0;
    other.m_Capacity = 0;
  }
  return *this;
}

bool CCA_Path::Reserve(int extra) {
  if (extra <= m_Capacity - m_Count) return true;
  if (extra > INT_MAX - m_Count) return false;
  int needed = m_Count + extra;
  int grown = m_Capacity > INT_MAX / 2 ? INT_MAX : std::max(m_Capacity * 2, 16);
  if (grown < needed) grown = needed;
  void* block = CA_ReallocMemory(m_pPoints, sizeof(CCA_PathPoint) * (size_t)grown);
  if (!block) return false;
  m_pPoints = static_cast<CCA_PathPoint*>(block);
  m_Capacity = grown;
  return true;
}

bool CCA_Path::AddPoint(float x, float y, int flag) {
  if (!Reserve(1)) return false;
  m_pPoints[m_Count++] = CCA_PathPoint{x, y, flag};
  return true;
}

bool CCA_Path::StartFigure(float x, float y) { return AddPoint(x, y, CA_PATH_FIGURESTART); }
bool CCA_Path::MoveTo(float x, float y) { return AddPoint(x, y, CA_PATH_MOVETO); }
bool CCA_Path::LineTo(float x, float y) { return AddPoint(x, y, CA_PATH_LINETO); }

bool CCA_Path::QuadraticBezierTo(float x1, float y1, float x2, float y2) {
  if (!Reserve(2)) return false;
  AddPoint(x1, y1, CA_PATH_QUADTO);
  AddPoint(x2, y2, CA_PATH_QUADTO);
  return true;
}

bool CCA_Path::CubicBezierTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (!Reserve(3)) return false;
  AddPoint(x1, y1, CA_PATH_CUBICTO);
  AddPoint(x2, y2, CA_PATH_CUBICTO);
  AddPoint(x3, y3, CA_PATH_CUBICTO);
  return true;
}

bool CCA_Path::ArcTo(float rx, float ry, float angle, float largeArc, float sweep, float x, float y) {
  if (!Reserve(4)) return false;
  AddPoint(rx, ry, CA_PATH_ARCTO);
  AddPoint(angle, largeArc, CA_PATH_ARCTO);
  AddPoint(sweep, 0, CA_PATH_ARCTO);
  AddPoint(x, y, CA_PATH_ARCTO);
  return true;
}

void CCA_Path::CloseFigure() {
  if (m_Count) m_pPoints[m_Count - 1].flag = (m_pPoints[m_Count - 1].flag & ~CA_PATH_MARKMASK) | CA_PATH_FIGURECLOSE;
}

bool CCA_Path::AppendRect(float left, float top, float right, float bottom) {
  if (!Reserve(4)) return false;
  StartFigure(left, top);
  LineTo(right, top);
  LineTo(right, bottom);
  LineTo(left, bottom);
  CloseFigure();
  return true;
}

bool CCA_Path::Append(const CCA_Path& other) {
  int count = other.m_Count;
  if (!count) return true;
  if (!Reserve(count)) return false;
  // After Reserve, so that appending a path to itself copies from the new block.
  std::memcpy(m_pPoints + m_Count, other.m_pPoints, sizeof(CCA_PathPoint) * (size_t)count);
  m_Count += count;
  return true;
}

bool CCA_Path::IsRect(CCA_GRect* rect) const {
  if (m_Count != 4 && m_Count != 5) return false;
  const CCA_PathPoint* p = m_pPoints;
  if (KindOf(p[0]) != 0 && KindOf(p[0]) != CA_PATH_MOVETO) return false;
  for (int i = 1; i < m_Count; ++i)
    if (KindOf(p[i]) != CA_PATH_LINETO) return false;
  if (m_Count == 5 && (p[4].x != p[0].x || p[4].y != p[0].y)) return false;
  bool verticalFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  bool horizontalFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  if (!verticalFirst && !horizontalFirst) return false;
  CCA_GRect box(p[0].x, p[0].y, p[2].x, p[2].y);
  box.Normalize();
  if (box.IsRectEmpty()) return false;
  if (rect) *rect = box;
  return true;
}

CCA_GRect CCA_Path::GetBoundingBox() const {
  CCA_GRect box;
  bool first = true;
  auto add = [&](const CCA_PathPoint& p) {
    CCA_GRect point(p.x, p.y, p.x, p.y);
    if (first)
      box = point;
    else
      box.Union(point);
    first = false;
  };
  for (int i = 0; i < m_Count;) {
    int n = SegmentLength(m_pPoints, m_Count, i);
    if (KindOf(m_pPoints[i]) == CA_PATH_ARCTO) {
      if (n == 4) add(m_pPoints[i + 3]);
    } else {
      for (int k = 0; k < n; ++k) add(m_pPoints[i + k]);
    }
    i += n;
  }
  return box;
}

void CCA_Path::Transform(const CCA_Matrix& matrix) {
  // A pure translation leaves an arc's shape exactly as it was.
  bool moveOnly = matrix.a == 1 && matrix.b == 0 && matrix.c == 0 && matrix.d == 1;
  for (int i = 0; i < m_Count;) {
    int n = SegmentLength(m_pPoints, m_Count, i);
    if (KindOf(m_pPoints[i]) == CA_PATH_ARCTO) {
      if (n == 4) {
        if (!moveOnly) TransformArcShape(matrix, m_pPoints[i], m_pPoints[i + 1], m_pPoints[i + 2]);
        matrix.TransformPoint(m_pPoints[i + 3].x, m_pPoints[i + 3].y);
      }
    } else {
      for (int k = 0; k < n; ++k) matrix.TransformPoint(m_pPoints[i + k].x, m_pPoints[i + k].y);
    }
    i += n;
  }
}
