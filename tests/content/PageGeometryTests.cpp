// Page geometry after loading: box lookups and their fallbacks, the display
// matrix, the box and rotation setters with their Version rule, the modified
// state and the write-back of what the setters changed.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_XMLDoc.h"

using ofdkit_test::OFDPart;
using page_test::LoadedDocument;
using page_test::OnePage;
using page_test::PageArea;
using page_test::TestPage;

namespace {

// A page whose Area holds the box, given as "x y width height", followed by whatever elements the
// caller adds after the PhysicalBox.
std::string AreaBox(const std::string& box, const std::string& more = "") {
  return OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>" + box + "</ofd:PhysicalBox>" + more + "</ofd:Area>");
}

// Opens a package and loads its first page. The page is declared after the document, so it is
// destroyed first and does not outlive what it was loaded from. The constructor uses EXPECT with
// an if, because the fatal ASSERT macros cannot be used in a constructor.
struct PageOf {
  LoadedDocument loaded;
  TestPage page;
  explicit PageOf(const std::vector<ofdkit_test::ZipFixtureEntry>& entries) : loaded(entries) {
    EXPECT_EQ(loaded.result, 0);
    if (loaded.result == 0) {
      EXPECT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
    }
  }
  std::string Version() { return CCA_StringConverter::unicode_to_local(loaded.package()->GetVersion()).c_str(); }
  // Reads the part as the package holds it, not the page's XML tree, so a setter's change appears
  // here only after a flush.
  std::string Part() { return loaded.opened.Read("/Doc_0/Pages/Page_0/Content.xml"); }
};

bool SameRect(const CCA_GRect& a, const CCA_GRect& b) { return a.EqualRect(b); }

// The four page corners map onto the four corners of the device rectangle,
// and the page's top-left corner lands on the corner the rotation names.
TEST(DisplayMatrix, MapsThePageCornersOntoTheDeviceRectangle) {
  PageOf p(OnePage(AreaBox("0 0 100 200")));
  const int x = 10, y = 20, w = 300, h = 450;
  struct Expect {
    int rotate;
    CCA_GPoint topLeft;
  };
  // The device rectangle runs from (10, 20) to (10 + 300, 20 + 450) = (310, 470). At 90 degrees
  // the page's top-left corner lands on the top right, (310, 20). Full turns drop out: 450 acts as
  // 90 and -360 as 0.
  const Expect cases[] = {{0, {10, 20}}, {90, {310, 20}}, {180, {310, 470}}, {270, {10, 470}}, {450, {310, 20}},
                          {-360, {10, 20}}};
  for (const Expect& c : cases) {
    CCA_Matrix m = p.page.GetDisplayMatrix(x, y, w, h, c.rotate);
    std::vector<std::pair<float, float>> corners;
    // The page's top-left corner comes first in this list, and the two checks on corners[0] rely
    // on that, so they have to stay ahead of the sort.
    for (CCA_GPoint corner : {CCA_GPoint(0, 0), CCA_GPoint(100, 0), CCA_GPoint(100, 200), CCA_GPoint(0, 200)}) {
      CCA_GPoint d = m.TransformPoint(corner);
      corners.emplace_back(d.x, d.y);
    }
    EXPECT_FLOAT_EQ(corners[0].first, c.topLeft.x) << c.rotate;
    EXPECT_FLOAT_EQ(corners[0].second, c.topLeft.y) << c.rotate;
    // Each rotation visits the corners in another order. Sorting by x, then y, lets one expected
    // list serve all cases.
    std::sort(corners.begin(), corners.end());
    std::vector<std::pair<float, float>> device = {{10, 20}, {10, 470}, {310, 20}, {310, 470}};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(corners[i].first, device[i].first, 1e-3) << c.rotate << " corner " << i;
      EXPECT_NEAR(corners[i].second, device[i].second, 1e-3) << c.rotate << " corner " << i;
    }
  }
}

