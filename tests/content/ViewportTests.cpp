// Viewports of a page: what is read from the content's Area, the page's point
// queries through geographic measures, layer references, clones and the
// adds, with test doubles of the host's geographic services.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ViewportFixture.h"
#include "ofdkit/content/COFD_AltitudeData.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/content/COFD_Layer.h"

using measure_test::kGeogWkt;
using measure_test::kProjWkt;
using ofdkit_test::ScopedGeoServices;
using viewport_test::GeoMeasure;
using viewport_test::LayerIDs;
using viewport_test::Parsed;
using viewport_test::Viewport;
using viewport_test::ViewportPage;

namespace {

// Declaration order matters: factory is a reference bound to a member of services, so services has
// to be constructed first. Pages and clones made in a test body are destroyed before the fixture,
// so their measures are released while the services still exist.
class Viewports : public ::testing::Test {
protected:
  ScopedGeoServices services;
  ofdkit_test::TestGeoFactory& factory = services.factory;
};

// Copies the array into a std::vector so that whole lists can be compared with one EXPECT_EQ. An
// empty array gives an empty vector.
std::vector<CCA_GPoint> Points(const CCA_ArrayTemplate<CCA_GPoint>& points) {
  return std::vector<CCA_GPoint>(points.GetData(), points.GetData() + points.GetSize());
}

}  // namespace

// Runs the same page once with a geographic and once with a projected coordinate system; both have
// to give the same positions within the tolerances.
TEST_F(Viewports, ThePartsExampleThroughThePage) {
  for (const char* wkt : {kGeogWkt, kProjWkt}) {
    Parsed p(ViewportPage(Viewport("Boundary=\"0 0 100 100\" Name=\"map\"", GeoMeasure(wkt))));
    ASSERT_NE(p.page, nullptr);
    ASSERT_EQ(p.page->GetViewportCount(), 1);
    COFD_Viewport* viewport = p.viewport(0);
    EXPECT_EQ(viewport->GetPage(), p.page.get());
    EXPECT_EQ(viewport->GetName(), L"map");
    ASSERT_NE(viewport->GetMeasure(), nullptr);

    // GetGeogCSPoint takes a page point and overwrites both arguments with the position. The point
    // (50, 50) is halfway across the 100 by 100 boundary, and GPTS runs from 30 to 40 and from 110
    // to 120, so the result is 30 + 0.5 * 10 = 35 and 110 + 0.5 * 10 = 115.
    double first = 50, second = 50;
    ASSERT_EQ(p.page->GetGeogCSPoint(first, second), 1) << wkt;
    EXPECT_NEAR(first, 35, 1e-9) << wkt;
    EXPECT_NEAR(second, 115, 1e-9) << wkt;

    CCA_ArrayTemplate<CCA_GPoint> points;
    CCA_ArrayTemplate<COFD_Viewport*> found;
    // The same mapping backwards: the position 35, 115 has to come back as the page point (50,
    // 50), paired with the viewport that gave it.
    p.page->LocateAll(35, 115, points, &found);
    ASSERT_EQ(points.GetSize(), 1) << wkt;
    EXPECT_NEAR(points[0].x, 50, 1e-4);
    EXPECT_NEAR(points[0].y, 50, 1e-4);
    ASSERT_EQ(found.GetSize(), 1);
    EXPECT_EQ(found[0], viewport);

    // Outside every viewport, and with no altitude data, nothing is answered.
    double x = 150, y = 50, altitude = -1;
    // x = 150 is past the right edge at 100. A return of 0 also promises that the arguments keep
    // their input values.
    EXPECT_EQ(p.page->GetGeogCSPoint(x, y), 0);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 50);
    // Moves the point back inside the viewport, so that the 0 from GetAltitude comes from the
    // absent altitude data and not from the position. The -1 shows that the output was not
    // written.
    x = 50;
    EXPECT_EQ(p.page->GetAltitude(x, y, altitude), 0);
    EXPECT_EQ(altitude, -1);
  }
}

