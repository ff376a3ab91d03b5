// Viewports written back with their page: the Area's Viewports is rewritten
// only when the viewports changed, holds every viewport once, keeps what was
// not read, never names a removed layer, and a failed write changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ViewportFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_AltitudeData.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/content/COFD_Layer.h"

using measure_test::Floats;
using measure_test::kGeogWkt;
using ofdkit_test::OFDPart;
using ofdkit_test::ScopedGeoServices;
using viewport_test::Between;
using viewport_test::GeoMeasure;
using viewport_test::kPart;
using viewport_test::LayerIDs;
using viewport_test::Parsed;
using viewport_test::Viewport;
using viewport_test::ViewportPage;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so the geo services are in place before a test
// body starts and go away after its local pages and measures are destroyed. The factory's counters
// therefore belong to one test alone, which is what lets the failure test compare them with zero.
class ViewportWriteBack : public ::testing::Test {
protected:
  ScopedGeoServices services;
  // A reference into services, so it has to be declared after it: members are initialised in the
  // order of their declaration.
  ofdkit_test::TestGeoFactory& factory = services.factory;
};

// Viewports in the forms a writer of our own would not give: numbers with
// needless digits, a measure without MapBounds and a GCS without Type, a
// reference to no layer, a measure that is not read, a viewport without
// Boundary, and foreign content.
const std::string kAsRead = Viewport("Boundary=\"0.00 0 100.000 100\" Name=\"map\" LayerRefIDs=\"2 9\"",
                                     "<ofd:Measure Type=\"GEO\" GPTS=\"30.50 110 40 120\" LPTS=\"0 0 1 1\"><ofd:GCS>" +
                                         std::string(kGeogWkt) + "</ofd:GCS></ofd:Measure>") +
                            Viewport("LayerRefIDs=\"3\" Boundary=\"10 10 20 20\" Name=\"relative\"",
                                     "<ofd:Measure Type=\"RL\" Scale=\"2\"><ofd:Note>kept</ofd:Note></ofd:Measure>") +
                            Viewport("Name=\"no boundary\" LayerRefIDs=\"2\"", "<ofd:Extra/>") +
                            Viewport("Boundary=\"0 0 5 5\" Name=\"foreign\" LayerRefIDs=\"\" Color=\"red\"",
                                     "<ofd:Before/>" + GeoMeasure() + "<ofd:After/>");

// The Viewport elements of the written part's Area/Viewports.
std::vector<ICA_XMLNode*> WrittenViewports(ICA_XMLDoc* doc) {
  // The nodes returned belong to the document handed in, so a caller must keep that document alive
  // while it uses them. A null document or a missing Area is recorded as a failure and gives an
  // empty list. The checks are EXPECT because ASSERT can only be used in a function returning
  // void; callers assert the size before they index.
  std::vector<ICA_XMLNode*> out;
  ICA_XMLNode* area = doc ? doc->GetRoot()->GetElement("Area") : nullptr;
  EXPECT_NE(area, nullptr);
  // Exactly one Viewports is demanded here, so each test that goes through this helper also proves
  // that a flush replaced the old element and did not add one beside it.
  EXPECT_EQ(area ? area->CountElements("Viewports") : 0, 1);
  ICA_XMLNode* viewports = area ? area->GetElement("Viewports") : nullptr;
  for (int i = 0; viewports && i < viewports->CountElements("Viewport"); ++i)
    out.push_back(viewports->GetElement("Viewport", i));
  return out;
}

// Lists the attributes as name=value in the order they stand, so a comparison checks their order,
// and that there are no extra ones, as well as the values.
std::vector<std::string> Attributes(const ICA_XMLNode* element) {
  std::vector<std::string> out;
  for (int i = 0; i < element->CountAttrs(); ++i)
    out.push_back(element->GetAttrName(i).ToStdString() + "=" + element->GetAttrValueAt(i).ToStdString());
  return out;
}

