// Content parsing: templates with their z-orders, page resources, actions,
// layers with their blocks and the elements kept as read, the release of
// large pages' XML, namespaces, and templates that name each other.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"

using content_test::Outline;
using content_test::ParsedPage;
using ofdkit_test::OFDPart;
using page_test::LoadedDocument;
using page_test::OnePage;

namespace {

const char kTemplates[] =
    "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl/T7.xml\" ZOrder=\"Foreground\"/>"
    "<ofd:TemplatePage ID=\"8\" BaseLoc=\"Tpl/T8.xml\"/>";

std::vector<ofdkit_test::ZipFixtureEntry> WithTemplates(const std::string& pageChildren) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePage(OFDPart("Page", pageChildren), kTemplates);
  entries.push_back({"Doc_0/Tpl/T7.xml", OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"70\"/></ofd:Content>")});
  entries.push_back({"Doc_0/Tpl/T8.xml", OFDPart("Page", "")});
  return entries;
}

TEST(ParseContents, TemplateReferencesAndTheirZOrders) {
  LoadedDocument loaded(WithTemplates(
      "<ofd:Template/><ofd:Template TemplateID=\"99\"/><ofd:Template TemplateID=\"7\" ZOrder=\"background\"/>"
      "<ofd:Template TemplateID=\"7\"/><ofd:Template TemplateID=\"7\" ZOrder=\"Body\"/>"
      "<ofd:Template TemplateID=\"8\" ZOrder=\"Foreground\"/><ofd:Template TemplateID=\"8\" ZOrder=\"Background\"/>"));
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  // Neither the reference without TemplateID nor the one to no template counts.
  ASSERT_EQ(page->GetTemplatePageCount(), 5);
  COFD_TemplatePage* seven = loaded->GetTemplateByID(7);
  const int zOrders[] = {OFD_ZORDER_BACKGROUND, OFD_ZORDER_FOREGROUND, OFD_ZORDER_BODY, OFD_ZORDER_FOREGROUND,
                         OFD_ZORDER_BACKGROUND};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(page->GetTemplateZOrder(i), zOrders[i]) << i;
    EXPECT_EQ(page->IsTemplateDisplay(page->GetTemplatePage(i)), 1) << i;
  }
  EXPECT_EQ(page->GetTemplatePage(0), seven);
  EXPECT_EQ(seven->IsParsed(), 1) << "the templates a page uses are parsed with it";
  EXPECT_EQ(seven->GetLayerCount(), 1);
  EXPECT_EQ(page->IsModified(), 0);
}

TEST(ParseContents, PageResourcesComeBeforeTheDocuments) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries =
      OnePage(OFDPart("Page", "<ofd:PageRes>PageRes.xml</ofd:PageRes><ofd:PageRes>Missing.xml</ofd:PageRes>"),
              "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>");
  entries.push_back({"Doc_0/PublicRes.xml",
                     OFDPart("Res", "<ofd:DrawParams><ofd:DrawParam ID=\"5\" LineWidth=\"1\"/>"
                                    "<ofd:DrawParam ID=\"6\" LineWidth=\"3\"/></ofd:DrawParams>",
                             " BaseLoc=\"Res\"")});
  entries.push_back({"Doc_0/Pages/Page_0/PageRes.xml",
                     OFDPart("Res", "<ofd:DrawParams><ofd:DrawParam ID=\"5\" LineWidth=\"2\"/></ofd:DrawParams>",
                             " BaseLoc=\"Own\"")});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetResDocCount(), 1) << "a PageRes that does not load is skipped";
  ICA_XMLNode* own = page->GetResource(5);
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own->GetAttrValue("LineWidth").c_str(), "2");
  EXPECT_STREQ(page->GetResourceDir(own).c_str(), "/Doc_0/Pages/Page_0/Own");
  ICA_XMLNode* documents = page->GetResource(6);
  ASSERT_NE(documents, nullptr);
  EXPECT_STREQ(documents->GetAttrValue("LineWidth").c_str(), "3");
  EXPECT_STREQ(page->GetResourceDir(documents).c_str(), "/Doc_0/Res");
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);
}