TEST(DisplayMatrix, OtherAnglesAndPagesWithoutSizeGiveTheUnitMatrix) {
  PageOf p(OnePage(AreaBox("0 0 100 200")));
  // Being a multiple of 90 is not enough: -90 and -270 also give the unit matrix, although -360
  // counts as 0 in the test above.
  for (int rotate : {-90, 45, 91, -270})
    EXPECT_TRUE(p.page.GetDisplayMatrix(0, 0, 100, 100, rotate).IsUnitMatrix()) << rotate;
  // A box of width 0 leaves nothing to scale by, so even the plain rotation 0 yields the unit
  // matrix.
  PageOf flat(OnePage(AreaBox("10 10 0 50")));
  EXPECT_FLOAT_EQ(flat.page.GetPageWidth(), 0);
  EXPECT_TRUE(flat.page.GetDisplayMatrix(0, 0, 100, 100, 0).IsUnitMatrix());
}

TEST(PageBox, LooksAtTheCacheThePageAreaThenCommonData) {
  // The two PhysicalBoxes differ in size, 150 by 250 here and 100 by 200 in the page, so each
  // answer tells which source it came from.
  std::string common = "<ofd:PageArea><ofd:PhysicalBox>0 0 150 250</ofd:PhysicalBox>"
                       "<ofd:ContentBox>1 2 3 4</ofd:ContentBox></ofd:PageArea>";
  PageOf p(OnePage(OFDPart("Page",
                           "<ofd:Area><ofd:PhysicalBox>0 0 100 200</ofd:PhysicalBox>"
                           "<ofd:BleedBox>5 5 10 10</ofd:BleedBox></ofd:Area>"),
                   common));
  CCA_GRect box;
  ASSERT_EQ(p.page.GetPageBox(OFD_PAGEBOX_PHYSICAL, box), 1);
  EXPECT_TRUE(SameRect(box, CCA_GRect(0, 0, 100, 200)));
  // Before the content XML is read, boxes the scan does not take come from
  // CommonData, falling back on its PhysicalBox.
  ASSERT_EQ(p.page.GetPageBox(OFD_PAGEBOX_CONTENT, box), 1);
  // The XML's "1 2 3 4" is x, y, width and height, so the edges are 1, 2, 1 + 3 = 4 and 2 + 4 = 6.
  EXPECT_TRUE(SameRect(box, CCA_GRect(1, 2, 4, 6)));
  // The page does have a BleedBox, but it stays unseen until the content XML is read. CommonData
  // has none either, so its PhysicalBox is the answer for now.
  ASSERT_EQ(p.page.GetPageBox(OFD_PAGEBOX_BLEED, box), 1);
  EXPECT_TRUE(SameRect(box, CCA_GRect(0, 0, 150, 250)));
  p.page.EnsurePageXMLLoaded();
  ASSERT_EQ(p.page.GetPageBox(OFD_PAGEBOX_BLEED, box), 1);
  EXPECT_TRUE(SameRect(box, CCA_GRect(5, 5, 15, 15)));
  // Without a box of its own the page's PhysicalBox comes before CommonData's.
  ASSERT_EQ(p.page.GetPageBox(OFD_PAGEBOX_CONTENT, box), 1);
  EXPECT_TRUE(SameRect(box, CCA_GRect(0, 0, 100, 200)));
  // 7 names no box type, so the page's own lookup returns 0.
  EXPECT_EQ(p.page.GetPageBoxInPage(OFD_PageBoxType(7), box), 0);
}