TEST_F(Viewports, LocateAllAppendsEveryGeographicViewportThatHoldsThePosition) {
  // Two maps of the same area side by side, one viewport without a measure,
  // one with a measure that is not read, and a map of elsewhere.
  const std::string elsewhere = "<ofd:Measure Type=\"GEO\" GPTS=\"50 150 60 160\" LPTS=\"0 0 1 1\">" +
                                measure_test::Gcs(kGeogWkt) + "</ofd:Measure>";
  // The last viewport has the same boundary as the first but covers 50 to 60 and 150 to 160, so it
  // can only be left out because of the geographic position, not its place on the page.
  Parsed p(ViewportPage(Viewport("Boundary=\"0 0 100 100\"", GeoMeasure()) + Viewport("Boundary=\"0 0 10 10\"") +
                        Viewport("Boundary=\"0 0 10 10\"", "<ofd:Measure Type=\"RL\"/>") +
                        Viewport("Boundary=\"200 0 50 50\"", GeoMeasure(kProjWkt)) +
                        Viewport("Boundary=\"0 0 100 100\"", elsewhere)));
  ASSERT_NE(p.page, nullptr);
  ASSERT_EQ(p.page->GetViewportCount(), 5);

  CCA_ArrayTemplate<CCA_GPoint> points;
  CCA_ArrayTemplate<COFD_Viewport*> found;
  // One entry is put into each list beforehand, so that a call that cleared them or wrote from
  // index 0 would show up in the sizes and in points[0].
  points.Add(CCA_GPoint(-1, -1));
  found.Add(nullptr);
  p.page->LocateAll(35, 115, points, &found);
  ASSERT_EQ(points.GetSize(), 3) << "neither list is emptied first";
  ASSERT_EQ(found.GetSize(), 3);
  EXPECT_EQ(points[0], CCA_GPoint(-1, -1));
  // Matches come in viewport order, and the two lists run in parallel: found[i] is the viewport
  // that gave points[i].
  EXPECT_EQ(found[1], p.viewport(0));
  EXPECT_EQ(found[2], p.viewport(3));
  EXPECT_NEAR(points[1].x, 50, 1e-4);
  EXPECT_NEAR(points[1].y, 50, 1e-4);
  // The second map's boundary starts at 200, 0 and is 50 wide and high, so the halfway position
  // falls at 200 + 25 = 225 and 0 + 25 = 25.
  EXPECT_NEAR(points[2].x, 225, 1e-3);
  EXPECT_NEAR(points[2].y, 25, 1e-3);

  // Without the viewports list only points come; off every map, nothing.
  CCA_ArrayTemplate<CCA_GPoint> only;
  p.page->LocateAll(35, 115, only, nullptr);
  EXPECT_EQ(Points(only), std::vector<CCA_GPoint>({points[1], points[2]}));
  // Both lists still hold earlier results here, so unchanged sizes of 2 and 3 mean that nothing
  // was appended.
  p.page->LocateAll(0, 0, only, &found);
  EXPECT_EQ(only.GetSize(), 2);
  EXPECT_EQ(found.GetSize(), 3);
}

TEST_F(Viewports, ReadingFollowsTheElement) {
  Parsed p(ViewportPage(
      // Only layer 2 of the two IDs exists.
      Viewport("Boundary=\"10 20 30 40\" Name=\"two and nine\" LayerRefIDs=\"2 9\"") +
      Viewport("Boundary=\"0 0 5 5\" LayerRefIDs=\"3  2\"") +
      // Measures that give no measure keep the references.
      Viewport("Boundary=\"0 0 5 5\" LayerRefIDs=\"3\"", "<ofd:Measure Type=\"RL\"/>") +
      Viewport("Boundary=\"0 0 5 5\" LayerRefIDs=\"3\"", "<ofd:Measure Type=\"Other\"/>") +
      Viewport("Boundary=\"0 0 5 5\" LayerRefIDs=\"3\"", "<ofd:Measure/>") +
      // Without a Boundary nothing is read.
      Viewport("Name=\"none\" LayerRefIDs=\"2\"", GeoMeasure()) + Viewport("Boundary=\"\" Name=\"empty\"")));
  ASSERT_NE(p.page, nullptr);
  ASSERT_EQ(p.page->GetViewportCount(), 7);

  COFD_Viewport* first = p.viewport(0);
  // The attribute gives x, y, width and height, while CCA_GRect takes left, top, right and bottom:
  // 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_TRUE(first->GetBoundary().EqualRect(CCA_GRect(10, 20, 40, 60)));
  EXPECT_EQ(first->GetName(), L"two and nine");
  ASSERT_EQ(first->GetLayers().GetSize(), 1);
  EXPECT_EQ(first->GetLayers()[0], p.page->GetLayer(0));
  EXPECT_EQ(first->GetMeasure(), nullptr);
  // References keep the order of the attribute, not that of the page's layers, and the double
  // space between the IDs adds no entry.
  EXPECT_EQ(LayerIDs(p.viewport(1)), std::vector<unsigned int>({3, 2}));
  for (int i : {2, 3, 4}) {
    EXPECT_EQ(p.viewport(i)->GetMeasure(), nullptr) << i;
    EXPECT_EQ(LayerIDs(p.viewport(i)), std::vector<unsigned int>({3})) << i;
  }
  // Index 5 has no Boundary and index 6 has an empty one. Both still count as viewports of the
  // page, but their name, layers and measure stay unset.
  for (int i : {5, 6}) {
    const COFD_Viewport* empty = p.viewport(i);
    EXPECT_TRUE(empty->GetBoundary().IsRectNull()) << i;
    EXPECT_TRUE(empty->GetName().IsEmpty()) << i;
    EXPECT_EQ(empty->GetLayers().GetSize(), 0) << i;
    EXPECT_EQ(empty->GetMeasure(), nullptr) << i;
  }
  EXPECT_EQ(factory.wrappersAlive, 0) << "the measure of a viewport without Boundary is not read";

  // The IDs follow what the array holds.
  CCA_ArrayTemplate<unsigned int> ids;
  // The LayerIDs helper starts from an empty array, so only an array filled beforehand can show
  // that GetLayerIDs appends.
  ids.Add(77);
  p.viewport(1)->GetLayerIDs(ids);
  ASSERT_EQ(ids.GetSize(), 3);
  EXPECT_EQ(ids[0], 77u);
  EXPECT_EQ(ids[1], 3u);
  EXPECT_EQ(ids[2], 2u);
}

