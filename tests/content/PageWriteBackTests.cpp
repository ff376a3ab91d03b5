// Writing a page back: the Content from the layers, template references,
// actions, and what the part held that the model does not read, kept.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"

using content_test::Outline;
using content_test::ParsedPage;
using ofdkit_test::OFDPart;
using page_test::LoadedDocument;
using page_test::OnePage;

namespace {

// The absolute location of the one page that OnePage builds, used for reading, overwriting and
// parsing the part.
const char kPart[] = "/Doc_0/Pages/Page_0/Content.xml";

// A page of the loaded document, parsed, with its part at hand.
struct Parsed {
  // Declared before the page on purpose: members are destroyed in reverse order, so the page goes
  // first, while its document still exists.
  LoadedDocument loaded;
  std::unique_ptr<page_test::TestPage> page;
  // A constructor cannot use ASSERT, so a failure is recorded and page stays null. That is why the
  // tests check p.page before they use it.
  explicit Parsed(const std::vector<ofdkit_test::ZipFixtureEntry>& entries) : loaded(entries) {
    EXPECT_EQ(loaded.result, 0);
    if (loaded.result == 0) page = ParsedPage(loaded.get());
    EXPECT_NE(page, nullptr);
  }
  // Reads the package anew at each call, so the text is that of the latest flush. Keep a copy, as
  // the tests do, to compare two flushes.
  std::string Part() { return loaded.opened.Read(kPart); }
  // The part as written, parsed; null when it does not parse.
  ofdkit_test::XMLDocPtr Written() { return loaded.ParsePart(kPart); }
};

TEST(PageWriteBack, AddedLayersAreSavedAndReadAgain) {
  Parsed p(OnePage(OFDPart("Page",
                           "<ofd:Content><ofd:Layer ID=\"2\"><ofd:TextObject ID=\"3\"/></ofd:Layer>"
                           "<ofd:Layer ID=\"4\" Type=\"Foreground\"/></ofd:Content>")));
  ASSERT_NE(p.page, nullptr);
  // Creating a layer takes an ID from the document but does not put the layer into the page. The
  // page stays unmodified, even while the layer is being set up, until AddLayer.
  COFD_Layer* added = COFD_Layer::Create(p.page.get());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetID(), 51u) << "MaxUnitID is 50";
  added->SetZOrderType(OFD_ZORDER_BACKGROUND);
  added->SetDrawParam(9);
  EXPECT_EQ(p.page->IsModified(), 0);
  ASSERT_EQ(p.page->AddLayer(added), 1);
  EXPECT_EQ(added->GetPage(), p.page.get());
  EXPECT_EQ(p.page->IsModified(), 1);
  // Adding the same layer twice is refused, so a layer cannot appear twice in the written Content.
  EXPECT_EQ(p.page->AddLayer(added), 0) << "a layer the page holds already";
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.page->IsModified(), 0);

  // Opens the flushed package again, so the comparison rests on what was written and not on
  // objects still in memory.
  content_test::Reopened reopened(p.loaded.package());
  std::unique_ptr<COFD_Page> again = reopened.ParsedPage(0);
  ASSERT_NE(again, nullptr);
  // A LAYER line gives ID, z-order and draw parameter: "LAYER 51 0 9" is the added background
  // layer with draw parameter 9. Layer 2 had no Type and reads as z-order 1, and Foreground reads
  // as 2.
  EXPECT_EQ(Outline(again.get()), "LAYER 2 1 0\n0 TextObject 3\nLAYER 4 2 0\nLAYER 51 0 9\n");
}

TEST(PageWriteBack, ASecondFlushWithoutChangeWritesTheSameBytes) {
  Parsed p(OnePage(OFDPart("Page",
                           "<ofd:Content><ofd:Layer ID=\"2\" Type=\"Body\"><ofd:PathObject ID=\"3\" "
                           "Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData>"
                           "</ofd:PathObject></ofd:Layer></ofd:Content>")));
  ASSERT_NE(p.page, nullptr);
  // Nothing was edited; setting the flag by hand makes the flush write the Content anew from the
  // model.
  p.page->SetContentModified(1);
  p.page->FlushToPackage(0);
  std::string first = p.Part();
  // The path data is written from the parsed path and not copied: it gains a blank after the last
  // number. The first flush may therefore differ from the source, and the test compares the second
  // flush with the first.
  EXPECT_NE(first.find("<ofd:PathObject ID=\"3\" Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0 L 1 1 "
                       "</ofd:AbbreviatedData></ofd:PathObject>"),
            std::string::npos)
      << first;
  p.page->SetContentModified(1);
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.Part(), first);
  // Nothing changed since: nothing is written at all.
  p.loaded.opened.Write(kPart, "sentinel");
  // The flag was cleared by the flush before, so this one must leave the part alone. Had it
  // written, the sentinel would be gone.
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.Part(), "sentinel");
}