TEST(PageBox, WithoutCommonDataThePagesPhysicalBoxStandsInForTheOthers) {
  LoadedDocument loaded({{"OFD.xml", ofdkit_test::OneDocOFDXml()},
                         {"Doc_0/Document.xml", OFDPart("Document", "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>"
                                                                   "</ofd:Pages>")},
                         {"Doc_0/P.xml", AreaBox("0 0 100 200", "<ofd:BleedBox>1 1 2 2</ofd:BleedBox>")}});
  ASSERT_EQ(loaded.result, 0);
  TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  // With the content XML read, the page's own BleedBox can be found below, while the two types it
  // lacks fall back on its PhysicalBox.
  page.EnsurePageXMLLoaded();
  for (OFD_PageBoxType type : {OFD_PAGEBOX_APPLICATION, OFD_PAGEBOX_CONTENT}) {
    CCA_GRect box;
    ASSERT_EQ(page.GetPageBox(type, box), 1) << type;
    EXPECT_TRUE(SameRect(box, CCA_GRect(0, 0, 100, 200))) << type;
  }
  CCA_GRect box;
  ASSERT_EQ(page.GetPageBox(OFD_PAGEBOX_BLEED, box), 1);
  EXPECT_TRUE(SameRect(box, CCA_GRect(1, 1, 3, 3)));
}

TEST(PageBox, NothingFoundLeavesTheBoxAlone) {
  LoadedDocument loaded({{"OFD.xml", ofdkit_test::OneDocOFDXml()},
                         {"Doc_0/Document.xml", std::string("<?xml version=\"1.0\"?><ofd:Document xmlns:ofd=\"") +
                                                    page_test::kOFDNamespace +
                                                    "\"><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/></ofd:Pages>"
                                                    "</ofd:Document>"},
                         {"Doc_0/P.xml", OFDPart("Page", "")}});
  ASSERT_EQ(loaded.result, 0);
  COFD_Page page;
  // A page without any Area still loads; the missing boxes only show in the lookup below.
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  // Four different start values make any write to the output rectangle visible after the failed
  // lookup.
  CCA_GRect box(1, 2, 3, 4);
  EXPECT_EQ(page.GetPageBox(OFD_PAGEBOX_CONTENT, box), 0);
  EXPECT_TRUE(SameRect(box, CCA_GRect(1, 2, 3, 4)));
  // P.xml lies directly in the document's folder, so that folder is the page's directory.
  EXPECT_STREQ(page.GetPageDir().c_str(), "/Doc_0");
}

TEST(SetPageArea, WritesTheBoxUnlessCommonDataGivesIt) {
  PageOf p(OnePage(AreaBox("0 0 100 200"), PageArea("0 0 150 250")));
  // This equals CommonData's box but not the page's own. The setter compares with CommonData,
  // writes nothing and leaves the page at 100 by 200.
  p.page.SetPageArea(OFD_PAGEBOX_PHYSICAL, CCA_GRect(0, 0, 150, 250));
  EXPECT_TRUE(SameRect(p.page.GetPhysicalBox(), CCA_GRect(0, 0, 100, 200))) << "CommonData's box: unchanged";
  EXPECT_EQ(p.page.IsModified(), 0);

  p.page.SetPageArea(OFD_PAGEBOX_PHYSICAL, CCA_GRect(0, 0, 120, 90));
  EXPECT_TRUE(SameRect(p.page.GetPhysicalBox(), CCA_GRect(0, 0, 120, 90)));
  EXPECT_FLOAT_EQ(p.page.GetPageWidth(), 120);
  EXPECT_FLOAT_EQ(p.page.GetPageHeight(), 90);
  // The test never asks for the content XML; the setter has read it, because it needs the tree to
  // write into.
  ICA_XMLNode* area = p.page.Root()->GetElement("Area");
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->GetElement("PhysicalBox")->GetText().c_str(), "0 0 120 90");
  EXPECT_EQ(p.page.IsModified(), 1);

  p.page.SetPageArea(OFD_PAGEBOX_APPLICATION, CCA_GRect(1, 1, 11, 11));
  EXPECT_TRUE(SameRect(p.page.GetAppBox(), CCA_GRect(1, 1, 11, 11)));
  p.page.SetPageArea(OFD_PAGEBOX_CONTENT, CCA_GRect(2, 2, 12, 12));
  // The setter takes edges and writes a size: 2 2 12 12 becomes "2 2 10 10".
  EXPECT_STREQ(area->GetElement("ContentBox")->GetText().c_str(), "2 2 10 10");
  // An unknown type adds no element. The three children are the PhysicalBox, ApplicationBox and
  // ContentBox set above.
  p.page.SetPageArea(OFD_PageBoxType(9), CCA_GRect(2, 2, 12, 12));
  EXPECT_EQ(area->CountChildren(), 3);
}

