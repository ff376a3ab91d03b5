// Document reduction on hand-made packages, checked after save and reopen:
// what nothing names goes, with the files it leaves empty and their
// CommonData entries; what any page, template, annotation, form, action or
// remaining resource names stays; nothing goes when a part that may name
// resources cannot be read.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "WriteBackFixture.h"
#include "base/XMLTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Document.h"
#include "support/DocumentPackageFixture.h"
#include "support/PackageFixture.h"

using doc_test::DocumentXml;
using doc_test::kDocRoot;
using doc_test::OFDXml;
using doc_test::ResXml;
using ofdkit_test::OFDPart;
using ofdkit_test::ZipFixtureEntry;

namespace {

// The attributes go straight behind the closing quote of Boundary, so they must begin with a
// space, as in " DrawParam=\"23\"". The children follow the path data, where the colours belong.
std::string Path(const std::string& attributes, const std::string& children = "") {
  return "<ofd:PathObject ID=\"900\" Boundary=\"0 0 10 10\"" + attributes +
         "><ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData>" + children + "</ofd:PathObject>";
}

// What is given as "before" stands ahead of Content; the tests use it for the PageRes entry.
std::string Page(const std::string& objects, const std::string& before = "") {
  return OFDPart("Page", before + "<ofd:Content><ofd:Layer ID=\"901\">" + objects + "</ofd:Layer></ofd:Content>");
}

// One document using its resources from every kind of part that may name
// one, with resources that nothing names beside them.
std::vector<ZipFixtureEntry> ReductionPackage() {
  // The colour spaces 2 and 9 and the draw parameters 20, 21 and 25 are named by nothing in this
  // package. Each other numbered document resource has exactly one user, so a kind of part that is
  // not searched shows up as one particular missing ID. A change to one of these references
  // changes the sets the tests expect.
  const std::string fill = "<ofd:FillColor ColorSpace=\"3\" Value=\"0 0 0\"/>";
  return {
      {"OFD.xml", OFDXml(kDocRoot)},
      {"Doc_0/Document.xml",
       DocumentXml("<ofd:CommonData><ofd:MaxUnitID>1000</ofd:MaxUnitID>"
                   "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                   "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
                   "<ofd:DocumentRes>Res_1.xml</ofd:DocumentRes>"
                   "<ofd:DocumentRes>Res/Res_2.xml</ofd:DocumentRes>"
                   "<ofd:TemplatePage ID=\"60\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>"
                   "</ofd:CommonData>"
                   "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
                   "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
                   "<ofd:Forms>Forms/Forms.xml</ofd:Forms>"
                   "<ofd:Actions><ofd:Action Event=\"DO\"><ofd:Sound ResourceID=\"8\"/></ofd:Action></ofd:Actions>")},
      {"Doc_0/PublicRes.xml",
       ResXml("<ofd:ColorSpaces>"
              "<ofd:ColorSpace ID=\"2\" Type=\"RGB\"/>"
              "<ofd:ColorSpace ID=\"3\" Type=\"RGB\"/>"
              "<ofd:ColorSpace ID=\"4\" Type=\"GRAY\"/>"
              "<ofd:ColorSpace ID=\"5\" Type=\"CMYK\"/>"
              "<ofd:ColorSpace ID=\"cs-text\" Type=\"RGB\"/>"
              "<ofd:ColorSpace ID=\"7\" Type=\"RGB\"/>"
              "<ofd:ColorSpace ID=\"9\" Type=\"RGB\" Profile=\"unused.icc\"/>"
              "</ofd:ColorSpaces>"
              "<ofd:MultiMedias><ofd:MultiMedia ID=\"8\" Type=\"Audio\"><ofd:MediaFile>s.wav</ofd:MediaFile>"
              "</ofd:MultiMedia></ofd:MultiMedias>")},
      {"Doc_0/Res/unused.icc", "icc"},
      {"Doc_0/Res/s.wav", "wav"},
      {"Doc_0/DocumentRes.xml", ResXml("<ofd:DrawParams><ofd:DrawParam ID=\"20\" LineWidth=\"1\"/></ofd:DrawParams>")},
      {"Doc_0/Res_1.xml", ResXml("<ofd:DrawParams><ofd:DrawParam ID=\"21\" LineWidth=\"1\"/></ofd:DrawParams>")},
      {"Doc_0/Res/Res_2.xml",
       ResXml("<ofd:DrawParams>"
              "<ofd:DrawParam ID=\"22\" LineWidth=\"2\"/>"
              "<ofd:DrawParam ID=\"23\" Relative=\"24\"/>"
              "<ofd:DrawParam ID=\"24\" LineWidth=\"3\"/>"
              "<ofd:DrawParam ID=\"25\" LineWidth=\"4\"/>"
              "</ofd:DrawParams>")},
      {"Doc_0/Pages/Page_0/Content.xml", Page(Path(" DrawParam=\"23\"", fill), "<ofd:PageRes>PageRes.xml</ofd:PageRes>")},
      {"Doc_0/Pages/Page_0/PageRes.xml",
       ResXml("<ofd:ColorSpaces><ofd:ColorSpace ID=\"30\" Type=\"RGB\"/></ofd:ColorSpaces>")},
      {"Doc_0/Tpls/Tpl_0/Content.xml", Page(Path("", "<ofd:FillColor ColorSpace=\"4\" Value=\"0\"/>"))},
      {"Doc_0/Annots/Annotations.xml",
       OFDPart("Annotations", "<ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>")},
      {"Doc_0/Annots/Page_0/Annotation.xml",
       OFDPart("PageAnnot", "<ofd:Annot ID=\"40\" Type=\"Highlight\"><ofd:Appearance Boundary=\"0 0 1 1\">" +
                                Path("", "<ofd:StrokeColor ColorSpace=\"7\" Value=\"0 0 0\"/>") +
                                "</ofd:Appearance></ofd:Annot>")},
      {"Doc_0/Forms/Forms.xml",
       OFDPart("Forms", "<ofd:Page PageID=\"1\"><ofd:FileLoc>Form_0.xml</ofd:FileLoc></ofd:Page>")},
      {"Doc_0/Forms/Form_0.xml",
       OFDPart("PageForm", "<ofd:Field ID=\"50\"><ofd:Style DrawParam=\"22\"><ofd:FillColor ColorSpace=\"5\"/>"
                           "</ofd:Style></ofd:Field>")},
  };
}

// The ID attributes of the resource elements a part holds, read as XML.
std::set<std::string> ResourceIDs(const std::string& part) {
  std::set<std::string> ids;
  // A part that is missing or does not parse gives an empty set, so the checks that expect an ID
  // fail instead of reading through null.
  xml_test::DocPtr doc = xml_test::Parse(part);
  if (!doc || !doc->GetRoot()) return ids;
  ICA_XMLNode* root = doc->GetRoot();
  // Goes exactly two levels down: the groups, such as ColorSpaces, and the resources in them.
  // Neither the groups' own attributes nor deeper elements such as MediaFile are looked at.
  for (int g = 0; g < root->CountChildren(); ++g)
    for (int r = 0; r < root->GetChild(g)->CountChildren(); ++r)
      ids.insert(root->GetChild(g)->GetChild(r)->GetAttrValue("ID").c_str());
  return ids;
}

std::string CommonDataOf(doc_test::ReopenedPackage& saved) {
  xml_test::DocPtr doc = xml_test::Parse(saved.Read("/Doc_0/Document.xml"));
  ICA_XMLNode* commonData = doc ? doc->GetRoot()->GetElement("CommonData") : nullptr;
  // Collects "tag=text " for each resource entry in document order, with a space after the last
  // one too. MaxUnitID and the template entries are passed over.
  std::string entries;
  // The null test sits in the loop condition, so a document without CommonData gives an empty
  // text.
  for (int i = 0; commonData && i < commonData->CountChildren(); ++i) {
    ICA_XMLNode* child = commonData->GetChild(i);
    if (child->GetTag() == "PublicRes" || child->GetTag() == "DocumentRes")
      entries += std::string(child->GetTag().c_str()) + "=" + child->GetText().c_str() + " ";
  }
  return entries;
}

// Reduces the first document of the package and gives the saved package.
std::vector<uint8_t> Reduced(const std::vector<ZipFixtureEntry>& entries, int* result = nullptr) {
  doc_test::LoadedDocument loaded(entries);
  // ASSERT_EQ cannot be used here, because it returns without a value and this function has to
  // give one back.
  EXPECT_EQ(loaded.result, 0);
  int reduced = loaded->ReduceDocument();
  if (result) *result = reduced;
  // The document is released before the package is saved, so that anything it still writes on
  // release is in the saved bytes. The other tests keep this order as well.
  loaded.document.reset();
  return doc_test::SavedBytes(*loaded.package());
}

}  // namespace