TEST(PageWriteBack, TemplateReferences) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries =
      OnePage(OFDPart("Page",
                      "<ofd:Template TemplateID=\"7\" ZOrder=\"Body\"/><ofd:Template TemplateID=\"8\"/>"
                      "<ofd:Content/>"),
              "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Tpl/T.xml\"/><ofd:TemplatePage ID=\"8\" BaseLoc=\"Tpl/T.xml\" "
              "ZOrder=\"Foreground\"/>");
  // Both templates name this one part. The test is about the references, so the part can be empty.
  entries.push_back({"Doc_0/Tpl/T.xml", OFDPart("Page", "")});
  Parsed p(entries);
  ASSERT_NE(p.page, nullptr);
  // Template changes have a flag of their own. IsModified stays 0, yet the flush below must still
  // write, so IsModified alone does not tell whether a page has something to save.
  p.page->RemoveAllTemplatePage();
  EXPECT_EQ(p.page->GetTemplatePageCount(), 0);
  EXPECT_EQ(p.page->IsModified(), 0) << "the templates-modified flag is not part of it";
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.Part().find("Template"), std::string::npos);

  // Templates of z-order 0 are written Background, and references lead the page.
  COFD_TemplatePage* seven = p.loaded->GetTemplateByID(7);
  // The list is empty here, so -1 makes template 8 its first entry. Index 0 then puts 7 in front
  // of it, and the second insert of 7 changes nothing, although index 5 lies past the end: the
  // count stays 2 and 7 stays first.
  p.page->InsertTemplatePage(p.loaded->GetTemplateByID(8), -1);
  p.page->InsertTemplatePage(seven, 0);
  p.page->InsertTemplatePage(seven, 5);
  ASSERT_EQ(p.page->GetTemplatePageCount(), 2);
  EXPECT_EQ(p.page->GetTemplatePage(0), seven);
  p.page->FlushToPackage(0);
  ofdkit_test::XMLDocPtr written = p.Written();
  ASSERT_NE(written, nullptr);
  ICA_XMLNode* root = written->GetRoot();
  ASSERT_EQ(root->CountElements("Template"), 2);
  EXPECT_EQ(root->GetChild(0)->GetAttrInteger("TemplateID"), 7);
  // The z-order comes from the template itself. Template 7 declares none and is written as
  // Background, not as the Body of the reference that was removed; 8 brings Foreground from its
  // declaration.
  EXPECT_STREQ(root->GetChild(0)->GetAttrValue("ZOrder").c_str(), "Background");
  EXPECT_STREQ(root->GetChild(1)->GetAttrValue("ZOrder").c_str(), "Foreground");
  EXPECT_STREQ(root->GetChild(2)->GetTag().c_str(), "Content");
}

TEST(PageWriteBack, RuntimeLayersAreNeverWrittenAndMarkNothing) {
  Parsed p(OnePage(OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"2\"/></ofd:Content>")));
  ASSERT_NE(p.page, nullptr);
  // The second argument makes the layer a runtime layer, which exists for the running program and
  // not for the file.
  COFD_Layer* runtime = COFD_Layer::Create(p.page.get(), 1);
  ASSERT_NE(runtime, nullptr);
  // Runtime IDs lie more than 1000000 above the document's MaxUnitID of 50, well away from IDs
  // such as 51 that go to layers to be saved.
  EXPECT_GT(runtime->GetID(), 50u + 1000000u);
  ASSERT_EQ(p.page->AddLayer(runtime), 1);
  EXPECT_EQ(p.page->IsModified(), 0);
  p.page->RemoveLayer(runtime);
  EXPECT_EQ(p.page->IsModified(), 0);
  runtime = COFD_Layer::Create(p.page.get(), 1);
  ASSERT_EQ(p.page->InsertLayer(0, runtime), 1);
  // Needed because the runtime layer does not mark the page. Without it the flush would write
  // nothing, and the checks below would pass on the part as it was before.
  p.page->SetContentModified(1);
  p.page->FlushToPackage(0);
  ofdkit_test::XMLDocPtr written = p.Written();
  ASSERT_NE(written, nullptr);
  ICA_XMLNode* content = written->GetRoot()->GetElement("Content");
  ASSERT_NE(content, nullptr);
  ASSERT_EQ(content->CountChildren(), 1);
  // The runtime layer sits at index 0 in the page, but the first and sole child written is layer
  // 2.
  EXPECT_EQ(content->GetChild(0)->GetAttrInteger("ID"), 2);
}