TEST(ParseContents, LayersBlocksAndKeptElementsInOrder) {
  const std::string content =
      "<ofd:Content>"
      "<ofd:Layer ID=\"2\" Type=\"Foreground\" DrawParam=\"5\">"
      "<ofd:TextObject ID=\"3\"/>"
      "<ofd:PageBlock ID=\"4\" Name=\"group\"><ofd:PathObject ID=\"5\"/><ofd:Annot ID=\"6\"/>"
      "<ofd:PageBlock ID=\"7\"/></ofd:PageBlock>"
      "<x:Thing xmlns:x=\"urn:x\" ID=\"8\"/><ofd:ImageObject ID=\"9\"/>"
      "</ofd:Layer>"
      "<ofd:Layer ID=\"10\" Type=\"background\"/><ofd:Layer ID=\"11\" Type=\"Background\"/>"
      "</ofd:Content>";
  LoadedDocument loaded(OnePage(OFDPart("Page", content)));
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Outline(page.get()),
            "LAYER 2 2 5\n"
            "0 TextObject 3\n0 PageBlock 4\n1 PathObject 5\n1 Annot 6\n1 PageBlock 7\n0 Thing 8\n0 ImageObject 9\n"
            "LAYER 10 1 0\n"
            "LAYER 11 0 0\n");
  COFD_Layer* layer = page->GetLayer(0);
  EXPECT_EQ(layer->GetPageObject(0)->GetType(), OFD_PageObjType(0));
  EXPECT_EQ(layer->GetPage(), page.get());
  auto* block = static_cast<COFD_PageBlock*>(layer->GetPageObject(1));
  EXPECT_EQ(block->GetName(), CCA_WString(L"group"));
  EXPECT_EQ(block->GetPageObject(2)->GetPage(), page.get()) << "nested objects are on the page too";
  EXPECT_EQ(page->GetPageObjectByID(7), block->GetPageObject(2));
  EXPECT_EQ(page->GetPageObjectByID(9), layer->GetPageObject(3));
  EXPECT_EQ(page->GetPageObjectByID(2), nullptr) << "layers are not matched";
  EXPECT_EQ(page->IsModified(), 0);
}

TEST(ParseContents, PageActions) {
  LoadedDocument loaded(OnePage(OFDPart(
      "Page", "<ofd:Content/><ofd:Actions><ofd:Action Event=\"PO\"><ofd:URI URI=\"http://a\"/></ofd:Action>"
              "<ofd:Action Event=\"CLICK\"><ofd:Unknown/></ofd:Action></ofd:Actions>")));
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetActions(), nullptr);
  ASSERT_EQ(page->GetActions()->GetActionCount(), 1);
  EXPECT_EQ(page->GetActions()->GetAction(0)->GetType(), OFD_ACTION_URI);
  EXPECT_EQ(page->GetActions()->IsModified(), 0);
}

// The content of a page whose one layer holds `count` empty blocks, and the
// element added after them.
std::string Blocks(int count, const std::string& after = "") {
  std::string layer;
  for (int i = 0; i < count; ++i) layer += "<ofd:PageBlock ID=\"" + std::to_string(100 + i) + "\"/>";
  return OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox></ofd:Area>"
                         "<ofd:Content><ofd:Layer ID=\"2\">" + layer + after + "</ofd:Layer></ofd:Content>");
}

TEST(ParseContents, LargePagesGiveTheirXMLBackOnlyWhenNothingIsKeptInIt) {
  struct Case {
    const char* what;
    std::string content;
    int objects;
    bool keepsXML;
  };
  const Case cases[] = {
      {"500 objects", Blocks(500), 500, true},
      {"501 objects", Blocks(501), 501, false},
      {"501 objects, one kept as read", Blocks(500, "<ofd:TextObject ID=\"9\"/>"), 501, true},
      {"501 objects, one kept inside a block",
       Blocks(500, "<ofd:PageBlock ID=\"8\"><ofd:TextObject ID=\"9\"/></ofd:PageBlock>"), 501, true},
  };
  for (const Case& c : cases) {
    LoadedDocument loaded(OnePage(c.content));
    ASSERT_EQ(loaded.result, 0) << c.what;
    auto page = ParsedPage(loaded.get());
    ASSERT_NE(page, nullptr) << c.what;
    EXPECT_EQ(page->Root() != nullptr, c.keepsXML) << c.what;
    EXPECT_EQ(page->GetLayer(0)->GetPageObjectCount(), c.objects) << c.what;
  }
}