// Lists the child tags in order. The tags come without their prefix: an ofd:Measure is compared as
// "Measure".
std::vector<std::string> Children(const ICA_XMLNode* element) {
  std::vector<std::string> out;
  for (int i = 0; i < element->CountChildren(); ++i) out.push_back(element->GetChild(i)->GetTag().ToStdString());
  return out;
}

}  // namespace

TEST_F(ViewportWriteBack, AnUnchangedPageKeepsItsViewportsAsTheyStand) {
  Parsed p(ViewportPage(kAsRead));
  ASSERT_NE(p.page, nullptr);
  ASSERT_EQ(p.page->GetViewportCount(), 4);
  const std::string before = p.Part();
  // Reading "0.00 0 100.000 100" or a reference to a layer that does not exist must not count as a
  // change, although both would be written differently.
  EXPECT_EQ(p.page->IsModified(), 0);
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.Part(), before);

  // Rewriting the Content leaves the Area's text as it was.
  p.page->SetContentModified(1);
  p.page->FlushToPackage(0);
  const std::string after = p.Part();
  // Shows that the Content really was rewritten; otherwise the comparison of the Area below would
  // hold for a flush that did nothing.
  EXPECT_NE(after, before);
  const std::string area = Between(before, "<ofd:Area>", "</ofd:Area>");
  // If the markers were not found, both texts could be empty and compare equal, so the Area must
  // have some text first.
  ASSERT_FALSE(area.empty());
  EXPECT_EQ(Between(after, "<ofd:Area>", "</ofd:Area>"), area);
}

TEST_F(ViewportWriteBack, ChangedViewportsAreWrittenOnceWithWhatWasNotRead) {
  Parsed p(ViewportPage(kAsRead));
  ASSERT_NE(p.page, nullptr);
  // The rectangle is given by its edges while Boundary holds position and size: (1, 2, 4, 6) is
  // written as "1 2 3 4", since 4 - 1 = 3 and 6 - 2 = 4.
  ASSERT_NE(p.page->AddViewport(CCA_GRect(1, 2, 4, 6), nullptr), nullptr);
  EXPECT_EQ(p.page->IsModified(), 1);
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.page->IsModified(), 0);
  // A change after the first flush: still one Viewports.
  p.viewport(0)->SetName(L"renamed");
  // The second flush starts from a page whose Viewports was already rewritten once, and must
  // replace that element again.
  p.page->FlushToPackage(0);

  ofdkit_test::XMLDocPtr written = p.Written();
  ASSERT_NE(written, nullptr);
  std::vector<ICA_XMLNode*> viewports = WrittenViewports(written.get());
  // Four viewports were read and one was added. Boundary, Name and LayerRefIDs are written in this
  // order, with foreign attributes after them, whatever order was read: the second viewport had
  // LayerRefIDs first and now has it last.
  ASSERT_EQ(viewports.size(), 5u);
  // The map: its own attributes in their order, the reference to no layer
  // gone, and its measure written by the measure.
  EXPECT_EQ(Attributes(viewports[0]),
            std::vector<std::string>({"Boundary=0 0 100 100", "Name=renamed", "LayerRefIDs=2"}));
  ASSERT_EQ(Children(viewports[0]), std::vector<std::string>({"Measure"}));
  EXPECT_EQ(viewports[0]->GetChild(0)->GetAttrValue("Type"), "GEO");
  // The measure that is not read is kept as read and the references stay.
  EXPECT_EQ(Attributes(viewports[1]),
            std::vector<std::string>({"Boundary=10 10 20 20", "Name=relative", "LayerRefIDs=3"}));
  // Compared as text, so that the Scale attribute and the foreign Note inside the measure are both
  // covered.
  EXPECT_EQ(measure_test::ElementText(viewports[1]->GetChild(0)->Clone()),
            "<ofd:Measure Type=\"RL\" Scale=\"2\"><ofd:Note>kept</ofd:Note></ofd:Measure>");
  // Without a Boundary, as read.
  EXPECT_EQ(measure_test::ElementText(viewports[2]->Clone()),
            "<ofd:Viewport Name=\"no boundary\" LayerRefIDs=\"2\"><ofd:Extra/></ofd:Viewport>");
  // Foreign content around the measure keeps its place.
  EXPECT_EQ(Attributes(viewports[3]),
            std::vector<std::string>({"Boundary=0 0 5 5", "Name=foreign", "LayerRefIDs=", "Color=red"}));
  // The measure is written anew but must take the place of the old one between its foreign
  // neighbours; appending it would give Before, After, Measure.
  EXPECT_EQ(Children(viewports[3]), std::vector<std::string>({"Before", "Measure", "After"}));
  // A viewport without a measure: Boundary, Name and an empty LayerRefIDs.
  EXPECT_EQ(Attributes(viewports[4]), std::vector<std::string>({"Boundary=1 2 3 4", "Name=", "LayerRefIDs="}));
  EXPECT_EQ(viewports[4]->CountChildren(), 0);

  // Read again, the viewports are the same.
  content_test::Reopened reopened(p.loaded.package());
  std::unique_ptr<COFD_Page> again = reopened.ParsedPage(0);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->GetViewportCount(), 5);
  EXPECT_EQ(again->GetViewportByIndex(0)->GetName(), L"renamed");
  ASSERT_NE(again->GetViewportByIndex(0)->GetMeasure(), nullptr);
  // The two values go in as a point on the page and come out as coordinates. (50, 50) lies in the
  // map only and is the middle of its 100 by 100 box, so the first value is halfway between the
  // GPTS values 30.5 and 40: 30.5 + 9.5 / 2 = 35.25.
  double first = 50, second = 50;
  ASSERT_EQ(again->GetGeogCSPoint(first, second), 1);
  EXPECT_NEAR(first, 35.25, 1e-4);
  // The reference to layer 3 survives the round trip even though the measure of this viewport is
  // one that is not read.
  EXPECT_EQ(LayerIDs(again->GetViewportByIndex(1)), std::vector<unsigned int>({3}));
  EXPECT_NE(again->GetViewportByIndex(3)->GetMeasure(), nullptr);

  // Nothing changed since: nothing is written.
  p.loaded.opened.Write(kPart, "sentinel");
  // The sentinel was put into the package without the page knowing, so a flush that writes
  // anything would replace it.
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.Part(), "sentinel");
}

