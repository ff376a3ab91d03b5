// The document's page and template lists: loading pages for the host, and the
// lists, the Page and TemplatePage elements and the content parts kept in
// step through inserts, moves, swaps and removals.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/package/IOFD_DocReader.h"
#include "support/DocumentPackageFixture.h"
#include "support/TestSupport.h"

namespace {

using ofdkit_test::OFDPart;
using ofdkit_test::OneDocOFDXml;
using ofdkit_test::ZipFixtureEntry;

// The using-declaration makes GetPageLoc public here, so the tests can compare the resolved
// location of a page element with its raw BaseLoc.
class PagesDocument : public COFD_Document {
public:
  using COFD_Document::GetPageLoc;
};

// Owns one package and the document loaded from it. Members are destroyed in reverse order of
// declaration, so the document goes before the package it was loaded from; keep package declared
// ahead of document. Tests reach the document through -> and the package and the helpers through
// the dot.
struct Loaded {
  std::unique_ptr<COFD_Package> package{new COFD_Package};
  // The zip image handed to LoadFromBuffer by pointer. It is a member rather than a constructor
  // local, so it is still there while a test works with the package. The path constructor leaves
  // it empty.
  std::vector<uint8_t> bytes;
  std::unique_ptr<PagesDocument> document{new PagesDocument};

  // Loads the first DocBody of OFD.xml as the document. This is a void method of its own because
  // the ASSERT macros return from the function they stand in, which a constructor does not allow.
  // A failed ASSERT leaves only Open, so the test itself carries on with whatever was loaded.
  void Open() {
    ASSERT_EQ(package->GetXMLDoc() != nullptr, true);
    ICA_XMLNode* docBody = package->GetXMLDoc()->GetRoot()->GetElement("DocBody");
    ASSERT_EQ(document->LoadDocument(package.get(), docBody, -1), 0);
  }
  // The zip is built in the initializer list, before the body passes its address to the package.
  // Load calls report success with 0, unlike the save and edit calls below, which report it with
  // 1.
  explicit Loaded(const std::vector<ZipFixtureEntry>& entries) : bytes(ofdkit_test::MakeZip(entries)) {
    EXPECT_EQ(package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), ""), 0);
    Open();
  }
  // Opens a file that SaveTo has written, for checking what survives a round trip.
  explicit Loaded(const std::string& path) {
    EXPECT_EQ(package->LoadFromFile(path.c_str(), "", 0), 0);
    Open();
  }
  PagesDocument* operator->() { return document.get(); }
  // Returns the bytes of a part as the package holds it now, so a test can see what a write-back
  // changed. ReadAndRelease also gives up the reader that LoadRawStream returns.
  std::string Read(const std::string& location) {
    return ofdkit_test::ReadAndRelease(package->LoadRawStream(nullptr, location.c_str(), 1));
  }
  // Writes Document.xml into the package and saves it to a new file.
  std::string SaveTo(const std::string& name) {
    // The lists are edited in the XML tree in memory, so the tree is turned into a stream and
    // stored under the document's own part name before the save. The local reference is given up
    // once the package has been handed the reader.
    ICA_StreamReader* reader = CA_CreateReaderFromXMLDoc(document->GetXMLDoc());
    package->SetRawStream(document.get(), "/Doc_0/Document.xml", reader, 1, 0, 0, CA_ZIP_DEFLATE);
    reader->Release();
    std::string path = ofdkit_test::MakeTempDir() + "/" + name;
    EXPECT_EQ(package->SaveToFile(path.c_str()), 1);
    return path;
  }
};

// A page part with an empty body, so it states no size. Tests that must tell parts apart by their
// content write their own Area.
std::string Content() { return OFDPart("Page", ""); }

// A document in /Doc_0 with MaxUnitID 50, the given CommonData children after
// it and the given Pages children, and a content part for each page.
std::vector<ZipFixtureEntry> Entries(const std::string& commonData, const std::vector<unsigned>& pageIDs,
                                     const std::string& extraInPages = "") {
  // The part name follows the position in pageIDs, not the ID: {1, 2, 3} gives ID 1 at Page_0, ID
  // 2 at Page_1 and ID 3 at Page_2. ExpectPageOrder relies on that for IDs counting up from 1; a
  // list such as {7} puts ID 7 at Page_0 and does not fit it.
  std::string pages;
  std::vector<ZipFixtureEntry> entries;
  for (size_t i = 0; i < pageIDs.size(); ++i) {
    std::string location = "Pages/Page_" + std::to_string(i) + "/Content.xml";
    pages += "<ofd:Page ID=\"" + std::to_string(pageIDs[i]) + "\" BaseLoc=\"" + location + "\"/>";
    // The extra XML goes straight after the first Page, so from the second page on, the child
    // index and the page index differ. With no page IDs it is dropped.
    if (i == 0) pages += extraInPages;
    entries.push_back({"Doc_0/" + location, Content()});
  }
  entries.push_back({"OFD.xml", OneDocOFDXml()});
  entries.push_back({"Doc_0/Document.xml",
                     OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID>" + commonData +
                                             "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages>")});
  return entries;
}

// Page IDs in the order of the ID list, of the element list and of the XML.
std::vector<unsigned> ListIDs(COFD_Document* document) {
  // GetPageCount bounds this walk and the one in ElementIDs, so a list that is too long shows up
  // only against the XML, which XmlIDs walks by its own child count.
  std::vector<unsigned> ids;
  for (int i = 0; i < document->GetPageCount(); ++i) ids.push_back(unsigned(document->GetPageID(i)));
  return ids;
}
std::vector<unsigned> ElementIDs(COFD_Document* document) {
  std::vector<unsigned> ids;
  for (int i = 0; i < document->GetPageCount(); ++i) ids.push_back(unsigned(document->GetPage(i)->GetAttrInteger("ID")));
  return ids;
}
// Reads the IDs from the tree alone, without the document's lists, so it can prove the lists
// wrong. GetTag is compared without the prefix: "Page" matches an ofd:Page element. Children with
// other names are passed over, and a null parent gives an empty list.
std::vector<unsigned> XmlIDs(ICA_XMLNode* parent, const char* name) {
  std::vector<unsigned> ids;
  for (int i = 0; parent && i < parent->CountChildren(); ++i)
    if (parent->GetChild(i)->GetTag().Compare(name) == 0) ids.push_back(unsigned(parent->GetChild(i)->GetAttrInteger("ID")));
  return ids;
}
ICA_XMLNode* Pages(COFD_Document* document) { return document->GetXMLDoc()->GetRoot()->GetElement("Pages"); }

// Checks that the three views of the page order agree with the expected one, and that locations
// moved along with their pages. It suits only pages made by Entries with IDs from 1: a page added
// later, such as ID 51 at Page_3, breaks the n - 1 rule, so tests that add pages compare the lists
// themselves.
void ExpectPageOrder(PagesDocument* document, const std::vector<unsigned>& expected, const std::string& what) {
  EXPECT_EQ(ListIDs(document), expected) << what << ": ID list";
  EXPECT_EQ(ElementIDs(document), expected) << what << ": element list";
  EXPECT_EQ(XmlIDs(Pages(document), "Page"), expected) << what << ": XML";
  // Each location stays with its page: page ID n was made at Page_<n - 1>.
  for (int i = 0; i < document->GetPageCount(); ++i) {
    std::string location = document->GetPageLoc(document->GetPage(i)).c_str();
    // GetPageLoc gives the absolute part name, while BaseLoc holds "Pages/Page_0/Content.xml"
    // relative to /Doc_0.
    EXPECT_EQ(location, "/Doc_0/Pages/Page_" + std::to_string(document->GetPageID(i) - 1) + "/Content.xml")
        << what << ": location of page " << i;
  }
}