TEST(SetPageArea, MakesTheAreaBeforeTheContent) {
  // The page starts without an Area, so the setter has to create one between the existing Template
  // and Content.
  PageOf p(
      OnePage(OFDPart("Page", "<ofd:Template TemplateID=\"2\"/><ofd:Content><ofd:Layer ID=\"3\"/></ofd:Content>")));
  p.page.SetPageArea(OFD_PAGEBOX_PHYSICAL, CCA_GRect(0, 0, 50, 60));
  ICA_XMLNode* root = p.page.Root();
  ASSERT_EQ(root->CountChildren(), 3);
  EXPECT_STREQ(root->GetChild(1)->GetTag().c_str(), "Area");
  // The new element also carries the ofd prefix, not just the bare tag.
  EXPECT_STREQ(root->GetChild(1)->GetQualifiedName().c_str(), "ofd:Area");
  EXPECT_STREQ(root->GetChild(2)->GetTag().c_str(), "Content");
}

TEST(SetPageArea, CropBoxRaisesTheVersionTo11) {
  // Each pair is the Version before and after a CropBox is set. 1.0 is raised to 1.1, and 1.2
  // shows that a higher Version is not lowered.
  const std::pair<const char*, const char*> versions[] = {{"1.0", "1.1"}, {"1.1", "1.1"}, {"1.2", "1.2"}};
  for (const auto& v : versions) {
    PageOf p(OnePage(AreaBox("0 0 100 200"), "", v.first));
    p.page.SetPageArea(OFD_PAGEBOX_APPLICATION, CCA_GRect(0, 0, 10, 10));
    EXPECT_EQ(p.Version(), v.first) << "only a CropBox raises the Version";
    p.page.SetPageArea(OFD_PAGEBOX_CROP, CCA_GRect(0, 0, 10, 10));
    EXPECT_EQ(p.Version(), v.second) << v.first;
    EXPECT_TRUE(SameRect(p.page.GetCropBox(), CCA_GRect(0, 0, 10, 10)));
  }
}

TEST(SetPageArea, RefillsEmptyCachesFromThePage) {
  PageOf p(OnePage(OFDPart("Page",
                           "<ofd:Area><ofd:PhysicalBox>0 0 100 200</ofd:PhysicalBox>"
                           "<ofd:CropBox>5 5 10 10</ofd:CropBox></ofd:Area>"),
                   "<ofd:PageArea><ofd:PhysicalBox>0 0 1 1</ofd:PhysicalBox>"
                   "<ofd:ApplicationBox>0 0 2 2</ofd:ApplicationBox></ofd:PageArea>"));
  // The ContentBox is only the trigger. Setting it brings in the page's XML, and the boxes checked
  // below are ones this call was not asked to change.
  p.page.SetPageArea(OFD_PAGEBOX_CONTENT, CCA_GRect(0, 0, 9, 9));
  CCA_GRect box;
  ASSERT_EQ(p.page.GetPageBox(OFD_PAGEBOX_APPLICATION, box), 1);
  EXPECT_TRUE(SameRect(box, CCA_GRect(0, 0, 100, 200))) << "the page's PhysicalBox before CommonData";
  EXPECT_TRUE(SameRect(p.page.GetCropBox(), CCA_GRect(5, 5, 15, 15)));
}