// The Area here holds two Viewports elements with another element between them. They are read as
// one list and, once something changes, written as one element in the place of the first.
TEST_F(ViewportWriteBack, EveryViewportsElementIsReadAndWrittenAsOne) {
  Parsed p(page_test::OnePage(
      OFDPart("Page", "<ofd:Area><ofd:Viewports Kind=\"maps\">" + Viewport("Boundary=\"0 0 1 1\" Name=\"a\"") +
                          "<ofd:Legend/></ofd:Viewports><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox><ofd:Viewports>" +
                          Viewport("Boundary=\"0 0 2 2\" Name=\"b\"") + "</ofd:Viewports></ofd:Area><ofd:Content/>")));
  ASSERT_NE(p.page, nullptr);
  // The index runs on across the elements: "a" is viewport 0 and "b", from the second element, is
  // viewport 1.
  ASSERT_EQ(p.page->GetViewportCount(), 2);
  // The change is made to a viewport of the second element, so the rewrite has to carry it over
  // into the first.
  p.viewport(1)->SetName(L"c");
  p.page->FlushToPackage(0);
  ofdkit_test::XMLDocPtr written = p.Written();
  ASSERT_NE(written, nullptr);
  std::vector<ICA_XMLNode*> viewports = WrittenViewports(written.get());
  ASSERT_EQ(viewports.size(), 2u);
  EXPECT_EQ(viewports[1]->GetAttrValue("Name"), "c");
  ICA_XMLNode* area = written->GetRoot()->GetElement("Area");
  // The second Viewports is gone, and PhysicalBox still follows the first.
  EXPECT_EQ(Children(area), std::vector<std::string>({"Viewports", "PhysicalBox"}));
  // The viewport taken over from the second element is put after the first one's own viewport and
  // before the foreign Legend, not at the very end.
  EXPECT_EQ(Children(area->GetChild(0)), std::vector<std::string>({"Viewport", "Viewport", "Legend"}));
  // The first element's own attributes outlive the rewrite too.
  EXPECT_EQ(area->GetChild(0)->GetAttrValue("Kind"), "maps");
}