TEST(ReduceDocument, KeepsWhatAnyPartNamesAndDropsTheRest) {
  // Starts at 0, so the 1 asserted below must come from the reduction. 1 means that it was carried
  // out, 0 that it was given up.
  int result = 0;
  doc_test::ReopenedPackage saved(Reduced(ReductionPackage(), &result));
  ASSERT_EQ(result, 1);
  ASSERT_EQ(saved.result, 0);
  // 3 a page's colour, 4 the colour of a template no page uses, 5 a form
  // page's, 7 an annotation appearance's; "cs-text" is no number.
  EXPECT_EQ(ResourceIDs(saved.Read("/Doc_0/PublicRes.xml")), (std::set<std::string>{"3", "4", "5", "7", "8", "cs-text"}));
  // 22 a form page's style, 23 a page's, 24 the parent 23 inherits from.
  EXPECT_EQ(ResourceIDs(saved.Read("/Doc_0/Res/Res_2.xml")), (std::set<std::string>{"22", "23", "24"}));
  // Nothing names 30 either, but it belongs to a page's own resource file, and just the files of
  // the document are reduced.
  EXPECT_EQ(ResourceIDs(saved.Read("/Doc_0/Pages/Page_0/PageRes.xml")), (std::set<std::string>{"30"}));
  // Emptied files go, whatever they are called, with the entries naming them.
  EXPECT_EQ(saved->ExistStream("/Doc_0/DocumentRes.xml"), 0);
  EXPECT_EQ(saved->ExistStream("/Doc_0/Res_1.xml"), 0);
  // Of the three DocumentRes entries the one with draw parameters still in use is left. PublicRes
  // keeps its entry because it lost some of its resources, not all.
  EXPECT_EQ(CommonDataOf(saved), "PublicRes=PublicRes.xml DocumentRes=Res/Res_2.xml ");
  // A removed colour space takes its profile along; the Sound's media keeps its file.
  EXPECT_EQ(saved->ExistStream("/Doc_0/Res/unused.icc"), 0);
  EXPECT_EQ(saved->ExistStream("/Doc_0/Res/s.wav"), 1);

  std::unique_ptr<COFD_Document> document = saved.Load();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->GetPageCount(), 1);
  EXPECT_EQ(document->GetTemplateCount(), 1);
  // Looked up through the library after reopening, so the kept space is usable and not just
  // present in the text.
  EXPECT_NE(document->LoadColorSpaceByID(4), nullptr);
  EXPECT_EQ(document->LoadColorSpaceByID(2), nullptr);
}