// The writer's elements for pages and layers.
TEST(PageWriteBack, TheWritersElements) {
  Parsed p(OnePage(OFDPart("Page", "<ofd:Content><ofd:Layer ID=\"2\" Type=\"Body\"/></ofd:Content>")));
  ASSERT_NE(p.page, nullptr);
  COFD_ContentSerialize writer;
  // The writer builds detached elements, which the caller must release; the page's own part is not
  // touched.
  ICA_XMLNode* layer = writer.CreateXmlNodeFromLayer(p.page->GetLayer(0));
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->GetQualifiedName().c_str(), "ofd:Layer");
  // Body is the default, so it is left out even though the source stated Type="Body". Reading the
  // element again gives the same layer.
  ASSERT_EQ(layer->CountAttrs(), 1) << "a Body layer without DrawParam has neither attribute";
  EXPECT_STREQ(layer->GetAttrName(0).c_str(), "ID");
  layer->Release();

  COFD_Layer* runtime = COFD_Layer::Create(p.page.get(), 1);
  runtime->SetZOrderType(OFD_ZORDER_FOREGROUND);
  // Asked for directly, a runtime layer does get an element, with its Type but without its ID,
  // since that ID has no meaning in a file. Leaving the layer out is done one level up, when the
  // page is written.
  ICA_XMLNode* runtimeLayer = writer.CreateXmlNodeFromLayer(runtime);
  ASSERT_NE(runtimeLayer, nullptr);
  EXPECT_STREQ(runtimeLayer->GetAttrValue("Type").c_str(), "Foreground");
  EXPECT_FALSE(runtimeLayer->HasAttr("ID"));
  runtimeLayer->Release();
  p.page->RemoveLayer(p.page->GetLayer(0));
  p.page->AddLayer(runtime);
  ICA_XMLNode* content = writer.CreateXmlNodeFromPage(p.page.get());
  ASSERT_NE(content, nullptr);
  EXPECT_STREQ(content->GetQualifiedName().c_str(), "ofd:Content");
  // The Content element itself is still made, so a page left without layers to save gets an empty
  // Content and not a null result.
  EXPECT_EQ(content->CountChildren(), 0) << "a page whose only layer is runtime";
  content->Release();

  COFD_PageBlock* block = COFD_PageBlock::Create(p.page.get());
  block->SetName(L"n");
  // The caller chooses the element's name and the writer adds the ofd prefix, so one block can
  // serve under different names. The block was not given to a page, so the test releases it
  // itself.
  ICA_XMLNode* appearance = writer.CreateXmlNodeFromPageBlock(block, "Appearance");
  ASSERT_NE(appearance, nullptr);
  EXPECT_STREQ(appearance->GetQualifiedName().c_str(), "ofd:Appearance");
  EXPECT_EQ(appearance->GetAttrInteger("ID"), int(block->GetID()));
  EXPECT_STREQ(appearance->GetAttrValue("Name").c_str(), "n");
  appearance->Release();
  block->Release();
}