TEST_F(ViewportWriteBack, APageWithoutAreaGetsOneBeforeItsContent) {
  Parsed p(page_test::OnePage(OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"2\"/></ofd:Content>")));
  ASSERT_NE(p.page, nullptr);
  auto loaded = measure_test::LoadMeasure(measure_test::ExampleXml(), CCA_GRect(0, 0, 100, 100));
  // release() gives up the test's hold on the measure, so from here on it is the page's viewport
  // that has it.
  COFD_Viewport* viewport = p.page->AddViewport(CCA_GRect(0, 0, 100, 100), loaded.measure.release());
  ASSERT_NE(viewport, nullptr);
  viewport->AddLayerRef(p.page->GetLayer(0));
  p.page->FlushToPackage(0);
  ofdkit_test::XMLDocPtr written = p.Written();
  ASSERT_NE(written, nullptr);
  // The new Area must come before the Content; appended to the root it would be the last child.
  EXPECT_EQ(Children(written->GetRoot()), std::vector<std::string>({"Area", "Content"}));
  std::vector<ICA_XMLNode*> viewports = WrittenViewports(written.get());
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0]->GetAttrValue("LayerRefIDs"), "2");
  EXPECT_EQ(Children(viewports[0]), std::vector<std::string>({"Measure"}));
  // The raw text is searched because tags read through the XML nodes lack their prefix, so
  // elements made without one would not show there.
  EXPECT_NE(p.Part().find("<ofd:Area><ofd:Viewports><ofd:Viewport Boundary=\"0 0 100 100\""), std::string::npos)
      << "the elements made take the page's prefix";
}

// The first viewport names layer 2 twice, the second names nothing else and the third does not
// name it, so every kind of reference list meets the removal.
TEST_F(ViewportWriteBack, ARemovedLayerIsNamedByNoViewport) {
  Parsed p(ViewportPage(Viewport("Boundary=\"0 0 10 10\" LayerRefIDs=\"2 3 2\"") +
                        Viewport("Boundary=\"0 0 10 10\" LayerRefIDs=\"2\"") +
                        Viewport("Boundary=\"0 0 10 10\" LayerRefIDs=\"3\"")));
  ASSERT_NE(p.page, nullptr);
  COFD_Layer* layer = p.page->GetLayer(0);
  p.page->RemoveLayer(layer);
  // From "2 3 2" both mentions of layer 2 must go; dropping only the first match would leave 3 and
  // 2.
  EXPECT_EQ(LayerIDs(p.viewport(0)), std::vector<unsigned int>({3}));
  // A viewport that loses its last layer stays in the page with an empty list.
  EXPECT_EQ(LayerIDs(p.viewport(1)), std::vector<unsigned int>());
  // The second round flushes a page that has not changed since the first, and the part must still
  // read the same.
  for (int flush = 0; flush < 2; ++flush) {
    p.page->FlushToPackage(0);
    ofdkit_test::XMLDocPtr written = p.Written();
    ASSERT_NE(written, nullptr);
    std::vector<ICA_XMLNode*> viewports = WrittenViewports(written.get());
    ASSERT_EQ(viewports.size(), 3u);
    EXPECT_EQ(viewports[0]->GetAttrValue("LayerRefIDs"), "3");
    EXPECT_EQ(viewports[1]->GetAttrValue("LayerRefIDs"), "");
    EXPECT_EQ(viewports[2]->GetAttrValue("LayerRefIDs"), "3");
  }
}