TEST(ParseContents, RotationSetAfterTheXMLWentIsWrittenWithEveryObject) {
  LoadedDocument loaded(OnePage(Blocks(501)));
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->Root(), nullptr);
  page->SetPageRotation(90);
  page->FlushToPackage(0);
  content_test::Reopened reopened(loaded.package());
  std::unique_ptr<COFD_Page> again = reopened.ParsedPage(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetPageRotation(), 90);
  ASSERT_EQ(again->GetLayerCount(), 1);
  EXPECT_EQ(again->GetLayer(0)->GetPageObjectCount(), 501);
  EXPECT_EQ(again->GetLayer(0)->GetPageObject(500)->GetID(), 600u);
}

// An edit of the XML made before parsing must not go with the XML.
TEST(ParseContents, AnEditedXMLStays) {
  LoadedDocument loaded(OnePage(Blocks(501)));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
  page.SetPageRotation(180);
  ASSERT_EQ(page.ParseContents(), 1);
  EXPECT_NE(page.Root(), nullptr);
  page.FlushToPackage(0);
  EXPECT_NE(loaded.opened.Read("/Doc_0/Pages/Page_0/Content.xml").find("<ofd:Rotate>180</ofd:Rotate>"),
            std::string::npos);
}

TEST(ParseContents, ARootInAnotherNamespaceIsParsedWithBitOne) {
  LoadedDocument loaded(OnePage(OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"2\"><ofd:PathObject ID=\"3\"/>"
                                                "</ofd:Layer></ofd:Content>",
                                        "", "http://www.ofdspec.org")));
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.ErrorBits(), 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_NAMESPACE);
  EXPECT_EQ(Outline(page.get()), "LAYER 2 1 0\n0 PathObject 3\n");
}

TEST(ParseContents, AnAreaTheScanMissedGivesTheSizeOnceParsed) {
  LoadedDocument loaded(OnePage(OFDPart("Page", "<ofd:Area Foo=\"1\"><ofd:PhysicalBox>0 0 80 60</ofd:PhysicalBox>"
                                                "<ofd:CropBox>1 1 70 50</ofd:CropBox></ofd:Area><ofd:Content/>"),
                                page_test::PageArea("0 0 210 297")));
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
  EXPECT_FLOAT_EQ(page.GetPageWidth(), 210) << "the scan stops at the attribute";
  ASSERT_EQ(page.ParseContents(), 1);
  EXPECT_FLOAT_EQ(page.GetPageWidth(), 80);
  EXPECT_FLOAT_EQ(page.GetPageHeight(), 60);
  EXPECT_TRUE(page.GetCropBox().EqualRect(CCA_GRect(1, 1, 71, 51)));
  EXPECT_TRUE(page.GetAppBox().EqualRect(CCA_GRect(0, 0, 80, 60)));
}

TEST(ParseContents, AParsedPageReadsNothingAgain) {
  LoadedDocument loaded(WithTemplates("<ofd:Template TemplateID=\"7\"/><ofd:Content><ofd:Layer ID=\"2\"/>"
                                      "</ofd:Content><ofd:Actions/>"));
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  COFD_Actions* actions = page->GetActions();
  EXPECT_EQ(page->ParseContents(), 1);
  EXPECT_EQ(page->GetLayerCount(), 1);
  EXPECT_EQ(page->GetTemplatePageCount(), 1);
  EXPECT_EQ(page->GetActions(), actions);

  LoadedDocument missing(OnePage(OFDPart("Page", "")));
  ASSERT_EQ(missing.result, 0);
  page_test::TestPage gone;
  ASSERT_EQ(gone.LoadPage(missing.get(), missing->GetPage(0)), 1);
  missing.opened->RemoveStream(nullptr, "/Doc_0/Pages/Page_0/Content.xml", 1);
  EXPECT_EQ(gone.ParseContents(), 0);
  EXPECT_EQ(gone.IsParsed(), 1);
  EXPECT_EQ(missing.ErrorBits(), OFD_PARSE_PARTMISSING);
  EXPECT_EQ(gone.ParseContents(), 0) << "a failed parse is not reported as success the second time";
}

