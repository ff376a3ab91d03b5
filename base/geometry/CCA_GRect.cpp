/*
 * Puts rectangle edges in order and combines rectangles, normalizing both operands first, the
 * argument through a copy.
 */
#include "ofdkit/base/CCA_GRect.h"

#include <algorithm>

void CCA_GRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

void CCA_GRect::Union(const CCA_GRect& o) {
  CCA_GRect other = o;
  other.Normalize();
  Normalize();
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

void CCA_GRect::Intersect(const CCA_GRect& o) {
  CCA_GRect other = o;
  other.Normalize();
  Normalize();
  left = std::max(left, other.left);
  top = std::max(top, other.top);
  right = std::min(right, other.right);
  bottom = std::min(bottom, other.bottom);
  // Rectangles that only touch pass this test and leave a result of zero width or height.
  if (left > right || top > bottom) *this = CCA_GRect();
}
