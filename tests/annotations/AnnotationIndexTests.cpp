/*
 * Tests the index that maps page IDs to annotation parts, and the annotation pages it hands out.
 * Small packages are built from strings, an index is loaded from them, pages are added, removed or
 * changed, and a flush writes the result, which is then parsed again. Many tests construct their
 * own COFD_Annotations over the package; those that depend on the document closing or flushing use
 * the one the document returns. Changes stay in memory until a flush or the closing of their
 * owner, so checks of written parts come after that step.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnnotationFixture.h"

#include "base/core/CA_TestHooks.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/DocumentPackageFixture.h"
#include "support/TestSupport.h"

using ofdkit_test::DocumentWith;
using ofdkit_test::LoadedOFDDocument;
using ofdkit_test::OFDPart;
using ofdkit_test::OneDocOFDXml;
using ofdkit_test::XMLDocPtr;
using ofdkit_test::ZipFixtureEntry;

namespace {

const char kIndexLoc[] = "/Doc_0/Annots/Annotations.xml";

// One Link with ID 50 by default, so a page read from such a part holds exactly one annotation
// that a test can change or remove.
std::string PageAnnot(const std::string& annots = "<ofd:Annot ID=\"50\" Type=\"Link\"/>") {
  return OFDPart("PageAnnot", annots);
}

// Page 7 has its content in Page_4, so a location with Page_4 in it shows that new parts are named
// after the content folder and not after the ID. `extra` lands among the attributes of page 7 and
// is used for AnnotLoc.
std::string Pages(const std::string& extra = "") {
  return "<ofd:Pages><ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
         "<ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"
         "<ofd:Page ID=\"7\" BaseLoc=\"Pages/Page_4/Content.xml\"" +
         extra + "/></ofd:Pages>";
}

// Extra entries are appended as they are. Unlike PackageWith in the fixture, no entry takes the
// place of another of the same name.
std::vector<ZipFixtureEntry> Package(const std::string& documentChildren, std::vector<ZipFixtureEntry> more = {}) {
  std::vector<ZipFixtureEntry> entries = {{"OFD.xml", OneDocOFDXml()},
                                          {"Doc_0/Document.xml", DocumentWith(documentChildren)}};
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// An index part holding the given Page elements.
ZipFixtureEntry IndexPart(const std::string& pages, const std::string& uri = "http://www.ofdspec.org/2016") {
  return {"Doc_0/Annots/Annotations.xml", OFDPart("Annotations", pages, "", uri)};
}

// Gives the pages' part locations in the order of the array, so a comparison checks the order as
// well as the set.
std::vector<std::string> Locations(const CCA_ArrayTemplate<COFD_AnnotationPage*>& pages) {
  std::vector<std::string> out;
  for (int i = 0; i < pages.GetSize(); ++i) out.push_back(pages[i]->GetAnnotLoc().c_str());
  return out;
}

// Each ID stands for one case: 3 has two spellings of one part, 5 a part found only from the
// document folder, 9 a gap between two good parts, 11 inline annotations and 13 nothing but a
// missing part. IDs 9, 11 and 13 are no pages of the document.
std::vector<ZipFixtureEntry> RegisteredPagesPackage() {
  return Package(Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>",
                 {IndexPart("<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc>"
                            "<ofd:FileLoc>page_0/annotation.xml</ofd:FileLoc></ofd:Page>"
                            "<ofd:Page PageID=\"5\"><ofd:FileLoc>Pages/Page_1/Annotation.xml</ofd:FileLoc></ofd:Page>"
                            "<ofd:Page PageID=\"9\"><ofd:FileLoc>A.xml</ofd:FileLoc><ofd:FileLoc>Gone.xml</ofd:FileLoc>"
                            "<ofd:FileLoc>B.xml</ofd:FileLoc></ofd:Page>"
                            "<ofd:Page PageID=\"11\"><ofd:Annot ID=\"60\" Type=\"Path\"/></ofd:Page>"
                            "<ofd:Page PageID=\"13\"><ofd:FileLoc>Lost.xml</ofd:FileLoc></ofd:Page>"),
                  {"Doc_0/Annots/Page_0/Annotation.xml", PageAnnot()},
                  // Named by the second FileLoc of ID 3, which is skipped all the same.
                  {"Doc_0/Annots/page_0/annotation.xml", PageAnnot()},
                  {"Doc_0/Pages/Page_1/Annotation.xml", PageAnnot()},
                  {"Doc_0/Annots/A.xml", PageAnnot()},
                  {"Doc_0/Annots/B.xml", PageAnnot()}});
}

}  // namespace

TEST(AnnotationIndex, IndexPartRegistersPagesByID) {
  LoadedOFDDocument doc(RegisteredPagesPackage());
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  EXPECT_EQ(index.Load(), 1);
  // Loading again must report success without registering anything twice; the counts below would
  // double otherwise.
  EXPECT_EQ(index.Load(), 1);
  EXPECT_EQ(index.IsLoaded(), 1);
  // Gone.xml and Lost.xml are missing, and still no error bit is set: a FileLoc without a part is
  // passed over quietly.
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);

  // Two FileLoc texts that differ only in case name one part.
  EXPECT_EQ(Locations(index.GetAnnotationPageAll(3)), std::vector<std::string>{"/Doc_0/Annots/Page_0/Annotation.xml"});
  // Not under the index folder, but under the document folder.
  EXPECT_EQ(Locations(index.GetAnnotationPageAll(5)), std::vector<std::string>{"/Doc_0/Pages/Page_1/Annotation.xml"});
  // The missing second part leaves the other two, in FileLoc order.
  EXPECT_EQ(Locations(index.GetAnnotationPageAll(9)),
            (std::vector<std::string>{"/Doc_0/Annots/A.xml", "/Doc_0/Annots/B.xml"}));
  EXPECT_TRUE(Locations(index.GetAnnotationPageAll(13)).empty());
  EXPECT_TRUE(Locations(index.GetAnnotationPageAll(99)).empty());
  EXPECT_EQ(index.GetAnnotationPage(13), nullptr);
  // One page for ID 3, one for 5, two for 9 and the inline one of 11 make five; ID 13 adds none.
  EXPECT_EQ(index.CountAnnotationPage(), 5);

  CCA_ArrayTemplate<COFD_AnnotationPage*> nine = index.GetAnnotationPageAll(9);
  for (int i = 0; i < nine.GetSize(); ++i) {
    // The pages come back already loaded, so a caller of GetAnnotationPageAll need not call Load
    // on them.
    EXPECT_EQ(nine[i]->IsLoaded(), 1);
    EXPECT_EQ(nine[i]->GetPage(), 9u);
    ASSERT_NE(nine[i]->GetXMLNode(), nullptr);
    EXPECT_EQ(nine[i]->GetXMLNode()->GetTag(), "PageAnnot");
  }

  // A Page without FileLoc holds its annotations itself.
  COFD_AnnotationPage* inlinePage = index.GetAnnotationPage(11);
  ASSERT_NE(inlinePage, nullptr);
  // An empty location marks the inline page: its node is the Page element inside the index part,
  // not the root of a part of its own.
  EXPECT_TRUE(inlinePage->GetAnnotLoc().IsEmpty());
  EXPECT_EQ(inlinePage->IsLoaded(), 1);
  ASSERT_NE(inlinePage->GetXMLNode(), nullptr);
  EXPECT_EQ(inlinePage->GetXMLNode()->GetTag(), "Page");
  EXPECT_EQ(inlinePage->GetXMLNode()->CountElements("Annot"), 1);
  // Reading, skipped entries included, must leave the index unmodified, or opening and closing a
  // file would rewrite it.
  EXPECT_EQ(index.IsModified(), 0);
}

TEST(AnnotationIndex, AnnotLocPagesAreRegisteredOnce) {
  struct Case {
    const char* name;
    std::string documentChildren;
    std::vector<ZipFixtureEntry> more;
    const char* location;
    int loadResult;
    size_t pagesOf7;
  };
  // Relative to the document folder. The index entry in the third case names the same part from
  // the index folder as Page_1/Annotation.xml, and both resolve to
  // /Doc_0/Annots/Page_1/Annotation.xml.
  const std::string annotLoc = " AnnotLoc=\"Annots/Page_1/Annotation.xml\"";
  ZipFixtureEntry part{"Doc_0/Annots/Page_1/Annotation.xml", PageAnnot()};
  std::vector<Case> cases = {
      {"AnnotLoc without index part", Pages(annotLoc), {part}, "", 1, 1},
      {"no AnnotLoc and no index part", Pages(), {part}, "", 0, 0},
      // A rebuilt index lists the AnnotLoc part as well; it is one page.
      {"AnnotLoc also listed by the index",
       Pages(annotLoc),
       {part, IndexPart("<ofd:Page PageID=\"7\"><ofd:FileLoc>Page_1/Annotation.xml</ofd:FileLoc></ofd:Page>")},
       kIndexLoc,
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(Package(c.documentChildren, c.more));
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations index(c.location, doc.get(), 0);
    EXPECT_EQ(index.Load(), c.loadResult);
    CCA_ArrayTemplate<COFD_AnnotationPage*> pages = index.GetAnnotationPageAll(7);
    ASSERT_EQ(size_t(pages.GetSize()), c.pagesOf7);
    // The element is read only when one is expected; in the case without pages the array is empty.
    if (c.pagesOf7) {
      EXPECT_EQ(pages[0]->GetAnnotLoc(), "/Doc_0/Annots/Page_1/Annotation.xml");
      EXPECT_EQ(pages[0]->IsLoaded(), 1);
    }
  }
}

// Each annotation part belongs to one entry: a FileLoc or AnnotLoc naming a
// part that an earlier entry named, the index itself or Document.xml registers
// no page and sets bit 128.
TEST(AnnotationIndex, EntriesNamingOnePartTheIndexOrAnotherKind) {
  // From /Doc_0/Annots, the four FileLocs of page 5 lead to the part of page 3, to the index part,
  // to /Doc_0/Document.xml and to a part of its own. Only the last one registers a page.
  LoadedOFDDocument doc(Package(
      Pages(" AnnotLoc=\"Annots/Page_0/Annotation.xml\"") + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>",
      {IndexPart("<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"
                 "<ofd:Page PageID=\"5\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc>"
                 "<ofd:FileLoc>Annotations.xml</ofd:FileLoc><ofd:FileLoc>../Document.xml</ofd:FileLoc>"
                 "<ofd:FileLoc>Page_1/Annotation.xml</ofd:FileLoc></ofd:Page>"),
       {"Doc_0/Annots/Page_0/Annotation.xml", PageAnnot()},
       {"Doc_0/Annots/Page_1/Annotation.xml", PageAnnot()}}));
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  EXPECT_EQ(index.Load(), 1);
  EXPECT_EQ(doc.package()->GetErrorCode(), OFD_PARSE_PARTMISSING);
  EXPECT_EQ(Locations(index.GetAnnotationPageAll(3)), std::vector<std::string>{"/Doc_0/Annots/Page_0/Annotation.xml"});
  EXPECT_EQ(Locations(index.GetAnnotationPageAll(5)), std::vector<std::string>{"/Doc_0/Annots/Page_1/Annotation.xml"});
  // The AnnotLoc of page 7 names the part of page 3.
  EXPECT_TRUE(Locations(index.GetAnnotationPageAll(7)).empty());
  // One page for ID 3 and one for ID 5. Listed entries are taken before AnnotLoc here, which is
  // why page 7 comes away empty.
  EXPECT_EQ(index.CountAnnotationPage(), 2);
}

TEST(AnnotationIndex, IndexPartErrorsSetBitsAndLoadingGoesOn) {
  const std::string annotLoc = " AnnotLoc=\"Annots/Page_1/Annotation.xml\"";
  ZipFixtureEntry pagePart{"Doc_0/Annots/Page_1/Annotation.xml", PageAnnot()};
  // The elements are those of a normal index and only the namespace URI differs, so the first case
  // isolates the namespace bit.
  ZipFixtureEntry listing = IndexPart("<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_1/Annotation.xml</ofd:FileLoc></ofd:Page>",
                                      "http://example.com/other");
  struct Case {
    const char* name;
    std::vector<ZipFixtureEntry> more;
    std::string pagesExtra;
    int loadResult;
    int bits;
    int count;
  };
  // An index that cannot be parsed sets the missing part bit, while one that is not there at all
  // sets nothing. Load gives 1 as long as something can still be read, so an AnnotLoc page saves
  // the third case and the second one gives 0.
  std::vector<Case> cases = {
      {"index in another namespace", {pagePart, listing}, "", 1, OFD_PARSE_NAMESPACE, 1},
      {"index that does not parse", {pagePart, {"Doc_0/Annots/Annotations.xml", "<ofd:Annotations"}}, "", 0,
       OFD_PARSE_PARTMISSING, 0},
      {"unreadable index with an AnnotLoc page",
       {pagePart, {"Doc_0/Annots/Annotations.xml", "not xml"}},
       annotLoc,
       1,
       OFD_PARSE_PARTMISSING,
       1},
      {"index part missing", {pagePart}, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(Package(Pages(c.pagesExtra), c.more));
    ASSERT_EQ(doc.result, 0);
    // Opening the document may set bits of its own. Masking them out with ~before leaves those
    // that loading the index added.
    int before = doc.package()->GetErrorCode();
    COFD_Annotations index(kIndexLoc, doc.get(), 0);
    EXPECT_EQ(index.Load(), c.loadResult);
    EXPECT_EQ(doc.package()->GetErrorCode() & ~before, c.bits);
    EXPECT_EQ(index.CountAnnotationPage(), c.count);
  }
}

// A null document is a case the index must stand: loading, adding and counting give 0 or null
// instead of touching the document.
TEST(AnnotationIndex, WithoutDocumentNothingLoads) {
  COFD_Annotations index(kIndexLoc, nullptr, 0);
  EXPECT_EQ(index.Load(), 0);
  EXPECT_EQ(index.IsLoaded(), 0);
  EXPECT_EQ(index.AddAnnotationPage(3, 0), nullptr);
  EXPECT_EQ(index.CountAnnotationPage(), 0);
}

TEST(AnnotationPage, LoadsPartsOnDemandAndRetries) {
  // The three parts differ in their root: Annotations with two Page elements, PageAnnot in another
  // namespace, and Annotations without a Page. The pages over them are constructed directly, with
  // no index between.
  LoadedOFDDocument doc(Package(
      Pages(), {{"Doc_0/Annots/Wrapped.xml",
                 OFDPart("Annotations", "<ofd:Page PageID=\"3\"><ofd:Annot Type=\"Link\"/><ofd:Annot Type=\"Seal\"/>"
                                        "</ofd:Page><ofd:Page PageID=\"4\"/>")},
                {"Doc_0/Annots/Foreign.xml", OFDPart("PageAnnot", "", "", "http://example.com/other")},
                {"Doc_0/Annots/Bare.xml", OFDPart("Annotations", "")}}));
  ASSERT_EQ(doc.result, 0);

  // A part rooted at Annotations gives its first Page.
  COFD_AnnotationPage wrapped(doc.get(), CCA_String("/Doc_0/Annots/Wrapped.xml"), 3, 0);
  // Constructing a page reads nothing; the part is opened by Load.
  EXPECT_EQ(wrapped.IsLoaded(), 0);
  wrapped.Load();
  EXPECT_EQ(wrapped.IsLoaded(), 1);
  ASSERT_NE(wrapped.GetXMLNode(), nullptr);
  // The wrapped part holds pages 3 and 4, and the attribute shows that the first of them was
  // taken.
  EXPECT_EQ(wrapped.GetXMLNode()->GetAttrValue("PageID"), "3");
  EXPECT_EQ(wrapped.GetXMLNode()->CountElements("Annot"), 2);
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);

  // Without a Page it stays unloaded and sets no bit.
  COFD_AnnotationPage bare(doc.get(), CCA_String("/Doc_0/Annots/Bare.xml"), 3, 0);
  bare.Load();
  EXPECT_EQ(bare.IsLoaded(), 0);
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);

  COFD_AnnotationPage foreign(doc.get(), CCA_String("/Doc_0/Annots/Foreign.xml"), 3, 0);
  foreign.Load();
  // A foreign namespace is recorded in the error code but does not stop the page from loading.
  EXPECT_EQ(foreign.IsLoaded(), 1);
  EXPECT_EQ(doc.package()->GetErrorCode(), OFD_PARSE_NAMESPACE);

  // A missing part: bit 128, unloaded; once the part exists the next Load reads it.
  COFD_AnnotationPage late(doc.get(), CCA_String("/Doc_0/Annots/Late.xml"), 3, 0);
  // IsInvalid follows the package at the time of the call: 1 while the part is missing, and 0 once
  // it has been written below.
  EXPECT_EQ(late.IsInvalid(), 1);
  late.Load();
  EXPECT_EQ(late.IsLoaded(), 0);
  // Error bits add up over the life of the package, so the namespace bit from the foreign part is
  // still there beside the new one.
  EXPECT_EQ(doc.package()->GetErrorCode(), OFD_PARSE_NAMESPACE | OFD_PARSE_PARTMISSING);
  ASSERT_FALSE(doc.opened.Write("/Doc_0/Annots/Late.xml", PageAnnot()).IsEmpty());
  EXPECT_EQ(late.IsInvalid(), 0);
  // A failed Load must not be remembered as done, or this second call would leave the page
  // unloaded.
  late.Load();
  EXPECT_EQ(late.IsLoaded(), 1);

  // An empty location with the last argument 1 makes a runtime page. It has no part, which is no
  // error here, and it does not take the modified mark, since there is nothing to write it to.
  COFD_AnnotationPage runtime(doc.get(), CCA_String(), 3, 1);
  EXPECT_EQ(runtime.IsInvalid(), 0);
  runtime.Load();
  EXPECT_EQ(runtime.IsLoaded(), 1);
  runtime.SetModified(1);
  EXPECT_EQ(runtime.IsModified(), 0);

  // The part exists, but without a document there is no package to find it in, so the page counts
  // as invalid.
  COFD_AnnotationPage orphan(nullptr, CCA_String("/Doc_0/Annots/Wrapped.xml"), 3, 0);
  EXPECT_EQ(orphan.IsInvalid(), 1);
  orphan.Load();
  EXPECT_EQ(orphan.IsLoaded(), 0);
}

TEST(AnnotationIndex, NewPagesGoNextToThePageContentFolder) {
  struct Case {
    const char* name;
    std::string location;
    std::vector<ZipFixtureEntry> more;
    std::string first;
    std::string firstFileLoc;
    std::string second;
    // A default initializer lets the first two cases leave the member out, and only the third one
    // brings a page list of its own.
    std::string pages = Pages();
  };
  // The folder is the last one of the page's BaseLoc, set under /Doc_0/Annots:
  // Pages/Page_4/Content.xml gives Annots/Page_4. A BaseLoc of Content.xml has no folder, and the
  // part goes directly into Annots. Where the index lies changes the FileLoc text but not the
  // location.
  std::vector<Case> cases = {
      {"index in Annots", kIndexLoc, {IndexPart("")}, "/Doc_0/Annots/Page_4/Annotation.xml", "Page_4/Annotation.xml",
       "/Doc_0/Annots/Page_4/Annotation1.xml"},
      {"index in the document folder",
       "/Doc_0/Annotations.xml",
       {{"Doc_0/Annotations.xml", OFDPart("Annotations", "")}},
       "/Doc_0/Annots/Page_4/Annotation.xml",
       "Annots/Page_4/Annotation.xml",
       "/Doc_0/Annots/Page_4/Annotation1.xml"},
      {"content without folder", kIndexLoc, {IndexPart("")}, "/Doc_0/Annots/Annotation.xml", "Annotation.xml",
       "/Doc_0/Annots/Annotation1.xml", "<ofd:Pages><ofd:Page ID=\"7\" BaseLoc=\"Content.xml\"/></ofd:Pages>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(Package(c.pages + "<ofd:Annotations>" + c.location + "</ofd:Annotations>", c.more));
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations index(c.location.c_str(), doc.get(), 0);
    ASSERT_EQ(index.Load(), 1);
    COFD_AnnotationPage* first = index.AddAnnotationPage(7, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetAnnotLoc(), c.first.c_str());
    EXPECT_EQ(first->IsLoaded(), 1);
    EXPECT_EQ(first->IsRuntime(), 0);
    // The part exists in the package as soon as the page is added, before any flush.
    EXPECT_EQ(doc.package()->ExistStream(c.first.c_str()), 1);
    unsigned int fileID = 0;
    // The document must know a file ID for the new part as well.
    EXPECT_EQ(doc->GetFileIDMap().Lookup(c.first.c_str(), fileID), 1);

    ICA_XMLNode* root = index.GetRootElement();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->CountElements("Page"), 1);
    ICA_XMLNode* pageNode = root->GetElement("Page");
    EXPECT_EQ(pageNode->GetAttrValue("PageID"), "7");
    // The text is relative to the index folder, so one part is Page_4/Annotation.xml from
    // /Doc_0/Annots and Annots/Page_4/Annotation.xml from /Doc_0.
    EXPECT_EQ(pageNode->GetElement("FileLoc")->GetText(), c.firstFileLoc.c_str());

    COFD_AnnotationPage* second = index.AddAnnotationPage(7, 0);
    ASSERT_NE(second, nullptr);
    // The first name is taken by now, so a number is put before the extension: Annotation.xml,
    // then Annotation1.xml.
    EXPECT_EQ(second->GetAnnotLoc(), c.second.c_str());
    EXPECT_EQ(Locations(index.GetAnnotationPageAll(7)), (std::vector<std::string>{c.first, c.second}));
    EXPECT_EQ(index.IsModified(), 1);
  }
}

TEST(AnnotationIndex, AddingWithoutMemoryLeavesNoElementBehind) {
  bool sawFailure = false;
  // The budget grows by one each round, so the failure moves through the steps of the add one
  // allocation at a time until an add gets through. The document and index are made anew each
  // time, so one failed attempt does not influence the next.
  for (long budget = 0;; ++budget) {
    // Ends the loop with a failure if adding does not succeed within 1000 rounds.
    ASSERT_LT(budget, 1000);
    LoadedOFDDocument doc(
        Package(Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>", {IndexPart("")}));
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations index(kIndexLoc, doc.get(), 0);
    ASSERT_EQ(index.Load(), 1);
    COFD_AnnotationPage* added;
    {
      // The failure is confined to this block, so the checks after it can allocate again.
      CA_ScopedAllocationFailure failing(budget);
      added = index.AddAnnotationPage(7, 0);
    }
    // Every Page element is one the index holds.
    ICA_XMLNode* root = index.GetRootElement();
    ASSERT_NE(root, nullptr);
    // Holds on both outcomes: zero elements and zero pages after a failed add, one of each after a
    // successful one. An element left behind without its page would name a part that no page
    // stands for.
    EXPECT_EQ(root->CountElements("Page"), index.GetAnnotationPageAll(7).GetSize()) << budget;
    if (added) {
      EXPECT_EQ(root->CountElements("Page"), 1);
      break;
    }
    sawFailure = true;
  }
  // Success in the first round would mean that no allocation was made to fail and that the loop
  // had tested nothing.
  EXPECT_TRUE(sawFailure);
}

TEST(AnnotationIndex, AddingWithoutIndexPartCreatesIt) {
  LoadedOFDDocument doc(Package(Pages()));
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index("", doc.get(), 0);
  // The document has no page 99, so nothing is made for it. The index location is still empty at
  // this point.
  EXPECT_EQ(index.AddAnnotationPage(99, 0), nullptr);
  COFD_AnnotationPage* page = index.AddAnnotationPage(7, 0);
  ASSERT_NE(page, nullptr);
  // The index chose its own location with the first page it took, and the part exists from then
  // on.
  EXPECT_EQ(index.GetAnnotsLoc(), kIndexLoc);
  EXPECT_EQ(doc.package()->ExistStream(kIndexLoc), 1);
  EXPECT_EQ(page->GetAnnotLoc(), "/Doc_0/Annots/Page_4/Annotation.xml");
  ICA_XMLNode* element = doc->GetXMLNode()->GetElement("Annotations");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetText(), "Annots/Annotations.xml");
  // One element exactly: making the index part must not leave a second reference in Document.xml.
  EXPECT_EQ(doc->GetXMLNode()->CountElements("Annotations"), 1);

  // The reread below works on the part in the package, so the Page entry has to be flushed first.
  index.FlushToDocument();
  EXPECT_EQ(index.IsModified(), 0);
  // A fresh index over the written part finds the page.
  COFD_Annotations reread(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(reread.Load(), 1);
  EXPECT_EQ(Locations(reread.GetAnnotationPageAll(7)), std::vector<std::string>{"/Doc_0/Annots/Page_4/Annotation.xml"});
}

TEST(AnnotationIndex, EntryWithoutPartTakesTheNewPart) {
  LoadedOFDDocument doc(Package(
      Pages(), {IndexPart("<ofd:Page PageID=\"7\"><ofd:FileLoc>Page_4/Gone.xml</ofd:FileLoc></ofd:Page>")}));
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(index.Load(), 1);
  // The entry names a missing part, so no page is registered, but its Page element stays in the
  // tree and is what the add below fills.
  EXPECT_EQ(index.CountAnnotationPage(), 0);
  COFD_AnnotationPage* page = index.AddAnnotationPage(7, 0);
  ASSERT_NE(page, nullptr);
  // The location comes from the old entry. A fresh name would have been Page_4/Annotation.xml,
  // with a second Page element beside the dead one.
  EXPECT_EQ(page->GetAnnotLoc(), "/Doc_0/Annots/Page_4/Gone.xml");
  EXPECT_EQ(index.GetRootElement()->CountElements("Page"), 1);
  EXPECT_EQ(index.CountAnnotationPage(), 1);
  EXPECT_EQ(index.GetAnnotationPage(7), page);
}

// The entry takes a FileLoc of its Page element that names no page: one
// naming a neighbour emptied away is that neighbour's, part or not.
TEST(AnnotationIndex, EntryWithoutPartSkipsItsNeighboursLocation) {
  LoadedOFDDocument doc(Package(Pages(), {IndexPart("<ofd:Page PageID=\"7\"><ofd:FileLoc>Page_4/Here.xml</ofd:FileLoc>"
                                                    "<ofd:FileLoc>Page_4/Gone.xml</ofd:FileLoc></ofd:Page>"),
                                          {"Doc_0/Annots/Page_4/Here.xml", PageAnnot()}}));
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(index.Load(), 1);
  COFD_AnnotationPage* here = index.GetAnnotationPage(7);
  ASSERT_NE(here, nullptr);
  COFD_Annotation* only = here->GetAnnotation(0);
  ASSERT_NE(only, nullptr);
  here->RemoveAnnotation(only);
  // Once removed, the annotation belongs to the caller, who has to release it.
  only->Release();
  // The page is empty now, and flushing takes its part out of the package. From here on neither
  // FileLoc of the element has a part, though the first still belongs to the page object `here`.
  index.FlushToDocument();
  ASSERT_EQ(doc.package()->ExistStream("/Doc_0/Annots/Page_4/Here.xml"), 0);
  COFD_AnnotationPage* added = index.AddAnnotationPage(7, 0);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetAnnotLoc(), "/Doc_0/Annots/Page_4/Gone.xml");
  EXPECT_EQ(Locations(index.GetAnnotationPageAll(7)),
            (std::vector<std::string>{"/Doc_0/Annots/Page_4/Here.xml", "/Doc_0/Annots/Page_4/Gone.xml"}));
}

// Every FileLoc written reads back to its page's part, whatever the text it
// came from: a relative text of runs of slashes folds one step more each
// time it is read, so such a location is written whole.
TEST(AnnotationIndex, WrittenFileLocsReadBackToTheirParts) {
  // After C++ unescaping, the second text holds four backslashes between folder and file name, and
  // the third holds two slashes. The first is the ordinary case to compare with.
  for (const char* text : {"Page_4/Gone.xml", "Page_4\\\\\\\\Gone.xml", "Page_4//Gone.xml"}) {
    SCOPED_TRACE(text);
    LoadedOFDDocument doc(Package(
        Pages(), {IndexPart(std::string("<ofd:Page PageID=\"7\"><ofd:FileLoc>") + text + "</ofd:FileLoc></ofd:Page>")}));
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations index(kIndexLoc, doc.get(), 0);
    ASSERT_EQ(index.Load(), 1);
    COFD_AnnotationPage* page = index.AddAnnotationPage(7, 0);
    ASSERT_NE(page, nullptr);
    // Marks the index by hand, so the flush has to deal with the listing in any case.
    index.SetModified(1);
    index.FlushToDocument();
    XMLDocPtr written = doc.ParsePart(kIndexLoc);
    ASSERT_TRUE(written);
    ICA_XMLNode* fileLoc = written->GetRoot()->GetElement("Page")->GetElement("FileLoc");
    ASSERT_NE(fileLoc, nullptr);
    // Resolves the written text as a reader of the index would, against the index folder, and
    // compares the outcome instead of the spelling, which may be relative or whole.
    CCA_String named = OFD_LocRelativeToFull("/Doc_0/Annots", fileLoc->GetText());
    EXPECT_EQ(named, page->GetAnnotLoc());
    EXPECT_EQ(doc.package()->ExistStream(named), 1);
  }
}

TEST(AnnotationIndex, RuntimePagesStayOutOfTheIndexPart) {
  LoadedOFDDocument doc(Package(Pages(), {IndexPart("")}));
  ASSERT_EQ(doc.result, 0);

  // An index with the last argument 1 is a runtime index: it takes runtime pages only and refuses
  // the persistent request on the next line.
  COFD_Annotations runtimeIndex("", doc.get(), 1);
  EXPECT_EQ(runtimeIndex.AddAnnotationPage(7, 0), nullptr);
  COFD_AnnotationPage* memoryPage = runtimeIndex.AddAnnotationPage(7, 1);
  ASSERT_NE(memoryPage, nullptr);
  EXPECT_EQ(memoryPage->IsRuntime(), 1);
  EXPECT_EQ(memoryPage->IsLoaded(), 1);
  runtimeIndex.SetModified(1);
  // With no part behind it, the runtime index ignores the mark, as a runtime page does.
  EXPECT_EQ(runtimeIndex.IsModified(), 0);

  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(index.Load(), 1);
  // An ordinary index may hold both kinds. The runtime page stays reachable in memory, and the
  // flush has to skip it, so of IDs 7 and 5 only 5 reaches the written part.
  COFD_AnnotationPage* runtimePage = index.AddAnnotationPage(7, 1);
  ASSERT_NE(runtimePage, nullptr);
  EXPECT_EQ(runtimePage->IsRuntime(), 1);
  COFD_AnnotationPage* persistentPage = index.AddAnnotationPage(5, 0);
  ASSERT_NE(persistentPage, nullptr);
  index.FlushToDocument();

  XMLDocPtr written = doc.ParsePart(kIndexLoc);
  ASSERT_TRUE(written);
  ICA_XMLNode* root = written->GetRoot();
  ASSERT_EQ(root->CountElements("Page"), 1);
  EXPECT_EQ(root->GetElement("Page")->GetAttrValue("PageID"), "5");
}

TEST(AnnotationIndex, FlushWritesChangedPagesAndKeepsInlinePages) {
  LoadedOFDDocument doc(RegisteredPagesPackage());
  ASSERT_EQ(doc.result, 0);
  {
    COFD_Annotations index(kIndexLoc, doc.get(), 0);
    ASSERT_EQ(index.Load(), 1);
    COFD_AnnotationPage* page = index.GetAnnotationPage(3);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetAnnotationCount(), 1);
    // A single setter is enough: the change marks the page, and the index reports itself modified
    // because one of its pages is.
    page->GetAnnotation(0)->SetCreator(L"tester");
    EXPECT_EQ(page->IsModified(), 1);
    EXPECT_EQ(index.IsModified(), 1);
    index.FlushToDocument();
    EXPECT_EQ(page->IsModified(), 0);
    EXPECT_EQ(index.IsModified(), 0);
  }
  XMLDocPtr pagePart = doc.ParsePart("/Doc_0/Annots/Page_0/Annotation.xml");
  ASSERT_TRUE(pagePart);
  EXPECT_EQ(pagePart->GetRoot()->GetChild(0)->GetAttrValue("Creator"), "tester");

  // A rebuild writes the pages with parts relative to the index folder and
  // keeps the inline page's own element; entries without part are dropped.
  {
    COFD_Annotations index(kIndexLoc, doc.get(), 0);
    ASSERT_EQ(index.Load(), 1);
    // Nothing was edited in this second index, so the mark is what makes the flush rebuild the
    // listing.
    index.SetModified(1);
    index.FlushToDocument();
  }
  XMLDocPtr indexPart = doc.ParsePart(kIndexLoc);
  ASSERT_TRUE(indexPart);
  ICA_XMLNode* root = indexPart->GetRoot();
  std::vector<std::string> entries;
  for (int i = 0; i < root->CountElements("Page"); ++i) {
    ICA_XMLNode* pageNode = root->GetElement("Page", i);
    std::string entry = pageNode->GetAttrValue("PageID").c_str();
    ICA_XMLNode* fileLoc = pageNode->GetElement("FileLoc");
    // An inline page is described by its number of Annot elements, which shows that its content
    // came through the rebuild and not just its ID.
    entry += fileLoc ? std::string(" ") + fileLoc->GetText().c_str()
                     : " inline:" + std::to_string(pageNode->CountElements("Annot"));
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  // The sort is by text, so "11" comes before "3". The part of ID 5 lies outside the index folder
  // and is named with "..", ID 9 now has one Page element for each part, and Gone.xml, Lost.xml
  // and the second spelling for ID 3 are no longer listed.
  EXPECT_EQ(entries, (std::vector<std::string>{"11 inline:1", "3 Page_0/Annotation.xml", "5 ../Pages/Page_1/Annotation.xml",
                                               "9 A.xml", "9 B.xml"}));
  COFD_Annotations reread(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(reread.Load(), 1);
  // The same five pages as before the rebuild, though the listing that leads to them is new.
  EXPECT_EQ(reread.CountAnnotationPage(), 5);
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);
}

TEST(AnnotationIndex, FlushWithoutPagesRemovesTheIndexPart) {
  LoadedOFDDocument doc(Package(
      Pages(), {IndexPart("<ofd:Page PageID=\"7\"><ofd:FileLoc>Page_4/Gone.xml</ofd:FileLoc></ofd:Page>")}));
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(index.Load(), 1);
  // The index has no page to list, but it is not modified either, so this flush must leave the
  // part alone.
  index.FlushToDocument();
  EXPECT_EQ(doc.package()->ExistStream(kIndexLoc), 1);
  index.SetModified(1);
  EXPECT_EQ(index.IsModified(), 1);
  // Modified and without pages, the index has nothing to write, and its part is taken out of the
  // package instead of being left empty.
  index.FlushToDocument();
  EXPECT_EQ(doc.package()->ExistStream(kIndexLoc), 0);
  EXPECT_EQ(index.IsModified(), 0);
}

// Destroying the index writes nothing of its own part; a page it deletes
// writes itself first when it was changed.
TEST(AnnotationIndex, DestroyingWritesOnlyChangedPages) {
  LoadedOFDDocument doc(RegisteredPagesPackage());
  ASSERT_EQ(doc.result, 0);
  // The bytes of a part whose page gets loaded but not changed, to show that loading alone does
  // not rewrite it.
  const std::string untouched = doc.opened.Read("/Doc_0/Annots/A.xml");
  {
    COFD_Annotations index(kIndexLoc, doc.get(), 0);
    ASSERT_EQ(index.Load(), 1);
    COFD_AnnotationPage* page = index.GetAnnotationPage(3);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetAnnotationCount(), 1);
    page->GetAnnotation(0)->SetCreator(L"changed");
    ASSERT_EQ(index.GetAnnotationPageAll(9).GetSize(), 2);
    // A marker set straight on the element tree. It would show up in the index part if the
    // destructor wrote it, and the last check looks for just that.
    index.GetRootElement()->SetAttrValue("Changed", "1");
    ASSERT_EQ(index.IsModified(), 1);
  }
  // No flush was called: the text can only have got there when the index went out of scope and
  // deleted the page.
  EXPECT_NE(doc.opened.Read("/Doc_0/Annots/Page_0/Annotation.xml").find("Creator=\"changed\""), std::string::npos);
  EXPECT_EQ(doc.opened.Read("/Doc_0/Annots/A.xml"), untouched);
  EXPECT_EQ(doc.opened.Read(kIndexLoc).find("Changed"), std::string::npos);
}

TEST(AnnotationIndexCorpus, RegistersEveryAnnotationPartThatExists) {
  OFDKIT_REQUIRE_CORPUS();
  // Pages registered per file, counted from each file's Annotations.xml: FileLoc
  // parts that exist (c007 lists six pages, three of whose parts are absent).
  const std::vector<std::pair<std::string, int>> expected = {
      {"c007.ofd", 3}, {"c013.ofd", 1}, {"c014.ofd", 1}, {"c017.ofd", 1}, {"c026.ofd", 1},
      {"c029.ofd", 1}, {"c032.ofd", 3}, {"c035.ofd", 1}, {"c055.ofd", 1}, {"c072.ofd", 1}};
  int checked = 0;
  for (const std::string& path : ofdkit_test::CorpusFiles()) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    // A file that is not in the list must register nothing, so zero is an expectation here and not
    // a reason to skip.
    int want = 0;
    for (const auto& entry : expected)
      if (entry.first == name) want = entry.second;
    SCOPED_TRACE(name);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
    int registered = 0;
    for (int d = 0; d < package.GetDocumentCount(); ++d) {
      std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
      ASSERT_NE(document, nullptr);
      ICA_XMLNode* element = document->GetXMLNode()->GetElement("Annotations");
      if (!element) continue;
      CCA_String location = OFD_LocRelativeToFull(document->GetDocDir(), element->GetText());
      // A separate index over the part that the document names, so the counts come from a fresh
      // load.
      COFD_Annotations index(location, document.get(), 0);
      EXPECT_EQ(index.Load(), 1);
      // Counts the pages of all IDs, those of templates included, while the loop below visits only
      // the document's own pages.
      registered += index.CountAnnotationPage();
      for (int p = 0; p < document->GetPageCount(); ++p) {
        CCA_ArrayTemplate<COFD_AnnotationPage*> pages = index.GetAnnotationPageAll(document->GetPageID(p));
        for (int i = 0; i < pages.GetSize(); ++i) {
          EXPECT_EQ(pages[i]->IsLoaded(), 1) << pages[i]->GetAnnotLoc().c_str();
          EXPECT_GT(pages[i]->GetXMLNode()->CountElements("Annot"), 0) << pages[i]->GetAnnotLoc().c_str();
        }
      }
      // Loading the real indexes, dead entries and all, must not count as a change.
      EXPECT_EQ(index.IsModified(), 0);
    }
    EXPECT_EQ(registered, want);
    if (want) ++checked;
  }
  // Counts the listed files that turned up, so a corpus that lacks one of them fails instead of
  // passing with less checked.
  EXPECT_EQ(checked, int(expected.size()));
}

TEST(AnnotationIndex, FlushAtALaterVersionMovesPartsToVersionedLocations) {
  // Two versions, the second with Index 2 and marked current. The document is opened at that one,
  // and its Index becomes the suffix of the names written below.
  std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"7\" Index=\"2\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_2.xml\"/></ofd:Versions>";
  std::string document = DocumentWith(Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  std::vector<ZipFixtureEntry> entries = {
      {"OFD.xml", OneDocOFDXml(versions)},
      {"Doc_0/Document.xml", document},
      {"Doc_0/Document_2.xml", document},
      {"Doc_0/Versions/Version.xml", OFDPart("DocVersion", "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>", " ID=\"1\"")},
      {"Doc_0/Versions/Version_2.xml",
       OFDPart("DocVersion", "<ofd:DocRoot>/Doc_0/Document_2.xml</ofd:DocRoot>", " ID=\"7\"")},
      IndexPart("<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"),
      {"Doc_0/Annots/Page_0/Annotation.xml", PageAnnot()}};
  LoadedOFDDocument doc(entries);
  ASSERT_EQ(doc.result, 0);
  // The rest of the test rests on this: at the original version the flush would write the parts in
  // place.
  ASSERT_EQ(doc->IsLoadedOriginalVersion(), 0);
  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(index.Load(), 1);
  COFD_AnnotationPage* page = index.GetAnnotationPage(3);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetAnnotationCount(), 1);
  page->GetAnnotation(0)->SetCreator(L"v2");
  index.FlushToDocument();

  // The page changed, so its part moves from Annotation.xml to Annotation_2.xml. That changes a
  // FileLoc, so the index has to move as well, and with it the element in Document.xml: one edit
  // carries through three parts.
  EXPECT_EQ(page->GetAnnotLoc(), "/Doc_0/Annots/Page_0/Annotation_2.xml");
  EXPECT_EQ(index.GetAnnotsLoc(), "/Doc_0/Annots/Annotations_2.xml");
  EXPECT_EQ(doc->GetXMLNode()->GetElement("Annotations")->GetText(), "Annots/Annotations_2.xml");
  unsigned int fileID = 0;
  // The loaded version has to list the new parts in its file map.
  EXPECT_EQ(doc->GetLoadedVersion()->GetFileMap().Lookup("/Doc_0/Annots/Page_0/Annotation_2.xml", fileID), 1);
  EXPECT_EQ(doc->GetLoadedVersion()->GetFileMap().Lookup("/Doc_0/Annots/Annotations_2.xml", fileID), 1);
  // The original parts stay for the original version.
  EXPECT_EQ(doc.opened.Read("/Doc_0/Annots/Page_0/Annotation.xml").find("v2"), std::string::npos);
  XMLDocPtr written = doc.ParsePart("/Doc_0/Annots/Annotations_2.xml");
  ASSERT_TRUE(written);
  // The FileLoc follows the page's new location; with the old text, a reader of this version would
  // get the unchanged annotations.
  EXPECT_EQ(written->GetRoot()->GetElement("Page")->GetElement("FileLoc")->GetText(), "Page_0/Annotation_2.xml");
  EXPECT_NE(doc.opened.Read("/Doc_0/Annots/Page_0/Annotation_2.xml").find("v2"), std::string::npos);
}

namespace {

// Pages 3, 5 and 7 (7 with an AnnotLoc part) and an index holding one entry
// for 3, two FileLocs of one Page for 5, two Page elements for 9, an inline
// page for 11 and an element of another kind; every part exists.
std::vector<ZipFixtureEntry> RemovalPackage() {
  // Page 7 is known through its AnnotLoc attribute alone and has no entry in the index part. That
  // makes it the page whose removal has no element to take away.
  return Package(Pages(" AnnotLoc=\"Annots/Page_4/Loc.xml\"") +
                     "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>",
                 {IndexPart("<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"
                            "<ofd:Page PageID=\"5\"><ofd:FileLoc>A5.xml</ofd:FileLoc><ofd:FileLoc>B5.xml</ofd:FileLoc>"
                            "</ofd:Page>"
                            "<ofd:Page PageID=\"9\"><ofd:FileLoc>A9.xml</ofd:FileLoc></ofd:Page>"
                            "<ofd:Page PageID=\"9\"><ofd:FileLoc>B9.xml</ofd:FileLoc></ofd:Page>"
                            "<ofd:Page PageID=\"11\"><ofd:Annot ID=\"60\" Type=\"Path\"/></ofd:Page>"
                            "<ofd:Extension Name=\"foreign\"/>"),
                  {"Doc_0/Annots/Page_0/Annotation.xml", PageAnnot()},
                  {"Doc_0/Annots/A5.xml", PageAnnot()},
                  {"Doc_0/Annots/B5.xml", PageAnnot()},
                  {"Doc_0/Annots/A9.xml", PageAnnot()},
                  {"Doc_0/Annots/B9.xml", PageAnnot()},
                  {"Doc_0/Annots/Page_4/Loc.xml", PageAnnot()}});
}

// "ID FileLoc" (or "ID inline") for each FileLoc of each Page element, sorted.
std::vector<std::string> Listing(ICA_XMLNode* root) {
  std::vector<std::string> out;
  // A null root gives an empty list, so a caller may pass the root of an index that has none.
  for (int i = 0; root && i < root->CountElements("Page"); ++i) {
    ICA_XMLNode* pageNode = root->GetElement("Page", i);
    std::string id = pageNode->GetAttrValue("PageID").c_str();
    if (!pageNode->GetElement("FileLoc")) out.push_back(id + " inline");
    for (int j = 0; j < pageNode->CountElements("FileLoc"); ++j)
      out.push_back(id + " " + pageNode->GetElement("FileLoc", j)->GetText().c_str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Takes out all entries equal to one in `gone`; a name that is not in the listing changes nothing.
std::vector<std::string> Without(std::vector<std::string> listing, const std::vector<std::string>& gone) {
  for (const std::string& entry : gone) listing.erase(std::remove(listing.begin(), listing.end(), entry), listing.end());
  return listing;
}

// The number of pages each ID holds, for the IDs of the removal package.
std::string PageCounts(COFD_Annotations& index) {
  // The space after each pair is part of the text, so the expected strings end with one as well.
  std::string out;
  for (unsigned int id : {3u, 5u, 7u, 9u, 11u})
    out += std::to_string(id) + ":" + std::to_string(index.GetAnnotationPageAll(id).GetSize()) + " ";
  return out;
}

}  // namespace

TEST(AnnotationIndex, RemovingPagesByIDAndByPage) {
  // Sorted as text, which puts "11" before "3". Page 7 is missing here although the counts below
  // give it one page.
  const std::vector<std::string> full = {"11 inline", "3 Page_0/Annotation.xml", "5 A5.xml", "5 B5.xml",
                                         "9 A9.xml",  "9 B9.xml"};
  const std::string counts = "3:1 5:2 7:1 9:2 11:1 ";
  struct Case {
    const char* name;
    std::function<void(COFD_Annotations&)> remove;
    std::vector<std::string> gone;
    std::string counts;
    int modified;
  };
  // Takes the first page of an ID, so it may be used only for IDs that have one; the start package
  // gives one to each ID it is called with.
  auto first = [](COFD_Annotations& index, unsigned int id) { return index.GetAnnotationPageAll(id)[0]; };
  // The argument picks the overload: 3u removes by ID, while a page pointer or nullptr removes by
  // page. The two differ for the AnnotLoc page: by ID it leaves the index, by page it stays, and
  // in both cases the index counts as unmodified, because no element of the listing changed.
  std::vector<Case> cases = {
      {"by ID, one entry", [](COFD_Annotations& i) { i.RemoveAnnotationPage(3u); }, {"3 Page_0/Annotation.xml"},
       "3:0 5:2 7:1 9:2 11:1 ", 1},
      {"by ID, two FileLocs of one Page", [](COFD_Annotations& i) { i.RemoveAnnotationPage(5u); },
       {"5 A5.xml", "5 B5.xml"}, "3:1 5:0 7:1 9:2 11:1 ", 1},
      {"by ID, two Page elements", [](COFD_Annotations& i) { i.RemoveAnnotationPage(9u); }, {"9 A9.xml", "9 B9.xml"},
       "3:1 5:2 7:1 9:0 11:1 ", 1},
      {"by ID, an inline page", [](COFD_Annotations& i) { i.RemoveAnnotationPage(11u); }, {"11 inline"},
       "3:1 5:2 7:1 9:2 11:0 ", 1},
      {"by ID, an AnnotLoc page", [](COFD_Annotations& i) { i.RemoveAnnotationPage(7u); }, {},
       "3:1 5:2 7:0 9:2 11:1 ", 0},
      {"by ID, a runtime and a persistent page",
       [](COFD_Annotations& i) {
         // ASSERT_NE returns from the function it stands in, which here is the lambda. That needs
         // a void return type and does not end the test itself.
         ASSERT_NE(i.AddAnnotationPage(3, 1), nullptr);
         i.RemoveAnnotationPage(3u);
       },
       {"3 Page_0/Annotation.xml"}, "3:0 5:2 7:1 9:2 11:1 ", 1},
      {"by ID, none registered", [](COFD_Annotations& i) { i.RemoveAnnotationPage(99u); }, {}, counts, 0},
      {"by page, one of two FileLocs", [&](COFD_Annotations& i) { i.RemoveAnnotationPage(first(i, 5)); }, {"5 A5.xml"},
       "3:1 5:1 7:1 9:2 11:1 ", 1},
      {"by page, the last FileLoc", [&](COFD_Annotations& i) { i.RemoveAnnotationPage(first(i, 3)); },
       {"3 Page_0/Annotation.xml"}, "3:0 5:2 7:1 9:2 11:1 ", 1},
      {"by page, an AnnotLoc page", [&](COFD_Annotations& i) { i.RemoveAnnotationPage(first(i, 7)); }, {}, counts, 0},
      {"by page, a runtime page",
       [](COFD_Annotations& i) {
         COFD_AnnotationPage* runtime = i.AddAnnotationPage(3, 1);
         ASSERT_NE(runtime, nullptr);
         i.RemoveAnnotationPage(runtime);
       },
       {}, counts, 0},
      {"by page, an inline page", [&](COFD_Annotations& i) { i.RemoveAnnotationPage(first(i, 11)); }, {"11 inline"},
       "3:1 5:2 7:1 9:2 11:0 ", 1},
      {"by page, null", [](COFD_Annotations& i) { i.RemoveAnnotationPage(nullptr); }, {}, counts, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(RemovalPackage());
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations index(kIndexLoc, doc.get(), 0);
    ASSERT_EQ(index.Load(), 1);
    ASSERT_EQ(Listing(index.GetRootElement()), full);
    ASSERT_EQ(PageCounts(index), counts);
    c.remove(index);
    EXPECT_EQ(PageCounts(index), c.counts);
    // Compared before the flush: removal edits the element tree at once and does not wait for the
    // index to be written.
    EXPECT_EQ(Listing(index.GetRootElement()), Without(full, c.gone));
    EXPECT_EQ(index.IsModified(), c.modified);
    index.FlushToDocument();
    // The rebuilt part lists what is left, the AnnotLoc page too, and every
    // part stays; an index left as it was is not written.
    std::vector<std::string> rebuilt = Without(full, c.gone);
    // A rebuild lists the AnnotLoc page as well, which the index part did not do before. So
    // removing page 3 makes the written part lose one entry and gain "7 Page_4/Loc.xml".
    if (c.modified && c.counts.find("7:1") != std::string::npos) rebuilt.push_back("7 Page_4/Loc.xml");
    std::sort(rebuilt.begin(), rebuilt.end());
    XMLDocPtr written = doc.ParsePart(kIndexLoc);
    ASSERT_TRUE(written);
    EXPECT_EQ(Listing(written->GetRoot()), c.modified ? rebuilt : full);
    // The element of another kind must survive the rebuild, which replaces the Page elements and
    // nothing else.
    EXPECT_NE(written->GetRoot()->GetElement("Extension"), nullptr);
    // Removing a page takes away the entry but not the part, so all six parts are still in the
    // package.
    for (const char* part : {"Page_0/Annotation.xml", "A5.xml", "B5.xml", "A9.xml", "B9.xml", "Page_4/Loc.xml"})
      EXPECT_EQ(doc.package()->ExistStream(("/Doc_0/Annots/" + std::string(part)).c_str()), 1) << part;
  }
}

TEST(AnnotationIndex, RuntimeIndexRemovesItsPages) {
  LoadedOFDDocument doc(Package(Pages()));
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index("", doc.get(), 1);
  COFD_AnnotationPage* one = index.AddAnnotationPage(7, 1);
  COFD_AnnotationPage* two = index.AddAnnotationPage(7, 1);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(index.AddAnnotationPage(5, 1), nullptr);
  // Both pages have ID 7 and an empty location, so only the pointer tells them apart.
  index.RemoveAnnotationPage(one);
  EXPECT_EQ(index.GetAnnotationPage(7), two);
  index.RemoveAnnotationPage(7u);
  EXPECT_EQ(index.GetAnnotationPage(7), nullptr);
  // The page of ID 5 is left. It is a runtime page, so it counts as a page but not as a persistent
  // one.
  EXPECT_EQ(index.CountAnnotationPage(), 1);
  EXPECT_EQ(index.CountPersistentAnnotationPage(), 0);
}

TEST(AnnotationIndex, WhichRequestsWhichIndexTakes) {
  struct Case {
    int runtimeIndex;
    int request;
    int made;
    int runtimePage;
  };
  // Columns as in Case. An ordinary index takes all three requests and makes a persistent page
  // only for 0; a runtime index takes request 1 alone. Request 2 thus gives a runtime page in the
  // first and nothing in the second.
  const Case cases[] = {{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 2, 1, 1}, {1, 0, 0, 0}, {1, 1, 1, 1}, {1, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.runtimeIndex) + " " + std::to_string(c.request));
    LoadedOFDDocument doc(Package(Pages(), {IndexPart("")}));
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations index(c.runtimeIndex ? "" : kIndexLoc, doc.get(), c.runtimeIndex);
    // The result is left unchecked, because both kinds of index pass through this line and the
    // runtime one has no part to read.
    index.Load();
    COFD_AnnotationPage* page = index.AddAnnotationPage(5, c.request);
    ASSERT_EQ(page != nullptr, c.made == 1);
    if (!page) continue;
    EXPECT_EQ(page->IsRuntime(), c.runtimePage);
    // An empty location and the runtime flag must go together, and the persistent count is the
    // opposite of both.
    EXPECT_EQ(page->GetAnnotLoc().IsEmpty(), c.runtimePage == 1);
    EXPECT_EQ(index.CountPersistentAnnotationPage(), 1 - c.runtimePage);
  }
}

TEST(AnnotationIndex, TemplatePagesTakeAnnotationPages) {
  // The template has ID 20, which is not among the pages 3, 5 and 7, so the index must look
  // through the templates too before it refuses an ID.
  std::string document = OFDPart("Document",
                                 "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                                 "<ofd:TemplatePage ID=\"20\" BaseLoc=\"Tpl/T20/Content.xml\"/></ofd:CommonData>" +
                                     Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  LoadedOFDDocument doc({{"OFD.xml", OneDocOFDXml()},
                         {"Doc_0/Document.xml", document},
                         {"Doc_0/Tpl/T20/Content.xml", OFDPart("Page", "")},
                         IndexPart("")});
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations index(kIndexLoc, doc.get(), 0);
  ASSERT_EQ(index.Load(), 1);
  COFD_AnnotationPage* page = index.AddAnnotationPage(20, 0);
  ASSERT_NE(page, nullptr);
  // The folder is taken from the template's BaseLoc, Tpl/T20/Content.xml, by the same rule as for
  // pages.
  EXPECT_EQ(page->GetAnnotLoc(), "/Doc_0/Annots/T20/Annotation.xml");
  EXPECT_EQ(page->GetPage(), 20u);
  // ID 21 is neither a page nor a template, and 0 is no ID in this document; both get null and
  // leave no entry in the listing written below.
  EXPECT_EQ(index.AddAnnotationPage(21, 0), nullptr);
  EXPECT_EQ(index.AddAnnotationPage(0, 0), nullptr);
  index.FlushToDocument();
  XMLDocPtr written = doc.ParsePart(kIndexLoc);
  ASSERT_TRUE(written);
  EXPECT_EQ(Listing(written->GetRoot()), std::vector<std::string>{"20 T20/Annotation.xml"});
}

// A flush that empties a page takes its part away: the index then no longer
// names it, and a new page for the ID does not take its location, which the
// page gets back when it holds annotations again.
TEST(AnnotationIndex, PageEmptiedByAFlushLeavesTheListing) {
  struct Case {
    const char* name;
    bool otherPage;
    // Whether a page is added before the emptied one is filled again.
    bool addPage;
  };
  for (const Case& c : {Case{"one of two pages", true, true}, Case{"the only page", false, true},
                        Case{"one of two pages, filled again alone", true, false}}) {
    SCOPED_TRACE(c.name);
    std::string listing = "<ofd:Page PageID=\"7\"><ofd:FileLoc>Page_4/Annotation.xml</ofd:FileLoc></ofd:Page>";
    if (c.otherPage) listing += "<ofd:Page PageID=\"5\"><ofd:FileLoc>Page_1/Annotation.xml</ofd:FileLoc></ofd:Page>";
    LoadedOFDDocument doc(Package(Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>",
                                  {IndexPart(listing),
                                   {"Doc_0/Annots/Page_4/Annotation.xml", PageAnnot()},
                                   {"Doc_0/Annots/Page_1/Annotation.xml", PageAnnot()}}));
    ASSERT_EQ(doc.result, 0);
    // The document's own index is used, since the flush below goes through the document.
    COFD_Annotations* index = doc->GetAnnotations(0);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->Load(), 1);
    COFD_AnnotationPage* page = index->GetAnnotationPage(7);
    ASSERT_NE(page, nullptr);
    // The annotation is not released after its removal: the test holds on to it and puts it back
    // into the same page further down.
    COFD_Annotation* annotation = page->GetAnnotation(0);
    ASSERT_EQ(page->RemoveAnnotation(annotation), 1);
    doc->FlushToPackage();
    EXPECT_EQ(doc.package()->ExistStream("/Doc_0/Annots/Page_4/Annotation.xml"), 0);
    // The emptied page object stays registered, so the plain count does not drop. The persistent
    // count leaves it out, because it has no part at the moment.
    EXPECT_EQ(index->CountAnnotationPage(), c.otherPage ? 2 : 1);
    EXPECT_EQ(index->CountPersistentAnnotationPage(), c.otherPage ? 1 : 0);
    XMLDocPtr written = doc.ParsePart(kIndexLoc);
    // With page 7 as the only entry, nothing is left to list, so the index part and the element
    // that names it go as well.
    EXPECT_EQ(bool(written), c.otherPage);
    if (written) {
      EXPECT_EQ(Listing(written->GetRoot()), std::vector<std::string>{"5 Page_1/Annotation.xml"});
    }
    EXPECT_EQ(doc->GetXMLNode()->GetElement("Annotations") != nullptr, c.otherPage);

    std::vector<std::string> expected = {"7 Page_4/Annotation.xml"};
    if (c.addPage) {
      COFD_AnnotationPage* added = index->AddAnnotationPage(7, 0);
      ASSERT_NE(added, nullptr);
      // Annotation.xml is free in the package, but the emptied page still claims it. Giving it out
      // again would make two pages write to one part once the first is filled.
      EXPECT_EQ(added->GetAnnotLoc(), "/Doc_0/Annots/Page_4/Annotation1.xml");
      expected.push_back("7 Page_4/Annotation1.xml");
    }
    ASSERT_EQ(page->AddAnnotation(annotation), 1);
    index->FlushToDocument();
    EXPECT_EQ(doc.package()->ExistStream("/Doc_0/Annots/Page_4/Annotation.xml"), 1);
    // The location is asked of the index, since in the second case its part had been taken away
    // and was made again by this flush.
    written = doc.ParsePart(index->GetAnnotsLoc());
    ASSERT_TRUE(written);
    // The expected list is in sorted order, so the entry of page 5 goes to the front.
    if (c.otherPage) expected.insert(expected.begin(), "5 Page_1/Annotation.xml");
    EXPECT_EQ(Listing(written->GetRoot()), expected);
  }
}

namespace {

// A document whose loaded version is the current one, of the given Index.
std::vector<ZipFixtureEntry> VersionedPackage(int index) {
  // The version's Index as text, used in the Index attribute, in both part names and in DocRoot,
  // so that they agree.
  std::string n = std::to_string(index);
  std::string versions = "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
                         "<ofd:Version ID=\"7\" Index=\"" + n + "\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_" +
                         n + ".xml\"/></ofd:Versions>";
  std::string document = DocumentWith(Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  return {{"OFD.xml", OneDocOFDXml(versions)},
          {"Doc_0/Document.xml", document},
          {"Doc_0/Document_" + n + ".xml", document},
          // The original version lists a part for page 7 that the package
          // lacks: a new part of that name is written at the versioned one.
          {"Doc_0/Versions/Version.xml",
           OFDPart("DocVersion",
                   "<ofd:FileList><ofd:File ID=\"2\">/Doc_0/Annots/Page_4/Annotation.xml</ofd:File></ofd:FileList>"
                   "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>",
                   " ID=\"1\"")},
          {"Doc_0/Versions/Version_" + n + ".xml",
           OFDPart("DocVersion", "<ofd:DocRoot>/Doc_0/Document_" + n + ".xml</ofd:DocRoot>", " ID=\"7\"")},
          IndexPart("")};
}

}  // namespace

// At a later version each new page is written at a versioned name; the names
// are chosen so that the second page's part does not overwrite the first's.
TEST(AnnotationIndex, AddsAtALaterVersionWriteDistinctParts) {
  std::vector<uint8_t> saved;
  {
    // The inner block ends the life of the first document and package, and the second half works
    // from the saved bytes alone.
    LoadedOFDDocument doc(VersionedPackage(1));
    ASSERT_EQ(doc.result, 0);
    ASSERT_EQ(doc->IsLoadedOriginalVersion(), 0);
    COFD_Annotations* index = doc->GetAnnotations(0);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->Load(), 1);
    std::vector<std::string> locations;
    for (const wchar_t* remark : {L"first", L"second"}) {
      COFD_AnnotationPage* page = index->AddAnnotationPage(7, 0);
      ASSERT_NE(page, nullptr);
      locations.push_back(page->GetAnnotLoc().c_str());
      COFD_AnnotationLink* link = COFD_AnnotationLink::Create(doc.get());
      ASSERT_NE(link, nullptr);
      link->SetRemark(remark);
      ASSERT_EQ(page->AddAnnotation(link), 1);
    }
    // The first name, Annotation.xml, is in the file list of the original version, so the part
    // goes to Annotation_1.xml for the version with Index 1. The second page takes
    // Annotation1.xml, which that list does not hold, and it is used as it stands. The two names
    // differ only by the underscore.
    EXPECT_EQ(locations, (std::vector<std::string>{"/Doc_0/Annots/Page_4/Annotation_1.xml",
                                                   "/Doc_0/Annots/Page_4/Annotation1.xml"}));
    doc.document.reset();
    saved = ofdkit_test::SavedBytes(*doc.package());
  }
  ASSERT_FALSE(saved.empty());
  COFD_Package package;
  ASSERT_EQ(package.LoadFromBuffer(saved.data(), unsigned(saved.size()), ""), 0);
  std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
  ASSERT_NE(document, nullptr);
  COFD_Annotations* index = document->GetAnnotations(0);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->Load(), 1);
  CCA_ArrayTemplate<COFD_AnnotationPage*> pages = index->GetAnnotationPageAll(7);
  // If one part had overwritten the other, there would be one page here, or two with the same
  // remark; the comparison of the remarks at the end covers the latter.
  ASSERT_EQ(pages.GetSize(), 2);
  std::vector<std::wstring> remarks;
  for (int i = 0; i < pages.GetSize(); ++i) {
    ASSERT_EQ(pages[i]->GetAnnotationCount(), 1);
    remarks.push_back(pages[i]->GetAnnotation(0)->GetRemark().c_str());
  }
  EXPECT_EQ(remarks, (std::vector<std::wstring>{L"first", L"second"}));
}

// What the document keeps of its index through saving: made for a document
// without one, it is named and lists the page; once the page is removed, the
// index part and the element naming it go, whether a runtime page is left or not.
TEST(AnnotationIndex, IndexThroughSaveAndReopen) {
  for (bool runtimeLeft : {false, true}) {
    SCOPED_TRACE(runtimeLeft ? "runtime page left" : "no page left");
    std::vector<uint8_t> saved;
    unsigned int linkID = 0;
    {
      LoadedOFDDocument doc(Package(Pages()));
      ASSERT_EQ(doc.result, 0);
      // Without an Annotations element and without AnnotLoc the document has no index, and
      // CreateAnnotations is the way to get one.
      ASSERT_EQ(doc->GetAnnotations(0), nullptr);
      COFD_Annotations* index = doc->CreateAnnotations(0, 0);
      ASSERT_NE(index, nullptr);
      COFD_AnnotationPage* page = index->AddAnnotationPage(5, 0);
      ASSERT_NE(page, nullptr);
      COFD_AnnotationLink* link = COFD_AnnotationLink::Create(doc.get());
      ASSERT_NE(link, nullptr);
      // The ID is kept in a variable outside the block, since the link is gone by the time the
      // reopened page is compared.
      linkID = link->GetID();
      ASSERT_EQ(page->AddAnnotation(link), 1);
      // The index is not flushed by hand: closing the document has to write the part and name it
      // in Document.xml.
      doc.document.reset();
      saved = ofdkit_test::SavedBytes(*doc.package());
    }
    annot_test::Reopened first(saved);
    ASSERT_TRUE(first.document);
    ICA_XMLNode* element = first.document->GetXMLNode()->GetElement("Annotations");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetText(), "Annots/Annotations.xml");
    XMLDocPtr listed(first.package->LoadXMLDoc(nullptr, kIndexLoc, 1));
    ASSERT_TRUE(listed);
    EXPECT_EQ(Listing(listed->GetRoot()), std::vector<std::string>{"5 Page_1/Annotation.xml"});
    COFD_AnnotationPage* page = first.Page(5);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetAnnotationCount(), 1);
    EXPECT_EQ(page->GetAnnotation(0)->GetType(), OFD_ANNOTTYPE_LINK);
    EXPECT_EQ(page->GetAnnotation(0)->GetID(), linkID);

    COFD_Annotations* index = first.document->GetAnnotations(0);
    if (runtimeLeft) {
      // A runtime page keeps the index from being empty in memory. It is not written, though, so
      // the index must still count as having nothing to list.
      ASSERT_NE(index->AddAnnotationPage(3, 1), nullptr);
    }
    index->RemoveAnnotationPage(5u);
    first.document.reset();
    // The package is saved after its document was closed, so the removal has reached it by then.
    annot_test::Reopened second(ofdkit_test::SavedBytes(*first.package));
    ASSERT_TRUE(second.document);
    EXPECT_EQ(second.package->ExistStream(kIndexLoc), 0);
    EXPECT_EQ(second.document->GetXMLNode()->GetElement("Annotations"), nullptr);
    EXPECT_EQ(second.document->GetAnnotations(0), nullptr);
    // The annotation part itself stays.
    EXPECT_EQ(second.package->ExistStream("/Doc_0/Annots/Page_1/Annotation.xml"), 1);
  }
}

// Document.xml names the index part while, and only while, the part lists
// pages: the element goes with the part whoever flushes, and an index that
// lists a page again after the document dropped its element is named again.
TEST(AnnotationIndex, DocumentNamesTheIndexWhileItListsPages) {
  struct Case {
    const char* name;
    std::function<void(COFD_Document*, COFD_Annotations*)> edit;
    bool listed;
  };
  // The page is added for ID 3, which the start package does not list, so finding it at the end
  // shows that the entry was written anew.
  auto addLink = [](COFD_Document* document, COFD_Annotations* index) {
    COFD_AnnotationPage* page = index->AddAnnotationPage(3, 0);
    ASSERT_NE(page, nullptr);
    COFD_AnnotationLink* link = COFD_AnnotationLink::Create(document);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(page->AddAnnotation(link), 1);
  };
  // The first case never flushes the document itself before it closes, so the index alone must see
  // to the element. In the second the document has already dropped the element when the index gets
  // a page again.
  const std::vector<Case> cases = {
      {"removed, the index flushed on its own",
       [](COFD_Document*, COFD_Annotations* index) {
         index->RemoveAnnotationPage(5u);
         index->FlushToDocument();
       },
       false},
      {"removed, the document flushed, a page added again",
       [&](COFD_Document* document, COFD_Annotations* index) {
         index->RemoveAnnotationPage(5u);
         document->FlushToPackage();
         ASSERT_EQ(document->GetXMLNode()->GetElement("Annotations"), nullptr);
         addLink(document, index);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(Package(Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>",
                                  {IndexPart("<ofd:Page PageID=\"5\"><ofd:FileLoc>Page_1/Annotation.xml</ofd:FileLoc>"
                                             "</ofd:Page>"),
                                   {"Doc_0/Annots/Page_1/Annotation.xml", PageAnnot()}}));
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations* index = doc->GetAnnotations(0);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->Load(), 1);
    c.edit(doc.get(), index);
    doc.document.reset();
    annot_test::Reopened reopened(ofdkit_test::SavedBytes(*doc.package()));
    ASSERT_TRUE(reopened.document);
    ICA_XMLNode* element = reopened.document->GetXMLNode()->GetElement("Annotations");
    // Part and element are checked together: both must be there or both gone.
    EXPECT_EQ(reopened.package->ExistStream(kIndexLoc), c.listed ? 1 : 0);
    if (!c.listed) {
      EXPECT_EQ(element, nullptr);
      continue;
    }
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetText(), "Annots/Annotations.xml");
    COFD_AnnotationPage* page = reopened.Page(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAnnotationCount(), 1);
  }
}

// A rebuilt index lists the parts that are there: an AnnotLoc naming no part
// registers a page the rebuild leaves out, while the one that exists is listed.
TEST(AnnotationIndex, RebuildListsOnlyAnnotLocPartsThatExist) {
  // Document.xml has no Annotations element here; the AnnotLoc attributes alone are enough for the
  // document to have an index.
  LoadedOFDDocument doc(Package("<ofd:Pages><ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\" "
                                "AnnotLoc=\"Annots/Gone.xml\"/><ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_1/Content.xml\" "
                                "AnnotLoc=\"Annots/Here.xml\"/></ofd:Pages>",
                                {{"Doc_0/Annots/Here.xml", PageAnnot()}}));
  ASSERT_EQ(doc.result, 0);
  COFD_Annotations* index = doc->GetAnnotations(0);
  ASSERT_NE(index, nullptr);
  // Adding a page makes an index part necessary, and the flush then has to decide which of the
  // AnnotLoc pages it lists. Page 3 points to Gone.xml, which does not exist, and is left out.
  ASSERT_NE(index->AddAnnotationPage(5, 0), nullptr);
  index->FlushToDocument();
  EXPECT_EQ(Listing(index->GetRootElement()),
            (std::vector<std::string>{"5 Here.xml", "5 Page_1/Annotation.xml"}));
}

// A flush keeps a listing that is already right as it was read, order and
// Page attributes included; one that is not is made anew.
TEST(AnnotationIndex, FlushKeepsAListingThatIsRight) {
  struct Case {
    const char* name;
    std::string pages;
    // Kept: the part's own order; else sorted, as a rebuild follows the IDs' order in the index.
    bool kept;
    // One text for each FileLoc: the page ID, the location and the Note attribute, separated by
    // spaces. Without a Note the text ends in a space, as in "3 Page_0/Annotation.xml ".
    std::vector<std::string> written;
  };
  // In the first case ID 5 stands before 3 and carries a Note, and both must survive. In the
  // second the missing Gone.xml forces a rebuild, whose new Page elements have only what the index
  // knows, so the Note is lost.
  const std::vector<Case> cases = {
      {"right as read",
       "<ofd:Page PageID=\"5\" Note=\"n\"><ofd:FileLoc>B5.xml</ofd:FileLoc></ofd:Page>"
       "<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>",
       true,
       {"5 B5.xml n", "3 Page_0/Annotation.xml "}},
      {"a Page naming a missing part",
       "<ofd:Page PageID=\"5\" Note=\"n\"><ofd:FileLoc>B5.xml</ofd:FileLoc></ofd:Page>"
       "<ofd:Page PageID=\"3\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"
       "<ofd:Page PageID=\"3\"><ofd:FileLoc>Gone.xml</ofd:FileLoc></ofd:Page>",
       false,
       {"3 Page_0/Annotation.xml ", "5 B5.xml "}},
      {"two FileLocs in one Page",
       "<ofd:Page PageID=\"5\"><ofd:FileLoc>B5.xml</ofd:FileLoc><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc>"
       "</ofd:Page>",
       false,
       {"5 B5.xml ", "5 Page_0/Annotation.xml "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(Package(Pages() + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>",
                                  {IndexPart(c.pages),
                                   {"Doc_0/Annots/Page_0/Annotation.xml", PageAnnot()},
                                   {"Doc_0/Annots/B5.xml", PageAnnot()}}));
    ASSERT_EQ(doc.result, 0);
    COFD_Annotations* index = doc->GetAnnotations(0);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->Load(), 1);
    // The mark makes the flush look at the listing although nothing was edited; whether it is made
    // anew then depends on the listing itself.
    index->SetModified(1);
    index->FlushToDocument();
    XMLDocPtr written = doc.ParsePart(kIndexLoc);
    ASSERT_TRUE(written);
    ICA_XMLNode* root = written->GetRoot();
    std::vector<std::string> listing;
    for (int i = 0; i < root->CountElements("Page"); ++i) {
      ICA_XMLNode* page = root->GetElement("Page", i);
      for (int j = 0; j < page->CountElements("FileLoc"); ++j)
        listing.push_back(std::string(page->GetAttrValue("PageID").c_str()) + " " +
                          page->GetElement("FileLoc", j)->GetText().c_str() + " " +
                          page->GetAttrValue("Note").c_str());
    }
    // The kept case is compared in file order, since the order is part of what must be preserved;
    // a rebuilt listing is sorted first, so the test does not depend on the order a rebuild gives.
    if (!c.kept) std::sort(listing.begin(), listing.end());
    EXPECT_EQ(listing, c.written);
  }
}