TEST(SetPageRotation, WritesRemovesAndRaisesTheVersion) {
  // The page starts at Version 1.0 with a rotation of 90, so the calls below can show which of
  // them change the XML, the Version or neither.
  PageOf p(OnePage(AreaBox("0 0 100 200", "<ofd:Rotate>90</ofd:Rotate>")));
  EXPECT_EQ(p.page.GetPageRotation(), 90);
  p.page.SetPageRotation(90);
  EXPECT_EQ(p.page.Root(), nullptr) << "an unchanged rotation reads nothing";

  // A full turn needs no Rotate element, so the existing one is removed and the Version stays. The
  // getter still returns 360 as given, not 0.
  p.page.SetPageRotation(360);
  EXPECT_EQ(p.page.GetPageRotation(), 360);
  ASSERT_NE(p.page.Root(), nullptr);
  ICA_XMLNode* area = p.page.Root()->GetElement("Area");
  EXPECT_EQ(area->GetElement("Rotate"), nullptr);
  EXPECT_EQ(p.Version(), "1.0");
  // Clears the modified state left by the removal, so that the next check speaks only for the
  // repeated call.
  p.page.Root()->GetXMLDoc()->SetModified(0);
  p.page.SetPageRotation(360);
  EXPECT_EQ(p.page.IsModified(), 0) << "the same rotation again does nothing";

  // Unlike 360, this rotation has to be written, which brings the element back and raises the
  // Version to 1.1. The value is kept as -90, not turned into 270.
  p.page.SetPageRotation(-90);
  ASSERT_NE(area->GetElement("Rotate"), nullptr);
  EXPECT_STREQ(area->GetElement("Rotate")->GetText().c_str(), "-90");
  EXPECT_EQ(p.Version(), "1.1");
  // 450 is likewise stored unreduced, and it replaces the text of the existing element: the count
  // below stays at 1.
  p.page.SetPageRotation(450);
  EXPECT_STREQ(area->GetElement("Rotate")->GetText().c_str(), "450");
  EXPECT_EQ(area->CountElements("Rotate"), 1);
}

// An Area start tag with an attribute hides the Area from the scan: the
// rotation is the XML's once the XML is read, and a new one stays.
TEST(SetPageRotation, APageWhoseAreaTheScanMissedKeepsTheNewRotation) {
  std::string content = OFDPart("Page",
                                "<ofd:Area xmlns:x=\"urn:x\"><ofd:PhysicalBox>0 0 100 200</ofd:PhysicalBox>"
                                "<ofd:Rotate>90</ofd:Rotate></ofd:Area>");
  PageOf p(OnePage(content));
  EXPECT_EQ(p.page.GetPageRotation(), 0);
  // The setter has to read the XML, which holds 90. The new 180 must survive that read and must
  // not be replaced by the old value.
  p.page.SetPageRotation(180);
  EXPECT_EQ(p.page.GetPageRotation(), 180);
  ICA_XMLNode* area = p.page.Root()->GetElement("Area");
  ASSERT_NE(area->GetElement("Rotate"), nullptr);
  EXPECT_STREQ(area->GetElement("Rotate")->GetText().c_str(), "180");
  p.page.SetPageRotation(360);
  EXPECT_EQ(p.page.GetPageRotation(), 360);
  EXPECT_EQ(area->GetElement("Rotate"), nullptr);

  // The scan gives this page 0, so a request for 90 looks like a change at first. Once the XML is
  // read, it proves to be the same value and nothing is marked as modified.
  PageOf same(OnePage(content));
  same.page.SetPageRotation(90);
  EXPECT_EQ(same.page.GetPageRotation(), 90);
  EXPECT_EQ(same.page.IsModified(), 0) << "the XML held that rotation already";
}

TEST(SetPageRotation, StoresTheRotationWithoutContentXML) {
  LoadedDocument loaded(OnePage(OFDPart("Page", "")));
  ASSERT_EQ(loaded.result, 0);
  TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  // The part is removed after stage one but before the content XML was needed, so the setter finds
  // nothing to read. It then keeps the rotation in the page alone, and Root stays null.
  loaded.package()->RemoveStream(loaded.document.get(), "/Doc_0/Pages/Page_0/Content.xml", 1);
  page.SetPageRotation(180);
  EXPECT_EQ(page.GetPageRotation(), 180);
  EXPECT_EQ(page.Root(), nullptr);
}

