/*
 * Checks the path text in both directions: OFD_PathToString on paths built by calls,
 * OFD_StringToPath on literal texts, and the two joined in round trips. Results of the reader are
 * compared as points through PointsOf, where a curve is a run of points with the same flag and a
 * close is a bit on the last point, not a point of its own. Written numbers follow the precision
 * set by OFD_SetPrecision, which the fixture restores after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_PathText.h"
#include "PathTestSupport.h"

using namespace pathtest;

namespace {

// Paths hold an arc's angle in radians while the text has degrees: 30 * pi / 180 is 0.5235988.
constexpr float kThirtyDegrees = 0.5235988f;

class PathText : public ::testing::Test {
protected:
  void TearDown() override { OFD_SetPrecision("%.4f"); }
};

TEST_F(PathText, Writer) {
  const struct {
    const char* expected;
    std::function<void(CCA_Path&)> build;
  } cases[] = {
      {"", [](CCA_Path&) {}},
      {"M 3 4 ", [](CCA_Path& p) { p.MoveTo(3, 4); }},
      {"M 0 0 L 10 0 L 10 10 C ",
       [](CCA_Path& p) {
         p.MoveTo(0, 0);
         p.LineTo(10, 0);
         p.LineTo(10, 10);
         p.CloseFigure();
       }},
      {"S 1 2 L 3.5 -4.25 C ",
       [](CCA_Path& p) {
         p.StartFigure(1, 2);
         p.LineTo(3.5f, -4.25f);
         p.CloseFigure();
       }},
      {"M 0 0 Q 1 2 3 4 B 5 6 7 8 9 10 ",
       [](CCA_Path& p) {
         p.MoveTo(0, 0);
         p.QuadraticBezierTo(1, 2, 3, 4);
         p.CubicBezierTo(5, 6, 7, 8, 9, 10);
       }},
      {"M 0 0 A 10 5 30 1 0 20 30 C ",
       [](CCA_Path& p) {
         p.MoveTo(0, 0);
         p.ArcTo(10, 5, kThirtyDegrees, 1, 0, 20, 30);
         p.CloseFigure();
       }},
      {"M 1 1 C M 2 2 C ",
       [](CCA_Path& p) {
         p.MoveTo(1, 1);
         p.CloseFigure();
         p.MoveTo(2, 2);
         p.CloseFigure();
       }},
      // Closing a figure start keeps its point.
      {"S 1 1 C ",
       [](CCA_Path& p) {
         p.StartFigure(1, 1);
         p.CloseFigure();
       }},
      {"M 0.0001 1.2346 ", [](CCA_Path& p) { p.MoveTo(0.00012f, 1.23456f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    CCA_Path path;
    c.build(path);
    EXPECT_STREQ(OFD_PathToString(path).c_str(), c.expected);
  }
}

TEST_F(PathText, WriterFollowsThePrecision) {
  CCA_Path path;
  path.MoveTo(1.005f, 2.125f);
  path.LineTo(3, 4.5f);
  OFD_SetPrecision("%.2f");
  // The float nearest 1.005 lies just below it, so two decimals give 1.00, trimmed to 1. 2.125 is
  // an exact tie and goes to the even digit, 2.12.
  EXPECT_STREQ(OFD_PathToString(path).c_str(), "M 1 2.12 L 3 4.5 ");
}

TEST_F(PathText, Reader) {
  const struct {
    const char* text;
    // An arc takes four points: the radii, then angle and large-arc flag, then sweep flag and 0,
    // then the end point. A curve cut short drops to the kind its complete pairs allow, so a cubic
    // with two pairs becomes a quadratic.
    std::vector<Pt> expected;
  } cases[] = {
      {"M 0 0 L 10 0 L 10 10 C", {{kMove, 0, 0}, {kLine, 10, 0}, {kLine | kClose, 10, 10}}},
      {"  S 1 2 L 3 4 C ", {{kStart, 1, 2}, {kLine | kClose, 3, 4}}},
      {"M 0 0 Q 1 2 3 4", {{kMove, 0, 0}, {kQuad, 1, 2}, {kQuad, 3, 4}}},
      {"B 1 2 3 4 5 6", {{kCubic, 1, 2}, {kCubic, 3, 4}, {kCubic, 5, 6}}},
      {"A 10 5 30 1 0 20 30", {{kArc, 10, 5}, {kArc, kThirtyDegrees, 1}, {kArc, 0, 0}, {kArc, 20, 30}}},
      // Cut off by the end of the text.
      {"Q 1 2", {{kLine, 1, 2}}},
      {"Q 1 2 3", {{kLine, 1, 2}}},
      {"B 1 2 3 4", {{kQuad, 1, 2}, {kQuad, 3, 4}}},
      {"B 1 2", {{kLine, 1, 2}}},
      {"Q 1", {}},
      {"M 1", {}},
      {"A 10 5 30 1 0 20", {}},
      // A letter where a number belongs reads as 0 and is still a command.
      {"Q 1 2 L 3 4", {{kQuad, 1, 2}, {kQuad, 0, 0}, {kLine, 3, 4}}},
      // Numbers end where they end; other characters are skipped.
      {"M10 20L30 40", {{kMove, 10, 20}, {kLine, 30, 40}}},
      {"M 1 2 X z 5 L 3 4", {{kMove, 1, 2}, {kLine, 3, 4}}},
      {"m 1 2 l 3 4", {}},
      {"C", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CCA_Path path;
    // The result is 1 even when no point comes out, as for "C" or "M 1"; it doesn't tell whether
    // the path grew.
    EXPECT_EQ(OFD_StringToPath(c.text, path), 1);
    EXPECT_EQ(PointsOf(path), c.expected);
  }
}

TEST_F(PathText, ReaderAppendsAndRejectsBlankText) {
  CCA_Path path;
  // The point put in first shows that rejected text leaves the path untouched and that a later
  // read adds to it.
  path.MoveTo(5, 5);
  EXPECT_EQ(OFD_StringToPath(nullptr, path), 0);
  EXPECT_EQ(OFD_StringToPath("", path), 0);
  EXPECT_EQ(OFD_StringToPath(" \t\n", path), 0);
  EXPECT_EQ(path.GetPointCount(), 1);
  EXPECT_EQ(OFD_StringToPath("L 1 1", path), 1);
  EXPECT_EQ(PointsOf(path), (std::vector<Pt>{{kMove, 5, 5}, {kLine, 1, 1}}));
}

// A path cut short for want of memory is no path read whole.
TEST_F(PathText, ReaderTellsOfMemoryRunningOut) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "L " + std::to_string(i) + " 1 ";
  CCA_Path path;
  {
    // With no allocation allowed the read must fail and leave no partial path. The scope closes
    // before the second read, which has to succeed on the same object.
    CA_ScopedAllocationFailure failure(0);
    EXPECT_EQ(OFD_StringToPath(text.c_str(), path), 0);
  }
  EXPECT_EQ(path.GetPointCount(), 0);
  EXPECT_EQ(OFD_StringToPath(text.c_str(), path), 1);
  EXPECT_EQ(path.GetPointCount(), 100);
}

TEST_F(PathText, RoundTrip) {
  // These texts are already in the writer's own form, with trimmed numbers and a space after each
  // item, so they can be compared character by character.
  const char* texts[] = {
      "M 0 0 L 10 0 L 10 10 C ",
      "S 1.5 2.25 Q 3 4 5 6 B 7 8 9 10 11 12 C M 0 0 L 1 1 ",
      "M 25 15 A 10 10 30 1 1 5 15 A 10 10 360 0 1 25 15 C ",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CCA_Path path;
    ASSERT_EQ(OFD_StringToPath(text, path), 1);
    EXPECT_STREQ(OFD_PathToString(path).c_str(), text);
  }
}

TEST_F(PathText, ArcAngleRoundTripsInDegrees) {
  for (float degrees : {0.0f, 30.0f, 45.0f, 90.0f, 179.5f, 360.0f, -60.0f}) {
    SCOPED_TRACE(degrees);
    CCA_Path path;
    std::string text = "A 4 3 " + std::to_string(degrees) + " 0 1 8 9";
    ASSERT_EQ(OFD_StringToPath(text.c_str(), path), 1);
    ASSERT_EQ(path.GetPointCount(), 4);
    // 179.5 degrees become about 3.132866 radians. The comparison allows a few units in the last
    // place, since the order of multiplying and dividing can change the rounding.
    EXPECT_FLOAT_EQ(path.GetPoint(1).x, degrees * 3.1415927f / 180.0f);
    EXPECT_EQ(path.GetPoint(3).x, 8);
    EXPECT_EQ(path.GetPoint(3).y, 9);
    CCA_Path back;
    // Each angle is exact within four decimals, so the written text loses nothing that the
    // tolerance would not cover.
    ASSERT_EQ(OFD_StringToPath(OFD_PathToString(path), back), 1);
    EXPECT_FLOAT_EQ(back.GetPoint(1).x * 180.0f / 3.1415927f, degrees);
  }
}

}  // namespace
