// Stage-one page loading: the binding to the Page element, the content
// location, and the boxes and rotation taken from a text scan of the start of
// the content part, with their fallbacks.
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "support/TestSupport.h"
#include "support/ZipFixture.h"

using ofdkit_test::OFDPart;
using page_test::LoadedDocument;
using page_test::OnePage;
using page_test::PageArea;
using page_test::TestPage;

namespace {

// Checks the four edges with EXPECT, so one wrong edge does not hide the others and the test goes
// on. The arguments are edges, not a position and a size.
void ExpectRect(const CCA_GRect& rect, float left, float top, float right, float bottom, const std::string& what) {
  EXPECT_FLOAT_EQ(rect.left, left) << what;
  EXPECT_FLOAT_EQ(rect.top, top) << what;
  EXPECT_FLOAT_EQ(rect.right, right) << what;
  EXPECT_FLOAT_EQ(rect.bottom, bottom) << what;
}

// The box given to the document's common data. Its 150 by 250 differs from the A4 size of 210 by
// 297 and from the boxes written in the parts, so the size a page ends up with tells which source
// it came from.
const char kCommonBox[] = "0 0 150 250";

// One row of the scan table: a content part and what stage one must report for it. The name labels
// failures and also becomes the test's name, so it must stay unique once blanks are dropped.
struct ScanCase {
  const char* name;
  // The folder of the content part in the page-scan fixture package.
  const char* folder;
  // Given as left, top, right and bottom. CCA_GRect(10, 10, 110, 210) is a page 100 wide and 200
  // high that does not start at the origin.
  CCA_GRect physical;
  int rotation;
  bool sizeFromScan;
};

// Box and rotation fall back separately. The negative rotation row expects -90 together with the
// common box, while the row whose Rotate tag has an attribute keeps its own 100 by 100 box and
// gets rotation 0.
std::vector<ScanCase> ScanCases() {
  const CCA_GRect common(0, 0, 150, 250);
  return {
      {"own box", "own-box", CCA_GRect(10, 10, 110, 210), 0, true},
      {"blanks before the closing angle brackets", "blanks-before-brackets", CCA_GRect(0, 0, 80, 90), 0, true},
      {"boxes after templates and resources", "after-templates-and-resources", CCA_GRect(0, 0, 297, 210), 90, true},
      {"Area start tag with an attribute", "area-with-attribute", common, 0, false},
      {"another prefix", "another-prefix", common, 0, false},
      {"no prefix", "no-prefix", common, 0, false},
      {"a box of four zeros", "box-of-zeros", common, 0, false},
      {"no Area", "no-area", common, 0, false},
      {"Area without end tag", "area-without-end-tag", common, 0, false},
      {"Rotate start tag with an attribute", "rotate-with-attribute", CCA_GRect(0, 0, 100, 100), 0, true},
      {"negative rotation", "negative-rotation", common, -90, false},
      {"an empty part", "empty-part", common, 0, false},
  };
}

// Returns the bytes of the part as stored. A missing file is reported but yields an empty string,
// which then loads like the empty part row, so look for this failure first when several rows fail
// together.
std::string ScanContent(const ScanCase& c) {
  std::ifstream in(ofdkit_test::DataPath(std::string("packages/page-scan/Doc_0/Pages/") + c.folder + "/Content.xml"),
                   std::ios::binary);
  // Tested before the read, because opening an empty file still leaves the stream good; after the
  // read the stream has met its end and the check would fail. ASSERT cannot be used here, as the
  // function returns a value.
  EXPECT_TRUE(in.good()) << c.folder;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

// Runs stage one alone and compares its results with the row. The page's XML root must still be
// null at the end, which proves that box and rotation came from the text scan or a fallback and
// not from a parsed document.
TEST_P(ScanTest, BoxesAndRotationFromTheScanOrTheFallbacks) {
  const ScanCase& c = GetParam();
  LoadedDocument loaded(OnePage(ScanContent(c), PageArea(kCommonBox)));
  // Opening a document reports success as 0, whereas LoadPage two lines further down reports it as
  // 1.
  ASSERT_EQ(loaded.result, 0);
  TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  ExpectRect(page.GetPhysicalBox(), c.physical.left, c.physical.top, c.physical.right, c.physical.bottom, c.name);
  // Width and height are differences of edges: the own box row gives 110 - 10 = 100 and 210 - 10 =
  // 200. The row with rotation 90 still expects 297 by 210, so rotation does not swap the two.
  EXPECT_FLOAT_EQ(page.GetPageWidth(), c.physical.right - c.physical.left) << c.name;
  EXPECT_FLOAT_EQ(page.GetPageHeight(), c.physical.bottom - c.physical.top) << c.name;
  EXPECT_EQ(page.GetPageRotation(), c.rotation) << c.name;
  EXPECT_EQ(page.Root(), nullptr) << c.name << ": stage one parses no XML";
  EXPECT_EQ(page.IsParsed(), 0);
}

INSTANTIATE_TEST_SUITE_P(Content, ScanTest, ::testing::ValuesIn(ScanCases()),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique, so "own box" becomes "ownbox". Two
                           // rows that differ only in blanks or punctuation would clash.
                           std::string name;
                           // The cast in the loop matters for characters outside ASCII: isalnum is
                           // undefined for negative values, which a plain char can hold.
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

// Uses an empty Page, as nothing here depends on boxes: the load must still succeed and set
// document, element, location and ID.
TEST(PageLoad, BindsThePageToItsElementAndContentPart) {
  LoadedDocument loaded(OnePage(OFDPart("Page", "")));
  ASSERT_EQ(loaded.result, 0);
  COFD_Page page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  EXPECT_EQ(page.GetDocument(), loaded.document.get());
  EXPECT_EQ(page.GetPageBody(), loaded->GetPage(0));
  // The location is absolute within the package, and the directory is that path without its last
  // segment and without a closing slash.
  EXPECT_STREQ(page.GetPageBaseLoc().c_str(), "/Doc_0/Pages/Page_0/Content.xml");
  EXPECT_STREQ(page.GetPageDir().c_str(), "/Doc_0/Pages/Page_0");
  EXPECT_EQ(page.GetID(), 1u);
  // Seen as its base class, the page must name the same document, since resources are looked up
  // from that side.
  EXPECT_EQ(static_cast<COFD_ResourceContainer&>(page).GetDocument(), loaded.document.get());

  COFD_Page withID;
  // An ID passed as the third argument wins over the one on the element, which is 1 for this same
  // page.
  ASSERT_EQ(withID.LoadPage(loaded.document.get(), loaded->GetPage(0), 77), 1);
  EXPECT_EQ(withID.GetID(), 77u);
}

// Neither the part nor the common data has a box here, which leaves the last fallback, 210 by 297.
// The box is read both through the getter and through GetPageBox, so the two ways must agree.
TEST(PageLoad, WithoutAnyBoxThePageIsA4) {
  LoadedDocument loaded(OnePage(OFDPart("Page", "<ofd:Content/>")));
  ASSERT_EQ(loaded.result, 0);
  COFD_Page page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  ExpectRect(page.GetPhysicalBox(), 0, 0, 210, 297, "A4");
  CCA_GRect box;
  EXPECT_EQ(page.GetPageBox(OFD_PAGEBOX_PHYSICAL, box), 1);
  ExpectRect(box, 0, 0, 210, 297, "A4 through GetPageBox");
}

// Taken literally, this box would give a page of no width and height. It is skipped instead, and
// the search goes on to A4, as the scan table expects for four zeros in the content part.
TEST(PageLoad, CommonDataBoxOfFourZerosCountsAsNone) {
  LoadedDocument loaded(OnePage(OFDPart("Page", ""), PageArea("0 0 0 0")));
  ASSERT_EQ(loaded.result, 0);
  COFD_Page page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  ExpectRect(page.GetPhysicalBox(), 0, 0, 210, 297, "A4");
}

TEST(PageLoad, ApplicationAndCropBoxesFallBackOnThePhysicalBox) {
  LoadedDocument loaded(OnePage(OFDPart("Page",
                                        "<ofd:Area><ofd:PhysicalBox>0 0 100 200</ofd:PhysicalBox>"
                                        "<ofd:CropBox>5 5 90 190</ofd:CropBox></ofd:Area>")));
  ASSERT_EQ(loaded.result, 0);
  COFD_Page page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  // The text of a box is x, y, width and height, whereas the rectangle holds edges: "5 5 90 190"
  // becomes right 5 + 90 = 95 and bottom 5 + 190 = 195. A box at the origin would not show the
  // difference.
  ExpectRect(page.GetCropBox(), 5, 5, 95, 195, "crop box");
  // The part has no ApplicationBox, so this getter answers with the physical box rather than with
  // an empty one or with the crop box.
  ExpectRect(page.GetAppBox(), 0, 0, 100, 200, "application box falls back");
  CCA_GRect box;
  ASSERT_EQ(page.GetPageBox(OFD_PAGEBOX_CROP, box), 1);
  ExpectRect(box, 5, 5, 95, 195, "crop box through GetPageBox");
}

TEST(PageLoad, FailuresAndTheirErrorBits) {
  LoadedDocument loaded(
      {{"OFD.xml", ofdkit_test::OneDocOFDXml()},
       {"Doc_0/Document.xml",
        page_test::DocumentXml("", "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/><ofd:Page ID=\"2\"/>"
                                   "<ofd:Page ID=\"3\" BaseLoc=\"Pages/Gone/Content.xml\"/>")},
       {"Doc_0/Pages/Page_0/Content.xml", OFDPart("Page", "")}});
  ASSERT_EQ(loaded.result, 0);
  // This load has to come first. Both loads share the package's error code, and the check that a
  // null element records nothing works only while the code is still 0.
  COFD_Page nullElement;
  EXPECT_EQ(nullElement.LoadPage(loaded.document.get(), nullptr), 0);
  EXPECT_EQ(loaded.package()->GetErrorCode(), 0);
  COFD_Page missing;
  // Index 2 is the page whose BaseLoc names a part that the package lacks. The load fails and
  // leaves the reason in the package, not in the page.
  EXPECT_EQ(missing.LoadPage(loaded.document.get(), loaded->GetPage(2)), 0);
  EXPECT_EQ(loaded.package()->GetErrorCode(), OFD_PARSE_PARTMISSING);
}

// Without BaseLoc a page or template names the document's folder, which is no
// part: the load takes the ID and fails on the missing part.
TEST(PageLoad, AnElementWithoutBaseLocTakesItsIDAndRecordsTheMissingPart) {
  LoadedDocument loaded(
      {{"OFD.xml", ofdkit_test::OneDocOFDXml()},
       {"Doc_0/Document.xml", page_test::DocumentXml("<ofd:TemplatePage ID=\"7\"/>", "<ofd:Page ID=\"2\"/>")}});
  ASSERT_EQ(loaded.result, 0);
  COFD_Page page;
  // The load fails, yet ID and location are already set by then, so a caller can still tell which
  // page went wrong.
  EXPECT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 0);
  EXPECT_EQ(page.GetID(), 2u);
  EXPECT_STREQ(page.GetPageBaseLoc().c_str(), "/Doc_0");
  EXPECT_EQ(loaded.package()->GetErrorCode(), OFD_PARSE_PARTMISSING);

  // A second package is needed because the first already carries the error. Its page has a real
  // part, so the template is the one element here that can raise OFD_PARSE_PARTMISSING.
  LoadedDocument templated(
      {{"OFD.xml", ofdkit_test::OneDocOFDXml()},
       {"Doc_0/Document.xml",
        page_test::DocumentXml("<ofd:TemplatePage ID=\"7\"/>",
                               "<ofd:Page ID=\"2\" BaseLoc=\"P.xml\"/>")},
       {"Doc_0/P.xml", OFDPart("Page", "")}});
  ASSERT_EQ(templated.result, 0);
  EXPECT_EQ(templated.package()->GetErrorCode(), 0);
  // The error code is still 0 just before this call, so opening the document does not touch the
  // template's part; asking for the template does. The object comes back with its ID even though
  // its part is missing.
  COFD_TemplatePage* templatePage = templated->GetTemplate(0);
  ASSERT_NE(templatePage, nullptr);
  EXPECT_EQ(templatePage->GetID(), 7u);
  EXPECT_EQ(templated.package()->GetErrorCode(), OFD_PARSE_PARTMISSING);
}

// The document's lists resolve each content location once; a page or
// template whose BaseLoc was changed on its element since loads from the new
// location.
TEST(PageLoad, ListedElementsLoadFromTheirBaseLocAsItIsNow) {
  // The four parts have widths 10, 30, 50 and 70, so the width alone shows which part was read.
  auto part = [](const char* box) {
    return OFDPart("Page", std::string("<ofd:Area><ofd:PhysicalBox>") + box + "</ofd:PhysicalBox></ofd:Area>");
  };
  LoadedDocument loaded(
      {{"OFD.xml", ofdkit_test::OneDocOFDXml()},
       {"Doc_0/Document.xml", page_test::DocumentXml("<ofd:TemplatePage ID=\"7\" BaseLoc=\"T/A.xml\"/>",
                                                     "<ofd:Page ID=\"2\" BaseLoc=\"P/A.xml\"/>")},
       {"Doc_0/P/A.xml", part("0 0 10 20")},
       {"Doc_0/P/B.xml", part("0 0 30 40")},
       {"Doc_0/T/A.xml", part("0 0 50 60")},
       {"Doc_0/T/B.xml", part("0 0 70 80")}});
  ASSERT_EQ(loaded.result, 0);
  struct Step {
    const char* baseLoc;
    const char* location;
    float width;
  };
  // A null baseLoc leaves the element as the document declared it. The second step goes through
  // "..", which must be resolved from /Doc_0 to /Doc_0/P/B.xml, and the third goes back to the
  // first location, so no earlier result may stick.
  const Step steps[] = {
      {nullptr, "/Doc_0/P/A.xml", 10}, {"../Doc_0/P/B.xml", "/Doc_0/P/B.xml", 30}, {"P/A.xml", "/Doc_0/P/A.xml", 10}};
  for (const Step& step : steps) {
    if (step.baseLoc) loaded->GetPage(0)->SetAttrValue("BaseLoc", step.baseLoc);
    // The document hands out a new page on each pass, which the test owns and frees before the
    // next step.
    std::unique_ptr<COFD_Page> page(loaded->LoadPage(0));
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->GetPageBaseLoc().c_str(), step.location);
    EXPECT_FLOAT_EQ(page->GetPageWidth(), step.width) << step.location;
  }
  // The same for a template: its BaseLoc is changed before the template is first asked for, so the
  // location listed at opening must give way. Width 70 means T/B.xml was read, 50 would mean
  // T/A.xml.
  loaded->GetCommonData()->GetElement("TemplatePage")->SetAttrValue("BaseLoc", "T/B.xml");
  COFD_TemplatePage* templatePage = loaded->GetTemplate(0);
  ASSERT_NE(templatePage, nullptr);
  EXPECT_STREQ(templatePage->GetPageBaseLoc().c_str(), "/Doc_0/T/B.xml");
  EXPECT_FLOAT_EQ(templatePage->GetPageWidth(), 70);
}

TEST(PageLoad, FailedAllocationsFailTheLoadCleanly) {
  LoadedDocument loaded(OnePage(OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>0 0 1 2</ofd:PhysicalBox></ofd:Area>")));
  ASSERT_EQ(loaded.result, 0);
  int loadedAt = -1;
  // Raises the budget until a load succeeds, so the failure moves on through the allocations of
  // the load. A fresh page is used each time, so nothing from a failed load can help the next one.
  // The bound of 64 ends the loop if no load succeeds.
  for (int budget = 0; budget < 64 && loadedAt < 0; ++budget) {
    COFD_Page page;
    int result;
    {
      // The failure is confined to this block, because the checks and GoogleTest itself need
      // memory too.
      CA_ScopedAllocationFailure failure(budget);
      result = page.LoadPage(loaded.document.get(), loaded->GetPage(0));
    }
    if (result) {
      loadedAt = budget;
      ExpectRect(page.GetPhysicalBox(), 0, 0, 1, 2, "loaded under a budget");
    }
  }
  // Fails in two cases: 0 means that the load passed with no budget, so the failure was not felt,
  // and -1 means that no budget below 64 was enough.
  EXPECT_GE(loadedAt, 1) << "loading a page needs memory of its own";
}

// The scan covers the first 102400 bytes: an Area whose end tag ends exactly
// there is found, one that ends a byte later is not.
TEST(PageLoad, ScanReadsTheFirst102400Bytes) {
  const std::string area = "<ofd:Area><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox></ofd:Area>";
  for (int beyond : {0, 1}) {
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"" +
                       std::string(page_test::kOFDNamespace) + "\"><!--";
    // The comment is filled so that the Area ends at 102400 + beyond; the 3 stands for the closing
    // "-->". The Area text has 67 bytes, so it starts at offset 102333 or 102334. In the second
    // case its last ">" lies at offset 102400, the first byte outside the scan.
    std::string padding(102400 - head.size() - 3 - area.size() + beyond, 'p');
    // The 300000 blanks make the part much longer than the prefix, so it is the scan's limit and
    // not the end of the part that decides.
    std::string content = head + padding + "-->" + area + std::string(300000, ' ') + "</ofd:Page>";
    // Guards the arithmetic above: if the head or the Area text is edited, this must still hold or
    // the test no longer checks the boundary.
    ASSERT_EQ(content.find(area) + area.size(), size_t(102400 + beyond));
    LoadedDocument loaded(OnePage(content, PageArea(kCommonBox)));
    ASSERT_EQ(loaded.result, 0);
    COFD_Page page;
    ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
    if (beyond)
      ExpectRect(page.GetPhysicalBox(), 0, 0, 150, 250, "Area ends past the prefix");
    else
      ExpectRect(page.GetPhysicalBox(), 0, 0, 100, 100, "Area ends on the prefix's last byte");
  }
}

// A content part whose deflated tail is damaged: the scan inflates only the
// prefix, so the page loads with its box and rotation, while reading the whole
// part fails. Parts small enough to inflate in one pass behave alike.
TEST(PageLoad, InflatesOnlyThePrefix) {
  for (size_t size : {size_t(150000), size_t(2000000)}) {
    std::string body;
    // The body ends with the first object that reaches the wanted size, so it may be slightly
    // longer. ID and end point vary from object to object.
    for (int i = 0; body.size() < size; ++i)
      body += "<ofd:PathObject ID=\"" + std::to_string(i) + "\" Boundary=\"0 0 10 10\"><ofd:AbbreviatedData>M 0 0 L " +
              std::to_string(i % 97) + " 5 C</ofd:AbbreviatedData></ofd:PathObject>";
    std::string content =
        OFDPart("Page",
                "<ofd:Area><ofd:PhysicalBox>0 0 120 80</ofd:PhysicalBox><ofd:Rotate>90</ofd:Rotate></ofd:Area>"
                "<ofd:Content><ofd:Layer>" +
                    body + "</ofd:Layer></ofd:Content>");
    const std::string name = "Doc_0/Pages/Page_0/Content.xml";
    std::vector<uint8_t> zip = ofdkit_test::MakeZip(OnePage(content));
    // Damage the last bytes of the entry's deflated data.
    std::string local = std::string("PK\3\4");
    size_t at = 0;
    // Walks the local file headers until one carries the wanted name, since the package has other
    // entries as well. Stepping on by one byte after a mismatch keeps find from returning the same
    // header again.
    for (;;) {
      at = std::string(zip.begin(), zip.end()).find(local, at);
      ASSERT_NE(at, std::string::npos);
      uint16_t nameLength = uint16_t(zip[at + 26] | (zip[at + 27] << 8));
      if (std::string(reinterpret_cast<const char*>(&zip[at + 30]), nameLength) == name) break;
      ++at;
    }
    // ZIP numbers are little-endian, so the lowest byte comes first. This relies on MakeZip
    // storing the compressed size in the local header.
    uint32_t compressed =
        uint32_t(zip[at + 18] | (zip[at + 19] << 8) | (zip[at + 20] << 16) | (uint32_t(zip[at + 21]) << 24));
    // The data follows the 30 fixed bytes, the name and the extra field. The name here has 30
    // characters, so without an extra field the data starts 60 bytes after the header's start.
    size_t data = at + 30 + size_t(zip[at + 26] | (zip[at + 27] << 8)) + size_t(zip[at + 28] | (zip[at + 29] << 8));
    ASSERT_GT(compressed, 64u);
    // Flips bits in the last 32 bytes; XOR with a nonzero value changes every one of them. The
    // check above for more than 64 bytes keeps the range inside this entry and away from its
    // beginning. Headers and sizes stay intact, so the package still opens.
    for (size_t i = data + compressed - 32; i < data + compressed; ++i) zip[i] ^= 0x5A;

    COFD_Package package;
    ASSERT_EQ(package.LoadFromBuffer(zip.data(), unsigned(zip.size()), ""), 0);
    COFD_Document* document = package.LoadDocument(0, -1);
    ASSERT_NE(document, nullptr);
    COFD_Page page;
    EXPECT_EQ(page.LoadPage(document, document->GetPage(0)), 1) << size;
    ExpectRect(page.GetPhysicalBox(), 0, 0, 120, 80, "box from the prefix");
    EXPECT_EQ(page.GetPageRotation(), 90) << size;
    // The counterpart to the page load: reading the same part as a whole has to reach the damaged
    // bytes. Without this check the test would also pass if the damage had missed its target.
    ICA_XMLDoc* whole = package.LoadXMLDoc(document, "/Doc_0/Pages/Page_0/Content.xml", 1);
    EXPECT_EQ(whole, nullptr) << size << ": the damaged tail must make a full read fail";
    if (whole) whole->Release();
    delete document;
  }
}

// The scan misses an Area start tag that carries an attribute; the page takes
// its real boxes and rotation as soon as its content XML is read.
TEST(PageLoad, MissedAreaGetsItsBoxFromTheContentXML) {
  // The namespace declaration repeats what the root already declares, so it means nothing new to
  // an XML parser, but it gives the start tag an attribute, which is what the text scan does not
  // accept.
  std::string content =
      OFDPart("Page", std::string("<ofd:Area xmlns:ofd=\"") + page_test::kOFDNamespace +
                          "\"><ofd:PhysicalBox>0 0 100 140</ofd:PhysicalBox>"
                          "<ofd:ApplicationBox>1 2 90 130</ofd:ApplicationBox>"
                          "<ofd:CropBox>3 4 80 120</ofd:CropBox><ofd:Rotate>270</ofd:Rotate></ofd:Area>");
  LoadedDocument loaded(OnePage(content, PageArea(kCommonBox)));
  ASSERT_EQ(loaded.result, 0);
  TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  ExpectRect(page.GetPhysicalBox(), 0, 0, 150, 250, "stage one falls back");
  EXPECT_EQ(page.GetPageRotation(), 0);
  // Reading the XML replaces the fallback values from stage one, so width, height, boxes and
  // rotation may change at this point. Code that keeps a page's size from before has to ask again.
  page.EnsurePageXMLLoaded();
  ASSERT_NE(page.Root(), nullptr);
  ExpectRect(page.GetPhysicalBox(), 0, 0, 100, 140, "the XML's box");
  EXPECT_FLOAT_EQ(page.GetPageWidth(), 100);
  EXPECT_FLOAT_EQ(page.GetPageHeight(), 140);
  CCA_GRect box;
  ASSERT_EQ(page.GetPageBox(OFD_PAGEBOX_APPLICATION, box), 1);
  // Edges are again sums: 1 + 90 = 91 and 2 + 130 = 132 here, 3 + 80 = 83 and 4 + 120 = 124 for
  // the crop box below.
  ExpectRect(box, 1, 2, 91, 132, "the XML's application box");
  ASSERT_EQ(page.GetPageBox(OFD_PAGEBOX_CROP, box), 1);
  ExpectRect(box, 3, 4, 83, 124, "the XML's crop box");
  EXPECT_EQ(page.GetPageRotation(), 270);

  // A page whose size the scan did find keeps it.
  LoadedDocument found(OnePage(OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>0 0 100 140</ofd:PhysicalBox></ofd:Area>"),
                               PageArea(kCommonBox)));
  TestPage other;
  ASSERT_EQ(other.LoadPage(found.document.get(), found->GetPage(0)), 1);
  other.EnsurePageXMLLoaded();
  ExpectRect(other.GetPhysicalBox(), 0, 0, 100, 140, "scanned box kept");
}

TEST(PageLoad, SecondLoadKeepsAKnownSize) {
  LoadedDocument loaded(
      OnePage(OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>0 0 100 140</ofd:PhysicalBox></ofd:Area>")));
  ASSERT_EQ(loaded.result, 0);
  COFD_Page page;
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  // Rewrite the part without boxes: the second load keeps the size it knows.
  loaded.opened.Write("/Doc_0/Pages/Page_0/Content.xml", OFDPart("Page", "<ofd:Content/>"));
  // Neither the rewritten part nor the common data has a box, so a page that forgot its size would
  // turn into A4 here.
  ASSERT_EQ(page.LoadPage(loaded.document.get(), loaded->GetPage(0)), 1);
  ExpectRect(page.GetPhysicalBox(), 0, 0, 100, 140, "kept");
}

}  // namespace