TEST(PageWriteBack, FlushWritesTheChangedPartOnce) {
  PageOf p(OnePage(AreaBox("0 0 100 200")));
  p.page.SetPageRotation(90);
  p.page.FlushToPackage(0);
  EXPECT_EQ(p.page.IsModified(), 0);
  // A second page loaded from the same element sees the new rotation, which proves the change
  // reached the package and not just the first page's tree.
  COFD_Page reloaded;
  ASSERT_EQ(reloaded.LoadPage(p.loaded.document.get(), p.loaded->GetPage(0)), 1);
  EXPECT_EQ(reloaded.GetPageRotation(), 90);
  EXPECT_TRUE(SameRect(reloaded.GetPhysicalBox(), CCA_GRect(0, 0, 100, 200)));
  EXPECT_STREQ(p.loaded->GetPage(0)->GetAttrValue("BaseLoc").c_str(), "Pages/Page_0/Content.xml");

  // Nothing changed since: the part is not written again.
  p.loaded.opened.Write("/Doc_0/Pages/Page_0/Content.xml", "sentinel");
  p.page.FlushToPackage(0);
  EXPECT_EQ(p.Part(), "sentinel");
}

TEST(PageWriteBack, TemplateReferencesAreRewrittenWhenTheyChanged) {
  std::string common = "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl/T.xml\" ZOrder=\"Foreground\"/>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries =
      OnePage(OFDPart("Page", "<ofd:Template TemplateID=\"99\"/><ofd:Content/>"), common);
  entries.push_back({"Doc_0/Tpl/T.xml", AreaBox("0 0 10 10")});
  PageOf p(entries);
  COFD_TemplatePage* templatePage = p.loaded->GetTemplateByID(7);
  ASSERT_NE(templatePage, nullptr);
  // Adding the template marks the page as modified and takes over the template's own z-order,
  // Foreground. The list then holds one entry: the reference to 99 is not in it.
  p.page.AddTemplatePage(templatePage);
  EXPECT_EQ(p.page.GetTemplatePageCount(), 1);
  EXPECT_EQ(p.page.GetTemplateZOrder(0), OFD_ZORDER_FOREGROUND);
  EXPECT_EQ(p.page.IsTemplateDisplay(templatePage), 1);
  EXPECT_EQ(p.page.IsModified(), 1);
  // The flush makes the Template elements match the page's list, so 99 disappears and 7 is written
  // with its ZOrder, both in the tree and in the stored part.
  p.page.FlushToPackage(0);
  ICA_XMLNode* root = p.page.Root();
  ASSERT_EQ(root->CountElements("Template"), 1);
  EXPECT_EQ(root->GetElement("Template")->GetAttrInteger("TemplateID"), 7);
  EXPECT_STREQ(root->GetElement("Template")->GetAttrValue("ZOrder").c_str(), "Foreground");
  EXPECT_NE(p.Part().find("TemplateID=\"7\""), std::string::npos);
  EXPECT_EQ(p.Part().find("TemplateID=\"99\""), std::string::npos);
}