TEST(PageList, OnlyPageElementsCount) {
  // The children of Pages are Page 1, Foo 9 and Page 2, so page index 1 is child index 2. Code
  // that used a page index as a child index would pick Foo.
  Loaded loaded(Entries("", {1, 2}, "<ofd:Foo ID=\"9\"/>"));
  ASSERT_EQ(loaded->GetPageCount(), 2);
  EXPECT_EQ(loaded->GetPage(1)->GetAttrInteger("ID"), 2);
  EXPECT_EQ(loaded->GetPageIndex(loaded->GetPage(1)), 1);
  EXPECT_EQ(loaded->GetPage(2), nullptr);

  // Edits keep the foreign child and place pages among the Page elements.
  ICA_XMLNode* added = loaded->InsertPage(1);
  ASSERT_NE(added, nullptr);
  unsigned id = unsigned(added->GetAttrInteger("ID"));
  EXPECT_EQ(ListIDs(loaded.document.get()), (std::vector<unsigned>{1, id, 2}));
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Page"), (std::vector<unsigned>{1, id, 2}));
  // The target of a move is the position after the page has been taken out: {1, id, 2} without its
  // first page is {id, 2}, and putting 1 at position 2 gives {id, 2, 1}.
  ASSERT_EQ(loaded->MovePage(0, 2), 1);
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Page"), (std::vector<unsigned>{id, 2, 1}));
  ASSERT_EQ(loaded->SwapPage(0, 1), 1);
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Page"), (std::vector<unsigned>{2, id, 1}));
  EXPECT_EQ(ListIDs(loaded.document.get()), (std::vector<unsigned>{2, id, 1}));
  // Foo has to come through the insert, the move and the swap, with its ID untouched.
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Foo"), (std::vector<unsigned>{9}));
}

// One row of the table below: the call to make on pages {1, 2, 3, 4}, its return value and the
// order of IDs after it. The name doubles as the test's suffix, so it may hold only letters,
// digits and underscores.
struct Rearrangement {
  const char* name;
  bool swap;
  int a;
  int b;
  int result;
  std::vector<unsigned> order;
};

class PageRearrangement : public ::testing::TestWithParam<Rearrangement> {};

TEST_P(PageRearrangement, KeepsTheListsAndTheXMLAlike) {
  const Rearrangement& r = GetParam();
  Loaded loaded(Entries("", {1, 2, 3, 4}));
  // a and b go to the chosen call as they stand: two positions to swap, or a source and a target
  // position to move between.
  int result = r.swap ? loaded->SwapPage(r.a, r.b) : loaded->MovePage(r.a, r.b);
  EXPECT_EQ(result, r.result) << r.name;
  ExpectPageOrder(loaded.document.get(), r.order, r.name);
}

// For Move13, taking out position 1 leaves {1, 3, 4}, and putting page 2 at position 3 gives {1,
// 3, 4, 2}. A target of -1 means the end. Position 4 is out of range even as a target, because
// only three pages are left once the source is out. Refused calls return 0 and change nothing,
// while moving or swapping a page with itself counts as success and returns 1.
INSTANTIATE_TEST_SUITE_P(
    ABCD, PageRearrangement,
    ::testing::Values(Rearrangement{"Move02", false, 0, 2, 1, {2, 3, 1, 4}},
                      Rearrangement{"MoveToEnd", false, 0, -1, 1, {2, 3, 4, 1}},
                      Rearrangement{"Move30", false, 3, 0, 1, {4, 1, 2, 3}},
                      Rearrangement{"Move13", false, 1, 3, 1, {1, 3, 4, 2}},
                      Rearrangement{"MoveInPlace", false, 2, 2, 1, {1, 2, 3, 4}},
                      Rearrangement{"MovePastEnd", false, 0, 4, 0, {1, 2, 3, 4}},
                      Rearrangement{"MoveMissing", false, 4, 0, 0, {1, 2, 3, 4}},
                      Rearrangement{"MoveNegative", false, -1, 0, 0, {1, 2, 3, 4}},
                      Rearrangement{"Swap31", true, 3, 1, 1, {1, 4, 3, 2}},
                      Rearrangement{"Swap03", true, 0, 3, 1, {4, 2, 3, 1}},
                      Rearrangement{"Swap12", true, 1, 2, 1, {1, 3, 2, 4}},
                      Rearrangement{"SwapSelf", true, 1, 1, 1, {1, 2, 3, 4}},
                      Rearrangement{"SwapMissing", true, 0, 4, 0, {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<Rearrangement>& info) { return std::string(info.param.name); });

TEST(PageList, AddPageNamesTheNextFreeContentPart) {
  Loaded loaded(Entries("", {1, 2, 3}));
  ICA_XMLNode* added = loaded->AddPage();
  ASSERT_NE(added, nullptr);
  // New IDs continue from MaxUnitID, which Entries sets to 50, not from the highest page ID, which
  // is 3 here.
  EXPECT_EQ(added->GetAttrInteger("ID"), 51);
  EXPECT_STREQ(added->GetAttrValue("BaseLoc").c_str(), "Pages/Page_3/Content.xml");
  EXPECT_STREQ(added->GetQualifiedName().c_str(), "ofd:Page");
  // The content part is written by AddPage itself, with no flush or save in between, so the new
  // page can be loaded right away.
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Pages/Page_3/Content.xml"), 1) << "the part exists at once";
  ICA_XMLDoc* part = loaded.package->LoadXMLDoc(nullptr, "/Doc_0/Pages/Page_3/Content.xml", 1);
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part->GetRoot()->GetQualifiedName().c_str(), "ofd:Page");
  EXPECT_STREQ(part->GetRoot()->GetNamespaceURI().c_str(), "http://www.ofdspec.org/2016");
  // LoadXMLDoc hands the caller a reference, which must be released here.
  part->Release();
  ASSERT_EQ(loaded->GetPageCount(), 4);
  EXPECT_EQ(loaded->GetPageIndexByID(51), 3);
  // The attribute is relative, but the lookup by element must resolve it for a new page just as
  // for a loaded one.
  EXPECT_STREQ(loaded->GetPageLoc(added).c_str(), "/Doc_0/Pages/Page_3/Content.xml");

  // Three pages again, but Page_3 is taken: the next page goes to Page_4.
  loaded->RemovePage(0);
  // The count is 3 again, so a name taken from the count alone would be Page_3, and the new page
  // would share the content of page 51.
  ASSERT_EQ(loaded->GetPageCount(), 3);
  ICA_XMLNode* next = loaded->AddPage();
  ASSERT_NE(next, nullptr);
  // The ID moves on to 52. The ID of the removed page, 1, is not given out again.
  EXPECT_EQ(next->GetAttrInteger("ID"), 52);
  EXPECT_STREQ(next->GetAttrValue("BaseLoc").c_str(), "Pages/Page_4/Content.xml");
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Pages/Page_4/Content.xml"), 1);
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Page"), (std::vector<unsigned>{2, 3, 51, 52}));

  // LoadPage returns an object the caller owns, hence the unique_ptr. Index 3 is the page just
  // added, which shows that its part can be read back as a page.
  std::unique_ptr<COFD_Page> page(loaded->LoadPage(3));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetID(), 52u);
  // The fixture's CommonData has no PageArea and the test sets no size, so this width is supplied
  // by the library.
  EXPECT_FLOAT_EQ(page->GetPageWidth(), 210);
}

// With two pages, the valid insert positions run from 0 to 2, where 2 would append. A refused
// insert returns null and leaves the count alone.
TEST(PageList, InsertPageAtTheFrontAndOutOfRange) {
  Loaded loaded(Entries("", {1, 2}));
  EXPECT_EQ(loaded->InsertPage(3), nullptr);
  EXPECT_EQ(loaded->InsertPage(-2), nullptr);
  ASSERT_EQ(loaded->GetPageCount(), 2);
  ICA_XMLNode* front = loaded->InsertPage(0);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(loaded->GetPage(0), front);
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Page"), (std::vector<unsigned>{51, 1, 2}));
  EXPECT_EQ(ListIDs(loaded.document.get()), (std::vector<unsigned>{51, 1, 2}));
  // Page 2 now stands at index 2 but keeps Page_1: a location belongs to the element, and
  // inserting in front of it must not shift it.
  EXPECT_STREQ(loaded->GetPageLoc(loaded->GetPage(2)).c_str(), "/Doc_0/Pages/Page_1/Content.xml");
}

