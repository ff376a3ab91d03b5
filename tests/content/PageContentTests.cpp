// Content parsing: what the page-content fixture's golden dump does not show
// (templates parsed with their page, resources found, objects on the page),
// the release of large pages' XML, a second parse, templates that name each
// other, and parsing with memory running out.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "support/FixturePackages.h"
#include "support/PackageFixture.h"

using content_test::Outline;
using content_test::ParsedPage;
using ofdkit_test::OFDPart;
using page_test::LoadedDocument;
using page_test::OnePage;

namespace {

// The page-content fixture package (tests/data/packages/page-content), whose
// golden dump shows what parsing each page and template gives; the tests
// here look at what the dump does not show.
struct ContentPackage {
  // The document is read from the package, so it is declared second and destroyed first.
  COFD_Package package;
  page_test::TestDocument document;
  ContentPackage() {
    // The fatal ASSERT macros return from the function and cannot be used in a constructor. A
    // failed load is reported here, and the tests then stop when Page gives them null.
    EXPECT_EQ(package.LoadFromFile(ofdkit_test::FixturePackagePath("page-content").c_str(), "", 0), 0);
    EXPECT_EQ(document.LoadDocument(&package, package.GetDocument(0), -1), 0);
  }
  // The page whose content folder has the name, parsed.
  std::unique_ptr<page_test::TestPage> Page(const std::string& folder) {
    // Pages are matched by their BaseLoc, so "templates" finds the page at
    // Pages/templates/Content.xml whatever its index. Null means that no page has that folder.
    for (int i = 0; i < document.GetPageCount(); ++i)
      if (document.GetPage(i)->GetAttrValue("BaseLoc").ToStdString() == "Pages/" + folder + "/Content.xml")
        return ParsedPage(&document, i);
    return nullptr;
  }
};

TEST(ParseContents, TemplatesInUseAreParsedWithThePage) {
  ContentPackage p;
  auto page = p.Page("templates");
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetTemplatePageCount(), 5);
  COFD_TemplatePage* seven = p.document.GetTemplateByID(7);
  // The page refers to the document's own template object and not to a copy, so parsing the page
  // leaves that shared object parsed without a separate call. Reading templates in this way must
  // not mark the page as modified.
  EXPECT_EQ(page->GetTemplatePage(0), seven);
  EXPECT_EQ(seven->IsParsed(), 1);
  EXPECT_EQ(seven->GetLayerCount(), 1);
  EXPECT_EQ(page->IsTemplateDisplay(seven), 1);
  EXPECT_EQ(page->IsModified(), 0);
}

TEST(ParseContents, PageResourcesComeBeforeTheDocuments) {
  ContentPackage p;
  auto page = p.Page("resources");
  ASSERT_NE(page, nullptr);
  // Here the same lookup ends in two places: ID 5 gives the page's own resource with line width 2,
  // and ID 6 gives the document's with 3. The directory asked for next is that of the element
  // passed in, so files named by a document resource are looked for in the document's folder.
  ICA_XMLNode* own = page->GetResource(5);
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own->GetAttrValue("LineWidth").c_str(), "2");
  ICA_XMLNode* documents = page->GetResource(6);
  ASSERT_NE(documents, nullptr);
  EXPECT_STREQ(documents->GetAttrValue("LineWidth").c_str(), "3");
  EXPECT_STREQ(page->GetResourceDir(documents).c_str(), "/Doc_0/Res");
  // Loading by ID must resolve in the same order as GetResource, so the widths are again 2 and 3.
  COFD_DrawParam* drawParam = page->LoadDrawParamByID(5);
  ASSERT_NE(drawParam, nullptr);
  EXPECT_FLOAT_EQ(drawParam->GetLineWidth(), 2);
  ASSERT_NE(page->LoadDrawParamByID(6), nullptr);
  EXPECT_FLOAT_EQ(page->LoadDrawParamByID(6)->GetLineWidth(), 3);
}