TEST(PageModified, FollowsTheContentXMLAndTheTemplatesInUse) {
  std::string common = "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl/T.xml\"/>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePage(AreaBox("0 0 100 200"), common);
  entries.push_back({"Doc_0/Tpl/T.xml", AreaBox("0 0 10 10")});
  PageOf p(entries);
  EXPECT_EQ(p.page.IsModified(), 0);
  // The content flag alone makes the page count as modified, without any change to its XML.
  p.page.SetContentModified(1);
  EXPECT_EQ(p.page.IsModified(), 1);
  p.page.SetContentModified(0);

  COFD_TemplatePage* templatePage = p.loaded->GetTemplateByID(7);
  ASSERT_NE(templatePage, nullptr);
  p.page.AddTemplatePage(templatePage);
  // Clears the content flag after the template was added, so that the next check shows the changed
  // template list does not count by itself.
  p.page.SetContentModified(0);
  EXPECT_EQ(p.page.IsModified(), 0) << "the templates-modified flag is not part of the test";
  // Only the template is changed here. The page reports it too, because its test also asks the
  // templates in use.
  templatePage->SetPageRotation(90);
  EXPECT_EQ(templatePage->IsModified(), 1);
  EXPECT_EQ(p.page.IsModified(), 1) << "a modified template in use";

  // Hiding is recorded per template. The calls with null around it must return quietly, with 0
  // from the query.
  p.page.SetTemplateDisplay(templatePage, 0);
  EXPECT_EQ(p.page.IsTemplateDisplay(templatePage), 0);
  EXPECT_EQ(p.page.IsTemplateDisplay(nullptr), 0);
  p.page.SetTemplateDisplay(nullptr, 1);
  // One template is in use, so index 1 is just past the end and gives null; the z-order of index
  // -1 gives 0.
  EXPECT_EQ(p.page.GetTemplatePage(1), nullptr);
  EXPECT_EQ(p.page.GetTemplateZOrder(-1), 0);
}

// A template that uses itself makes no endless recursion.
TEST(PageModified, ATemplateUsingItselfEnds) {
  std::string common = "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl/T.xml\"/>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePage(AreaBox("0 0 100 200"), common);
  entries.push_back({"Doc_0/Tpl/T.xml", AreaBox("0 0 10 10")});
  PageOf p(entries);
  COFD_TemplatePage* templatePage = p.loaded->GetTemplateByID(7);
  ASSERT_NE(templatePage, nullptr);
  // The template becomes an entry in its own list. IsModified asks the templates in use, so it
  // would come back to this same object without end if nothing stopped it.
  templatePage->AddTemplatePage(templatePage);
  templatePage->SetContentModified(0);
  EXPECT_EQ(templatePage->IsModified(), 0);
  // No result is checked: the flush only has to return.
  templatePage->FlushToPackage(0);
}

TEST(TemplatePage, AttributesFromAndToTheElement) {
  // The Name is written as UTF-8 bytes and must come back as the two wide characters 5C01 and
  // 9762. The four templates share one part, since only the attributes of their elements matter
  // here.
  std::string common =
      "<ofd:TemplatePage ID=\"7\" Name=\"\xE5\xB0\x81\xE9\x9D\xA2\" ZOrder=\"Body\" BaseLoc=\"Tpl/T.xml\""
      " BaseLocType=\"Package\"/><ofd:TemplatePage ID=\"8\" ZOrder=\"background\" BaseLoc=\"Tpl/T.xml\"/>"
      "<ofd:TemplatePage ID=\"9\" ZOrder=\"foreground\" BaseLoc=\"Tpl/T.xml\"/>"
      "<ofd:TemplatePage ID=\"10\" ZOrder=\"Foreground\" BaseLoc=\"Tpl/T.xml\"/>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePage(AreaBox("0 0 100 200"), common);
  entries.push_back({"Doc_0/Tpl/T.xml", AreaBox("0 0 10 20")});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  COFD_TemplatePage* first = loaded->GetTemplateByID(7);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTemplateID(), 7u);
  EXPECT_EQ(first->GetID(), 7u);
  EXPECT_EQ(first->GetName(), CCA_WString(L"\x5C01\x9762"));
  EXPECT_EQ(first->GetZOrder(), OFD_ZORDER_BODY);
  EXPECT_STREQ(first->GetBaseLocType().c_str(), "Package");
  EXPECT_EQ(first->IsDisplay(), 1);
  EXPECT_FLOAT_EQ(first->GetPageHeight(), 20);
  EXPECT_EQ(loaded->GetTemplateByID(8)->GetZOrder(), OFD_ZORDER_BACKGROUND);
  // Matching is case-sensitive: "foreground" is not recognised and falls back to the background,
  // while "Foreground" below is.
  EXPECT_EQ(loaded->GetTemplateByID(9)->GetZOrder(), OFD_ZORDER_BACKGROUND);
  EXPECT_EQ(loaded->GetTemplateByID(10)->GetZOrder(), OFD_ZORDER_FOREGROUND);

  first->SetZOrder(OFD_ZORDER_FOREGROUND);
  first->SetName(L"Cover");
  first->SetBaseLocType("Package");
  ICA_XMLNode* element = first->GetPageBody();
  EXPECT_STREQ(element->GetAttrValue("ZOrder").c_str(), "Foreground");
  EXPECT_STREQ(element->GetAttrValue("Name").c_str(), "Cover");
  // An unknown z-order is written as "Background", but the getter goes on returning the 5 it was
  // given, so element and object differ here.
  first->SetZOrder(OFD_ZOrderType(5));
  EXPECT_STREQ(element->GetAttrValue("ZOrder").c_str(), "Background");
  EXPECT_EQ(first->GetZOrder(), OFD_ZOrderType(5));
  // A template not bound to any element has no attribute to write, yet the name is kept in the
  // object.
  COFD_TemplatePage unbound;
  unbound.SetName(L"x");
  EXPECT_EQ(unbound.GetName(), CCA_WString(L"x"));
}