// Document.xml has no Pages element, so the first AddPage must create it before it can hang a Page
// in it. The ID is 4, one past the MaxUnitID of 3, and with no pages listed the part name starts
// at Page_0.
TEST(PageList, AddPageMakesPagesInADocumentWithout) {
  Loaded loaded({{"OFD.xml", OneDocOFDXml()},
                 {"Doc_0/Document.xml", OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>3</ofd:MaxUnitID>"
                                                            "</ofd:CommonData>")}});
  ASSERT_EQ(loaded->GetPageCount(), 0);
  ICA_XMLNode* added = loaded->AddPage();
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->GetAttrValue("BaseLoc").c_str(), "Pages/Page_0/Content.xml");
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Page"), (std::vector<unsigned>{4}));
}

// Whichever allocation fails, an insert either adds the page to every list and
// to Pages or leaves all of them as they were.
TEST(PageList, AFailedInsertLeavesListsXmlAndPartsAlike) {
  bool inserted = false;
  // The budget grows by one per round, which moves the failure one allocation further into
  // InsertPage until the insert gets through. A fresh document per round keeps an earlier failure
  // from colouring the next.
  for (long budget = 0; budget < 5000 && !inserted; ++budget) {
    Loaded loaded(Entries("", {1, 2, 3}));
    ICA_XMLNode* added;
    {
      // The inner block limits the failing allocations to the insert. Loading the document and the
      // checks below, which allocate strings and vectors themselves, run with memory available.
      CA_ScopedAllocationFailure failing(budget);
      added = loaded->InsertPage(1);
    }
    PagesDocument* document = loaded.document.get();
    // Null is the only sign of failure a caller gets. After it, the ID list, the element list and
    // the XML must still show {1, 2, 3}; an insert that had updated one of them before failing
    // would show up as a mismatch here.
    if (!added) {
      ExpectPageOrder(document, {1, 2, 3}, "budget " + std::to_string(budget));
      continue;
    }
    inserted = true;
    unsigned id = unsigned(added->GetAttrInteger("ID"));
    EXPECT_EQ(loaded->GetPage(1), added) << budget;
    EXPECT_EQ(ListIDs(document), (std::vector<unsigned>{1, id, 2, 3})) << budget;
    EXPECT_EQ(XmlIDs(Pages(document), "Page"), (std::vector<unsigned>{1, id, 2, 3})) << budget;
    EXPECT_STREQ(loaded->GetPageLoc(added).c_str(), "/Doc_0/Pages/Page_3/Content.xml");
  }
  // Without this check the test would also pass if the insert failed in all 5000 rounds.
  EXPECT_TRUE(inserted);
}

TEST(PageList, RemovePageTakesTheContentPartButNotTheAnnotations) {
  std::vector<ZipFixtureEntry> entries = Entries("", {1, 2});
  entries.push_back({"Doc_0/Annots/Page_0/Annotation.xml", OFDPart("PageAnnot", "")});
  Loaded loaded(entries);
  // Entries writes no AnnotLoc, so it is set on the element to make the page really name the
  // annotation part that must stay.
  loaded->GetPage(0)->SetAttrValue("AnnotLoc", "Annots/Page_0/Annotation.xml");
  // Held across the removal to show that the remaining page keeps its very element and only its
  // index changes, from 1 to 0.
  ICA_XMLNode* second = loaded->GetPage(1);

  loaded->RemovePage(0);
  ASSERT_EQ(loaded->GetPageCount(), 1);
  EXPECT_EQ(loaded->GetPage(0), second);
  EXPECT_EQ(loaded->GetPageIndex(second), 0);
  // The removed ID must find nothing. An ID still mapped to index 0 would now lead to page 2.
  EXPECT_EQ(loaded->GetPageIndexByID(1), -1);
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Pages/Page_0/Content.xml"), 0);
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Annots/Page_0/Annotation.xml"), 1);
  EXPECT_EQ(XmlIDs(Pages(loaded.document.get()), "Page"), (std::vector<unsigned>{2}));

  // An index past the end, a negative one and a null element are ignored. The cast picks the
  // overload that takes an element.
  loaded->RemovePage(5);
  loaded->RemovePage(-1);
  loaded->RemovePage(static_cast<ICA_XMLNode*>(nullptr));
  EXPECT_EQ(loaded->GetPageCount(), 1);
  loaded->RemovePage(second);
  EXPECT_EQ(loaded->GetPageCount(), 0);
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Pages/Page_1/Content.xml"), 0);
  // The Pages element itself stays when its last page goes; it is merely empty.
  EXPECT_EQ(Pages(loaded.document.get())->CountChildren(), 0);
}

// Two Page elements with one ID: each page keeps its own content part through
// a write-back and a removal by element.
TEST(PageList, PagesSharingAnIDAreToldApartByTheirElements) {
  // The two parts differ in their box, so a page width of 10 or 20 tells which part was read.
  auto area = [](const char* box) {
    return OFDPart("Page", std::string("<ofd:Area><ofd:PhysicalBox>") + box + "</ofd:PhysicalBox></ofd:Area>");
  };
  Loaded loaded({{"OFD.xml", OneDocOFDXml()},
                 {"Doc_0/Document.xml",
                  OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID></ofd:CommonData><ofd:Pages>"
                                      "<ofd:Page ID=\"5\" BaseLoc=\"A.xml\"/><ofd:Page ID=\"5\" BaseLoc=\"B.xml\"/>"
                                      "</ofd:Pages>")},
                 {"Doc_0/A.xml", area("0 0 10 10")},
                 {"Doc_0/B.xml", area("0 0 20 20")}});
  ASSERT_EQ(loaded->GetPageCount(), 2);
  ICA_XMLNode* first = loaded->GetPage(0);
  ICA_XMLNode* second = loaded->GetPage(1);
  EXPECT_STREQ(loaded->GetPageLoc(second).c_str(), "/Doc_0/B.xml");

  std::unique_ptr<COFD_Page> page(loaded->LoadPage(1));
  ASSERT_NE(page, nullptr);
  // Width 20 means B.xml was read. Looking the page up by its ID, 5, could have stopped at the
  // first element and given 10.
  EXPECT_FLOAT_EQ(page->GetPageWidth(), 20);
  // The rotation is a change that can be traced in the text of a part. After the flush it must be
  // in B.xml only; a write-back that found its target by ID could put it, together with B's box,
  // into A.xml.
  page->SetPageRotation(90);
  page->FlushToPackage(0);
  std::string a = loaded.Read("/Doc_0/A.xml");
  std::string b = loaded.Read("/Doc_0/B.xml");
  EXPECT_NE(a.find("0 0 10 10"), std::string::npos) << a;
  EXPECT_EQ(a.find("Rotate"), std::string::npos) << a;
  EXPECT_NE(b.find("0 0 20 20"), std::string::npos) << b;
  EXPECT_NE(b.find("Rotate"), std::string::npos) << b;
  EXPECT_STREQ(first->GetAttrValue("BaseLoc").c_str(), "A.xml");
  EXPECT_STREQ(second->GetAttrValue("BaseLoc").c_str(), "B.xml");
  EXPECT_STREQ(loaded->GetPageLoc(first).c_str(), "/Doc_0/A.xml");
  EXPECT_STREQ(loaded->GetPageLoc(second).c_str(), "/Doc_0/B.xml");

  // Removal by element must hit the second of the two. Going by ID 5 could take the first page and
  // its A.xml instead.
  loaded->RemovePage(second);
  ASSERT_EQ(loaded->GetPageCount(), 1);
  EXPECT_EQ(loaded->GetPage(0), first);
  EXPECT_STREQ(loaded->GetPageLoc(first).c_str(), "/Doc_0/A.xml");
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/A.xml"), 1);
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/B.xml"), 0);
}