// Kept elements come back as read, also with the namespaces they had from
// the elements written anew; what the model does not read stays.
TEST(PageWriteBack, WhatIsNotReadIsWrittenBackAsRead) {
  // An element the model does not know. Its prefix x is declared on the Layer around it and not on
  // itself, which makes it depend on an element that is written anew.
  const std::string thing = "<x:Thing ID=\"8\" x:mode=\"on\"><x:Part>text</x:Part></x:Thing>";
  // Places unknown attributes on Content, Layer and PageBlock and unknown elements at two depths.
  // Each of them would be lost if the page were rebuilt from the model alone.
  Parsed p(
      OnePage(OFDPart("Page",
                      "<ofd:Content Extra=\"c\"><x:Note xmlns:x=\"urn:x\"/>"
                      "<ofd:Layer ID=\"2\" Foo=\"1\" xmlns:x=\"urn:x\"><ofd:PageBlock ID=\"0\" Bar=\"2\">" +
                          thing +
                          "<ofd:TextObject ID=\"9\" Size=\"3\"><ofd:TextCode X=\"0\" Y=\"1\">a &amp; b</ofd:TextCode>"
                          "</ofd:TextObject></ofd:PageBlock></ofd:Layer><ofd:Other/><ofd:Layer ID=\"3\"/></ofd:Content>"
                          "<ofd:Actions/>")));
  ASSERT_NE(p.page, nullptr);
  p.page->SetContentModified(1);
  p.page->FlushToPackage(0);
  std::string part = p.Part();
  // The Layer is written anew, so Thing now carries the declaration of x itself; otherwise its
  // prefix would be unbound. The inner Part inherits it and needs no declaration.
  EXPECT_NE(part.find("<x:Thing ID=\"8\" x:mode=\"on\" xmlns:x=\"urn:x\"><x:Part>text</x:Part></x:Thing>"),
            std::string::npos)
      << part;
  // The text must come back escaped exactly once: "&amp;" neither as a bare "&" nor as
  // "&amp;amp;".
  EXPECT_NE(part.find("<ofd:TextObject ID=\"9\" Size=\"3\"><ofd:TextCode X=\"0\" Y=\"1\">a &amp; b</ofd:TextCode>"),
            std::string::npos);
  ofdkit_test::XMLDocPtr written = p.Written();
  ASSERT_NE(written, nullptr);
  ICA_XMLNode* root = written->GetRoot();
  EXPECT_STREQ(root->GetChild(0)->GetTag().c_str(), "Content") << "Content stays before Actions";
  ICA_XMLNode* content = root->GetElement("Content");
  EXPECT_STREQ(content->GetAttrValue("Extra").c_str(), "c");
  ASSERT_EQ(content->CountChildren(), 4);
  // Unknown elements keep their places between the layers, so they are not gathered at the front
  // or the end.
  const char* order[] = {"Note", "Layer", "Other", "Layer"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(content->GetChild(i)->GetTag().c_str(), order[i]) << i;
  EXPECT_STREQ(content->GetChild(0)->GetNamespaceURI().c_str(), "urn:x");
  ICA_XMLNode* layer = content->GetChild(1);
  EXPECT_STREQ(layer->GetAttrValue("Foo").c_str(), "1");
  ICA_XMLNode* block = layer->GetElement("PageBlock");
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block->GetAttrValue("ID").c_str(), "0") << "an ID that reads as none stays as written";
  EXPECT_STREQ(block->GetAttrValue("Bar").c_str(), "2");
  ASSERT_NE(block->GetElement("Thing"), nullptr);
  EXPECT_STREQ(block->GetElement("Thing")->GetNamespaceURI().c_str(), "urn:x");

  // What was written reads back to the same objects and writes the same bytes.
  content_test::Reopened reopened(p.loaded.package());
  std::unique_ptr<COFD_Page> again = reopened.ParsedPage(0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Outline(again.get()), Outline(p.page.get()));
  again->SetContentModified(1);
  again->FlushToPackage(0);
  // Repeats the flush from the reopened page. Equal bytes show that the writing has settled: the
  // declaration of x is not added a second time, for instance.
  EXPECT_EQ(ofdkit_test::ReadPart(*reopened.package, kPart), part);
}

