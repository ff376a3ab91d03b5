// Geographic measures: conversions between page points and coordinates
// through the host's services, the map outline, distances and areas,
// degenerate and malformed control points, clones, updates and the release
// of everything the host made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MeasureFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/content/COFD_AltitudeData.h"

using measure_test::ExampleXml;
using measure_test::Floats;
using measure_test::Gcs;
using measure_test::kGeogWkt;
using measure_test::kProjWkt;
using measure_test::LoadMeasure;
using measure_test::MeasureXml;
using measure_test::Values;
using measure_test::Written;
using ofdkit_test::ScopedGeoServices;

namespace {

// Each test gets a fresh fixture, so the factory's counters start anew, and the locals of a test
// body die before the services do. The reference is initialised from services, which therefore has
// to be declared first.
class GeoMeasure : public ::testing::Test {
protected:
  ScopedGeoServices services;
  ofdkit_test::TestGeoFactory& factory = services.factory;
};

struct Point {
  double a, b;
};

// GetGeogCSPoint on a copy: 1 with the coordinates, or 0 with the input.
int ToGeo(const COFD_GEOMeasure* measure, Point page, Point& out) {
  out = page;
  return measure->GetGeogCSPoint(out.a, out.b);
}

// Locate overwrites its arguments in place: the two coordinates go in, page x and y come out. On 0
// the input remains in out.
int ToPage(const COFD_GEOMeasure* measure, Point geo, Point& out) {
  out = geo;
  return measure->Locate(out.a, out.b);
}

}  // namespace

TEST_F(GeoMeasure, ExampleConvertsBothWays) {
  // Each load makes one ring for the outline, and the projected system a second one for its
  // control points: 1 + 2 = 3 rings over the whole loop.
  for (const char* wkt : {kGeogWkt, kProjWkt}) {
    auto loaded = LoadMeasure(ExampleXml(wkt));
    ASSERT_NE(loaded.measure, nullptr) << wkt;
    Point geo, page;
    // The boundary is 100 by 100 and LPTS spans it, so (50, 50) is halfway along both axes: 30 +
    // 10 / 2 = 35 and 110 + 10 / 2 = 115.
    ASSERT_EQ(ToGeo(loaded.geo(), {50, 50}, geo), 1) << wkt;
    EXPECT_NEAR(geo.a, 35, 1e-9) << wkt;
    EXPECT_NEAR(geo.b, 115, 1e-9) << wkt;
    ASSERT_EQ(ToPage(loaded.geo(), {35, 115}, page), 1) << wkt;
    EXPECT_NEAR(page.a, 50, 1e-9) << wkt;
    EXPECT_NEAR(page.b, 50, 1e-9) << wkt;
    // First values grow up the page, second values to the right.
    ASSERT_EQ(ToGeo(loaded.geo(), {0, 100}, geo), 1) << wkt;
    EXPECT_NEAR(geo.a, 30, 1e-9);
    EXPECT_NEAR(geo.b, 110, 1e-9);
    ASSERT_EQ(ToGeo(loaded.geo(), {100, 0}, geo), 1) << wkt;
    EXPECT_NEAR(geo.a, 40, 1e-9);
    EXPECT_NEAR(geo.b, 120, 1e-9);
  }
  // Only the projected system has a control ring and transforms its points.
  EXPECT_EQ(factory.utility.ringsMade, 3);
}

TEST_F(GeoMeasure, HostIsAskedForTheSystemAndTheOutlineRing) {
  auto loaded = LoadMeasure(ExampleXml());
  ASSERT_NE(loaded.measure, nullptr);
  ASSERT_EQ(factory.createdFor, std::vector<std::string>{kGeogWkt});
  EXPECT_EQ(factory.wrappersAlive, 1);
  EXPECT_EQ(factory.utility.ringsAlive, 1);
  const CCA_Path& outline = loaded.geo()->GetMapBounds();
  ASSERT_EQ(outline.GetPointCount(), 4);
  // These are the unit corners 0 0, 0 1, 1 1 and 1 0 scaled to the 100 by 100 boundary. A flag on
  // the last point closes the outline, so there is no fifth point repeating the first.
  const float corners[4][2] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(outline.GetPoint(i).x, corners[i][0]);
    EXPECT_FLOAT_EQ(outline.GetPoint(i).y, corners[i][1]);
  }
  EXPECT_TRUE(outline.GetPoint(3).flag & CA_PATH_FIGURECLOSE);
}

