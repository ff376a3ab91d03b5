/*
 * Drives CCA_Path through its drawing calls and compares the stored points, read back one by one,
 * with expected coordinates and flags. ExpectPoints does that comparison for tests that check a
 * whole path, while others read single points, the bounding box or the rectangle check. A path is
 * a flat array in which an arc takes four points, two of them holding parameters, so Transform and
 * GetBoundingBox must treat those apart from real positions. Later tests cover ownership: copies,
 * self-append, moves, and additions made while memory allocation fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Path.h"

namespace {

const float kPi = 3.14159265f;

// One stored point. For the first three points of an arc, x and y are not a position: they hold
// the two radii, then the angle and large-arc value, then the sweep value and 0.
struct Expected {
  float x;
  float y;
  int flag;
};

// The count is asserted first because the loop indexes expected by the path's own count; a longer
// path would read past the vector. A failed ASSERT leaves just this helper, and the calling test
// carries on.
void ExpectPoints(const CCA_Path& path, const std::vector<Expected>& expected) {
  ASSERT_EQ(path.GetPointCount(), (int)expected.size());
  for (int i = 0; i < path.GetPointCount(); ++i) {
    EXPECT_NEAR(path.GetPoint(i).x, expected[i].x, 1e-4) << "point " << i;
    EXPECT_NEAR(path.GetPoint(i).y, expected[i].y, 1e-4) << "point " << i;
    EXPECT_EQ(path.GetPoint(i).flag, expected[i].flag) << "point " << i;
  }
}

TEST(PathTest, EachOperationStoresItsFlaggedPoints) {
  CCA_Path path;
  ASSERT_TRUE(path.StartFigure(1, 2));
  ASSERT_TRUE(path.MoveTo(3, 4));
  ASSERT_TRUE(path.LineTo(5, 6));
  ASSERT_TRUE(path.QuadraticBezierTo(7, 8, 9, 10));
  ASSERT_TRUE(path.CubicBezierTo(11, 12, 13, 14, 15, 16));
  // Seven arguments become four points flagged 0x1000: (20, 10), (0.5, 1), (0, 0) and the end (30,
  // 40). The close bit 2 is then added to the last of them, giving 0x1002.
  ASSERT_TRUE(path.ArcTo(20, 10, 0.5f, 1, 0, 30, 40));
  path.CloseFigure();
  ExpectPoints(path, {
                         {1, 2, 0x001},
                         {3, 4, 0x100},
                         {5, 6, 0x200},
                         {7, 8, 0x400},
                         {9, 10, 0x400},
                         {11, 12, 0x800},
                         {13, 14, 0x800},
                         {15, 16, 0x800},
                         {20, 10, 0x1000},
                         {0.5f, 1, 0x1000},
                         {0, 0, 0x1000},
                         {30, 40, 0x1000 | 2},
                     });
  // Points lie in one contiguous block, so GetPoints can be used as an array that starts at point
  // 0.
  EXPECT_EQ(path.GetPoints(), &path.GetPoint(0));
}

// Closing an empty path adds nothing. The second close in a row changes nothing either, since the
// bit is already set: 0x200 | 2 stays 0x202. The line drawn afterwards is a new point without the
// bit.
TEST(PathTest, CloseFigureMarksOnlyTheLastPoint) {
  CCA_Path path;
  path.CloseFigure();
  EXPECT_TRUE(path.IsEmpty());
  path.MoveTo(0, 0);
  path.LineTo(10, 0);
  path.CloseFigure();
  path.CloseFigure();
  path.LineTo(10, 10);
  ExpectPoints(path, {{0, 0, 0x100}, {10, 0, 0x202}, {10, 10, 0x200}});
}

TEST(PathTest, AppendRectIsAClosedRectangle) {
  CCA_Path path;
  ASSERT_TRUE(path.AppendRect(10, 20, 110, 70));
  // Four points suffice: the closing edge back to (10, 20) comes from the close bit in 0x202, not
  // from a fifth point.
  ExpectPoints(path, {{10, 20, 0x001}, {110, 20, 0x200}, {110, 70, 0x200}, {10, 70, 0x202}});
  CCA_GRect box;
  ASSERT_TRUE(path.IsRect(&box));
  EXPECT_TRUE(box.EqualRect(CCA_GRect(10, 20, 110, 70)));
}

TEST(PathTest, IsRectRecognisesOnlyAxisAlignedRectangles) {
  CCA_GRect box;
  CCA_Path moveForm;  // a map outline: move, three lines, closed
  moveForm.MoveTo(50, 40);
  moveForm.LineTo(50, 10);
  moveForm.LineTo(5, 10);
  moveForm.LineTo(5, 40);
  moveForm.CloseFigure();
  ASSERT_TRUE(moveForm.IsRect(&box));
  EXPECT_TRUE(box.EqualRect(CCA_GRect(5, 10, 50, 40)));

  // Five points whose last one repeats the first count as a rectangle even without the close bit.
  // A null box asks for the answer alone.
  CCA_Path backToStart;
  backToStart.StartFigure(0, 0);
  backToStart.LineTo(4, 0);
  backToStart.LineTo(4, 3);
  backToStart.LineTo(0, 3);
  backToStart.LineTo(0, 0);
  EXPECT_TRUE(backToStart.IsRect(nullptr));

  // Four corners are not enough: no side of the diamond is horizontal or vertical.
  CCA_Path diamond;
  diamond.MoveTo(5, 0);
  diamond.LineTo(10, 5);
  diamond.LineTo(5, 10);
  diamond.LineTo(0, 5);
  CCA_Path triangle;
  triangle.MoveTo(0, 0);
  triangle.LineTo(10, 0);
  triangle.LineTo(10, 10);
  CCA_Path curved;
  curved.MoveTo(0, 0);
  curved.LineTo(10, 0);
  curved.QuadraticBezierTo(10, 10, 0, 10);
  // Top and bottom are both 5, so the height is zero and the outline encloses no area.
  CCA_Path flat;
  flat.AppendRect(0, 5, 10, 5);
  CCA_Path two;
  two.AppendRect(0, 0, 1, 1);
  two.AppendRect(2, 2, 3, 3);
  // The fifth point (1, 0) lies on the first edge but misses the start (0, 0), so the outline does
  // not return to its first corner.
  CCA_Path openEnd;
  openEnd.MoveTo(0, 0);
  openEnd.LineTo(4, 0);
  openEnd.LineTo(4, 3);
  openEnd.LineTo(0, 3);
  openEnd.LineTo(1, 0);
  const CCA_Path* notRects[] = {&diamond, &triangle, &curved, &flat, &two, &openEnd};
  for (const CCA_Path* p : notRects) {
    // The box is refilled before each call so that a write to it on a false result would show.
    box = CCA_GRect(1, 1, 2, 2);
    EXPECT_FALSE(p->IsRect(&box));
    EXPECT_TRUE(box.EqualRect(CCA_GRect(1, 1, 2, 2)));
  }
  EXPECT_FALSE(CCA_Path().IsRect());
}

TEST(PathTest, BoundingBoxLeavesOutArcParameters) {
  CCA_Path path;
  EXPECT_TRUE(path.GetBoundingBox().IsRectNull());
  path.MoveTo(10, 10);
  path.CubicBezierTo(0, 50, 30, -5, 20, 20);
  // Radii 500 and flags would blow the box up if they counted as points.
  path.ArcTo(500, 500, 3, 1, 1, 25, 15);
  CCA_GRect box = path.GetBoundingBox();
  // Curve control points count as they stand: (0, 50) and (30, -5) set all four sides, though the
  // curve itself does not reach y = 50. The arc's end (25, 15) falls inside.
  EXPECT_TRUE(box.EqualRect(CCA_GRect(0, -5, 30, 50)));
}

// Indices used below: 0 start, 1 line, 2 and 3 quadratic, 4 radii, 5 angle and large-arc, 6 sweep,
// 7 arc end. Each case transforms its own copy, so the source path stays as built.
TEST(PathTest, TransformMovesPointsAndKeepsArcsMeaningful) {
  CCA_Path path;
  path.StartFigure(1, 1);
  path.LineTo(2, 3);
  path.QuadraticBezierTo(4, 5, 6, 7);
  path.ArcTo(10, 5, 0.25f, 1, 1, 8, 9);
  path.CloseFigure();

  CCA_Path moved = path;
  // A translation shifts real positions only; adding 100 and 200 to the radii or the flags would
  // turn the arc into a different curve.
  moved.Transform(CCA_Matrix(1, 0, 0, 1, 100, 200));
  ExpectPoints(moved, {{101, 201, 0x001},
                       {102, 203, 0x200},
                       {104, 205, 0x400},
                       {106, 207, 0x400},
                       {10, 5, 0x1000},
                       {0.25f, 1, 0x1000},
                       {1, 0, 0x1000},
                       {108, 209, 0x1002}});

  CCA_Path scaled = path;
  // Even scaling multiplies the radii, 10 to 30 and 5 to 15, but leaves the angle at 0.25.
  scaled.Transform(CCA_Matrix(3, 0, 0, 3, 0, 0));
  ExpectPoints(scaled, {{3, 3, 0x001},
                        {6, 9, 0x200},
                        {12, 15, 0x400},
                        {18, 21, 0x400},
                        {30, 15, 0x1000},
                        {0.25f, 1, 0x1000},
                        {1, 0, 0x1000},
                        {24, 27, 0x1002}});

  CCA_Path rotated = path;
  CCA_Matrix quarter;
  // A quarter turn maps (x, y) to (-y, x), so the arc end (8, 9) lands on (-9, 8). The radii keep
  // their lengths and the angle grows by the turn.
  quarter.Rotate(kPi / 2);
  rotated.Transform(quarter);
  EXPECT_NEAR(rotated.GetPoint(4).x, 10, 1e-4);
  EXPECT_NEAR(rotated.GetPoint(4).y, 5, 1e-4);
  EXPECT_NEAR(rotated.GetPoint(5).x, 0.25f + kPi / 2, 1e-4);
  EXPECT_EQ(rotated.GetPoint(6).x, 1);
  EXPECT_NEAR(rotated.GetPoint(7).x, -9, 1e-4);
  EXPECT_NEAR(rotated.GetPoint(7).y, 8, 1e-4);

  // A mirror turns the arc the other way; large-arc stays.
  CCA_Path mirrored = path;
  mirrored.Transform(CCA_Matrix(-1, 0, 0, 1, 0, 0));
  EXPECT_NEAR(mirrored.GetPoint(4).x, 10, 1e-4);
  EXPECT_NEAR(mirrored.GetPoint(4).y, 5, 1e-4);
  // An ellipse looks the same after half a turn, so -0.25 and pi - 0.25 are equally good angles;
  // the remainder by pi accepts either.
  EXPECT_NEAR(std::remainder(mirrored.GetPoint(5).x + 0.25f, kPi), 0, 1e-4);
  EXPECT_EQ(mirrored.GetPoint(5).y, 1);
  EXPECT_EQ(mirrored.GetPoint(6).x, 0);
  EXPECT_NEAR(mirrored.GetPoint(7).x, -8, 1e-4);
}

TEST(PathTest, TransformOfArcUnderUnevenScaleGivesTheImageEllipse) {
  // A circle of radius 5 scaled by 2 along x becomes an ellipse 10 by 5.
  CCA_Path circle;
  circle.MoveTo(0, 0);
  circle.ArcTo(5, 5, 0, 0, 1, 10, 0);
  circle.Transform(CCA_Matrix(2, 0, 0, 1, 0, 0));
  // The longer radius is expected in the first slot, with the angle following it. Radii (5, 10) at
  // a quarter turn would describe the same ellipse but fail here.
  EXPECT_NEAR(circle.GetPoint(1).x, 10, 1e-4);
  EXPECT_NEAR(circle.GetPoint(1).y, 5, 1e-4);
  EXPECT_NEAR(std::remainder(circle.GetPoint(2).x, kPi), 0, 1e-4);
  EXPECT_NEAR(circle.GetPoint(4).x, 20, 1e-4);

  // An ellipse 10 by 4 turned by 90 degrees, then scaled by 1 x 3 along y:
  // its long axis (now vertical) grows to 30, the short one stays 4.
  CCA_Path ellipse;
  ellipse.MoveTo(0, 0);
  ellipse.ArcTo(10, 4, kPi / 2, 0, 0, 0, 1);
  ellipse.Transform(CCA_Matrix(1, 0, 0, 3, 0, 0));
  EXPECT_NEAR(ellipse.GetPoint(1).x, 30, 1e-3);
  EXPECT_NEAR(ellipse.GetPoint(1).y, 4, 1e-3);
  EXPECT_NEAR(std::remainder(ellipse.GetPoint(2).x - kPi / 2, kPi), 0, 1e-4);
}

TEST(PathTest, CopiesAppendsAndMoves) {
  CCA_Path a;
  a.AppendRect(0, 0, 1, 1);
  CCA_Path b(a);
  b.LineTo(5, 5);
  EXPECT_EQ(a.GetPointCount(), 4);
  EXPECT_EQ(b.GetPointCount(), 5);

  // The source is the array being extended, so its points must survive the growth and the count
  // must be taken beforehand. Two rounds give 4, 8, then 16 points.
  ASSERT_TRUE(a.Append(a));
  ASSERT_TRUE(a.Append(a));
  ASSERT_EQ(a.GetPointCount(), 16);
  for (int i = 0; i < 16; i += 4) {
    EXPECT_EQ(a.GetPoint(i).flag, 0x001);
    EXPECT_EQ(a.GetPoint(i + 3).flag, 0x202);
    EXPECT_EQ(a.GetPoint(i + 2).x, 1);
  }

  CCA_Path copied;
  copied.Copy(b);
  EXPECT_EQ(copied.GetPointCount(), 5);
  CCA_Path moved(std::move(copied));
  EXPECT_EQ(moved.GetPointCount(), 5);
  // A moved-from path is expected to be empty, not merely destructible.
  EXPECT_TRUE(copied.IsEmpty());
  b = std::move(moved);
  EXPECT_EQ(b.GetPoint(4).x, 5);
  b.Clear();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_TRUE(b.LineTo(1, 1));
}

TEST(PathTest, OutOfMemoryLeavesThePathUnchanged) {
  CCA_Path source;
  source.MoveTo(0, 0);
  for (int i = 1; i < 5; ++i) source.LineTo((float)i, 0);
  CCA_Path large;
  for (int i = 0; i < 100; ++i) large.LineTo((float)i, 1);
  // A copy holds exactly its points, so every addition needs a new block.
  CCA_Path path(source);
  CCA_Path target(source);
  {
    // Within the braces allocations fail at once. Operations that add several points must be all
    // or nothing: the count checked afterwards is still 5, with no part of a curve, arc or
    // rectangle left behind.
    CA_ScopedAllocationFailure fail(0);
    EXPECT_FALSE(path.LineTo(9, 9));
    EXPECT_FALSE(path.CubicBezierTo(1, 2, 3, 4, 5, 6));
    EXPECT_FALSE(path.ArcTo(1, 1, 0, 0, 0, 2, 2));
    EXPECT_FALSE(path.AppendRect(0, 0, 1, 1));
    EXPECT_FALSE(path.Append(large));
    // Assignment has no result to test, so a failed one shows only in target still holding its 5
    // points.
    target = large;
  }
  ASSERT_EQ(path.GetPointCount(), 5);
  EXPECT_EQ(path.GetPoint(4).x, 4);
  EXPECT_EQ(target.GetPointCount(), 5);
  // With allocation working again the same curve succeeds, taking the count from 5 to 8.
  EXPECT_TRUE(path.CubicBezierTo(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(path.GetPointCount(), 8);
}

}  // namespace