TEST_F(ViewportWriteBack, RuntimeLayersAreReferencedButNeverWritten) {
  Parsed p(ViewportPage(Viewport("Boundary=\"0 0 10 10\" LayerRefIDs=\"2\"")));
  ASSERT_NE(p.page, nullptr);
  COFD_Layer* runtime = COFD_Layer::Create(p.page.get(), 1);
  ASSERT_EQ(p.page->AddLayer(runtime), 1);
  // The viewport may refer to the runtime layer in memory, where it counts as its second layer,
  // but this is not a change that would have to be written.
  p.viewport(0)->AddLayerRef(runtime);
  EXPECT_EQ(p.viewport(0)->GetLayers().GetSize(), 2);
  EXPECT_EQ(p.page->IsModified(), 0);
  // The rename is what makes the flush rewrite the Viewports. Without it the part would keep its
  // old text and the check of LayerRefIDs would pass without testing anything.
  p.viewport(0)->SetName(L"n");
  p.page->FlushToPackage(0);
  ofdkit_test::XMLDocPtr written = p.Written();
  std::vector<ICA_XMLNode*> viewports = WrittenViewports(written.get());
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0]->GetAttrValue("LayerRefIDs"), "2");
}

TEST_F(ViewportWriteBack, ChangedMeasuresAreWrittenBack) {
  Parsed p(ViewportPage(Viewport("Boundary=\"0 0 100 100\"", GeoMeasure()) +
                        Viewport("Boundary=\"0 0 100 100\"", GeoMeasure())));
  ASSERT_NE(p.page, nullptr);
  auto* first = static_cast<COFD_GEOMeasure*>(p.viewport(0)->GetMeasure());
  CCA_ArrayTemplate<float> gpts = Floats({10, 20, 30, 40});
  EXPECT_EQ(first->UpdateGEOInfo(nullptr, nullptr, nullptr, &gpts), 1);
  // The change was made on the measure itself and not through the page, so the page has to find it
  // by way of its viewport.
  EXPECT_EQ(p.page->IsModified(), 1);
  p.page->FlushToPackage(0);
  ofdkit_test::XMLDocPtr written = p.Written();
  std::vector<ICA_XMLNode*> viewports = WrittenViewports(written.get());
  ASSERT_EQ(viewports.size(), 2u);
  EXPECT_EQ(viewports[0]->GetElement("Measure")->GetAttrValue("GPTS"), "10 20 30 40");
  EXPECT_EQ(p.page->IsModified(), 0);

  // The altitude data set up anew counts as a change of its measure.
  auto* second = static_cast<COFD_GEOMeasure*>(p.viewport(1)->GetMeasure());
  // The test does not delete the new object; the measure holds it from here on.
  second->SetAltitudeData(new COFD_AltitudeData(p.page.get()));
  // Attaching the altitude data may be a change of its own. It is flushed first, so that the
  // modified state checked below can come only from the call that fills the data.
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.page->IsModified(), 0);
  EXPECT_EQ(second->GetAltitudeData()->SetAltitudeData(CCA_GRect(0, 0, 100, 100), 7, nullptr, 0, 10, 10, nullptr), 1);
  EXPECT_EQ(p.page->IsModified(), 1);
  p.page->FlushToPackage(0);
  // Assigning the new document destroys the former one, and the nodes collected from it with it,
  // so the list of viewports must be fetched again before it is used.
  written = p.Written();
  viewports = WrittenViewports(written.get());
  ASSERT_EQ(viewports.size(), 2u);
  ICA_XMLNode* altitude = viewports[1]->GetElement("Measure")->GetElement("Altitude");
  ASSERT_NE(altitude, nullptr);
  // The 7 handed to SetAltitudeData above comes back as the ResourceID.
  EXPECT_EQ(altitude->GetElement("Datas")->GetAttrValue("ResourceID"), "7");
}

