/*
 * Checks rectangle and affine matrix arithmetic against numbers worked out by hand. The rectangle
 * tests pin down edge rules, flipped input and empty results, while the matrix tests cover
 * composition order, inversion and bounding boxes. Two helpers compare whole rectangles or points;
 * the point helper allows a small absolute error because rotations go through floating-point
 * trigonometry.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Matrix.h"

namespace {

const float kPi = 3.14159265f;

void ExpectRect(const CCA_GRect& r, float left, float top, float right, float bottom) {
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.top, top);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
}

void ExpectPoint(const CCA_GPoint& p, float x, float y) {
  // A relative float comparison would fail here: a quarter turn leaves a tiny residue where
  // exactly 0 is expected.
  EXPECT_NEAR(p.x, x, 1e-4);
  EXPECT_NEAR(p.y, y, 1e-4);
}

TEST(RectTest, EmptinessAndContainment) {
  EXPECT_TRUE(CCA_GRect().IsRectEmpty());
  EXPECT_TRUE(CCA_GRect().IsRectNull());
  // Zero height makes a rectangle empty but not null, as the last check of this group confirms.
  EXPECT_TRUE(CCA_GRect(0, 0, 10, 0).IsRectEmpty());
  EXPECT_TRUE(CCA_GRect(10, 0, 0, 10).IsRectEmpty());
  EXPECT_FALSE(CCA_GRect(0, 0, 210, 297).IsRectEmpty());
  EXPECT_FALSE(CCA_GRect(0, 0, 10, 0).IsRectNull());

  CCA_GRect box(10, 20, 30, 40);
  // Left and top edges belong to the box, right and bottom edges do not, so adjoining boxes never
  // share a point.
  EXPECT_TRUE(box.PtInRect(10, 20));
  EXPECT_TRUE(box.PtInRect(29.99f, 39.99f));
  EXPECT_FALSE(box.PtInRect(30, 25));
  EXPECT_FALSE(box.PtInRect(15, 40));
  EXPECT_FALSE(box.PtInRect(9.99f, 25));
  EXPECT_TRUE(box.EqualRect(CCA_GRect(10, 20, 30, 40)));
  EXPECT_FALSE(box.EqualRect(CCA_GRect(10, 20, 30, 41)));
}

TEST(RectTest, NormalizeUnionIntersect) {
  CCA_GRect flipped(30, 40, 10, 20);
  flipped.Normalize();
  ExpectRect(flipped, 10, 20, 30, 40);

  CCA_GRect u(0, 0, 10, 10);
  // The argument is flipped and counts as (5, -5, 25, 15), which stretches the box to (0, -5, 25,
  // 15).
  u.Union(CCA_GRect(25, 15, 5, -5));
  ExpectRect(u, 0, -5, 25, 15);

  CCA_GRect i(0, 0, 10, 10);
  i.Intersect(CCA_GRect(12, 8, 5, 2));
  ExpectRect(i, 5, 2, 10, 8);

  CCA_GRect apart(0, 0, 10, 10);
  // Disjoint boxes collapse to all zeros, whereas boxes sharing an edge keep its position with
  // zero width.
  apart.Intersect(CCA_GRect(20, 20, 30, 30));
  EXPECT_TRUE(apart.IsRectNull());

  CCA_GRect touching(0, 0, 10, 10);
  touching.Intersect(CCA_GRect(10, 0, 20, 10));
  ExpectRect(touching, 10, 0, 10, 10);
  EXPECT_TRUE(touching.IsRectEmpty());

  CCA_GRect moved(0, 0, 10, 10);
  moved.Offset(5, -5);
  moved.Inflate(1, 2);
  ExpectRect(moved, 4, -7, 16, 7);
}

TEST(MatrixTest, RowVectorConventionAndComposition) {
  CCA_Matrix m(1, 2, 3, 4, 5, 6);
  // x becomes a*x + c*y + e = 9 and y becomes b*x + d*y + f = 12.
  ExpectPoint(m.TransformPoint(CCA_GPoint(1, 1)), 1 + 3 + 5, 2 + 4 + 6);

  // Appending applies the new transformation after the old one.
  CCA_Matrix scaleThenMove;
  scaleThenMove.Scale(2, 3);
  scaleThenMove.Translate(10, 20);
  ExpectPoint(scaleThenMove.TransformPoint(CCA_GPoint(1, 1)), 12, 23);

  CCA_Matrix moveThenScale;
  moveThenScale.Scale(2, 3);
  // The true flag puts the move before the scale: (1, 1) goes to (11, 21), then to (22, 63).
  moveThenScale.Translate(10, 20, true);
  ExpectPoint(moveThenScale.TransformPoint(CCA_GPoint(1, 1)), 22, 63);

  CCA_Matrix a(2, 0, 0, 2, 1, 1), b(0, 1, -1, 0, 0, 0);
  CCA_Matrix ab = a;
  // For (3, 4), a then b gives (7, 9) and then (-9, 7); the prepended order gives (-4, 3) and then
  // (-7, 7).
  ab.Concat(b);
  CCA_Matrix ba = a;
  ba.Concat(b, true);
  CCA_GPoint p(3, 4);
  ExpectPoint(ab.TransformPoint(p), b.TransformPoint(a.TransformPoint(p)).x, b.TransformPoint(a.TransformPoint(p)).y);
  ExpectPoint(ba.TransformPoint(p), a.TransformPoint(b.TransformPoint(p)).x, a.TransformPoint(b.TransformPoint(p)).y);
  EXPECT_NE(ab, ba);

  CCA_Matrix rotated;
  rotated.Rotate(kPi / 2);
  ExpectPoint(rotated.TransformPoint(CCA_GPoint(1, 0)), 0, 1);
  ExpectPoint(rotated.TransformPoint(CCA_GPoint(0, 1)), -1, 0);

  float x = 2, y = 5;
  CCA_Matrix(1, 0, 0, 1, -2, 3).TransformPoint(x, y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 8);
}

TEST(MatrixTest, UnitMatrixAndEquality) {
  CCA_Matrix m;
  EXPECT_TRUE(m.IsUnitMatrix());
  m.Set(1, 0, 0, 1, 0, 0.5f);
  EXPECT_FALSE(m.IsUnitMatrix());
  m.SetIdentity();
  EXPECT_TRUE(m.IsUnitMatrix());
  EXPECT_EQ(m, CCA_Matrix(1, 0, 0, 1, 0, 0));
}

TEST(MatrixTest, InvertUndoesAndRefusesSingular) {
  CCA_Matrix m;
  m.Rotate(0.7f);
  m.Scale(2, 0.5f);
  m.Translate(30, -12);
  CCA_Matrix inverse = m.GetInverse();
  CCA_GPoint p(7, 11);
  CCA_GPoint back = inverse.TransformPoint(m.TransformPoint(p));
  ExpectPoint(back, 7, 11);
  CCA_Matrix product = m;
  product.Concat(inverse);
  EXPECT_NEAR(product.a, 1, 1e-5);
  EXPECT_NEAR(product.b, 0, 1e-5);
  EXPECT_NEAR(product.e, 0, 1e-4);

  CCA_Matrix singular(1, 2, 2, 4, 5, 6);
  // The determinant is 1*4 - 2*2 = 0. Invert must report failure and keep the matrix, while
  // GetInverse falls back to identity.
  EXPECT_FALSE(singular.Invert());
  EXPECT_EQ(singular, CCA_Matrix(1, 2, 2, 4, 5, 6));
  EXPECT_TRUE(singular.GetInverse().IsUnitMatrix());

  // Tiny but regular scales (micrometre units) still invert.
  CCA_Matrix tiny(1e-4f, 0, 0, 1e-4f, 0, 0);
  // The determinant is about 1e-8, so a coarse fixed cutoff for singularity would wrongly refuse
  // this matrix.
  ASSERT_TRUE(tiny.Invert());
  EXPECT_NEAR(tiny.a, 1e4f, 1);
}

TEST(MatrixTest, TransformRectBoundsAllCorners) {
  CCA_Matrix rotated;
  rotated.Rotate(kPi / 2);
  // The turn maps (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10) and the bounds span
  // -20..0 by 0..10.
  CCA_GRect box = rotated.TransformRect(CCA_GRect(0, 0, 10, 20));
  EXPECT_NEAR(box.left, -20, 1e-4);
  EXPECT_NEAR(box.top, 0, 1e-4);
  EXPECT_NEAR(box.right, 0, 1e-4);
  EXPECT_NEAR(box.bottom, 10, 1e-4);

  CCA_GRect mirrored = CCA_Matrix(-1, 0, 0, 1, 0, 0).TransformRect(CCA_GRect(1, 2, 3, 4));
  ExpectRect(mirrored, -3, 2, -1, 4);
}

TEST(MatrixTest, UnitsAreLengthsOfTransformedAxes) {
  // The lengths are sqrt(3*3 + 4*4) = 5 and sqrt(0 + 2*2) = 2; signs and the translation of 9 drop
  // out.
  EXPECT_FLOAT_EQ(CCA_Matrix(3, 4, 0, -2, 9, 9).GetXUnit(), 5);
  EXPECT_FLOAT_EQ(CCA_Matrix(3, 4, 0, -2, 9, 9).GetYUnit(), 2);
  EXPECT_FLOAT_EQ(CCA_Matrix(-2, 0, 6, 8, 0, 0).GetXUnit(), 2);
  EXPECT_FLOAT_EQ(CCA_Matrix(-2, 0, 6, 8, 0, 0).GetYUnit(), 10);
}

}  // namespace