TEST(PageWriteBack, ActionsEditedInTheListAreWritten) {
  Parsed p(OnePage(OFDPart("Page",
                           "<ofd:Content/><ofd:Actions><ofd:Action Event=\"PO\"><ofd:URI URI=\"a\"/>"
                           "</ofd:Action></ofd:Actions>")));
  ASSERT_NE(p.page, nullptr);
  COFD_Actions* actions = p.page->GetActions();
  ASSERT_NE(actions, nullptr);
  COFD_ActionURI* uri = new COFD_ActionURI;
  uri->SetURI(L"b");
  // The list was obtained from the page and is edited without a call on the page, yet the page
  // must learn of it, or the flush would skip the change. The list takes over the new action.
  actions->AddAction(uri);
  EXPECT_EQ(p.page->IsModified(), 1);
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.page->IsModified(), 0);
  std::string part = p.Part();
  EXPECT_NE(part.find("URI=\"a\""), std::string::npos);
  EXPECT_NE(part.find("URI=\"b\""), std::string::npos);

  // The list the page holds, given again, stays and is written at once.
  actions->RemoveAction(0);
  // Passes the page the very list it already holds. SetActions must not free the old list before
  // taking the new one, as both are the same object here; the count of 1 is read through the same
  // pointer afterwards.
  p.page->SetActions(actions);
  EXPECT_EQ(p.page->GetActions(), actions);
  EXPECT_EQ(actions->GetActionCount(), 1);
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.Part().find("URI=\"a\""), std::string::npos);
  // Null drops the list, and the flush then removes the Actions element altogether instead of
  // leaving it empty.
  p.page->SetActions(nullptr);
  p.page->FlushToPackage(0);
  EXPECT_EQ(p.Part().find("Actions"), std::string::npos);
}

// Applies each edit to a page that has been through stage one alone. If an edit did not parse the
// page first, the flush would build the Content from a page without layers, and layer 2 would be
// missing from the outline.
TEST(PageWriteBack, EditsOfAnUnparsedPageParseItFirst) {
  const std::string content = OFDPart("Page",
                                      "<ofd:Content><ofd:Layer ID=\"2\"><ofd:TextObject ID=\"3\"/>"
                                      "</ofd:Layer></ofd:Content>");
  LoadedDocument loaded(OnePage(content));
  ASSERT_EQ(loaded.result, 0);
  struct Edit {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*edit)(COFD_Page*);
    const char* outline;
  };
  // The rows share one document. The ID 51 in the first outline therefore holds because no layer
  // was created in it before; a further row that creates one should not expect 51 again.
  const Edit edits[] = {
      {"AddLayer", [](COFD_Page* page) { page->AddLayer(COFD_Layer::Create(page)); },
       "LAYER 2 1 0\n0 TextObject 3\nLAYER 51 1 0\n"},
      {"SetContentModified", [](COFD_Page* page) { page->SetContentModified(1); }, "LAYER 2 1 0\n0 TextObject 3\n"},
      {"RemoveAllTemplatePage", [](COFD_Page* page) { page->RemoveAllTemplatePage(); },
       "LAYER 2 1 0\n0 TextObject 3\n"},
  };
  for (const Edit& e : edits) {
    // The row before has rewritten the part, so the original content is put back to give each edit
    // the same start.
    loaded.opened.Write(kPart, content);
    page_test::TestPage page;
    ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1) << e.what;
    e.edit(&page);
    page.FlushToPackage(0);
    EXPECT_EQ(page.IsParsed(), 1) << e.what;
    // Parses the flushed part into a second page, so the outline shows what was written and not
    // what the edited page holds.
    auto again = ParsedPage(loaded.get());
    ASSERT_NE(again, nullptr) << e.what;
    EXPECT_EQ(Outline(again.get()), e.outline) << e.what;
  }
}

// A page without the ofd prefix takes a Content that is read back whole.
TEST(PageWriteBack, APageInTheDefaultNamespace) {
  // The root binds the OFD namespace as the default and declares no ofd prefix, so elements
  // written with that prefix would be unbound here unless it is declared along with them.
  Parsed p(OnePage(std::string("<Page xmlns=\"") + page_test::kOFDNamespace +
                   "\"><Content><Layer ID=\"2\"><TextObject ID=\"3\"/></Layer></Content></Page>"));
  ASSERT_NE(p.page, nullptr);
  p.page->SetContentModified(1);
  p.page->FlushToPackage(0);
  ofdkit_test::XMLDocPtr written = p.Written();
  ASSERT_NE(written, nullptr);
  ICA_XMLNode* layer = written->GetRoot()->GetElement("Content")->GetElement("Layer");
  ASSERT_NE(layer, nullptr);
  // Elements are compared by namespace and not by prefix: the Layer written anew and the
  // TextObject inside it must both lie in the OFD namespace, however their names are spelled.
  EXPECT_STREQ(layer->GetNamespaceURI().c_str(), page_test::kOFDNamespace);
  ASSERT_NE(layer->GetElement("TextObject"), nullptr);
  EXPECT_STREQ(layer->GetElement("TextObject")->GetNamespaceURI().c_str(), page_test::kOFDNamespace);
}

}  // namespace