TEST(ParseContents, ObjectsAreOnThePageAndFoundByID) {
  ContentPackage p;
  auto page = p.Page("layers");
  ASSERT_NE(page, nullptr);
  COFD_Layer* layer = page->GetLayer(0);
  EXPECT_EQ(layer->GetPageObject(0)->GetType(), OFD_PAGEOBJECT_TEXT);
  EXPECT_EQ(layer->GetPage(), page.get());
  auto* block = static_cast<COFD_PageBlock*>(layer->GetPageObject(1));
  EXPECT_EQ(block->GetName(), CCA_WString(L"group"));
  EXPECT_EQ(block->GetPageObject(2)->GetPage(), page.get()) << "nested objects are on the page too";
  // The search goes into blocks: 7 is found as the third object of the group, while 9 is a direct
  // object of the layer.
  EXPECT_EQ(page->GetPageObjectByID(7), block->GetPageObject(2));
  EXPECT_EQ(page->GetPageObjectByID(9), layer->GetPageObject(3));
  EXPECT_EQ(page->GetPageObjectByID(2), nullptr) << "layers are not matched";
  EXPECT_EQ(page->IsModified(), 0);
}

// The content of a page whose one layer holds `count` empty blocks, and the
// element added after them.
std::string Blocks(int count, const std::string& after = "") {
  std::string layer;
  for (int i = 0; i < count; ++i) layer += "<ofd:PageBlock ID=\"" + std::to_string(100 + i) + "\"/>";
  return OFDPart("Page",
                 "<ofd:Area><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox></ofd:Area>"
                 "<ofd:Content><ofd:Layer ID=\"2\">" +
                     layer + after + "</ofd:Layer></ofd:Content>");
}

TEST(ParseContents, LargePagesGiveTheirXMLBackOnlyWhenNothingIsKeptInIt) {
  struct Case {
    const char* what;
    std::string content;
    int objects;
    bool keepsXML;
  };
  // The limit lies between 500 and 501 objects. In the last two cases 500 blocks and one extra
  // element also make 501, but an object kept as read still needs the XML. The last case nests it,
  // so looking at the layer's direct objects would not be enough to notice it.
  const Case cases[] = {
      {"500 objects", Blocks(500), 500, true},
      {"501 objects", Blocks(501), 501, false},
      {"501 objects, one kept as read", Blocks(500, "<ofd:Annot ID=\"9\"/>"), 501, true},
      {"501 objects, one kept inside a block",
       Blocks(500, "<ofd:PageBlock ID=\"8\"><ofd:Annot ID=\"9\"/></ofd:PageBlock>"), 501, true},
  };
  for (const Case& c : cases) {
    LoadedDocument loaded(OnePage(c.content));
    ASSERT_EQ(loaded.result, 0) << c.what;
    auto page = ParsedPage(loaded.get());
    ASSERT_NE(page, nullptr) << c.what;
    // A null root means that the page has given its XML back. The objects must all be there in
    // both outcomes.
    EXPECT_EQ(page->Root() != nullptr, c.keepsXML) << c.what;
    EXPECT_EQ(page->GetLayer(0)->GetPageObjectCount(), c.objects) << c.what;
  }
}

TEST(ParseContents, RotationSetAfterTheXMLWentIsWrittenWithEveryObject) {
  LoadedDocument loaded(OnePage(Blocks(501)));
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  // This is the precondition of the test: without the XML there is nothing to patch, so flushing
  // has to build the part from the objects in memory.
  ASSERT_EQ(page->Root(), nullptr);
  page->SetPageRotation(90);
  page->FlushToPackage(0);
  // The package is opened again so that the checks read what was written and not the objects still
  // in memory.
  content_test::Reopened reopened(loaded.package());
  std::unique_ptr<COFD_Page> again = reopened.ParsedPage(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetPageRotation(), 90);
  ASSERT_EQ(again->GetLayerCount(), 1);
  EXPECT_EQ(again->GetLayer(0)->GetPageObjectCount(), 501);
  // Index 500 is the last block, numbered 100 + 500 = 600, so neither the order nor the end of the
  // list was lost.
  EXPECT_EQ(again->GetLayer(0)->GetPageObject(500)->GetID(), 600u);
}