TEST_F(Viewports, PointLookupsAnswerInListOrder) {
  Parsed p(
      ViewportPage(Viewport("Boundary=\"0 0 50 50\" Name=\"a\"") + Viewport("Boundary=\"25 25 50 50\" Name=\"b\"")));
  ASSERT_NE(p.page, nullptr);
  // The boxes cover 0 to 50 and 25 to 75 in both directions. The point (30, 30) is in both and the
  // first in the list wins; (60, 60) is only in the second, and (80, 10) is in neither.
  EXPECT_EQ(p.page->GetViewportByPoint(30, 30), p.viewport(0));
  EXPECT_EQ(p.page->GetViewportByPoint(60, 60), p.viewport(1));
  EXPECT_EQ(p.page->GetViewportByPoint(80, 10), nullptr);
  EXPECT_EQ(p.page->GetViewportByIndex(-1), nullptr);
  EXPECT_EQ(p.page->GetViewportByIndex(2), nullptr);
  EXPECT_EQ(p.page->GetViewports()[1], p.viewport(1));

  // The edges count as PtInRect counts them.
  const COFD_Viewport* viewport = p.viewport(1);
  const CCA_GRect& box = viewport->GetBoundary();
  const double cases[][2] = {{25, 25}, {75, 25}, {25, 75}, {75, 75}, {50, 74.99}, {24.99, 50}, {50, 50}};
  // The expected value comes from PtInRect itself, so this loop only proves that the two agree.
  // The two checks after it pin down the result: the left and top edges belong to the viewport,
  // the right edge does not.
  for (const auto& point : cases)
    EXPECT_EQ(viewport->CheckPtInViewport(point[0], point[1]), box.PtInRect(float(point[0]), float(point[1])) ? 1 : 0)
        << point[0] << " " << point[1];
  EXPECT_EQ(viewport->CheckPtInViewport(25, 25), 1);
  EXPECT_EQ(viewport->CheckPtInViewport(75, 50), 0);

  // Answers without a geographic measure: 0, the values untouched.
  double x = 30, y = 30, altitude = -1;
  // The point (30, 30) is inside this viewport's boundary, so the 0 comes from the lack of a
  // measure.
  EXPECT_EQ(p.viewport(0)->GetGeogCSPoint(x, y), 0);
  EXPECT_EQ(p.viewport(0)->GetAltitude(x, y, altitude), 0);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(altitude, -1);
}

