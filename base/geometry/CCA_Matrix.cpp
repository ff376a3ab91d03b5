/*
 * Composes, inverts and applies 2D affine transformations on row vectors. Translate, Scale and
 * Rotate each build an elementary matrix and hand it to Concat, where prepend decides which side
 * it is multiplied on. Points, rectangles and unit lengths are then computed from the six stored
 * floats.
 */
#include "ofdkit/base/CCA_Matrix.h"

#include <cmath>

namespace {

// first * second: the transformation of first followed by that of second.
CCA_Matrix Multiply(const CCA_Matrix& m, const CCA_Matrix& n) {
  return CCA_Matrix(m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c, m.c * n.b + m.d * n.d,
                    m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f);
}

}  // namespace

void CCA_Matrix::Set(float pa, float pb, float pc, float pd, float pe, float pf) {
  a = pa;
  b = pb;
  c = pc;
  d = pd;
  e = pe;
  f = pf;
}

bool CCA_Matrix::operator==(const CCA_Matrix& o) const {
  return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f;
}

// With prepend, other acts on a point before this matrix does. Scaling by 2 after a translation by
// 10 maps x to 2x + 20 when appended, but to 2x + 10 when prepended.
void CCA_Matrix::Concat(const CCA_Matrix& other, bool prepend) {
  *this = prepend ? Multiply(other, *this) : Multiply(*this, other);
}

void CCA_Matrix::Translate(float x, float y, bool prepend) { Concat(CCA_Matrix(1, 0, 0, 1, x, y), prepend); }

void CCA_Matrix::Scale(float sx, float sy, bool prepend) { Concat(CCA_Matrix(sx, 0, 0, sy, 0, 0), prepend); }

void CCA_Matrix::Rotate(float radians, bool prepend) {
  float cosine = std::cos(radians);
  float sine = std::sin(radians);
  Concat(CCA_Matrix(cosine, sine, -sine, cosine, 0, 0), prepend);
}

bool CCA_Matrix::Invert() {
  // Double precision keeps nearly singular but valid matrices invertible.
  double det = (double)a * d - (double)b * c;
  if (det == 0 || !std::isfinite(det)) return false;
  double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  double ie = ((double)c * f - (double)d * e) / det;
  double iff = ((double)b * e - (double)a * f) / det;
  CCA_Matrix inverse((float)ia, (float)ib, (float)ic, (float)id, (float)ie, (float)iff);
  // Narrowing to float can overflow to infinity, so the parts are checked before *this is
  // overwritten; a failed inversion leaves the matrix unchanged.
  const float parts[] = {inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f};
  for (float part : parts)
    if (!std::isfinite(part)) return false;
  *this = inverse;
  return true;
}

// A singular matrix yields the default matrix here; use Invert to detect the failure.
CCA_Matrix CCA_Matrix::GetInverse() const {
  CCA_Matrix inverse = *this;
  return inverse.Invert() ? inverse : CCA_Matrix();
}

CCA_GPoint CCA_Matrix::TransformPoint(const CCA_GPoint& p) const {
  return CCA_GPoint(a * p.x + c * p.y + e, b * p.x + d * p.y + f);
}

void CCA_Matrix::TransformPoint(float& x, float& y) const {
  CCA_GPoint p = TransformPoint(CCA_GPoint(x, y));
  x = p.x;
  y = p.y;
}

// Returns the upright box around the four mapped corners, which is larger than the mapped shape
// after a skew or an oblique rotation.
CCA_GRect CCA_Matrix::TransformRect(const CCA_GRect& r) const {
  const CCA_GPoint corners[] = {TransformPoint(CCA_GPoint(r.left, r.top)), TransformPoint(CCA_GPoint(r.right, r.top)),
                                TransformPoint(CCA_GPoint(r.right, r.bottom)),
                                TransformPoint(CCA_GPoint(r.left, r.bottom))};
  CCA_GRect box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
  for (const CCA_GPoint& p : corners) box.Union(CCA_GRect(p.x, p.y, p.x, p.y));
  return box;
}

// The length that a unit step along x is mapped to: a = 3 and b = 4 give 5.
float CCA_Matrix::GetXUnit() const {
  if (b == 0) return std::fabs(a);
  if (a == 0) return std::fabs(b);
  return std::hypot(a, b);
}

float CCA_Matrix::GetYUnit() const {
  if (c == 0) return std::fabs(d);
  if (d == 0) return std::fabs(c);
  return std::hypot(c, d);
}