TEST_F(ViewportWriteBack, AFailedParseOrWriteChangesNothing) {
  const auto entries = ViewportPage(kAsRead);
  page_test::LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  const std::string before = loaded.opened.Read(kPart);

  // Parsing with memory running out at each allocation in turn: a page that
  // did not parse writes no viewports, and gives back what the host made.
  bool parsed = false;
  int unparsed = 0;
  // The budget grows by one until parsing succeeds, so each allocation of the parse is the failing
  // one once. The limit of 20000 only keeps the loop from running forever if parsing never
  // succeeds.
  for (long budget = 0; budget < 20000 && !parsed; ++budget) {
    {
      // The page lives in a block of its own so that it is destroyed before the counters of the
      // factory are checked below.
      page_test::TestPage page;
      ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
      {
        // Only the parse runs short of memory; adding the viewport and flushing have all they
        // need, so nothing but the failed parse can keep the part from being written.
        CA_ScopedAllocationFailure failing(budget);
        parsed = page.ParseContents() == 1;
      }
      if (parsed) {
        ASSERT_EQ(page.GetViewportCount(), 4);
      }
      // Gives the page a reason to write. If a page that failed to parse wrote now, the viewports
      // it never read would be lost from the part.
      ASSERT_NE(page.AddViewport(CCA_GRect(0, 0, 1, 1), nullptr), nullptr) << budget;
      page.FlushToPackage(0);
      if (!parsed) {
        ++unparsed;
        ASSERT_EQ(loaded.opened.Read(kPart), before) << budget;
      }
    }
    ASSERT_EQ(factory.wrappersAlive, 0) << budget;
    ASSERT_EQ(factory.utility.ringsAlive, 0) << budget;
    // The round that parsed did write its added viewport, so the part is put back for the second
    // half, which compares with the same text.
    loaded.opened.Write(kPart, before);
  }
  EXPECT_TRUE(parsed);
  // At least one budget must have failed, or the checks for an unparsed page never ran.
  EXPECT_GT(unparsed, 0);

  // Writing with memory running out: the part stays as it was, and the page
  // keeps its change for the next flush, which writes it whole.
  auto writtenWhole = [&](long budget) {
    const std::string after = loaded.opened.Read(kPart);
    EXPECT_NE(after.find("Name=\"renamed\""), std::string::npos) << budget;
    EXPECT_NE(after.find("Scale=\"2\""), std::string::npos) << budget;
    EXPECT_NE(after.find("Name=\"no boundary\" LayerRefIDs=\"2\"><ofd:Extra/>"), std::string::npos) << budget;
    size_t systems = 0;
    // The search goes on one character after the last match; starting at the match itself would
    // find it again forever.
    for (size_t at = after.find(kGeogWkt); at != std::string::npos; at = after.find(kGeogWkt, at + 1)) ++systems;
    // One coordinate system belongs to the map and one to the foreign viewport, so a count of two
    // means that neither measure was lost or written twice.
    EXPECT_EQ(systems, 2u) << budget;
    // The part said "30.50"; the shorter "30.5" shows that the measure wrote itself and was not
    // copied as read.
    EXPECT_NE(after.find("GPTS=\"30.5 110 40 120\""), std::string::npos) << budget;
  };
  bool written = false;
  int failures = 0;
  for (long budget = 0; budget < 20000 && !written; ++budget) {
    // Each round parses a new page from the restored part, so that a change kept from an earlier
    // failure cannot help this one.
    std::unique_ptr<page_test::TestPage> page = content_test::ParsedPage(loaded.get());
    ASSERT_NE(page, nullptr);
    page->GetViewportByIndex(0)->SetName(L"renamed");
    {
      CA_ScopedAllocationFailure failing(budget);
      page->FlushToPackage(0);
    }
    // Any difference from the old text counts as written. A part written by halves therefore ends
    // up in writtenWhole and fails there.
    written = loaded.opened.Read(kPart) != before;
    if (!written) {
      ++failures;
      // The modified flag must outlive the failure, because it is what makes the next flush try
      // again.
      ASSERT_EQ(page->IsModified(), 1) << budget;
      page->FlushToPackage(0);
    }
    writtenWhole(budget);
    // Without this the next page would read the renamed viewport, and its comparison with the old
    // text would take a failed write for a good one.
    loaded.opened.Write(kPart, before);
  }
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(written);
}