// A removed page takes only a content part of its own: one that another page
// still names, or one outside the document's directory, stays.
TEST(PageList, RemovePageKeepsPartsItDoesNotOwn) {
  // baseLoc is the attribute as written in the first Page, and location is the absolute part name
  // it must resolve to. For example, "../OFD.xml" seen from /Doc_0 becomes /OFD.xml. shared says
  // whether the second page names the same part.
  struct Case {
    const char* what;
    const char* baseLoc;
    const char* location;
    bool shared;
  };
  const Case cases[] = {
      {"shared with the next page", "Pages/P.xml", "/Doc_0/Pages/P.xml", true},
      {"the package's OFD.xml", "../OFD.xml", "/OFD.xml", false},
      {"another document's part", "../Doc_1/Pages/P.xml", "/Doc_1/Pages/P.xml", false},
  };
  for (const Case& c : cases) {
    // In the unshared cases the second page gets a part of its own, so what protects the first
    // page's part is its place outside /Doc_0 and not another page naming it.
    std::string second = c.shared ? c.baseLoc : "Pages/Q.xml";
    std::vector<ZipFixtureEntry> entries = {
        {"OFD.xml", OneDocOFDXml()},
        {"Doc_0/Document.xml",
         OFDPart("Document", std::string("<ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID></ofd:CommonData>"
                                         "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"") +
                                 c.baseLoc + "\"/><ofd:Page ID=\"2\" BaseLoc=\"" + second + "\"/></ofd:Pages>")},
        {"Doc_0/Pages/P.xml", Content()},
        {"Doc_0/Pages/Q.xml", Content()},
        {"Doc_1/Pages/P.xml", Content()}};
    Loaded loaded(entries);
    ASSERT_EQ(loaded->GetPageCount(), 2) << c.what;
    // Makes sure the first page really points at the part in question; otherwise the part's
    // survival below would prove nothing about the removal.
    ASSERT_STREQ(loaded->GetPageLoc(loaded->GetPage(0)).c_str(), c.location) << c.what;
    loaded->RemovePage(0);
    ASSERT_EQ(loaded->GetPageCount(), 1) << c.what;
    EXPECT_EQ(loaded.package->ExistStream(c.location), 1) << c.what;
    EXPECT_EQ(loaded.package->ExistStream("/OFD.xml"), 1) << c.what;
    if (c.shared) {
      // The remaining page still finds its part and loads from it.
      EXPECT_STREQ(loaded->GetPageLoc(loaded->GetPage(0)).c_str(), c.location);
      std::unique_ptr<COFD_Page> page(loaded->LoadPage(0));
      ASSERT_NE(page, nullptr);
      EXPECT_STREQ(page->GetPageBaseLoc().c_str(), c.location);
      // The part is kept only while another page names it. With the second page gone too, nothing
      // else claims it and it leaves the package.
      loaded->RemovePage(0);
      EXPECT_EQ(loaded.package->ExistStream(c.location), 0) << "the last page naming it takes it";
    }
  }
}

// A location is given only for elements in this document's own list. The page of the other
// document has a BaseLoc that would resolve to an existing part here,
// /Doc_0/Pages/Page_0/Content.xml, so working from the attribute alone would give a wrong answer
// instead of an empty string.
TEST(PageList, ForeignElementsHaveNoLocation) {
  Loaded loaded(Entries("", {1, 2}));
  Loaded other(Entries("", {7}));
  EXPECT_STREQ(loaded->GetPageLoc(other->GetPage(0)).c_str(), "");
  // This node belongs to no document, and the test holds its reference, so it must release it.
  ICA_XMLNode* bare = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Page");
  EXPECT_STREQ(loaded->GetPageLoc(bare).c_str(), "");
  EXPECT_EQ(loaded->GetPageIndex(bare), -1);
  bare->Release();
  EXPECT_STREQ(loaded->GetPageLoc(nullptr).c_str(), "");
  EXPECT_STREQ(loaded->GetPageLoc(loaded->GetPage(1)).c_str(), "/Doc_0/Pages/Page_1/Content.xml");
}

// A host reader made for PDF input stays with the package when an OFD package
// is opened afterwards, and sees every page the document loads.
class CountingReader : public IOFD_DocReader {
public:
  // The package makes the reader through a plain function and does not hand it to the test, so the
  // constructor leaves its address here. It is good only while the package that holds the reader
  // lives.
  static CountingReader* last;
  std::vector<std::pair<COFD_Page*, int>> pages;
  CountingReader() { last = this; }
  // The load methods return 0, the success value, so the package treats the PDF input as loaded
  // although nothing is read.
  int LoadFromFile(COFD_Package*, const wchar_t*, const char*) override { return 0; }
  int Reserved() override { return 0; }
  int LoadFromBuffer(COFD_Package*, const unsigned char*, unsigned, const char*) override { return 0; }
  int LoadFromStream(COFD_Package*, ICA_StreamReader* stream, int owns, const char*) override {
    // A nonzero owns passes the stream to the reader, which then has to release it even though it
    // does not use it.
    if (owns) stream->Release();
    return 0;
  }
  void OnDocumentLoaded(COFD_Document*) override {}
  // Keeps the page pointer and the index in call order, so the test can match each notification
  // with the page it received.
  void OnPageLoaded(COFD_Page* page, int index) override { pages.emplace_back(page, index); }
};
CountingReader* CountingReader::last = nullptr;

TEST(PageList, LoadPageGivesANewPageEachTimeAndTellsTheHost) {
  // The lambda captures nothing, so it converts to the function pointer the setter takes. It must
  // be set before the PDF bytes are loaded, since that load is what calls for a reader.
  COFD_Package::SetCreatePdfReaderFunc([]() -> IOFD_DocReader* { return new CountingReader; });
  std::unique_ptr<COFD_Package> package(new COFD_Package);
  // The PDF header sits behind ten spaces, so the bytes are known as PDF only if the header is
  // also looked for past the first byte.
  std::string pdf = std::string(10, ' ') + "%PDF-1.7" + std::string(10, ' ');
  ASSERT_EQ(package->LoadFromBuffer(reinterpret_cast<const unsigned char*>(pdf.data()), unsigned(pdf.size()), ""), 0);
  // The hook is static and would carry over into later tests. Clearing it does not touch the
  // reader the package already has.
  COFD_Package::SetCreatePdfReaderFunc(nullptr);
  std::vector<uint8_t> zip = ofdkit_test::MakeZip(Entries("", {1, 2}));
  ASSERT_EQ(package->LoadFromBuffer(zip.data(), unsigned(zip.size()), ""), 0);
  std::unique_ptr<COFD_Document> document(package->LoadDocument(0, -1));
  ASSERT_NE(document, nullptr);

  // Both indices are out of range for two pages. They give null and must not reach the reader,
  // which is why exactly two notifications are expected below.
  EXPECT_EQ(document->LoadPage(-1), nullptr);
  EXPECT_EQ(document->LoadPage(2), nullptr);
  std::unique_ptr<COFD_Page> first(document->LoadPage(1));
  std::unique_ptr<COFD_Page> second(document->LoadPage(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->GetID(), 2u);
  ASSERT_NE(CountingReader::last, nullptr);
  ASSERT_EQ(CountingReader::last->pages.size(), 2u);
  // The index passed to the host is the page's position, 1, not its ID, 2.
  EXPECT_EQ(CountingReader::last->pages[0], std::make_pair(first.get(), 1));
  EXPECT_EQ(CountingReader::last->pages[1], std::make_pair(second.get(), 1));
}

// Templates ------------------------------------------------------------------

const char kOneTemplate[] =
    "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
    "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
    "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/>"
    "<ofd:DefaultCS>3</ofd:DefaultCS>";

// Adds the part that template 5 names, whether or not commonData lists that template. The document
// has one page, so tests that add pages as well start from a count of 1.
std::vector<ZipFixtureEntry> TemplateEntries(const std::string& commonData) {
  std::vector<ZipFixtureEntry> entries = Entries(commonData, {1});
  entries.push_back({"Doc_0/Tpls/T5.xml", Content()});
  return entries;
}

std::vector<unsigned> TemplateListIDs(COFD_Document* document) {
  std::vector<unsigned> ids;
  for (int i = 0; i < document->GetTemplateCount(); ++i) ids.push_back(document->GetTemplate(i)->GetID());
  return ids;
}

TEST(TemplateList, AddInsertAndRemoveKeepPositionsAndXmlOrder) {
  Loaded loaded(TemplateEntries(kOneTemplate));
  ASSERT_EQ(loaded->GetTemplateCount(), 1);
  COFD_TemplatePage* five = loaded->GetTemplateByID(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(loaded->GetTemplate(0), five) << "loaded once and kept";

  // The name starts from the number of listed templates: with one template the new part is Tpl_1,
  // although Tpl_0 is free too. With two listed, the next one below becomes Tpl_2.
  COFD_TemplatePage* added = loaded->AddTemplate();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetID(), 51u);
  EXPECT_EQ(added->GetTemplateID(), 51u);
  EXPECT_STREQ(added->GetPageBaseLoc().c_str(), "/Doc_0/Tpls/Tpl_1/Content.xml");
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Tpls/Tpl_1/Content.xml"), 1);
  COFD_TemplatePage* front = loaded->InsertTemplate(0);
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->GetID(), 52u);
  EXPECT_STREQ(front->GetPageBaseLoc().c_str(), "/Doc_0/Tpls/Tpl_2/Content.xml");

  // Inserting at the front pushes the other templates up by one. The lookups by ID, by pointer and
  // by location that follow must have moved with them, or ID 5 would now give template 52.
  EXPECT_EQ(TemplateListIDs(loaded.document.get()), (std::vector<unsigned>{52, 5, 51}));
  EXPECT_EQ(loaded->GetTemplateByID(52), front);
  EXPECT_EQ(loaded->GetTemplateByID(5), five);
  EXPECT_EQ(loaded->GetTemplateByID(51), added);
  EXPECT_EQ(loaded->GetTemplateIndex(five), 1);
  EXPECT_EQ(loaded->GetTemplate(CCA_String("/Doc_0/Tpls/T5.xml")), five);
  EXPECT_EQ(loaded->GetTemplate(CCA_String("/Doc_0/Tpls/Tpl_1/Content.xml")), added);
  ICA_XMLNode* commonData = loaded->GetCommonData();
  EXPECT_EQ(XmlIDs(commonData, "TemplatePage"), (std::vector<unsigned>{52, 5, 51}));
  // The templates stay between the resource entries and DefaultCS.
  EXPECT_STREQ(commonData->GetChild(3)->GetTag().c_str(), "TemplatePage");
  // CommonData runs MaxUnitID, PageArea, PublicRes, then the templates, so the first template is
  // child 3. DefaultCS must stay last, as appending new templates at the end of CommonData would
  // put them behind it.
  EXPECT_STREQ(commonData->GetChild(commonData->CountChildren() - 1)->GetTag().c_str(), "DefaultCS");

  // Reading the saved file back shows that the order and the locations are in the XML and the
  // parts, not just in the lists in memory.
  std::string path = loaded.SaveTo("templates.ofd");
  {
    Loaded reloaded(path);
    EXPECT_EQ(TemplateListIDs(reloaded.document.get()), (std::vector<unsigned>{52, 5, 51}));
    EXPECT_EQ(XmlIDs(reloaded->GetCommonData(), "TemplatePage"), (std::vector<unsigned>{52, 5, 51}));
    EXPECT_STREQ(reloaded->GetTemplateByID(52)->GetPageBaseLoc().c_str(), "/Doc_0/Tpls/Tpl_2/Content.xml");
    EXPECT_STREQ(reloaded->GetTemplateByID(5)->GetPageBaseLoc().c_str(), "/Doc_0/Tpls/T5.xml");
    EXPECT_STREQ(reloaded->GetTemplateByID(51)->GetPageBaseLoc().c_str(), "/Doc_0/Tpls/Tpl_1/Content.xml");
  }

  // Taken before the removal, while the template can still be asked for it. Afterwards the pointer
  // serves only as a key for GetChildIndex, which must not find it.
  ICA_XMLNode* fiveElement = five->GetPageBody();
  loaded->RemoveTemplate(1);
  EXPECT_EQ(TemplateListIDs(loaded.document.get()), (std::vector<unsigned>{52, 51}));
  EXPECT_EQ(loaded->GetTemplateByID(5), nullptr);
  // Template 51 drops from position 2 to 1, so the ID index has to be adjusted for templates
  // behind the removed one.
  EXPECT_EQ(loaded->GetTemplateByID(51), added);
  EXPECT_EQ(loaded->GetTemplateIndex(added), 1);
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Tpls/T5.xml"), 0);
  EXPECT_EQ(XmlIDs(commonData, "TemplatePage"), (std::vector<unsigned>{52, 51}));
  EXPECT_EQ(commonData->GetChildIndex(fiveElement), -1);

  loaded->RemoveTemplate(front);
  EXPECT_EQ(loaded->GetTemplateByID(51), added);
  EXPECT_EQ(loaded->GetTemplate(0), added);
  EXPECT_STREQ(added->GetPageBody()->GetAttrValue("BaseLoc").c_str(), "Tpls/Tpl_1/Content.xml");
  // An index past the end and a null template are ignored, and the last template stays.
  loaded->RemoveTemplate(99);
  loaded->RemoveTemplate(static_cast<COFD_TemplatePage*>(nullptr));
  EXPECT_EQ(loaded->GetTemplateCount(), 1);
}

// The added templates get Tpl_0 and Tpl_1. Removing the first moves the second from position 0 + 1
// to 0, but its element, its ID and its part must remain its own.
TEST(TemplateList, TwoAddedThenTheFirstRemoved) {
  Loaded loaded(Entries("", {1}));
  COFD_TemplatePage* first = loaded->AddTemplate();
  COFD_TemplatePage* second = loaded->AddTemplate();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ICA_XMLNode* secondElement = second->GetPageBody();
  loaded->RemoveTemplate(0);
  ASSERT_EQ(loaded->GetTemplateCount(), 1);
  EXPECT_EQ(loaded->GetTemplate(0), second);
  EXPECT_EQ(loaded->GetTemplateByID(int(second->GetID())), second);
  EXPECT_EQ(second->GetPageBody(), secondElement);
  EXPECT_EQ(loaded->GetTemplate(CCA_String("/Doc_0/Tpls/Tpl_1/Content.xml")), second);
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Tpls/Tpl_0/Content.xml"), 0);
  EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Tpls/Tpl_1/Content.xml"), 1);
}

// A template without BaseLoc has no page ID of its own; removing it must still
// take its ID out of the index, so the ID finds nothing rather than a neighbour.
TEST(TemplateList, RemovingATemplateWithoutBaseLocForgetsItsID) {
  std::vector<ZipFixtureEntry> entries =
      TemplateEntries("<ofd:TemplatePage ID=\"7\"/><ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/>");
  Loaded loaded(entries);
  ASSERT_EQ(loaded->GetTemplateCount(), 2);
  COFD_TemplatePage* five = loaded->GetTemplateByID(5);
  ASSERT_NE(five, nullptr);
  ASSERT_NE(loaded->GetTemplateByID(7), nullptr);
  loaded->RemoveTemplate(0);
  ASSERT_EQ(loaded->GetTemplateCount(), 1);
  EXPECT_EQ(loaded->GetTemplateByID(7), nullptr);
  EXPECT_EQ(loaded->GetTemplateByID(5), five);
  EXPECT_EQ(loaded->GetTemplate(0), five);
}

// CommonData is created as the first child of the root, ahead of the existing Pages. With no
// MaxUnitID in the file the test fixes no number for the new ID and only asks that the list and
// the XML agree.
TEST(TemplateList, CommonDataIsMadeWhenMissing) {
  Loaded loaded({{"OFD.xml", OneDocOFDXml()},
                 {"Doc_0/Document.xml",
                  OFDPart("Document", "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/></ofd:Pages>")},
                 {"Doc_0/P.xml", Content()}});
  COFD_TemplatePage* added = loaded->AddTemplate();
  ASSERT_NE(added, nullptr);
  ICA_XMLNode* root = loaded->GetXMLDoc()->GetRoot();
  EXPECT_STREQ(root->GetChild(0)->GetTag().c_str(), "CommonData");
  EXPECT_EQ(XmlIDs(loaded->GetCommonData(), "TemplatePage"), (std::vector<unsigned>{added->GetID()}));
}

// Whichever allocation fails, an insert either adds the template to every
// list, the ID index and CommonData or leaves all of them as they were.
TEST(TemplateList, AFailedInsertLeavesListsXmlAndPartsAlike) {
  bool inserted = false;
  // Works like the page test: one more allocation succeeds in each round until the insert goes
  // through. Inserting at position 0 makes it the harder case, because the existing template 5 has
  // to move as well.
  for (long budget = 0; budget < 5000 && !inserted; ++budget) {
    Loaded loaded(TemplateEntries(kOneTemplate));
    COFD_TemplatePage* added;
    {
      CA_ScopedAllocationFailure failing(budget);
      added = loaded->InsertTemplate(0);
    }
    COFD_Document* document = loaded.document.get();
    if (!added) {
      ASSERT_EQ(loaded->GetTemplateCount(), 1) << budget;
      EXPECT_EQ(TemplateListIDs(document), (std::vector<unsigned>{5})) << budget;
      EXPECT_EQ(XmlIDs(loaded->GetCommonData(), "TemplatePage"), (std::vector<unsigned>{5})) << budget;
      // A failed insert must also leave the ID index alone. If it had already been shifted, ID 5
      // would point to position 1, where there is no template.
      EXPECT_EQ(loaded->GetTemplateByID(5), loaded->GetTemplate(0)) << budget;
      continue;
    }
    inserted = true;
    unsigned id = added->GetID();
    ASSERT_EQ(loaded->GetTemplateCount(), 2) << budget;
    EXPECT_EQ(loaded->GetTemplate(0), added) << budget;
    EXPECT_EQ(TemplateListIDs(document), (std::vector<unsigned>{id, 5})) << budget;
    EXPECT_EQ(XmlIDs(loaded->GetCommonData(), "TemplatePage"), (std::vector<unsigned>{id, 5})) << budget;
    EXPECT_EQ(loaded->GetTemplateByID(int(id)), added) << budget;
    EXPECT_EQ(loaded->GetTemplateByID(5), loaded->GetTemplate(1)) << budget;
    EXPECT_EQ(loaded.package->ExistStream("/Doc_0/Tpls/Tpl_1/Content.xml"), 1) << budget;
  }
  EXPECT_TRUE(inserted);
}

// A part the package holds that no page or template lists (left by another
// producer, or belonging to something else) is never the new one's location.
TEST(TemplateList, NewPagesAndTemplatesPassOverPartsNoListNames) {
  // The stale parts take exactly the names that the counts lead to: with one page and one template
  // listed, the first candidates are Page_1 and Tpl_1, so both adds must go on to 2.
  std::vector<ZipFixtureEntry> entries = TemplateEntries(kOneTemplate);
  entries.push_back({"Doc_0/Pages/Page_1/Content.xml", "stale page"});
  entries.push_back({"Doc_0/Tpls/Tpl_1/Content.xml", "stale template"});
  Loaded loaded(entries);
  ICA_XMLNode* page = loaded->AddPage();
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(page->GetAttrValue("BaseLoc").c_str(), "Pages/Page_2/Content.xml");
  COFD_TemplatePage* added = loaded->AddTemplate();
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->GetPageBody()->GetAttrValue("BaseLoc").c_str(), "Tpls/Tpl_2/Content.xml");
  // The old bytes are compared as well, since a new BaseLoc alone would not show whether the stale
  // part had been overwritten on the way.
  EXPECT_EQ(loaded.Read("/Doc_0/Pages/Page_1/Content.xml"), "stale page");
  EXPECT_EQ(loaded.Read("/Doc_0/Tpls/Tpl_1/Content.xml"), "stale template");
}