TEST_F(Viewports, ClonesAnswerForTheirBoundaryOnNoPage) {
  Parsed p(ViewportPage(Viewport("Boundary=\"0 0 100 100\" Name=\"map\" LayerRefIDs=\"2 3\"", GeoMeasure()) +
                        Viewport("Boundary=\"5 5 10 10\" Name=\"plain\" LayerRefIDs=\"2\"")));
  ASSERT_NE(p.page, nullptr);
  COFD_Viewport* map = p.viewport(0);
  // The cast from the base measure is valid because this viewport's element has Type GEO. A null
  // pointer stays null through it, so the assertion below still works.
  auto* geo = static_cast<COFD_GEOMeasure*>(map->GetMeasure());
  ASSERT_NE(geo, nullptr);
  auto* data = new COFD_AltitudeData(p.page.get());
  // The original gets its altitude data before it is cloned, so that the clone's HasAltitudeData
  // of 0 shows that the data is not carried over.
  EXPECT_EQ(geo->SetAltitudeData(data), nullptr);

  // A null argument keeps the original's boundary, and a rectangle replaces it. The caller owns
  // the clone, which has a measure of its own rather than a share in the original's.
  std::unique_ptr<COFD_Viewport> same(map->Clone(nullptr));
  ASSERT_NE(same, nullptr);
  EXPECT_TRUE(same->GetBoundary().EqualRect(map->GetBoundary()));
  EXPECT_EQ(same->GetName(), L"map");
  EXPECT_EQ(same->GetPage(), nullptr);
  EXPECT_EQ(same->GetLayers().GetSize(), 0);
  ASSERT_NE(same->GetMeasure(), nullptr);
  EXPECT_NE(same->GetMeasure(), map->GetMeasure());
  EXPECT_EQ(static_cast<COFD_GEOMeasure*>(same->GetMeasure())->HasAltitudeData(), 0);

  const CCA_GRect moved(200, 100, 300, 300);
  std::unique_ptr<COFD_Viewport> elsewhere(map->Clone(&moved));
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_TRUE(elsewhere->GetBoundary().EqualRect(moved));
  // The new boundary runs from 200 to 300 and from 100 to 300, so its middle is (250, 200).
  // Getting 35 and 115 there shows that the cloned measure maps through the new boundary, not the
  // old one.
  double first = 250, second = 200;
  ASSERT_EQ(elsewhere->GetGeogCSPoint(first, second), 1);
  EXPECT_NEAR(first, 35, 1e-9);
  EXPECT_NEAR(second, 115, 1e-9);

  std::unique_ptr<COFD_Viewport> plain(p.viewport(1)->Clone(&moved));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetMeasure(), nullptr);
  EXPECT_EQ(plain->GetName(), L"plain");

  // Destroying a clone gives back what its measure had the host make.
  const int alive = factory.wrappersAlive;
  same.reset();
  elsewhere.reset();
  EXPECT_EQ(factory.wrappersAlive, alive - 2);
}

TEST_F(Viewports, ReferencesAreToLayersOfTheViewportsPage) {
  Parsed p(ViewportPage(Viewport("Boundary=\"0 0 10 10\"")));
  Parsed other(ViewportPage(""));
  ASSERT_NE(p.page, nullptr);
  ASSERT_NE(other.page, nullptr);
  COFD_Viewport* viewport = p.viewport(0);
  COFD_Layer* own = p.page->GetLayer(1);
  // This layer is created for the page but never added to it. It is given up through Release, and
  // being declared after the page it goes before the page does.
  std::unique_ptr<COFD_Layer, void (*)(COFD_Layer*)> loose(COFD_Layer::Create(p.page.get()),
                                                           [](COFD_Layer* layer) { layer->Release(); });
  ASSERT_NE(loose, nullptr);

  // All three are ignored without an error: null, a layer of another page, and a layer that names
  // this page at creation but is not among its layers.
  viewport->AddLayerRef(nullptr);
  viewport->AddLayerRef(other.page->GetLayer(0));
  viewport->AddLayerRef(loose.get());
  EXPECT_EQ(viewport->GetLayers().GetSize(), 0);
  viewport->AddLayerRef(own);
  EXPECT_EQ(LayerIDs(viewport), std::vector<unsigned int>({3}));

  // A viewport on no page takes no layer.
  std::unique_ptr<COFD_Viewport> clone(viewport->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  clone->AddLayerRef(own);
  EXPECT_EQ(clone->GetLayers().GetSize(), 0);

  // Taken by a page, a viewport keeps only the references to its layers.
  auto* moving = new COFD_Viewport(other.page.get(), nullptr, CCA_GRect(0, 0, 1, 1));
  moving->AddLayerRef(other.page->GetLayer(0));
  moving->AddLayerRef(other.page->GetLayer(1));
  ASSERT_EQ(moving->GetLayers().GetSize(), 2);
  // On success the page takes over the viewport, so the test must not delete it. The references to
  // the old page's layers are dropped in the same step.
  ASSERT_EQ(p.page->AddViewport(moving), 1);
  EXPECT_EQ(moving->GetPage(), p.page.get());
  EXPECT_EQ(moving->GetLayers().GetSize(), 0);
  EXPECT_EQ(p.page->AddViewport(moving), 0) << "held already";
  EXPECT_EQ(p.page->AddViewport(static_cast<COFD_Viewport*>(nullptr)), 0);
  ASSERT_EQ(p.page->GetViewportCount(), 2);
  EXPECT_EQ(p.viewport(1), moving);
  // The old page is destroyed while the viewport lives on, and the viewport then has to accept a
  // layer of its new page.
  other.page.reset();
  moving->AddLayerRef(p.page->GetLayer(0));
  EXPECT_EQ(LayerIDs(moving), std::vector<unsigned int>({2}));
}

TEST_F(Viewports, AddingWithABoundaryAndAMeasure) {
  Parsed p(ViewportPage(""));
  ASSERT_NE(p.page, nullptr);
  auto loaded = measure_test::LoadMeasure(measure_test::ExampleXml(), CCA_GRect(0, 0, 100, 100));
  ASSERT_NE(loaded.measure, nullptr);
  // The raw pointer is kept because release() empties the smart pointer, and the later checks need
  // the measure's identity.
  COFD_Measure* measure = loaded.measure.get();
  COFD_Viewport* viewport = p.page->AddViewport(CCA_GRect(0, 0, 100, 100), loaded.measure.release());
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->GetPage(), p.page.get());
  EXPECT_EQ(viewport->GetMeasure(), measure);
  EXPECT_TRUE(viewport->GetName().IsEmpty());
  EXPECT_EQ(viewport->GetLayers().GetSize(), 0);
  EXPECT_EQ(p.page->GetViewportByIndex(0), viewport);
  double first = 50, second = 50;
  EXPECT_EQ(p.page->GetGeogCSPoint(first, second), 1);
  EXPECT_NEAR(first, 35, 1e-9);
  // A measure a viewport holds already is refused.
  EXPECT_EQ(p.page->AddViewport(CCA_GRect(0, 0, 1, 1), measure), nullptr);
  EXPECT_NE(p.page->AddViewport(CCA_GRect(0, 0, 1, 1), nullptr), nullptr);
  EXPECT_EQ(p.page->GetViewportCount(), 2);

  viewport->SetName(L"named");
  // A null name is ignored rather than clearing the name that is set.
  viewport->SetName(nullptr);
  EXPECT_EQ(viewport->GetName(), L"named");
}

