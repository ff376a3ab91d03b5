/*
 * Checks how a document's form index, Forms.xml, is loaded, changed and written back through
 * COFD_Forms and the COFD_FormPage objects it hands out. Each test builds a small package in
 * memory and puts its own COFD_Forms on it, separate from what the document itself reads. A change
 * takes three steps in order: set the record on the page, mark the page as modified, then flush
 * the index. Until the flush the package keeps its old parts, and destroying the index drops
 * whatever is pending. Results are read by parsing the parts again or by loading a second index.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/forms/COFD_FormPage.h"
#include "ofdkit/forms/COFD_Forms.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/DocumentPackageFixture.h"

using ofdkit_test::DocumentWith;
using ofdkit_test::LoadedOFDDocument;
using ofdkit_test::OFDPart;
using ofdkit_test::OneDocOFDXml;
using ofdkit_test::XMLDocPtr;
using ofdkit_test::ZipFixtureEntry;

namespace {

const char kFormsLoc[] = "/Doc_0/Forms/Forms.xml";

// The namespace is a parameter so that a case can put the page part in a foreign one while the
// index keeps the usual one.
std::string PageForm(const std::string& children = "", const std::string& uri = "http://www.ofdspec.org/2016") {
  return OFDPart("PageForm", children, "", uri);
}

// Document.xml names Forms.xml, so opening the document already touches the index before a test
// makes its own. Entry names carry no leading slash, while package locations such as kFormsLoc do.
std::vector<ZipFixtureEntry> Package(const std::string& formsChildren, std::vector<ZipFixtureEntry> more = {},
                                     const std::string& formsUri = "http://www.ofdspec.org/2016") {
  std::vector<ZipFixtureEntry> entries = {
      {"OFD.xml", OneDocOFDXml()},
      {"Doc_0/Document.xml", DocumentWith("<ofd:Pages><ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                                          "</ofd:Pages><ofd:Forms>Forms/Forms.xml</ofd:Forms>")},
      {"Doc_0/Forms/Forms.xml", OFDPart("Forms", formsChildren, " PageNumberStyleID=\"4\"", formsUri)}};
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

}  // namespace

TEST(FormIndex, PagesBindTheirPartsWhereTheyAre) {
  LoadedOFDDocument doc(Package(
      "<ofd:Page PageID=\"1\"><ofd:FileLoc>Form_0/Form.xml</ofd:FileLoc></ofd:Page>"
      // Not under the Forms.xml folder, but at the package root.
      "<ofd:Page PageID=\"2\"><ofd:FileLoc>Root_1/Form.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Page PageID=\"3\"><ofd:FileLoc>/Doc_0/Abs/Form.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Page PageID=\"4\"><ofd:ContinuationPage><ofd:BackPage Type=\"SelfDoc\"/></ofd:ContinuationPage>"
      "</ofd:Page>"
      "<ofd:Page PageID=\"5\"><ofd:FileLoc>Old/Form.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Page PageID=\"5\"><ofd:FileLoc>New/Form.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Style ID=\"8\"/><ofd:PageNumberStyle ID=\"4\"/>",
      {{"Doc_0/Forms/Form_0/Form.xml", PageForm()},
       {"Root_1/Form.xml", PageForm()},
       {"Doc_0/Abs/Form.xml", PageForm()},
       {"Doc_0/Forms/Old/Form.xml", PageForm()},
       {"Doc_0/Forms/New/Form.xml", PageForm()}}));
  ASSERT_EQ(doc.result, 0);
  COFD_Forms forms(kFormsLoc, doc.get());
  // Construction reads nothing; the part is parsed by Load.
  EXPECT_EQ(forms.IsLoaded(), 0);
  ASSERT_EQ(forms.Load(), 1);
  EXPECT_EQ(forms.IsLoaded(), 1);
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);
  EXPECT_EQ(forms.PageNumberStyleID(), 4);
  // Six Page elements with numbers 1 to 5 give five pages: the two with PageID 5 count once, and
  // the later one decides the location.
  EXPECT_EQ(forms.CountFormPage(), 5);

  struct Expect {
    unsigned int id;
    const char* location;
  };
  // Page 1 resolves against the folder of Forms.xml. Page 2 has nothing at
  // /Doc_0/Forms/Root_1/Form.xml, so the package root is used. Page 3 is absolute and taken as it
  // stands. Page 4 has no FileLoc, so its location is empty.
  for (const Expect& e : std::vector<Expect>{{1, "/Doc_0/Forms/Form_0/Form.xml"},
                                             {2, "/Root_1/Form.xml"},
                                             {3, "/Doc_0/Abs/Form.xml"},
                                             {4, ""},
                                             {5, "/Doc_0/Forms/New/Form.xml"}}) {
    SCOPED_TRACE(e.id);
    COFD_FormPage* page = forms.GetFormPage(e.id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPage(), e.id);
    EXPECT_EQ(page->GetDocument(), doc.get());
    EXPECT_EQ(page->GetFormLoc(), e.location);
    ASSERT_NE(page->GetRootElement(), nullptr);
    // A page with a part of its own has that part's root element. An inline page has its Page
    // element inside Forms.xml, so changing it changes the index part.
    EXPECT_EQ(page->GetRootElement()->GetTag(), *e.location ? "PageForm" : "Page");
  }
  EXPECT_EQ(forms.GetFormPage(4)->GetBackPage().Type, 2);
  EXPECT_EQ(forms.GetFormPage(6), nullptr);
  // Loading leaves no mark, even though one PageID was given twice and one location was resolved
  // at the package root.
  EXPECT_EQ(forms.IsModified(), 0);
}

TEST(FormIndex, LoadResultsAndErrorBits) {
  struct Case {
    const char* name;
    std::vector<ZipFixtureEntry> entries;
    const char* location;
    int result;
    // Bits that must be set after the load. Others are ignored, so a case with 0 here demands
    // nothing of the error code.
    int bits;
    int pages;
  };
  // A foreign namespace or an absent page part is recorded as an error bit, but the load still
  // succeeds and keeps the page. Load gives 0 only where the index itself cannot be read or has no
  // location.
  std::vector<Case> cases = {
      {"index in another namespace",
       Package("<ofd:Page PageID=\"1\"><ofd:FileLoc>F.xml</ofd:FileLoc></ofd:Page>",
               {{"Doc_0/Forms/F.xml", PageForm()}}, "http://example.com/forms"),
       kFormsLoc, 1, OFD_PARSE_NAMESPACE, 1},
      {"page part in another namespace",
       Package("<ofd:Page PageID=\"1\"><ofd:FileLoc>F.xml</ofd:FileLoc></ofd:Page>",
               {{"Doc_0/Forms/F.xml", PageForm("", "http://example.com/forms")}}),
       kFormsLoc, 1, OFD_PARSE_NAMESPACE, 1},
      // The page stays registered and empty.
      {"page part missing", Package("<ofd:Page PageID=\"1\"><ofd:FileLoc>F.xml</ofd:FileLoc></ofd:Page>"), kFormsLoc,
       1, OFD_PARSE_PARTMISSING, 1},
      {"index part missing", Package(""), "/Doc_0/Forms/Absent.xml", 0, OFD_PARSE_PARTMISSING, 0},
      {"index part unparsable", Package("<ofd:Page"), kFormsLoc, 0, OFD_PARSE_PARTMISSING, 0},
      {"no location", Package(""), "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedOFDDocument doc(c.entries);
    ASSERT_EQ(doc.result, 0);
    COFD_Forms forms(c.location, doc.get());
    // Only this first call tells whether the index was read. The repeated one below gives 1 even
    // in the cases that give 0 here, so a caller cannot use it to find out.
    EXPECT_EQ(forms.Load(), c.result);
    // Loading the document read its form index already, so the bits may have
    // been set before this load; they must be set now.
    EXPECT_EQ(doc.package()->GetErrorCode() & c.bits, c.bits);
    EXPECT_EQ(forms.CountFormPage(), c.pages);
    // Loaded once, whatever the outcome.
    EXPECT_EQ(forms.Load(), 1);
  }
  // Without a document the load fails and, unlike the failures above, the index does not count as
  // loaded afterwards.
  COFD_Forms orphan(kFormsLoc, nullptr);
  EXPECT_EQ(orphan.Load(), 0);
  EXPECT_EQ(orphan.IsLoaded(), 0);
}

TEST(FormPage, ContinuationRecordsReadAndWriteBack) {
  // The three records cover the type names: SelfPage reads as 1, SelfDoc as 2, OutDoc as 3, and a
  // name that is not recognised as 0. The flags are given once as "true" and once as "1", and both
  // must read as 1.
  const std::string continuation =
      "<ofd:ContinuationPage>"
      "<ofd:NextPage Type=\"OutDoc\" PageRef=\"12\" AutoHide=\"true\" HomePageInstructions=\"home\">next.ofd</ofd:NextPage>"
      "<ofd:EndPage Type=\"SelfPage\" TailDataToEndTemplate=\"1\">end</ofd:EndPage>"
      "<ofd:BackPage Type=\"selfpage\" PageRef=\"3\">back</ofd:BackPage>"
      "</ofd:ContinuationPage>";
  // Field and Table stand on either side of the ContinuationPage, so a write that rebuilt the part
  // from the records alone would lose them.
  LoadedOFDDocument doc(Package("<ofd:Page PageID=\"1\"><ofd:FileLoc>F.xml</ofd:FileLoc></ofd:Page>",
                                {{"Doc_0/Forms/F.xml", PageForm("<ofd:Field/>" + continuation + "<ofd:Table/>")}}));
  ASSERT_EQ(doc.result, 0);
  {
    COFD_Forms forms(kFormsLoc, doc.get());
    ASSERT_EQ(forms.Load(), 1);
    COFD_FormPage* page = forms.GetFormPage(1);
    ASSERT_NE(page, nullptr);
    OFD_ContinuationPage next = page->GetNextPage();
    EXPECT_EQ(next.Type, 3);
    EXPECT_EQ(next.PageRef, 12u);
    EXPECT_EQ(next.AutoHide, 1);
    EXPECT_EQ(next.Loc, L"next.ofd");
    EXPECT_EQ(next.HomePageInstructions, L"home");
    OFD_ContinuationPage end = page->GetEndPage();
    EXPECT_EQ(end.Type, 1);
    EXPECT_EQ(end.TailDataToEndTemplate, 1);
    EXPECT_EQ(end.Loc, L"end");
    // A type that differs only in case is not recognised.
    OFD_ContinuationPage back = page->GetBackPage();
    EXPECT_EQ(back.Type, 0);
    EXPECT_EQ(back.PageRef, 3u);
    EXPECT_EQ(back.Loc, L"back");

    // Setting a record marks nothing; the host marks the page.
    back.Type = 2;
    // The local record is a copy, so a changed field counts only once it is handed back. Type 2
    // replaces the unrecognised name and must come out as "SelfDoc", with the PageRef and text
    // kept.
    page->SetBackPage(back);
    end.Type = 0;
    page->SetEndPage(end);
    EXPECT_EQ(page->IsModified(), 0);
    EXPECT_EQ(forms.IsModified(), 0);
    // The mark on the page shows through to the index, and the flush relies on it to find the
    // pages to write. The flush then clears it.
    page->SetModified(1);
    EXPECT_EQ(forms.IsModified(), 1);
    forms.FlushToDocument();
    EXPECT_EQ(forms.IsModified(), 0);
  }
  // Parsed afresh from the package, so the checks see the bytes written and not the objects that
  // were changed.
  XMLDocPtr written = doc.ParsePart("/Doc_0/Forms/F.xml");
  ASSERT_TRUE(written);
  ICA_XMLNode* root = written->GetRoot();
  // The elements not yet read into objects stay as the part held them.
  EXPECT_EQ(root->CountElements("Field"), 1);
  EXPECT_EQ(root->CountElements("Table"), 1);
  // The old element is replaced and not joined by a second one.
  ASSERT_EQ(root->CountElements("ContinuationPage"), 1);
  ICA_XMLNode* continuationNode = root->GetElement("ContinuationPage");
  // A record of type 0 is not written.
  EXPECT_EQ(continuationNode->GetElement("EndPage"), nullptr);
  ICA_XMLNode* next = continuationNode->GetElement("NextPage");
  ASSERT_NE(next, nullptr);
  // NextPage was never set by the test, so all of its values have to come through the rewrite of
  // the element around it.
  EXPECT_EQ(next->GetAttrValue("Type"), "OutDoc");
  EXPECT_EQ(next->GetAttrValue("PageRef"), "12");
  EXPECT_EQ(next->GetAttrValue("AutoHide"), "true");
  EXPECT_EQ(next->GetAttrValue("HomePageInstructions"), "home");
  EXPECT_EQ(next->GetText(), "next.ofd");
  ICA_XMLNode* back = continuationNode->GetElement("BackPage");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetAttrValue("Type"), "SelfDoc");
  EXPECT_EQ(back->GetAttrValue("PageRef"), "3");
  // AutoHide was not given for this record, and a flag that is off is written as no attribute at
  // all, not as "false".
  EXPECT_FALSE(back->HasAttr("AutoHide"));
  EXPECT_EQ(continuationNode->GetChildIndex(next), 0);

  // With every record at type 0 no ContinuationPage is written.
  {
    // A new index starts from what the first one wrote. EndPage is already gone from the part, so
    // clearing the other two records leaves nothing to write.
    COFD_Forms forms(kFormsLoc, doc.get());
    ASSERT_EQ(forms.Load(), 1);
    COFD_FormPage* page = forms.GetFormPage(1);
    page->SetNextPage(OFD_ContinuationPage());
    page->SetBackPage(OFD_ContinuationPage());
    page->SetModified(1);
    forms.FlushToDocument();
  }
  written = doc.ParsePart("/Doc_0/Forms/F.xml");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->GetRoot()->CountElements("ContinuationPage"), 0);
  EXPECT_EQ(written->GetRoot()->CountElements("Field"), 1);
}

TEST(FormIndex, RebuildListsPagesWithAbsoluteLocationsAndKeepsTheRest) {
  LoadedOFDDocument doc(Package(
      "<ofd:Page PageID=\"1\"><ofd:FileLoc>Form_0/Form.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Page PageID=\"4\"><ofd:Field/></ofd:Page>"
      "<ofd:Style ID=\"8\"/><ofd:PageNumberStyle ID=\"4\"/><ofd:XBRL/>",
      {{"Doc_0/Forms/Form_0/Form.xml", PageForm()}}));
  ASSERT_EQ(doc.result, 0);
  {
    COFD_Forms forms(kFormsLoc, doc.get());
    ASSERT_EQ(forms.Load(), 1);
    // An inline page's change goes into Forms.xml.
    COFD_FormPage* inlinePage = forms.GetFormPage(4);
    OFD_ContinuationPage next;
    next.Type = 1;
    // The inline page has no part of its own, so this record can only be stored in its Page
    // element, next to the Field already there.
    inlinePage->SetNextPage(next);
    inlinePage->SetModified(1);
    // The root is changed as well as the inline page, so a single flush has to deal with both and
    // leave no mark behind.
    forms.GetRootElement()->SetAttrValue("Touched", "1");
    forms.FlushToDocument();
    EXPECT_EQ(forms.IsModified(), 0);
  }
  XMLDocPtr written = doc.ParsePart(kFormsLoc);
  ASSERT_TRUE(written);
  ICA_XMLNode* root = written->GetRoot();
  EXPECT_EQ(root->GetAttrValue("PageNumberStyleID"), "4");
  EXPECT_EQ(root->CountElements("Style"), 1);
  EXPECT_EQ(root->CountElements("PageNumberStyle"), 1);
  EXPECT_EQ(root->CountElements("XBRL"), 1);
  ASSERT_EQ(root->CountElements("Page"), 2);
  // The order of the Page elements is not assumed. The loop tells them apart by FileLoc, and the
  // counters make sure that each kind appeared once.
  int inlineSeen = 0, fileSeen = 0;
  for (int i = 0; i < 2; ++i) {
    ICA_XMLNode* pageNode = root->GetElement("Page", i);
    if (ICA_XMLNode* fileLoc = pageNode->GetElement("FileLoc")) {
      ++fileSeen;
      EXPECT_EQ(pageNode->GetAttrValue("PageID"), "1");
      // The relative Form_0/Form.xml has been replaced by the location it resolved to when the
      // index was loaded.
      EXPECT_EQ(fileLoc->GetText(), "/Doc_0/Forms/Form_0/Form.xml");
    } else {
      ++inlineSeen;
      EXPECT_EQ(pageNode->GetAttrValue("PageID"), "4");
      EXPECT_EQ(pageNode->CountElements("Field"), 1);
      ASSERT_NE(pageNode->GetElement("ContinuationPage"), nullptr);
      EXPECT_EQ(pageNode->GetElement("ContinuationPage")->GetElement("NextPage")->GetAttrValue("Type"), "SelfPage");
    }
  }
  EXPECT_EQ(inlineSeen, 1);
  EXPECT_EQ(fileSeen, 1);

  // A second load proves that the index can read its own output: the absolute location is found,
  // the inline record is back, and no error bit was set along the way.
  COFD_Forms reread(kFormsLoc, doc.get());
  ASSERT_EQ(reread.Load(), 1);
  EXPECT_EQ(reread.CountFormPage(), 2);
  EXPECT_EQ(reread.GetFormPage(4)->GetNextPage().Type, 1);
  EXPECT_EQ(doc.package()->GetErrorCode(), 0);
}

TEST(FormIndex, FlushOfAnIndexWithoutPagesRemovesItsPart) {
  LoadedOFDDocument doc(Package(""));
  ASSERT_EQ(doc.result, 0);
  COFD_Forms forms(kFormsLoc, doc.get());
  ASSERT_EQ(forms.Load(), 1);
  // With nothing changed the flush does nothing, although the index has no pages. The part is
  // still there.
  forms.FlushToDocument();
  EXPECT_EQ(doc.package()->ExistStream(kFormsLoc), 1);
  // Changing the root element is enough to make the next flush act. With no page to list, it
  // removes the part and does not write an empty index.
  forms.GetRootElement()->SetAttrValue("Touched", "1");
  forms.FlushToDocument();
  EXPECT_EQ(doc.package()->ExistStream(kFormsLoc), 0);
}

TEST(FormIndex, DestroyingWritesNothing) {
  LoadedOFDDocument doc(Package("<ofd:Page PageID=\"1\"><ofd:FileLoc>F.xml</ofd:FileLoc></ofd:Page>",
                                {{"Doc_0/Forms/F.xml", PageForm()}}));
  ASSERT_EQ(doc.result, 0);
  const std::string before = doc.opened.Read("/Doc_0/Forms/F.xml");
  {
    COFD_Forms forms(kFormsLoc, doc.get());
    ASSERT_EQ(forms.Load(), 1);
    OFD_ContinuationPage next;
    next.Type = 1;
    forms.GetFormPage(1)->SetNextPage(next);
    forms.GetFormPage(1)->SetModified(1);
    // Makes sure that a change really is pending when the index is destroyed. Without one, the
    // comparison below would hold trivially.
    ASSERT_EQ(forms.IsModified(), 1);
  }
  EXPECT_EQ(doc.opened.Read("/Doc_0/Forms/F.xml"), before);
}
