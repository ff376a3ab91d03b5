#ifndef OFDKIT_BASE_CCA_MATRIX_H
#define OFDKIT_BASE_CCA_MATRIX_H

#include "ofdkit/base/CCA_GRect.h"

// Affine matrix [a b 0; c d 0; e f 1] acting on row vectors: x' = a x + c y + e,
// y' = b x + d y + f. The default is the unit matrix.
struct OFDKIT_API CCA_Matrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  CCA_Matrix() = default;
  CCA_Matrix(float pa, float pb, float pc, float pd, float pe, float pf) : a(pa), b(pb), c(pc), d(pd), e(pe), f(pf) {}

  void Set(float pa, float pb, float pc, float pd, float pe, float pf);
  void SetIdentity() { *this = CCA_Matrix(); }
  bool IsUnitMatrix() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  bool operator==(const CCA_Matrix& o) const;
  bool operator!=(const CCA_Matrix& o) const { return !(*this == o); }

  // this = this * other (other applied after this); with prepend, other first.
  void Concat(const CCA_Matrix& other, bool prepend = false);
  void Translate(float x, float y, bool prepend = false);
  void Scale(float sx, float sy, bool prepend = false);
  // Angle in radians.
  void Rotate(float radians, bool prepend = false);
  // False (matrix unchanged) when singular.
  bool Invert();
  // The unit matrix when singular.
  CCA_Matrix GetInverse() const;

  CCA_GPoint TransformPoint(const CCA_GPoint& p) const;
  void TransformPoint(float& x, float& y) const;
  // Bounding box of the four transformed corners.
  CCA_GRect TransformRect(const CCA_GRect& r) const;
  // Lengths of the transformed unit vectors along x and y.
  float GetXUnit() const;
  float GetYUnit() const;
};

#endif