TEST(TemplateList, OutsideTemplateWithoutTheHookTakesNoPlace) {
  // Template 4 lies outside the package and no hook is set to open it, so it is passed over. A
  // BaseLocType of Package is treated as an ordinary template.
  Loaded loaded(TemplateEntries("<ofd:TemplatePage ID=\"4\" BaseLoc=\"other.ofd\" BaseLocType=\"Outside\"/>"
                                "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\" BaseLocType=\"Package\"/>"));
  ASSERT_EQ(loaded->GetTemplateCount(), 1);
  EXPECT_EQ(loaded->GetTemplateByID(4), nullptr);
  ASSERT_NE(loaded->GetTemplate(0), nullptr);
  EXPECT_EQ(loaded->GetTemplate(0)->GetTemplateID(), 5u);
  EXPECT_EQ(loaded->GetTemplateByID(5), loaded->GetTemplate(0));
  // Without a hook the outside location is not even recorded. With one set, a location is listed
  // even when its page fails to load, as AFailedTemplatePageIsSkipped shows.
  EXPECT_EQ(loaded->GetOutTPLLocArray().GetSize(), 0);
  EXPECT_EQ(loaded->GetTemplate(1), nullptr);
  EXPECT_EQ(loaded->GetTemplate(-1), nullptr);
  // Locations are compared with regard to case, so t5.xml does not find T5.xml.
  EXPECT_EQ(loaded->GetTemplate(CCA_String("/Doc_0/Tpls/t5.xml")), nullptr);
  EXPECT_EQ(loaded->GetTemplateIndex(nullptr), -1);
  EXPECT_EQ(loaded->InsertTemplate(3), nullptr);

  // A new template goes after the listed one.
  COFD_TemplatePage* added = loaded->AddTemplate();
  ASSERT_NE(added, nullptr);
  // The skipped element 4 stays in CommonData, so list positions and XML positions differ: the new
  // template is second in the list but third among the TemplatePage elements.
  EXPECT_EQ(XmlIDs(loaded->GetCommonData(), "TemplatePage"), (std::vector<unsigned>{4, 5, added->GetID()}));
}