TEST_F(Viewports, AddsParseTheirPageFirst) {
  page_test::LoadedDocument loaded(ViewportPage(Viewport("Boundary=\"0 0 10 10\" Name=\"read\"")));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  // The page is loaded but deliberately not parsed, which the Parsed helper would have done.
  ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
  // The add has to read the page's own viewports first, so that "read" stays at index 0 and the
  // new one follows it.
  ASSERT_NE(page.AddViewport(CCA_GRect(0, 0, 1, 1), nullptr), nullptr);
  ASSERT_EQ(page.GetViewportCount(), 2);
  EXPECT_EQ(page.GetViewportByIndex(0)->GetName(), L"read");
  // Parsing again succeeds but must not read the viewports a second time, which would raise the
  // count to 3.
  EXPECT_EQ(page.ParseContents(), 1);
  EXPECT_EQ(page.GetViewportCount(), 2);
}

TEST_F(Viewports, DestroyingThePageGivesBackEverythingTheHostMade) {
  {
    // The inner block ends the page's life before the final counts, while the fixture's factory is
    // still there to be asked.
    Parsed p(ViewportPage(Viewport("Boundary=\"0 0 100 100\" LayerRefIDs=\"2\"", GeoMeasure(kProjWkt)) +
                          Viewport("Boundary=\"0 0 50 50\" LayerRefIDs=\"3\"", GeoMeasure())));
    ASSERT_NE(p.page, nullptr);
    ASSERT_EQ(p.page->GetViewportCount(), 2);
    EXPECT_EQ(factory.wrappersAlive, 2);
    EXPECT_EQ(factory.utility.ringsAlive, 3) << "two outlines and the projected system's control points";
    auto loaded = measure_test::LoadMeasure(measure_test::ExampleXml(), CCA_GRect(0, 0, 100, 100));
    // This measure was made outside the page, so the zero counts after the block also show that
    // the page frees what was handed to it, not only what it read.
    ASSERT_NE(p.page->AddViewport(CCA_GRect(0, 0, 100, 100), loaded.measure.release()), nullptr);
    EXPECT_EQ(factory.wrappersAlive, 3);
  }
  EXPECT_EQ(factory.wrappersAlive, 0);
  EXPECT_EQ(factory.utility.ringsAlive, 0);
}