TEST_F(GeoMeasure, PointsOffTheMapAnswerZeroAndStayUntouched) {
  // The outline is given in fractions of the boundary, so 0.5 cuts the map to x and y from 0 to
  // 50, while the control points still span the whole page.
  auto loaded = LoadMeasure(ExampleXml(kGeogWkt, " MapBounds=\"0 0 0 0.5 0.5 0.5 0.5 0\""));
  ASSERT_NE(loaded.measure, nullptr);
  const COFD_GEOMeasure* m = loaded.geo();
  Point out;
  EXPECT_EQ(ToGeo(m, {25, 25}, out), 1);
  EXPECT_EQ(ToGeo(m, {75, 75}, out), 0);
  EXPECT_EQ(out.a, 75);
  EXPECT_EQ(out.b, 75);
  // (35, 115) lies at (50, 50), the corner of the quarter outline: within reach.
  EXPECT_EQ(ToPage(m, {35, 115}, out), 1);
  // (31, 119) converts to x = 90 and y = 100 - 10 = 90, well beyond the quarter, so the caller
  // gets its coordinates back unchanged.
  EXPECT_EQ(ToPage(m, {31, 119}, out), 0);
  EXPECT_EQ(out.a, 31);
  EXPECT_EQ(out.b, 119);
  EXPECT_EQ(m->CheckPtInMap(10, 10), 1);
  EXPECT_EQ(m->CheckPtInMap(60, 10), 0);
}

TEST_F(GeoMeasure, PointWithinAToleranceOutsideTheOutlineCounts) {
  auto loaded = LoadMeasure(ExampleXml());
  ASSERT_NE(loaded.measure, nullptr);
  const COFD_GEOMeasure* m = loaded.geo();
  // Offsets are in page units: 0.00005 beyond an edge still counts, even past two edges at once,
  // while 0.0002 does not. The tolerance has to lie between these two values.
  EXPECT_EQ(m->CheckPtInMap(100.00005, 50), 1);
  EXPECT_EQ(m->CheckPtInMap(50, -0.00005), 1);
  EXPECT_EQ(m->CheckPtInMap(-0.00005, 100.00005), 1);
  EXPECT_EQ(m->CheckPtInMap(100.0002, 50), 0);
  EXPECT_EQ(m->CheckPtInMap(50, 100.0002), 0);
  Point out;
  ASSERT_EQ(ToGeo(m, {100.00005, 50}, out), 1);
  EXPECT_NEAR(out.b, 120, 1e-3);
  EXPECT_EQ(ToGeo(m, {100.0002, 50}, out), 0);
  // Locate lands a hair outside the box and still succeeds.
  EXPECT_EQ(ToPage(m, {35, 120.000005}, out), 1);
  // Ten coordinate units cover 100 page units. An excess of 0.000005 therefore becomes 0.00005 on
  // the page, which is within reach, but 0.001 becomes 0.01, which is not.
  EXPECT_EQ(ToPage(m, {35, 120.001}, out), 0);
}