// An edit of the XML made before parsing must not go with the XML.
TEST(ParseContents, AnEditedXMLStays) {
  LoadedDocument loaded(OnePage(Blocks(501)));
  ASSERT_EQ(loaded.result, 0);
  // The page is loaded by hand here because the rotation has to be set between LoadPage and
  // ParseContents, which ParsedPage leaves no room for.
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
  page.SetPageRotation(180);
  ASSERT_EQ(page.ParseContents(), 1);
  // With 501 objects and nothing kept as read the XML would normally go. It stays because it holds
  // the rotation, which has not been written yet.
  EXPECT_NE(page.Root(), nullptr);
  page.FlushToPackage(0);
  EXPECT_NE(loaded.opened.Read("/Doc_0/Pages/Page_0/Content.xml").find("<ofd:Rotate>180</ofd:Rotate>"),
            std::string::npos);
}

TEST(ParseContents, AnAreaTheScanMissedGivesTheSizeOnceParsed) {
  LoadedDocument loaded(OnePage(OFDPart("Page",
                                        "<ofd:Area Foo=\"1\"><ofd:PhysicalBox>0 0 80 60</ofd:PhysicalBox>"
                                        "<ofd:CropBox>1 1 70 50</ofd:CropBox></ofd:Area><ofd:Content/>"),
                                page_test::PageArea("0 0 210 297")));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
  // Before parsing, the width comes from the area set for the document, 210 by 297. The page's own
  // 80 by 60 takes over once its XML has been read in full.
  EXPECT_FLOAT_EQ(page.GetPageWidth(), 210) << "the scan stops at the attribute";
  ASSERT_EQ(page.ParseContents(), 1);
  EXPECT_FLOAT_EQ(page.GetPageWidth(), 80);
  EXPECT_FLOAT_EQ(page.GetPageHeight(), 60);
  // A box is written as x, y, width and height, while the rectangle holds edges: 1 + 70 gives the
  // right edge 71, and 1 + 50 the bottom edge 51. The page names no application box, so that one
  // equals the physical box.
  EXPECT_TRUE(page.GetCropBox().EqualRect(CCA_GRect(1, 1, 71, 51)));
  EXPECT_TRUE(page.GetAppBox().EqualRect(CCA_GRect(0, 0, 80, 60)));
}

TEST(ParseContents, AParsedPageReadsNothingAgain) {
  ContentPackage p;
  auto page = p.Page("actions");
  ASSERT_NE(page, nullptr);
  COFD_Actions* actions = page->GetActions();
  ASSERT_NE(actions, nullptr);
  // A second parse returns success and keeps the same action list. Reading again would either
  // replace the list or double its two actions, and in the same way turn the five templates below
  // into ten.
  EXPECT_EQ(page->ParseContents(), 1);
  EXPECT_EQ(page->GetActions(), actions);
  EXPECT_EQ(actions->GetActionCount(), 2);
  auto templates = p.Page("templates");
  ASSERT_NE(templates, nullptr);
  EXPECT_EQ(templates->ParseContents(), 1);
  EXPECT_EQ(templates->GetTemplatePageCount(), 5);

  LoadedDocument missing(OnePage(OFDPart("Page", "")));
  ASSERT_EQ(missing.result, 0);
  page_test::TestPage gone;
  ASSERT_EQ(gone.LoadPage(missing.get(), missing->GetPage(0)), 1);
  // The part is removed after the page has been loaded, so LoadPage succeeds and the loss first
  // shows in ParseContents.
  missing.opened->RemoveStream(nullptr, "/Doc_0/Pages/Page_0/Content.xml", 1);
  EXPECT_EQ(gone.ParseContents(), 0);
  // IsParsed says that parsing was tried, not that it worked; the result has to be remembered
  // separately for the second call to return 0 again.
  EXPECT_EQ(gone.IsParsed(), 1);
  EXPECT_EQ(missing.ErrorBits(), OFD_PARSE_PARTMISSING);
  EXPECT_EQ(gone.ParseContents(), 0) << "a failed parse is not reported as success the second time";
}