TEST(ReduceDocument, ReducingAgainChangesNothing) {
  // The second reduction starts from the saved result of the first, not from the same document in
  // memory.
  doc_test::ReopenedPackage first(Reduced(ReductionPackage()));
  ASSERT_EQ(first.result, 0);
  {
    std::unique_ptr<COFD_Document> document = first.Load();
    ASSERT_NE(document, nullptr);
    // Finding nothing to remove still counts as a reduction carried out.
    EXPECT_EQ(document->ReduceDocument(), 1);
  }
  doc_test::ReopenedPackage second(doc_test::SavedBytes(*first.package));
  ASSERT_EQ(second.result, 0);
  // Compared as text, so even a harmless reordering or rewriting of the entries would fail here.
  for (const char* part : {"/Doc_0/Document.xml", "/Doc_0/PublicRes.xml", "/Doc_0/Res/Res_2.xml"})
    EXPECT_EQ(second.Read(part), first.Read(part)) << part;
}

TEST(ReduceDocument, AnnotationPageAddedBeforeStaysListed) {
  doc_test::LoadedDocument loaded(ReductionPackage());
  ASSERT_EQ(loaded.result, 0);
  COFD_Annotations* annotations = loaded->GetAnnotations();
  ASSERT_NE(annotations, nullptr);
  // The index is read before the page is added, so the list holds the page from the package first
  // and the new one after it.
  ASSERT_EQ(annotations->Load(), 1);
  COFD_AnnotationPage* added = annotations->AddAnnotationPage(1, 0);
  ASSERT_NE(added, nullptr);
  // Copied into a string of its own, since the annotation page does not outlive the document
  // released below.
  const std::string location = added->GetAnnotLoc().c_str();
  EXPECT_EQ(loaded->ReduceDocument(), 1);
  // The document keeps its index: what the host holds stays valid.
  EXPECT_EQ(loaded->GetAnnotations(), annotations);
  loaded.document.reset();
  doc_test::ReopenedPackage saved(doc_test::SavedBytes(*loaded.package()));
  std::unique_ptr<COFD_Document> document = saved.Load();
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->GetAnnotations(), nullptr);
  ASSERT_EQ(document->GetAnnotations()->Load(), 1);
  CCA_ArrayTemplate<COFD_AnnotationPage*> pages = document->GetAnnotations()->GetAnnotationPageAll(1);
  // Must hold before pages[1] is read. The two are the page from the package and the added one, in
  // that order.
  ASSERT_EQ(pages.GetSize(), 2);
  EXPECT_EQ(std::string(pages[1]->GetAnnotLoc().c_str()), location);
}