TEST_F(GeoMeasure, DistanceAndAreaAreTheHostsOverConvertedPoints) {
  auto loaded = LoadMeasure(ExampleXml());
  ASSERT_NE(loaded.measure, nullptr);
  const COFD_GEOMeasure* m = loaded.geo();
  double distance = -1, rise = -1, run = -1;
  // Both ends have y = 50 and so share the first value 35, while the second runs from 110 to 120.
  // That gives a rise of 0, a run of 10 and a distance of 10 in coordinate units.
  ASSERT_EQ(m->CalcDistance(0, 50, 100, 50, distance, &rise, &run), 1);
  EXPECT_NEAR(distance, 10, 1e-9);
  EXPECT_NEAR(rise, 0, 1e-9);
  EXPECT_NEAR(run, 10, 1e-9);
  EXPECT_EQ(m->CalcDistance(0, 50, 100, 50, distance), 1);
  distance = -1;
  // x = 200 is off the map, so the call answers 0 and distance keeps the -1 set just before.
  EXPECT_EQ(m->CalcDistance(0, 50, 200, 50, distance), 0);
  EXPECT_EQ(distance, -1);

  // Three points whose last is not the first: the ring is closed before the host sees it.
  const double xs[] = {0, 100, 100};
  const double ys[] = {100, 100, 0};
  double area = -1;
  // The points convert to (30, 110), (30, 120) and (40, 120), half of a 10 by 10 square, hence the
  // area of 50.
  ASSERT_EQ(m->CalcArea(3, xs, ys, area), 1);
  ASSERT_EQ(factory.lastArea.size(), 4u);
  EXPECT_NEAR(factory.lastArea[0].first, 30, 1e-9);
  EXPECT_NEAR(factory.lastArea[0].second, 110, 1e-9);
  EXPECT_NEAR(factory.lastArea[3].first, 30, 1e-9);
  EXPECT_NEAR(factory.lastArea[3].second, 110, 1e-9);
  EXPECT_NEAR(area, 50, 1e-9);

  const double closedXs[] = {0, 100, 100, 0};
  const double closedYs[] = {100, 100, 0, 100};
  // The last point already equals the first, so no fifth one is added.
  ASSERT_EQ(m->CalcArea(4, closedXs, closedYs, area), 1);
  EXPECT_EQ(factory.lastArea.size(), 4u);

  // Cleared so that a list still empty at the end proves the host was not called for two points, a
  // null array or the point at x = 300.
  factory.lastArea.clear();
  EXPECT_EQ(m->CalcArea(2, xs, ys, area), 0);
  EXPECT_EQ(m->CalcArea(3, nullptr, ys, area), 0);
  const double offXs[] = {0, 100, 300};
  EXPECT_EQ(m->CalcArea(3, offXs, ys, area), 0);
  EXPECT_TRUE(factory.lastArea.empty());
}

// Control points or a local box without extent along an axis leave no scale to convert with.
// Loading must still succeed; it is the conversions in both directions, and the distance built on
// them, that answer 0 and leave the input untouched.
TEST_F(GeoMeasure, DegenerateControlPointsOrLocalBoxAnswerZero) {
  struct Case {
    const char* name;
    std::string attributes;
  } cases[] = {
      {"equal first values", "GPTS=\"30 110 30 120\" LPTS=\"0 0 1 1\""},
      {"equal second values", "GPTS=\"30 110 40 110\" LPTS=\"0 0 1 1\""},
      {"one control point", "GPTS=\"30 110\" LPTS=\"0 0\""},
      {"no whole pair", "GPTS=\"30\" LPTS=\"0 0 1 1\""},
      {"local box without width", "GPTS=\"30 110 40 120\" LPTS=\"0.5 0 0.5 1\""},
      {"local box without height", "GPTS=\"30 110 40 120\" LPTS=\"0 0.5 1 0.5\""},
  };
  for (const Case& c : cases) {
    // Both systems are tried because the projected one takes its control points through the host's
    // transform as well and has to refuse the same cases.
    for (const char* wkt : {kGeogWkt, kProjWkt}) {
      auto loaded = LoadMeasure(MeasureXml("Type=\"GEO\" " + c.attributes, Gcs(wkt)));
      ASSERT_NE(loaded.measure, nullptr) << c.name;
      Point out;
      EXPECT_EQ(ToGeo(loaded.geo(), {50, 50}, out), 0) << c.name << " " << wkt;
      EXPECT_EQ(out.a, 50);
      EXPECT_EQ(ToPage(loaded.geo(), {30, 110}, out), 0) << c.name << " " << wkt;
      EXPECT_EQ(out.a, 30);
      EXPECT_EQ(out.b, 110);
      double distance = 0;
      EXPECT_EQ(loaded.geo()->CalcDistance(10, 10, 20, 20, distance), 0) << c.name;
    }
  }
}