// Outside templates -----------------------------------------------------------

// The host hook opens the outside package named by BaseLoc: "good.ofd" has a
// page, "nopages.ofd" a document without pages, "nocontent.ofd" a page whose
// content part is missing, "self.ofd" a page and an outside template naming
// itself, "ring.ofd" a page and three outside templates naming itself, and
// "tree<k>-<n>.ofd" a page and k outside templates naming tree<k>-<n*k+1>.ofd
// to tree<k>-<n*k+k>.ofd; anything else gives no package.
bool TreeName(const std::string& name, int& k, long& n) {
  // "tree3-4.ofd" gives k = 3 and n = 4. Both numbers must be read, and a k of 0 is refused
  // because such a package would have no templates to name.
  return std::sscanf(name.c_str(), "tree%d-%ld.ofd", &k, &n) == 2 && k > 0 && n >= 0;
}

bool KnownOutside(const std::string& name) {
  int k = 0;
  long n = 0;
  return name == "good.ofd" || name == "nopages.ofd" || name == "nocontent.ofd" || name == "self.ofd" ||
         name == "ring.ofd" || TreeName(name, k, n);
}

std::string OutsideTemplate(int id, const std::string& baseLoc) {
  return "<ofd:TemplatePage ID=\"" + std::to_string(id) + "\" BaseLoc=\"" + baseLoc + "\" BaseLocType=\"URL\"/>";
}