TEST(ReduceDocument, UnreadablePartsLeaveEveryResource) {
  // Each of these parts could name a resource. While one of them cannot be read, nobody can tell
  // what is unused, so the whole reduction has to stop.
  const struct {
    const char* name;
    const char* part;
  } cases[] = {
      {"annotation page", "Doc_0/Annots/Page_0/Annotation.xml"},
      {"form page", "Doc_0/Forms/Form_0.xml"},
      {"template", "Doc_0/Tpls/Tpl_0/Content.xml"},
      {"page", "Doc_0/Pages/Page_0/Content.xml"},
      {"page resources", "Doc_0/Pages/Page_0/PageRes.xml"},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so exactly one part is broken at a time.
    std::vector<ZipFixtureEntry> entries = ReductionPackage();
    for (ZipFixtureEntry& entry : entries)
      if (entry.name == c.part) entry.data = "<ofd:Broken";
    // Starts at 1, the opposite of the expected answer, so the 0 must have been set by the
    // reduction.
    int result = 1;
    doc_test::ReopenedPackage saved(Reduced(entries, &result));
    EXPECT_EQ(result, 0) << c.name;
    // Colour space 2 and the file DocumentRes.xml are what a successful reduction removes, so
    // their presence shows that nothing was taken out before it stopped.
    EXPECT_EQ(ResourceIDs(saved.Read("/Doc_0/PublicRes.xml")).count("2"), 1u) << c.name;
    EXPECT_EQ(saved->ExistStream("/Doc_0/DocumentRes.xml"), 1) << c.name;
  }
  // A part that is not there names nothing.
  std::vector<ZipFixtureEntry> entries = ReductionPackage();
  // The name occurs once in the list, so it does not matter that the loop passes over the entry
  // that moves into the erased place.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == "Doc_0/Forms/Form_0.xml") entries.erase(entries.begin() + long(i));
  int result = 0;
  doc_test::ReopenedPackage saved(Reduced(entries, &result));
  EXPECT_EQ(result, 1);
  // The form page was the one user of colour space 5. With that part gone the space counts as
  // unused and is removed.
  EXPECT_EQ(ResourceIDs(saved.Read("/Doc_0/PublicRes.xml")).count("5"), 0u);
}