TEST_F(GeoMeasure, OddLastValuesAreDroppedAndShortOutlinesKeepTheStartOutline) {
  // The lists carry five, five and nine values. The unpaired last one is dropped when read, so it
  // neither shifts the conversion nor comes back in the written text.
  auto loaded = LoadMeasure(MeasureXml(
      "Type=\"GEO\" GPTS=\"30 110 40 120 50\" LPTS=\"0 0 1 1 0.7\" MapBounds=\"0 0 0 1 1 1 1 0 0.5\"", Gcs(kGeogWkt)));
  ASSERT_NE(loaded.measure, nullptr);
  Point geo;
  ASSERT_EQ(ToGeo(loaded.geo(), {50, 50}, geo), 1);
  EXPECT_NEAR(geo.a, 35, 1e-9);
  EXPECT_NEAR(geo.b, 115, 1e-9);
  EXPECT_EQ(loaded.geo()->GetMapBounds().GetPointCount(), 4);
  EXPECT_EQ(Written(loaded.measure.get()),
            "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\" GPTS=\"30 110 40 120\" LPTS=\"0 0 1 1\">" +
                measure_test::Gcs(kGeogWkt) + "</ofd:Measure>");

  const std::vector<float> start = {0, 0, 0, 1, 1, 1, 1, 0};
  // None of these holds a whole pair, so the outline a measure starts with stays in place instead
  // of becoming empty.
  for (const char* bounds : {"0.5", "", "  "}) {
    auto shortOutline = LoadMeasure(
        MeasureXml(std::string("Type=\"GEO\" GPTS=\"30 110 40 120\" MapBounds=\"") + bounds + "\"", Gcs(kGeogWkt)));
    ASSERT_NE(shortOutline.measure, nullptr) << bounds;
    EXPECT_EQ(Values(shortOutline.geo()->GetUnitMapBounds()), start) << bounds;
    EXPECT_EQ(shortOutline.geo()->GetMapBounds().GetPointCount(), 4) << bounds;
  }
}

TEST_F(GeoMeasure, LongListsAreReadWhole) {
  // An outline of 40 points, one value more, given with irregular blanks.
  std::string bounds, expected;
  for (int i = 0; i < 80; ++i) {
    // The values run 0, 1.5, 0.5, 1, 0.5, 1.5 and so on, so a lost or shifted one shows in the
    // comparison. Wholes and halves are exact in float and print back as they were given.
    const std::string value = std::to_string(i % 2 ? 1 : 0) + (i % 3 ? ".5" : "");
    bounds += (i % 7 ? " " : " \t ") + value;
    expected += (i ? " " : "") + value;
  }
  auto loaded =
      LoadMeasure(MeasureXml("Type=\"GEO\" GPTS=\"30 110 40 120\" MapBounds=\"" + bounds + " 0.25\"", Gcs(kGeogWkt)));
  ASSERT_NE(loaded.measure, nullptr);
  // 81 values go in: the last has no partner and is dropped, and the other 80 make the 40 points.
  ASSERT_EQ(loaded.geo()->GetUnitMapBounds().GetSize(), 80);
  EXPECT_EQ(loaded.geo()->GetMapBounds().GetPointCount(), 40);
  const std::string text = Written(loaded.measure.get());
  EXPECT_NE(text.find("MapBounds=\"" + expected + "\""), std::string::npos) << text;
}

TEST_F(GeoMeasure, WithoutControlPointsOrSystemNothingIsAskedAndEverythingAnswersZero) {
  // The first three have no control points, and the last has them but no system. Either lack is
  // enough for Load to skip the update, though it still returns a measure.
  const std::string cases[] = {
      MeasureXml("Type=\"GEO\""),
      MeasureXml("Type=\"GEO\" LPTS=\"0 0 1 1\"", Gcs(kGeogWkt)),
      MeasureXml("Type=\"GEO\" GPTS=\"\" LPTS=\"0 0 1 1\"", Gcs(kGeogWkt)),
      MeasureXml("Type=\"GEO\" GPTS=\"30 110 40 120\" LPTS=\"0 0 1 1\""),
  };
  for (const std::string& xml : cases) {
    auto loaded = LoadMeasure(xml);
    ASSERT_NE(loaded.measure, nullptr) << xml;
    const COFD_GEOMeasure* m = loaded.geo();
    Point out;
    EXPECT_EQ(ToGeo(m, {50, 50}, out), 0) << xml;
    EXPECT_EQ(ToPage(m, {35, 115}, out), 0) << xml;
    double value = 0, x = 50, y = 50;
    EXPECT_EQ(m->CalcDistance(10, 10, 20, 20, value), 0);
    const double xs[] = {10, 20, 20};
    EXPECT_EQ(m->CalcArea(3, xs, xs, value), 0);
    EXPECT_EQ(m->GetAltitude(x, y, value), 0);
    EXPECT_EQ(m->GetMapBounds().GetPointCount(), 0);
    EXPECT_EQ(m->CheckPtInMap(50, 50), 0) << "no outline is built without an update";
  }
  // Nothing recorded here means that the host was not asked at all, rather than asked and found
  // unable.
  EXPECT_TRUE(factory.createdFor.empty());
  EXPECT_EQ(factory.utility.ringsMade, 0);
}