// Templates naming themselves or each other: parsing and flushing end, and
// no template is in its own list, directly or through others.
TEST(ParseContents, TemplatesThatNameEachOtherEnd) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries =
      OnePage(OFDPart("Page", "<ofd:Template TemplateID=\"7\"/><ofd:Template TemplateID=\"9\"/><ofd:Content/>"),
              "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl/T7.xml\"/><ofd:TemplatePage ID=\"8\" BaseLoc=\"Tpl/T8.xml\"/>"
              "<ofd:TemplatePage ID=\"9\" BaseLoc=\"Tpl/T9.xml\"/>");
  entries.push_back({"Doc_0/Tpl/T7.xml", OFDPart("Page", "<ofd:Template TemplateID=\"8\"/>")});
  entries.push_back({"Doc_0/Tpl/T8.xml", OFDPart("Page", "<ofd:Template TemplateID=\"7\"/>")});
  entries.push_back({"Doc_0/Tpl/T9.xml", OFDPart("Page", "<ofd:Template TemplateID=\"9\"/>")});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  auto page = ParsedPage(loaded.get());
  ASSERT_NE(page, nullptr);
  COFD_TemplatePage* seven = loaded->GetTemplateByID(7);
  COFD_TemplatePage* eight = loaded->GetTemplateByID(8);
  COFD_TemplatePage* nine = loaded->GetTemplateByID(9);
  ASSERT_EQ(page->GetTemplatePageCount(), 2);
  ASSERT_EQ(seven->GetTemplatePageCount(), 1);
  EXPECT_EQ(seven->GetTemplatePage(0), eight);
  EXPECT_EQ(eight->GetTemplatePageCount(), 0);
  EXPECT_EQ(nine->GetTemplatePageCount(), 0);

  // Nor can an edit make a loop.
  eight->AddTemplatePage(seven);
  nine->InsertTemplatePage(nine, 0);
  EXPECT_EQ(eight->GetTemplatePageCount(), 0);
  EXPECT_EQ(nine->GetTemplatePageCount(), 0);
  eight->AddTemplatePage(nine);
  EXPECT_EQ(eight->GetTemplatePageCount(), 1);

  page->SetContentModified(1);
  page->RemoveAllTemplatePage();
  page->AddTemplatePage(seven);
  page->FlushToPackage(0);
  seven->SetContentModified(1);
  seven->FlushToPackage(0);
  EXPECT_EQ(page->IsModified(), 0);
  EXPECT_NE(loaded.opened.Read("/Doc_0/Tpl/T7.xml").find("TemplateID=\"8\""), std::string::npos);
  EXPECT_NE(loaded.opened.Read("/Doc_0/Tpl/T8.xml").find("TemplateID=\"9\""), std::string::npos)
      << "a template's own template list is written too";
}

// Whatever allocation fails, parsing ends with a result and leaks nothing;
// a page whose layers are not all read never writes its Content from them.
TEST(ParseContents, FailedAllocationsEndCleanly) {
  const std::string content =
      OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"2\"><ofd:TextObject ID=\"3\"/><ofd:PageBlock ID=\"4\">"
                      "<ofd:PathObject ID=\"5\"/></ofd:PageBlock></ofd:Layer><ofd:Layer ID=\"6\" Foo=\"x\"/>"
                      "</ofd:Content><ofd:Actions><ofd:Action><ofd:URI URI=\"u\"/></ofd:Action></ofd:Actions>");
  LoadedDocument loaded(OnePage(content));
  ASSERT_EQ(loaded.result, 0);
  std::string before = loaded.opened.Read("/Doc_0/Pages/Page_0/Content.xml");
  bool succeeded = false;
  for (long n = 0; !succeeded && n < 2000; ++n) {
    page_test::TestPage page;
    ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
    int result;
    {
      CA_ScopedAllocationFailure failing(n);
      result = page.ParseContents();
    }
    succeeded = result == 1;
    if (succeeded) {
      EXPECT_EQ(Outline(&page), "LAYER 2 1 0\n0 TextObject 3\n0 PageBlock 4\n1 PathObject 5\nLAYER 6 1 0\n");
    }
    page.SetContentModified(1);
    page.FlushToPackage(0);
    std::string after = loaded.opened.Read("/Doc_0/Pages/Page_0/Content.xml");
    if (!succeeded) {
      EXPECT_EQ(after, before) << n;
    }
    EXPECT_NE(after.find("ID=\"5\""), std::string::npos) << n;
    EXPECT_NE(after.find("Foo=\"x\""), std::string::npos) << n;
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