// Builds each package once and keeps it for the whole run, because the hook asks for the same
// names many times. The returned reference stays good as more packages are added, since a std::map
// does not move its elements, so packages loaded from these bytes do not lose them.
std::vector<uint8_t>& OutsideBytes(const std::string& name) {
  static std::map<std::string, std::vector<uint8_t>> packages;
  std::vector<uint8_t>& bytes = packages[name];
  if (bytes.empty()) {
    std::vector<ZipFixtureEntry> entries = {{"OFD.xml", OneDocOFDXml()}};
    int k = 0;
    long n = 0;
    bool tree = TreeName(name, k, n);
    bool hasPage = name == "good.ofd" || name == "nocontent.ofd" || name == "self.ofd" || name == "ring.ofd" || tree;
    std::string pages;
    std::string templates;
    if (hasPage) pages = "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>";
    if (name == "self.ofd") templates = OutsideTemplate(2, "self.ofd");
    for (int i = 0; name == "ring.ofd" && i < 3; ++i) templates += OutsideTemplate(2 + i, "ring.ofd");
    // The numbering is that of a k-way tree: tree3-1 names tree3-4, tree3-5 and tree3-6, and
    // tree3-2 goes on with 7. No name comes up twice below one root, so a guard against repeated
    // packages cannot end the fan-out. IDs start at 2 because the page has ID 1.
    for (int i = 1; tree && i <= k; ++i)
      templates += OutsideTemplate(1 + i, "tree" + std::to_string(k) + "-" + std::to_string(n * k + i) + ".ofd");
    entries.push_back({"Doc_0/Document.xml", OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID>" +
                                                                     templates + "</ofd:CommonData>" + pages)});
    // For nocontent.ofd the Page element is there but its part is left out, so the document loads
    // and the failure comes only with the page. The 30 by 40 box marks a page that came from
    // outside.
    if (hasPage && name != "nocontent.ofd")
      entries.push_back({"Doc_0/Pages/Page_0/Content.xml",
                         OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>0 0 30 40</ofd:PhysicalBox></ofd:Area>")});
    bytes = ofdkit_test::MakeZip(entries);
  }
  return bytes;
}

// The locations the hook was asked for, in order, including those it could not open. Its size is
// how the tests measure how far loading went.
std::vector<std::wstring> g_HookCalls;

// The host hook: it makes a new package for each call and passes it to the caller, or returns null
// for an unknown name or a failed load. The call is recorded first, so a missing package counts
// too.
COFD_Package* OpenOutside(const wchar_t* baseLoc, const wchar_t* packagePath) {
  g_HookCalls.push_back(baseLoc);
  std::wstring wide(baseLoc);
  // Copies character by character, which is enough because the test names are plain ASCII.
  std::string name(wide.begin(), wide.end());
  if (!KnownOutside(name)) return nullptr;
  std::vector<uint8_t>& bytes = OutsideBytes(name);
  COFD_Package* package = new COFD_Package;
  if (package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) {
    delete package;
    return nullptr;
  }
  return package;
}

// Installs the hook for each test and clears the call record. The hook is static on COFD_Document,
// so TearDown must remove it; otherwise a test that expects no hook, such as
// OutsideTemplateWithoutTheHook, would depend on the order of the tests.
class OutsideTemplates : public ::testing::Test {
protected:
  void SetUp() override {
    g_HookCalls.clear();
    COFD_Document::SetOutTPLPackageFunc(OpenOutside);
  }
  void TearDown() override { COFD_Document::SetOutTPLPackageFunc(nullptr); }
  static std::string Outside(int id, const char* baseLoc) { return OutsideTemplate(id, baseLoc); }
};

TEST_F(OutsideTemplates, LoadedThroughTheHook) {
  ASSERT_EQ(COFD_Document::GetOutTPLPackageFunc(), &OpenOutside);
  Loaded loaded(TemplateEntries(Outside(4, "good.ofd") + "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/>"));
  ASSERT_EQ(loaded->GetTemplateCount(), 2);
  COFD_TemplatePage* outside = loaded->GetTemplateByID(4);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(loaded->GetTemplateIndex(outside), 0);
  // The ID comes from the TemplatePage element of this document, 4, and not from the page in the
  // outside package, which has ID 1.
  EXPECT_EQ(outside->GetID(), 4u);
  // The page belongs to the outside package's own document. That difference is how
  // ExpectConsistentTemplates tells outside templates from the document's own.
  EXPECT_NE(outside->GetDocument(), loaded.document.get());
  EXPECT_FLOAT_EQ(outside->GetPageWidth(), 30);
  EXPECT_EQ(loaded->GetTemplate(CCA_String("")), outside) << "an outside template has no location";
  EXPECT_EQ(loaded->GetTemplateByID(5), loaded->GetTemplate(1));
  ASSERT_EQ(loaded->GetOutTPLLocArray().GetSize(), 1);
  EXPECT_EQ(loaded->GetOutTPLLocArray()[0], CCA_WString(L"good.ofd"));

  // Removing it drops the TemplatePage of CommonData, not the outside page.
  ICA_XMLNode* outsidePage = outside->GetPageBody();
  // The parent is fetched before the removal and read after it, so the outside document and its
  // tree have to outlive the removal of the template.
  ICA_XMLNode* outsidePages = outsidePage->GetParent();
  loaded->RemoveTemplate(outside);
  EXPECT_EQ(loaded->GetTemplateCount(), 1);
  EXPECT_EQ(XmlIDs(loaded->GetCommonData(), "TemplatePage"), (std::vector<unsigned>{5}));
  EXPECT_EQ(loaded->GetTemplateByID(5), loaded->GetTemplate(0));
  EXPECT_EQ(outsidePages->GetChildIndex(outsidePage), 0);
}

// An outside template lists an empty location; running out of memory while a
// new template's location is chosen must end the add, not match it forever.
TEST_F(OutsideTemplates, AddingBesideThemEndsWhenMemoryRunsOut) {
  bool sawFailure = false;
  // Template 4 has an empty location in the list. If a candidate name came out empty for lack of
  // memory, it would equal that entry on every try, so the search must stop on the failure. A
  // regression here would show as a test that hangs.
  for (long budget = 0; budget < 2000; ++budget) {
    Loaded loaded(TemplateEntries(Outside(4, "good.ofd")));
    ASSERT_EQ(loaded->GetTemplateCount(), 1);
    COFD_TemplatePage* added;
    {
      CA_ScopedAllocationFailure failing(budget);
      added = loaded->AddTemplate();
    }
    // Holds after a failed add as well as a successful one: both counts are 1, or both are 2.
    EXPECT_EQ(XmlIDs(loaded->GetCommonData(), "TemplatePage").size(), size_t(loaded->GetTemplateCount())) << budget;
    if (added) {
      EXPECT_EQ(loaded->GetTemplateCount(), 2);
      break;
    }
    sawFailure = true;
  }
  // At least one round has to fail, or the test would not have reached the case it is about.
  EXPECT_TRUE(sawFailure);
}

TEST_F(OutsideTemplates, AFailedTemplatePageIsSkipped) {
  // Only the page of nocontent.ofd is missing, so that template alone is dropped and loading goes
  // on. Its location stays in the outside list, so the two lists run apart: good.ofd is template 0
  // but outside location 1.
  Loaded loaded(TemplateEntries(Outside(3, "nocontent.ofd") + Outside(4, "good.ofd") +
                                "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/>"));
  EXPECT_EQ(TemplateListIDs(loaded.document.get()), (std::vector<unsigned>{4, 5}));
  EXPECT_EQ(loaded->GetTemplateByID(3), nullptr);
  EXPECT_EQ(loaded->GetTemplateIndex(loaded->GetTemplateByID(4)), 0);
  ASSERT_EQ(loaded->GetOutTPLLocArray().GetSize(), 2);
  EXPECT_EQ(loaded->GetOutTPLLocArray()[0], CCA_WString(L"nocontent.ofd"));
  EXPECT_EQ(loaded->GetOutTPLLocArray()[1], CCA_WString(L"good.ofd"));
}

// A missing outside package, or one whose document does not load, stops the
// loading of templates; what was loaded before stays whole.
TEST_F(OutsideTemplates, AMissingPackageStopsTheTemplates) {
  const char* stoppers[] = {"missing.ofd", "nopages.ofd"};
  for (const char* stopper : stoppers) {
    g_HookCalls.clear();
    Loaded loaded(TemplateEntries("<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/>" + Outside(4, "good.ofd") +
                                  Outside(6, stopper) + Outside(7, "good.ofd")));
    EXPECT_EQ(TemplateListIDs(loaded.document.get()), (std::vector<unsigned>{5, 4})) << stopper;
    // The two calls are for good.ofd and the stopper. Template 7 names good.ofd as well, but it
    // comes after the stopper and is not asked for. The stopper's location is still recorded, as
    // the second entry.
    EXPECT_EQ(g_HookCalls.size(), 2u) << stopper;
    ASSERT_EQ(loaded->GetOutTPLLocArray().GetSize(), 2) << stopper;
    EXPECT_EQ(loaded->GetOutTPLLocArray()[1], CCA_WString(std::wstring(stopper, stopper + std::strlen(stopper)).c_str()));
    EXPECT_EQ(loaded->GetTemplateByID(7), nullptr);
    ASSERT_NE(loaded->GetTemplateByID(4), nullptr);
    EXPECT_FLOAT_EQ(loaded->GetTemplateByID(4)->GetPageHeight(), 40);
    // The lists take a new template after the loaded ones.
    COFD_TemplatePage* added = loaded->AddTemplate();
    ASSERT_NE(added, nullptr);
    // Two templates were loaded, so the new one gets position 2. The elements 6 and 7, still
    // unloaded, take no position.
    EXPECT_EQ(loaded->GetTemplateIndex(added), 2);
  }
}

// Every template of the document and of the outside documents below it is
// listed where its ID says, and every outside template asked for has its entry
// in the outside-template list. Returns the number of outside documents kept.
int ExpectConsistentTemplates(COFD_Document* document, int outsideAskedFor, int depth = 0) {
  // Counts outside documents at each level below, not only the direct ones. outsideAskedFor is
  // passed in because it cannot be read off the lists: it differs at the depth limit.
  int kept = 0;
  EXPECT_EQ(document->GetOutTPLLocArray().GetSize(), outsideAskedFor) << "depth " << depth;
  for (int i = 0; i < document->GetTemplateCount(); ++i) {
    COFD_TemplatePage* page = document->GetTemplate(i);
    if (!page) {
      // The ASSERT macros need a void function, so a missing template is reported this way and
      // then skipped before it is used.
      ADD_FAILURE() << "no template " << i << " at depth " << depth;
      continue;
    }
    EXPECT_EQ(document->GetTemplateByID(int(page->GetID())), page) << "depth " << depth;
    EXPECT_EQ(document->GetTemplateIndex(page), i) << "depth " << depth;
    COFD_Document* outside = page->GetDocument();
    if (outside && outside != document) {
      ++kept;
      EXPECT_FLOAT_EQ(page->GetPageWidth(), 30) << "depth " << depth;
      // Four levels down the first outside template ends the chain.
      ICA_XMLNode* commonData = outside->GetCommonData();
      int asked = commonData ? commonData->CountElements("TemplatePage") : 0;
      // The templates of an outside document made by OutsideBytes are themselves outside ones, so
      // each should have an entry. A document at depth 4 may open no more: it records its first
      // outside template and stops, giving 1 entry, or 0 if it has none.
      kept += ExpectConsistentTemplates(outside, depth + 1 == 4 && asked > 0 ? 1 : asked, depth + 1);
    }
  }
  return kept;
}

// A chain of outside documents, each naming the next, ends after a few
// levels instead of recursing for ever.
TEST_F(OutsideTemplates, AChainOfOutsideTemplatesEnds) {
  Loaded loaded(TemplateEntries(Outside(4, "tree1-0.ofd")));
  // The four calls open tree1-0, tree1-1, tree1-2 and tree1-3. The last one names tree1-4, which
  // is not opened any more.
  EXPECT_EQ(g_HookCalls.size(), 4u);
  ASSERT_EQ(loaded->GetTemplateCount(), 1);
  ASSERT_NE(loaded->GetTemplateByID(4), nullptr);
  EXPECT_FLOAT_EQ(loaded->GetTemplateByID(4)->GetPageWidth(), 30);
}

// An outside package naming itself is not opened again inside itself.
TEST_F(OutsideTemplates, APackageNamingItselfIsOpenedOncePerTemplate) {
  for (const char* name : {"self.ofd", "ring.ofd"}) {
    g_HookCalls.clear();
    Loaded loaded(TemplateEntries(Outside(4, name) + Outside(6, name) + Outside(7, name) +
                                  "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/>"));
    // One call for each of the three templates that name the package. The inner ones, one in
    // self.ofd and three in ring.ofd, cause no call, yet the check below expects them in their
    // document's outside list.
    EXPECT_EQ(g_HookCalls.size(), 3u) << name;
    EXPECT_EQ(TemplateListIDs(loaded.document.get()), (std::vector<unsigned>{4, 6, 7, 5})) << name;
    ASSERT_NE(loaded->GetTemplateByID(7), nullptr);
    ExpectConsistentTemplates(loaded.document.get(), 3);
    COFD_Document* outside = loaded->GetTemplateByID(7)->GetDocument();
    // Skipping the inner templates leaves the outside document with no templates at all, while its
    // page is still used.
    EXPECT_EQ(outside->GetTemplateCount(), 0) << name;
  }
}

// Outside packages whose templates fan out to ever new packages: the hook is
// called a bounded number of times for the whole document, the document's own
// templates after them still load, and every list stays in step.
TEST_F(OutsideTemplates, FanningOutIsBoundedForTheWholeDocument) {
  for (int k : {3, 5}) {
    g_HookCalls.clear();
    std::string common;
    // For k = 3 these are tree3-1 to tree3-3, the children of tree3-0, so the packages below them
    // go on from tree3-4 without meeting one of these names.
    for (int i = 1; i <= k; ++i)
      common += Outside(10 + i, ("tree" + std::to_string(k) + "-" + std::to_string(i) + ".ofd").c_str());
    common += "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/>";
    Loaded loaded(TemplateEntries(common));
    // Unbounded: k + k^2 + k^3 + k^4 calls (120 for k = 3, 780 for k = 5).
    EXPECT_LE(g_HookCalls.size(), 64u) << k;
    // Guards against a bound that is too tight: the first two levels must be opened in full, which
    // takes 12 calls for k = 3 and 30 for k = 5.
    EXPECT_GE(g_HookCalls.size(), size_t(k + k * k)) << k;
    ASSERT_NE(loaded->GetTemplateByID(5), nullptr) << k;
    // Template 5 comes last in CommonData, so it is in the list only if reaching the bound did not
    // stop the loading of templates.
    EXPECT_EQ(loaded->GetTemplateIndex(loaded->GetTemplateByID(5)), loaded->GetTemplateCount() - 1);
    ASSERT_NE(loaded->GetTemplateByID(11), nullptr) << k;
    int kept = ExpectConsistentTemplates(loaded.document.get(), k);
    EXPECT_LE(kept, 64) << k;
    EXPECT_GE(kept, k) << k;

    // A second document starts its own count.
    size_t before = g_HookCalls.size();
    Loaded again(TemplateEntries(common));
    // The record was cleared at the top of the loop, so before is the number of calls for the
    // first document. The second must make just as many; a count carried over from the first would
    // leave it fewer.
    EXPECT_EQ(g_HookCalls.size() - before, before) << k;
  }
}

}  // namespace