TEST_F(GeoMeasure, FailingHostLeavesNoWrapper) {
  // A refusing factory does not fail the load: the measure exists, and only its conversions answer
  // 0.
  factory.refuse = true;
  auto refused = LoadMeasure(ExampleXml());
  ASSERT_NE(refused.measure, nullptr);
  Point out;
  EXPECT_EQ(ToGeo(refused.geo(), {50, 50}, out), 0);
  factory.refuse = false;

  // With this text the test host fails at the transform, when a wrapper has already been made, so
  // the measure has to give back something it took.
  auto failing = LoadMeasure(ExampleXml("PROJCS[\"FAIL\"]"));
  ASSERT_NE(failing.measure, nullptr);
  EXPECT_EQ(ToGeo(failing.geo(), {50, 50}, out), 0);
  EXPECT_EQ(ToPage(failing.geo(), {35, 115}, out), 0);
  EXPECT_EQ(factory.wrappersAlive, 0) << "a failed transform releases the wrapper";
  // Only the system is passed. The nulls keep the control points read at load, which survive the
  // failed attempt, so conversion works straight after this call.
  EXPECT_EQ(failing.geo()->UpdateGEOInfo(kProjWkt, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ToGeo(failing.geo(), {50, 50}, out), 1);
}

TEST_F(GeoMeasure, ServicesInstalledLaterTakeEffectAtTheNextUpdate) {
  // Without a factory the measure loads but obtains no host objects. Installing one afterwards
  // does not reach measures that already exist, which is why the same conversion is checked again
  // before the update.
  COFD_Measure::SetGeoWrapperFactory(nullptr);
  EXPECT_EQ(COFD_Measure::GetGeoWrapperFactory(), nullptr);
  auto loaded = LoadMeasure(ExampleXml());
  ASSERT_NE(loaded.measure, nullptr);
  Point out;
  EXPECT_EQ(ToGeo(loaded.geo(), {50, 50}, out), 0);
  COFD_Measure::SetGeoWrapperFactory(&factory);
  EXPECT_EQ(COFD_Measure::GetGeoWrapperFactory(), &factory);
  EXPECT_EQ(ToGeo(loaded.geo(), {50, 50}, out), 0);
  // Four nulls keep every value, yet the call still rebuilds the host objects, now with the
  // factory that has been installed.
  EXPECT_EQ(loaded.geo()->UpdateGEOInfo(nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ToGeo(loaded.geo(), {50, 50}, out), 1);
}

TEST_F(GeoMeasure, UpdateReplacesOnlyWhatIsGiven) {
  COFD_GEOMeasure m(CCA_GRect(0, 0, 100, 100));
  CCA_ArrayTemplate<float> gpts = Floats({30, 110, 40, 120});
  CCA_ArrayTemplate<float> lpts = Floats({0, 0, 0.5, 0.5});
  // The arguments are the system, the outline, the local points and the control points, in this
  // order. The last two are both float arrays, so the compiler does not notice when they are
  // swapped.
  EXPECT_EQ(m.UpdateGEOInfo(kGeogWkt, nullptr, &lpts, &gpts), 1);
  EXPECT_EQ(m.GetWktGCS(), kGeogWkt);
  Point out;
  // The control points now span the top-left quarter only.
  ASSERT_EQ(ToGeo(&m, {25, 25}, out), 1);
  EXPECT_NEAR(out.a, 35, 1e-9);
  EXPECT_NEAR(out.b, 115, 1e-9);

  // This outline covers the left half of the page, x from 0 to 50, so (75, 25) falls off the map.
  CCA_ArrayTemplate<float> half = Floats({0, 0, 0, 1, 0.5, 1, 0.5, 0});
  CCA_ArrayTemplate<float> single = Floats({0.25});
  EXPECT_EQ(m.UpdateGEOInfo(nullptr, &half, nullptr, nullptr), 1);
  EXPECT_EQ(ToGeo(&m, {75, 25}, out), 0);
  // One number makes no point, so the outline stays as it was although the call answers 1.
  EXPECT_EQ(m.UpdateGEOInfo(nullptr, &single, nullptr, nullptr), 1);
  EXPECT_EQ(Values(m.GetUnitMapBounds()), Values(half));
  EXPECT_EQ(m.GetWktGCS(), kGeogWkt);

  // Its own values handed back change nothing.
  EXPECT_EQ(m.UpdateGEOInfo(m.GetWktGCS().c_str(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(m.GetWktGCS(), kGeogWkt);
  // After four updates one wrapper and one ring are alive, so each update releases what the one
  // before it obtained.
  EXPECT_EQ(factory.wrappersAlive, 1);
  EXPECT_EQ(factory.utility.ringsAlive, 1);
}

TEST_F(GeoMeasure, CloneAnswersForItsBoundaryWithoutAltitudeData) {
  auto loaded = LoadMeasure(ExampleXml());
  ASSERT_NE(loaded.measure, nullptr);
  COFD_AltitudeData* data = new COFD_AltitudeData(nullptr);
  // Null means that no earlier data was displaced. From here on the measure owns the object, and
  // the test must not delete it.
  EXPECT_EQ(loaded.geo()->SetAltitudeData(data), nullptr);
  EXPECT_EQ(loaded.geo()->HasAltitudeData(), 1);

  // This boundary is 200 wide and 100 high with its centre at (200, 150), so that point must give
  // what (50, 50) gives on the original.
  const CCA_GRect moved(100, 100, 300, 200);
  std::unique_ptr<COFD_Measure> clone(loaded.measure->Clone(&moved));
  ASSERT_NE(clone, nullptr);
  auto* geo = static_cast<COFD_GEOMeasure*>(clone.get());
  EXPECT_EQ(geo->GetType(), OFD_MEASURE_GEO);
  EXPECT_EQ(geo->HasAltitudeData(), 0);
  Point out;
  ASSERT_EQ(ToGeo(geo, {200, 150}, out), 1);
  EXPECT_NEAR(out.a, 35, 1e-9);
  EXPECT_NEAR(out.b, 115, 1e-9);
  EXPECT_EQ(ToGeo(geo, {50, 50}, out), 0);
  ASSERT_EQ(ToPage(geo, {35, 115}, out), 1);
  EXPECT_NEAR(out.a, 200, 1e-4);
  EXPECT_NEAR(out.b, 150, 1e-4);

  // A null boundary keeps the original one, so the same page point converts to the same
  // coordinates.
  std::unique_ptr<COFD_Measure> same(loaded.measure->Clone(nullptr));
  ASSERT_NE(same, nullptr);
  ASSERT_EQ(ToGeo(static_cast<COFD_GEOMeasure*>(same.get()), {50, 50}, out), 1);
  EXPECT_NEAR(out.a, 35, 1e-9);
  std::string original = Written(loaded.measure.get());
  const std::string grid = "<ofd:Altitude><ofd:Datas Width=\"0\" Height=\"0\"/></ofd:Altitude>";
  // The data object holds no grid yet but is still written, with zero sizes. Its text is cut out
  // before the comparison because the clone carries no altitude data.
  ASSERT_NE(original.find(grid), std::string::npos) << original;
  original.erase(original.find(grid), grid.size());
  EXPECT_EQ(Written(same.get()), original) << "the clone writes the same values, without the altitude";
}

TEST_F(GeoMeasure, EverythingTheHostMadeIsGivenBack) {
  {
    auto a = LoadMeasure(ExampleXml());
    auto b = LoadMeasure(ExampleXml(kProjWkt));
    ASSERT_TRUE(a.measure && b.measure);
    COFD_AltitudeData* data = new COFD_AltitudeData(nullptr);
    const unsigned char grid[] = {1, 2, 3};
    ASSERT_EQ(data->SetAltitudeData(CCA_GRect(0, 0, 100, 100), 7, grid, 3, 2, 2, nullptr), 1);
    a.geo()->SetAltitudeData(data);
    std::unique_ptr<COFD_Measure> clone(b.measure->Clone(nullptr));
    EXPECT_EQ(a.geo()->UpdateGEOInfo(nullptr, nullptr, nullptr, nullptr), 1);
    // One wrapper each belongs to a, b and the clone, and the fourth to the altitude data. The
    // rings are one for a and two each for the projected b and its clone: 1 + 2 + 2 = 5. Updating
    // a adds to neither count.
    EXPECT_EQ(factory.wrappersAlive, 4);
    EXPECT_EQ(factory.utility.ringsAlive, 5);
  }
  EXPECT_EQ(factory.wrappersAlive, 0);
  EXPECT_EQ(factory.utility.ringsAlive, 0);

  // Rings go back to the utility that made them, even once the host has
  // taken its services away.
  auto late = LoadMeasure(ExampleXml(kProjWkt));
  ASSERT_NE(late.measure, nullptr);
  // From here the installed factory is null, so the measure cannot look up the utility through it
  // and has to remember where its rings came from.
  COFD_Measure::SetGeoWrapperFactory(nullptr);
  late.measure.reset();
  EXPECT_EQ(factory.wrappersAlive, 0);
  EXPECT_EQ(factory.utility.ringsAlive, 0);
}

TEST_F(GeoMeasure, AltitudeDataHandedOverAndBack) {
  COFD_GEOMeasure m(CCA_GRect(0, 0, 10, 10));
  auto* first = new COFD_AltitudeData(nullptr);
  auto* second = new COFD_AltitudeData(nullptr);
  // The call takes ownership of what it is given and returns what it displaced, which then belongs
  // to the caller. That is why the test deletes first and second only after getting them back.
  EXPECT_EQ(m.SetAltitudeData(first), nullptr);
  // Returning the pointer here would leave it with two owners and lead to a double delete.
  EXPECT_EQ(m.SetAltitudeData(first), nullptr) << "the same data stays the measure's";
  EXPECT_EQ(m.SetAltitudeData(second), first);
  EXPECT_EQ(m.GetAltitudeData(), second);
  delete first;
  // Passing null takes the data out without a replacement, so the measure no longer deletes it.
  EXPECT_EQ(m.SetAltitudeData(nullptr), second);
  EXPECT_EQ(m.HasAltitudeData(), 0);
  delete second;
}

TEST_F(GeoMeasure, UnreadContentIsWrittenBackAfterTheMeasuresOwn) {
  // Attributes and children that were not read follow those the measure writes itself: Extra after
  // GPTS, then Note and the second GCS after the first. MapBounds appears although the input has
  // none, because the start outline is written too, whereas an absent LPTS stays absent.
  auto loaded = LoadMeasure(MeasureXml("Type=\"GEO\" Extra=\"k\" GPTS=\"30 110 40 120\"",
                                       "<ofd:Note>n</ofd:Note>" + Gcs("GEOGCS[x]") + "<ofd:GCS>second</ofd:GCS>"));
  ASSERT_NE(loaded.measure, nullptr);
  EXPECT_EQ(Written(loaded.measure.get()),
            "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\" GPTS=\"30 110 40 120\" Extra=\"k\">"
            "<ofd:GCS Type=\"WKT\">GEOGCS[x]</ofd:GCS><ofd:Note>n</ofd:Note><ofd:GCS>second</ofd:GCS></ofd:Measure>");

  // Without control points the system and the grid are not read: kept as they stand.
  const std::string altitude = "<ofd:Altitude><ofd:Datas ResourceID=\"9\" Width=\"4\"/></ofd:Altitude>";
  auto idle = LoadMeasure(MeasureXml("Type=\"GEO\" LPTS=\"0 0 1 1\"", Gcs("GEOGCS[x]") + altitude));
  ASSERT_NE(idle.measure, nullptr);
  EXPECT_EQ(Written(idle.measure.get()),
            "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\" LPTS=\"0 0 1 1\"><ofd:GCS Type=\"WKT\">GEOGCS[x]"
            "</ofd:GCS>" +
                altitude + "</ofd:Measure>");
  // Altitude data given later comes first, where a reader looks; the kept grid follows.
  idle.geo()->SetAltitudeData(new COFD_AltitudeData(nullptr));
  EXPECT_EQ(Written(idle.measure.get()),
            "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\" LPTS=\"0 0 1 1\"><ofd:GCS Type=\"WKT\">GEOGCS[x]"
            "</ofd:GCS><ofd:Altitude><ofd:Datas Width=\"0\" Height=\"0\"/></ofd:Altitude>" +
                altitude + "</ofd:Measure>");

  // A system without text is kept as it stands too.
  auto blank = LoadMeasure(MeasureXml("Type=\"GEO\" GPTS=\"30 110 40 120\"", "<ofd:GCS Type=\"EPSG\"/>"));
  ASSERT_NE(blank.measure, nullptr);
  EXPECT_EQ(Written(blank.measure.get()),
            "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\" GPTS=\"30 110 40 120\"><ofd:GCS Type=\"EPSG\"/>"
            "</ofd:Measure>");
}

TEST_F(GeoMeasure, RunningOutOfMemoryLosesNothingAndGivesBackWhateverTheHostMade) {
  std::string xml = ExampleXml(kProjWkt, " Extra=\"k\"");
  xml.insert(xml.rfind("</ofd:Measure>"),
             "<ofd:Note>n</ofd:Note><ofd:Altitude><ofd:Datas ResourceID=\"7\" Bounds=\"0 0 1 1\" Width=\"2\" "
             "Height=\"2\"/></ofd:Altitude>");
  // The same tree is loaded in every round, so a load that altered it would show up as a
  // difference in a later comparison.
  auto parsed = xml_test::Parse(xml);
  ASSERT_TRUE(parsed);
  // The temporary measure and its document live until the end of this statement, long enough for
  // Written to read them.
  const std::string expected = Written(LoadMeasure(xml).measure.get());
  bool complete = false;
  // A growing budget moves the point of failure step by step through Load and Clone. The limit of
  // 400 ends the loop if no load ever completes, and the last check then fails.
  for (long budget = 0; budget < 400 && !complete; ++budget) {
    std::unique_ptr<COFD_Measure> measure;
    {
      // The failure is confined to this block, so the checks and the writing after it run with
      // memory available.
      CA_ScopedAllocationFailure failing(budget);
      measure.reset(COFD_Measure::Load(parsed->GetRoot(), CCA_GRect(0, 0, 100, 100), nullptr));
    }
    // A null result is acceptable. The host's counters carry on from round to round, so anything a
    // failed load kept would fail the next round that reaches the assertions.
    if (!measure) continue;
    // A measure handed out was read whole: it writes back everything.
    EXPECT_EQ(Written(measure.get()), expected) << budget;
    Point out;
    // A measure can come out with all its content but without working host objects, so the loop
    // ends only once a conversion gives the right value too.
    complete = ToGeo(static_cast<COFD_GEOMeasure*>(measure.get()), {50, 50}, out) == 1 && std::abs(out.a - 35) < 1e-9;
    std::unique_ptr<COFD_Measure> clone;
    {
      CA_ScopedAllocationFailure failing(budget);
      clone.reset(measure->Clone(nullptr));
    }
    // The original goes first, so the clone, if there is one, must not depend on host objects that
    // belonged to it.
    measure.reset();
    clone.reset();
    ASSERT_EQ(factory.wrappersAlive, 0) << budget;
    ASSERT_EQ(factory.utility.ringsAlive, 0) << budget;
  }
  EXPECT_TRUE(complete);
}

TEST_F(GeoMeasure, NumberListsAreReadLiterallyWithoutRuns) {
  // A "g" run would let a few bytes stand for a million control points.
  auto loaded = LoadMeasure(MeasureXml("Type=\"GEO\" GPTS=\"g 1000000 5\" LPTS=\"g 4 1\"", Gcs(kProjWkt)));
  ASSERT_NE(loaded.measure, nullptr);
  const std::string text = Written(loaded.measure.get());
  // The letter is no number and reads as 0, 1000000 becomes its partner, and the third value is
  // left over and dropped. LPTS turns into 0 4 in the same way. One ring is then made for the
  // outline and one for the control points.
  EXPECT_NE(text.find("GPTS=\"0 1000000\" LPTS=\"0 4\""), std::string::npos) << text;
  EXPECT_EQ(factory.utility.ringsMade, 2) << "two pairs still make an update";
}