// Templates naming themselves or each other (the fixture's T7, T8 and T9):
// no edit puts a template into its own list either, directly or through
// others, and flushing ends.
TEST(ParseContents, TemplatesThatNameEachOtherEnd) {
  ContentPackage p;
  auto page = p.Page("templates");
  ASSERT_NE(page, nullptr);
  COFD_TemplatePage* seven = p.document.GetTemplateByID(7);
  COFD_TemplatePage* eight = p.document.GetTemplateByID(8);
  COFD_TemplatePage* nine = p.document.GetTemplateByID(9);
  ASSERT_EQ(seven->GetTemplatePageCount(), 1);
  ASSERT_EQ(eight->GetTemplatePageCount(), 0);
  // Template 7 already lists 8, so adding 7 to 8 would close a loop through another template, and
  // adding 9 to itself a direct one. Both are ignored without a result to check, hence the counts.
  // Adding 9 to 8 is allowed because 9 lists nothing.
  eight->AddTemplatePage(seven);
  nine->InsertTemplatePage(nine, 0);
  EXPECT_EQ(eight->GetTemplatePageCount(), 0);
  EXPECT_EQ(nine->GetTemplatePageCount(), 0);
  eight->AddTemplatePage(nine);
  EXPECT_EQ(eight->GetTemplatePageCount(), 1);

  // The page and then template 7 are marked and flushed, which follows the chain 7, 8, 9. The
  // parts read back must show 8 listed in T7 and 9 listed in T8.
  page->SetContentModified(1);
  page->RemoveAllTemplatePage();
  page->AddTemplatePage(seven);
  page->FlushToPackage(0);
  seven->SetContentModified(1);
  seven->FlushToPackage(0);
  EXPECT_EQ(page->IsModified(), 0);
  EXPECT_NE(ofdkit_test::ReadPart(p.package, "/Doc_0/Tpl/T7.xml").find("TemplateID=\"8\""), std::string::npos);
  EXPECT_NE(ofdkit_test::ReadPart(p.package, "/Doc_0/Tpl/T8.xml").find("TemplateID=\"9\""), std::string::npos)
      << "a template's own template list is written too";
}

// Whatever allocation fails, parsing ends with a result and leaks nothing;
// a page whose layers are not all read never writes its Content from them.
TEST(ParseContents, FailedAllocationsEndCleanly) {
  const std::string content =
      OFDPart("Page",
              "<ofd:Content><ofd:Layer ID=\"2\"><ofd:TextObject ID=\"3\"/><ofd:PageBlock ID=\"4\">"
              "<ofd:PathObject ID=\"5\"/></ofd:PageBlock></ofd:Layer><ofd:Layer ID=\"6\" Foo=\"x\"/>"
              "</ofd:Content><ofd:Actions><ofd:Action><ofd:URI URI=\"u\"/></ofd:Action></ofd:Actions>");
  LoadedDocument loaded(OnePage(content));
  ASSERT_EQ(loaded.result, 0);
  // The part as first stored is what it must still equal after every failed parse, since all
  // passes share one document and package.
  std::string before = loaded.opened.Read("/Doc_0/Pages/Page_0/Content.xml");
  bool succeeded = false;
  // The point of failure moves on by one with each pass until a parse gets through. The bound
  // keeps the loop from running forever if none does, and the check after it reports that.
  for (long n = 0; !succeeded && n < 2000; ++n) {
    // Each pass needs a new page, because one whose parsing has been tried does not read its
    // content again.
    page_test::TestPage page;
    ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
    int result;
    {
      // The inner scope limits the failures to parsing, so flushing and reading the part back work
      // normally.
      CA_ScopedAllocationFailure failing(n);
      result = page.ParseContents();
    }
    succeeded = result == 1;
    if (succeeded) {
      EXPECT_EQ(Outline(&page), "LAYER 2 1 0\n0 TextObject 3\n0 PageBlock 4\n1 PathObject 5\nLAYER 6 1 0\n");
    }
    // Marking the page gives the flush a reason to write even after a failed parse, which is when
    // a partly filled list of layers could replace the stored content.
    page.SetContentModified(1);
    page.FlushToPackage(0);
    std::string after = loaded.opened.Read("/Doc_0/Pages/Page_0/Content.xml");
    if (!succeeded) {
      EXPECT_EQ(after, before) << n;
    }
    // These hold after the successful pass too: the nested object and the attribute Foo on the
    // second layer must survive being written.
    EXPECT_NE(after.find("ID=\"5\""), std::string::npos) << n;
    EXPECT_NE(after.find("Foo=\"x\""), std::string::npos) << n;
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