TEST(TemplatePage, FlushWritesToTheTemplatesLocation) {
  std::string common = "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl/T.xml\"/>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePage(AreaBox("0 0 100 200"), common);
  entries.push_back({"Doc_0/Tpl/T.xml", AreaBox("0 0 10 10")});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  COFD_TemplatePage* templatePage = loaded->GetTemplateByID(7);
  ASSERT_NE(templatePage, nullptr);
  // Changing the rotation reads the template's XML and marks it as modified, which gives the flush
  // something to write.
  templatePage->SetPageRotation(270);
  templatePage->FlushToPackage(0);
  EXPECT_EQ(templatePage->IsModified(), 0);
  // Tpl/T.xml is resolved against Doc_0, so this is where the flush must write. The element's
  // BaseLoc, checked next, keeps its relative form.
  EXPECT_NE(loaded.opened.Read("/Doc_0/Tpl/T.xml").find("270"), std::string::npos);
  EXPECT_STREQ(templatePage->GetPageBody()->GetAttrValue("BaseLoc").c_str(), "Tpl/T.xml");
}

TEST(PageResources, OwnIndexFirstThenTheDocument) {
  std::string common = "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>";
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePage(AreaBox("0 0 100 200"), common);
  // The BaseLoc of the Res root names the folder for its resources: "Res" under Doc_0 gives the
  // /Doc_0/Res checked below.
  entries.push_back({"Doc_0/PublicRes.xml",
                     std::string("<?xml version=\"1.0\"?><ofd:Res xmlns:ofd=\"") + page_test::kOFDNamespace +
                         "\" BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"4\" FontName=\"A\"/></ofd:Fonts></ofd:Res>"});
  PageOf p(entries);
  // The page has no entry for ID 4 yet, so the lookup goes on to the document's public resources.
  ICA_XMLNode* documentFont = p.page.GetResource(4);
  ASSERT_NE(documentFont, nullptr);
  EXPECT_STREQ(documentFont->GetAttrValue("FontName").c_str(), "A");
  EXPECT_STREQ(p.page.GetResourceDir(documentFont).c_str(), "/Doc_0/Res");
  EXPECT_EQ(p.page.GetResource(0), nullptr);
  EXPECT_EQ(p.page.GetResource(5), nullptr);

  p.page.EnsurePageXMLLoaded();
  ICA_XMLNode* own = p.page.Root();
  ASSERT_NE(own, nullptr);
  // The page's root serves as a marker: it is clearly not the document's font, so getting it back
  // for ID 4 proves that the page's index is searched first.
  p.page.AddResource(4, own);
  EXPECT_EQ(p.page.GetResource(4), own) << "the page's own entry wins";
  EXPECT_EQ(p.page.LoadFontByID(CCA_String()), nullptr);
  EXPECT_EQ(p.page.LoadFontByID(0u), nullptr);
}

}  // namespace
