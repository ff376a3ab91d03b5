#ifndef OFDKIT_BASE_CCA_GRECT_H
#define OFDKIT_BASE_CCA_GRECT_H

#include "ofdkit/base/CA_Defines.h"

struct OFDKIT_API CCA_GPoint {
  float x = 0;
  float y = 0;
  CCA_GPoint() = default;
  CCA_GPoint(float px, float py) : x(px), y(py) {}
  bool operator==(const CCA_GPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CCA_GPoint& o) const { return !(*this == o); }
};

struct OFDKIT_API CCA_Size {
  int width = 0;
  int height = 0;
  CCA_Size() = default;
  CCA_Size(int w, int h) : width(w), height(h) {}
  bool operator==(const CCA_Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const CCA_Size& o) const { return !(*this == o); }
};

// Integer rectangle (device pixels).
struct OFDKIT_API CCA_Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  CCA_Rect() = default;
  CCA_Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
};

// Float rectangle with y growing downwards (top <= bottom when normal).
struct OFDKIT_API CCA_GRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  CCA_GRect() = default;
  CCA_GRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  // No area: width or height not positive.
  bool IsRectEmpty() const { return !(right > left) || !(bottom > top); }
  // All four coordinates zero.
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool EqualRect(const CCA_GRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  // Left and top edges inside, right and bottom edges outside.
  bool PtInRect(const CCA_GPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool PtInRect(float x, float y) const { return PtInRect(CCA_GPoint(x, y)); }
  // Swaps edges so that left <= right and top <= bottom.
  void Normalize();
  // Both rectangles are normalised first. Union: the smallest rectangle holding
  // both (an empty rectangle counts by its edges). Intersect: the common part,
  // or the zero rectangle when they do not meet.
  void Union(const CCA_GRect& o);
  void Intersect(const CCA_GRect& o);
  void Inflate(float dx, float dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
  void Offset(float dx, float dy) { left += dx; top += dy; right += dx; bottom += dy; }
};

#endif