TEST(ReduceDocument, StockSpacesAndSharedStreamsStay) {
  // The page resource file now holds image 31 in place of colour space 30, and DocumentRes.xml
  // holds image 20 in place of its draw parameter. Both images point at Doc_0/Res/img.png, and
  // nothing names image 20.
  std::vector<ZipFixtureEntry> entries = ReductionPackage();
  // A page resource naming the same media file as an unused document one.
  for (ZipFixtureEntry& entry : entries)
    if (entry.name == "Doc_0/Pages/Page_0/PageRes.xml")
      entry.data = ResXml("<ofd:MultiMedias><ofd:MultiMedia ID=\"31\" Type=\"Image\">"
                          "<ofd:MediaFile>../../Res/img.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>",
                          "");
    else if (entry.name == "Doc_0/DocumentRes.xml")
      entry.data = ResXml("<ofd:MultiMedias><ofd:MultiMedia ID=\"20\" Type=\"Image\">"
                          "<ofd:MediaFile>img.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
  entries.push_back({"Doc_0/Res/img.png", "png"});
  doc_test::LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  // Asked for before the reduction, so the document already holds the space when unused resources
  // are looked for.
  COFD_ColorSpace* gray = loaded->GetStockCS(OFD_COLORSPACE_GRAY);
  ASSERT_NE(gray, nullptr);
  // Kept as a number because the space cannot be asked once its document is released.
  const unsigned int grayID = gray->GetID();
  EXPECT_EQ(loaded->ReduceDocument(), 1);
  // Colours in memory point at the stock space: it stays, and is saved.
  EXPECT_EQ(loaded->GetStockCS(OFD_COLORSPACE_GRAY), gray);
  loaded.document.reset();
  doc_test::ReopenedPackage saved(doc_test::SavedBytes(*loaded.package()));
  EXPECT_EQ(ResourceIDs(saved.Read("/Doc_0/PublicRes.xml")).count(std::to_string(grayID)), 1u);
  // Image 20 was the only resource in this file, so the file goes. The picture stays, because
  // image 31 of the page still needs it.
  EXPECT_EQ(saved->ExistStream("/Doc_0/DocumentRes.xml"), 0);
  EXPECT_EQ(saved->ExistStream("/Doc_0/Res/img.png"), 1);
}

TEST(ReduceDocument, ResourceFilesOfOtherDocumentsStay) {
  // Both documents name one PublicRes outside their folders.
  const std::string commonData = "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                                 "<ofd:PublicRes>../Shared/PublicRes.xml</ofd:PublicRes></ofd:CommonData>";
  // Seen from the first document, colour space 2 is unused, as its page is empty. The only path
  // naming it is on the page of the second document, and both reach the same file through
  // "../Shared/PublicRes.xml".
  std::vector<ZipFixtureEntry> entries = {
      {"OFD.xml", ofdkit_test::OFDPart("OFD", "<ofd:DocBody>" + std::string(kDocRoot) +
                                                  "</ofd:DocBody><ofd:DocBody><ofd:DocRoot>Doc_1/Document.xml"
                                                  "</ofd:DocRoot></ofd:DocBody>",
                                       " Version=\"1.0\" DocType=\"OFD\"")},
      {"Doc_0/Document.xml", DocumentXml(commonData + doc_test::PagesXml({1}))},
      {"Doc_0/Pages/Page_0/Content.xml", Page("")},
      {"Doc_1/Document.xml", DocumentXml(commonData + doc_test::PagesXml({1}))},
      {"Doc_1/Pages/Page_0/Content.xml", Page(Path("", "<ofd:FillColor ColorSpace=\"2\"/>"))},
      {"Shared/PublicRes.xml", ResXml("<ofd:ColorSpaces><ofd:ColorSpace ID=\"2\" Type=\"RGB\"/></ofd:ColorSpaces>")},
  };
  // Reduced works on the first document alone. If it looked no further than that document, the
  // shared file would lose the space the second one draws with.
  doc_test::ReopenedPackage saved(Reduced(entries));
  EXPECT_EQ(ResourceIDs(saved.Read("/Shared/PublicRes.xml")), (std::set<std::string>{"2"}));
}

TEST(ReduceDocument, MemoryRunningOutNeverLosesAUsedResource) {
  bool sawFailure = false;
  // Every pass loads, reduces, saves and reopens the whole package, so the budget goes up in steps
  // of 7: 0, 7, 14 and so on, until a reduction succeeds.
  for (long budget = 0;; budget += 7) {
    ASSERT_LT(budget, 200000);
    doc_test::LoadedDocument loaded(ReductionPackage());
    ASSERT_EQ(loaded.result, 0);
    int result;
    {
      // Limits memory for the reduction alone. Loading before it and saving after it must work
      // normally, or the checks would say nothing about the reduction.
      CA_ScopedAllocationFailure failing(budget);
      result = loaded->ReduceDocument();
    }
    loaded.document.reset();
    doc_test::ReopenedPackage saved(doc_test::SavedBytes(*loaded.package()));
    // A reduction that was broken off must still leave a package that can be saved and opened.
    ASSERT_EQ(saved.result, 0) << budget;
    std::set<std::string> kept = ResourceIDs(saved.Read("/Doc_0/PublicRes.xml"));
    // Just the resources in use are checked. Whether an unused one is still there after a failure
    // is left open.
    for (const char* id : {"3", "4", "5", "7", "8"}) EXPECT_EQ(kept.count(id), 1u) << budget << " " << id;
    std::set<std::string> drawParams = ResourceIDs(saved.Read("/Doc_0/Res/Res_2.xml"));
    for (const char* id : {"22", "23", "24"}) EXPECT_EQ(drawParams.count(id), 1u) << budget << " " << id;
    // Stands after the checks, so the first successful pass is checked like the failed ones.
    if (result) break;
    sawFailure = true;
  }
  // Makes sure that memory did run out at least once before the success.
  EXPECT_TRUE(sawFailure);
}

TEST(ReduceDocument, PackagePartsAnUnusedResourceNamesStay) {
  // A document at the package root whose unused media names the package's
  // encryption list: removing it would turn the package into a plain one.
  const std::string list = OFDPart("EncryptList", "<ofd:Encrypt Type=\"BlockEncrypt\"/>");
  // Document.xml lies beside OFD.xml, so the document's resources and the package's own parts
  // share one folder. Media 5 points at the encryption list and media 6 at an ordinary file, and
  // no page names either of them.
  std::vector<ZipFixtureEntry> entries = {
      {"OFD.xml", OFDXml("<ofd:DocRoot>Document.xml</ofd:DocRoot>")},
      {"EncryptList.xml", list},
      {"Document.xml", DocumentXml("<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                                   "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>" +
                                   doc_test::PagesXml({1}))},
      {"Pages/Page_0/Content.xml", Page("")},
      {"PublicRes.xml", ResXml("<ofd:MultiMedias>"
                               "<ofd:MultiMedia ID=\"5\" Type=\"Video\"><ofd:MediaFile>/EncryptList.xml</ofd:MediaFile>"
                               "</ofd:MultiMedia><ofd:MultiMedia ID=\"6\" Type=\"Video\"><ofd:MediaFile>/v.mp4"
                               "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>",
                               "")},
      {"v.mp4", "video"},
  };
  ofdkit_test::OpenedPackage opened(entries);
  ASSERT_EQ(opened.result, -7);
  // Has to come before LoadDocument: the package is opened in two steps here, and the first one
  // answered -7.
  ASSERT_EQ(opened->LoadEncryptStream(), 0);
  std::unique_ptr<COFD_Document> document(opened->LoadDocument(0, -1));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->ReduceDocument(), 1);
  document.reset();
  std::vector<uint8_t> saved = ofdkit_test::SavedBytes(*opened);
  ASSERT_FALSE(saved.empty());
  COFD_Package reopened;
  // The same answer as for the original package shows that it is still opened in two steps, which
  // depends on the list being there.
  ASSERT_EQ(reopened.LoadFromBuffer(saved.data(), unsigned(saved.size()), ""), -7);
  EXPECT_EQ(ofdkit_test::ReadPart(reopened, "/EncryptList.xml"), list);
  // The other media file goes, and so does the file both elements left empty.
  EXPECT_EQ(reopened.ExistStream("/v.mp4"), 0);
  // Media 5 is removed as an element although the part it named is kept, so PublicRes.xml ends up
  // empty and goes as well.
  EXPECT_EQ(reopened.ExistStream("/PublicRes.xml"), 0);
}
