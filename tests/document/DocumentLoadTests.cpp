// Loading a document from its DocBody: the location and directory of
// Document.xml, its failures and error bits, the counters read from CommonData
// and DocInfo, the page and template lists, and the version it is read at.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/forms/COFD_Forms.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Signatures.h"

using doc_test::DocumentXml;
using doc_test::kDocRoot;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using doc_test::ResXml;
using ofdkit_test::ZipFixtureEntry;

namespace {

// docBodyExtra goes in front of DocRoot in the DocBody. Pages named in documentBody have no
// content parts here, and the tests that expect error bits of 0 show that loading the list does
// not miss them.
std::vector<ZipFixtureEntry> OneDocument(const std::string& documentBody, const std::string& docBodyExtra = "") {
  return {{"OFD.xml", OFDXml(docBodyExtra + kDocRoot)}, {"Doc_0/Document.xml", DocumentXml(documentBody)}};
}

std::string CommonData(const std::string& body) { return "<ofd:CommonData>" + body + "</ofd:CommonData>"; }

std::string MaxUnitID(unsigned id) { return "<ofd:MaxUnitID>" + std::to_string(id) + "</ofd:MaxUnitID>"; }

// Takes the counter as text so that tests can pass values that are not whole numbers, such as
// "12.7" or "nan".
std::string DocInfoWithCounter(const std::string& value) {
  return "<ofd:DocInfo><ofd:CustomDatas><ofd:CustomData Name=\"MaxUnitID\">" + value +
         "</ofd:CustomData></ofd:CustomDatas></ofd:DocInfo>";
}

}  // namespace

TEST(DocumentLoad, DocRootGivesLocationAndDirectory) {
  LoadedDocument nested(OneDocument(PagesXml({1})));
  ASSERT_EQ(nested.result, 0);
  // The relative DocRoot becomes an absolute location, and the directory has no slash at its end.
  // A page's BaseLoc is resolved against it: Pages/Page_0/Content.xml becomes
  // /Doc_0/Pages/Page_0/Content.xml.
  EXPECT_EQ(nested->GetDocDir(), "/Doc_0");
  EXPECT_NE(nested->GetXMLNode(), nullptr);
  EXPECT_EQ(nested->GetXMLNode()->GetTag(), "Document");
  EXPECT_EQ(nested->GetPackage(), nested.package());
  EXPECT_EQ(nested->GetPageLoc(nested->GetPage(0)), "/Doc_0/Pages/Page_0/Content.xml");
  EXPECT_EQ(nested.ErrorBits(), 0);

  // A Document.xml at the package root keeps the directory empty; its parts
  // are still found from the root.
  LoadedDocument top({{"OFD.xml", OFDXml("<ofd:DocRoot>Document.xml</ofd:DocRoot>")},
                      {"Document.xml", DocumentXml(CommonData("<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>") +
                                                   PagesXml({1}))},
                      {"PublicRes.xml", ResXml("", "")}});
  ASSERT_EQ(top.result, 0);
  EXPECT_EQ(top->GetDocDir(), "");
  EXPECT_EQ(top->GetPageLoc(top->GetPage(0)), "/Pages/Page_0/Content.xml");
  ASSERT_EQ(top->GetResDocCount(), 1);
  EXPECT_EQ(top->GetResDoc(0)->GetResLoc(), "/PublicRes.xml");
  EXPECT_EQ(top.ErrorBits(), 0);
}

TEST(DocumentLoad, ForeignNamespaceOrPrefixLoadsWithBit1) {
  // Each case departs from the usual form in one way: a different namespace URI under the usual
  // prefix, the right URI under another prefix, and the right URI with no prefix at all.
  struct Case {
    const char* prefix;
    const char* uri;
  } cases[] = {{"ofd", "http://www.ofdspec.org"}, {"x", doc_test::kOFDNamespace}, {"", doc_test::kOFDNamespace}};
  for (const Case& c : cases) {
    // The elements must carry the same prefix as the root built by DocumentXml, or they would be
    // in no declared namespace. An empty prefix also drops the colon.
    std::string body = std::string("<") + (*c.prefix ? std::string(c.prefix) + ":" : "") + "Pages><" +
                       (*c.prefix ? std::string(c.prefix) + ":" : "") + "Page ID=\"1\" BaseLoc=\"P.xml\"/></" +
                       (*c.prefix ? std::string(c.prefix) + ":" : "") + "Pages>";
    LoadedDocument loaded({{"OFD.xml", OFDXml(kDocRoot)}, {"Doc_0/Document.xml", DocumentXml(body, c.prefix, c.uri)}});
    EXPECT_EQ(loaded.result, 0) << c.prefix << " " << c.uri;
    // An exact comparison, so no further bit may be set beside the namespace one. The page count
    // below shows that the content was read all the same.
    EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_NAMESPACE) << c.prefix << " " << c.uri;
    EXPECT_EQ(loaded->GetPageCount(), 1) << c.prefix << " " << c.uri;
  }
}

TEST(DocumentLoad, FailuresAndTheirBits) {
  // Document.xml missing: the package gives no document and bit 128.
  {
    // Goes through the package's LoadDocument, which reports failure as a null document plus the
    // package's error code. LoadedDocument, used further down, also gives the result number of the
    // load.
    ofdkit_test::OpenedPackage opened({{"OFD.xml", OFDXml(kDocRoot)}});
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened->LoadDocument(0, -1), nullptr);
    EXPECT_EQ(opened->GetErrorCode(), OFD_PARSE_PARTMISSING);
  }
  // Document.xml that does not parse: the same.
  {
    LoadedDocument loaded({{"OFD.xml", OFDXml(kDocRoot)}, {"Doc_0/Document.xml", "<ofd:Document"}});
    EXPECT_EQ(loaded.result, -2);
    EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);
  }
  // No DocRoot: no document, and no bit. An empty one names the package
  // root, which is no part: no document, and the missing part's bit.
  const struct {
    const char* docBody;
    int bits;
  } docRoots[] = {{"", 0}, {"<ofd:DocRoot></ofd:DocRoot>", OFD_PARSE_PARTMISSING}, {"<ofd:DocRoot/>", OFD_PARSE_PARTMISSING}};
  for (const auto& c : docRoots) {
    // Document.xml is in the package here, so a null document comes from DocRoot and not from an
    // absent part. The second load below leaves the part out and must end with the same bits.
    ofdkit_test::OpenedPackage opened({{"OFD.xml", OFDXml(c.docBody)}, {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))}});
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened->LoadDocument(0, -1), nullptr) << c.docBody;
    EXPECT_EQ(opened->GetErrorCode(), c.bits) << c.docBody;
    LoadedDocument loaded({{"OFD.xml", OFDXml(c.docBody)}});
    EXPECT_EQ(loaded.result, -2) << c.docBody;
    EXPECT_EQ(loaded.ErrorBits(), c.bits) << c.docBody;
  }
  // A document without pages loads but the package discards it.
  {
    ofdkit_test::OpenedPackage opened(OneDocument(CommonData(MaxUnitID(3))));
    // LoadedDocument gives result 0 for documents without pages, as the MaxUnitID tests rely on;
    // the null comes from the package's LoadDocument. The error code stays 0 because no part was
    // missing or unreadable.
    EXPECT_EQ(opened->LoadDocument(0, -1), nullptr);
    EXPECT_EQ(opened->GetErrorCode(), 0);
  }
}

TEST(DocumentLoad, MaxUnitIDRaisedByEachIDInTurn) {
  struct Case {
    // IDs are met in document order, and one above the counter sets it to that ID plus one. From
    // 57, the pages 59, 60 give 60, and then 60 is not above it. The pages 60, 59 give 61, and
    // then 59 changes nothing. So the same IDs in another order can end at another value.
    std::string body;
    // In the last case page ID 1 leaves the counter at 1, which shows that its start value without
    // CommonData is 1: from 0 the same page would have raised it to 2.
    unsigned maxUnitID;
    // The runtime counter starts 1000000 above the final MaxUnitID and the first ID is one more,
    // so 61 gives 1000062. That keeps runtime IDs clear of the persistent ones made next.
    unsigned firstRuntimeID;
  } cases[] = {
      {CommonData(MaxUnitID(57)) + PagesXml({3, 60}), 61, 1000062},
      {CommonData(MaxUnitID(57)) + PagesXml({59, 60}), 60, 1000061},
      {CommonData(MaxUnitID(57)) + PagesXml({60, 59}), 61, 1000062},
      // A template's ID counts too: the page's lower ID leaves the counter above the template.
      {CommonData(MaxUnitID(5) + "<ofd:TemplatePage ID=\"10\" BaseLoc=\"Tpl.xml\"/>") + PagesXml({9}), 11, 1000012},
      // CommonData without MaxUnitID starts from 0.
      {CommonData("") + PagesXml({4}), 5, 1000006},
      {CommonData("") , 0, 1000001},
      // Without CommonData the counter keeps its start value.
      {PagesXml({1}), 1, 1000002},
  };
  for (const Case& c : cases) {
    LoadedDocument loaded(OneDocument(c.body));
    // Stops the test on failure, since the lines after it use the loaded document.
    ASSERT_EQ(loaded.result, 0) << c.body;
    EXPECT_EQ(loaded->GetMaxUnitID(), c.maxUnitID) << c.body;
    EXPECT_EQ(loaded->MakeRuntimeIDForNextIndirectObject(), c.firstRuntimeID) << c.body;
  }
}

TEST(DocumentLoad, MaxUnitIDTextIsClamped) {
  // Text below the range gives 0 and text above it gives the largest unsigned value. Leading
  // digits count and the rest is dropped, so "12abc" is 12, while text with no leading digits is
  // 0. The documents have no pages, so nothing raises the value afterwards.
  struct Case {
    const char* text;
    unsigned expected;
  } cases[] = {{"-5", 0}, {"99999999999", 4294967295u}, {"4294967295", 4294967295u}, {"12abc", 12}, {"x", 0}};
  for (const Case& c : cases) {
    LoadedDocument loaded(OneDocument(CommonData(std::string("<ofd:MaxUnitID>") + c.text + "</ofd:MaxUnitID>")));
    ASSERT_EQ(loaded.result, 0) << c.text;
    EXPECT_EQ(loaded->GetMaxUnitID(), c.expected) << c.text;
  }
}

TEST(DocumentLoad, MetadataCounterFromDocInfo) {
  struct Case {
    // The text is read as a number with a fraction and cut down, not rounded: 12.7 gives 12 and
    // 4294967294.9 gives 4294967294. The value 4294967296 is one past the largest unsigned number
    // and so falls out of range.
    const char* datum;
    unsigned counter;
    unsigned nextID;
  } cases[] = {
      {"12.7", 12, 13},
      {"500", 500, 501},
      {"4294967294.9", 4294967294u, 4294967295u},
      // Values no counter can hold leave it unused: IDs count on from MaxUnitID.
      {"-3", 0, 11},
      {"4294967296", 0, 11},
      {"1e300", 0, 11},
      {"inf", 0, 11},
      {"nan", 0, 11},
      {"abc", 0, 11},
      // A counter behind MaxUnitID is raised to it before it is used.
      {"4", 4, 11},
  };
  for (const Case& c : cases) {
    LoadedDocument loaded(OneDocument(CommonData(MaxUnitID(10)), DocInfoWithCounter(c.datum)));
    ASSERT_EQ(loaded.result, 0) << c.datum;
    ASSERT_NE(loaded->GetMetadata(), nullptr);
    // Read before an ID is made, because making one moves the counter. For "4" it shows the stored
    // 4, while the next ID is 11: the counter is lifted to MaxUnitID 10 at that point and not
    // while loading.
    EXPECT_EQ(loaded->GetMetadataNextID(), c.counter) << c.datum;
    EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), c.nextID) << c.datum;
    // Tells which counter supplied the ID. With a metadata counter MaxUnitID stays 10; with 0 the
    // ID came from MaxUnitID, which is now 11.
    EXPECT_EQ(loaded->GetMaxUnitID(), c.counter ? 10u : 11u) << c.datum;
  }
  LoadedDocument without(OneDocument(CommonData(MaxUnitID(10))));
  // Without DocInfo there is no metadata object, and the counter of 0 stands for one that is not
  // in use.
  EXPECT_EQ(without->GetMetadata(), nullptr);
  EXPECT_EQ(without->GetMetadataNextID(), 0u);
}

TEST(DocumentLoad, PageAndTemplateLists) {
  // MaxUnitID starts at 20, above the IDs 2, 3, 5 and 6, so only the template with ID 40 can raise
  // it, to 41. Had the Other element with ID 99 been counted, the result would be 100.
  std::string body = CommonData(MaxUnitID(20) + "<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>"
                                                "<ofd:TemplatePage ID=\"3\" BaseLoc=\"T.xml\" BaseLocType=\"Package\"/>"
                                                "<ofd:TemplatePage ID=\"40\" BaseLoc=\"x.ofd\" BaseLocType=\"File\"/>") +
                     "<ofd:Pages><ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_0/Content.xml\"/><ofd:Other ID=\"99\"/>"
                     "<ofd:Page ID=\"6\" BaseLoc=\"/Doc_0/Elsewhere/Content.xml\"/><ofd:Page BaseLoc=\"P.xml\"/>"
                     "</ofd:Pages>";
  LoadedDocument loaded(OneDocument(body));
  ASSERT_EQ(loaded.result, 0);
  // The Other element takes no place in the list, but the page without an ID does, and its ID
  // reads as 0.
  ASSERT_EQ(loaded->GetPageCount(), 3);
  EXPECT_EQ(loaded->GetPageID(0), 5);
  EXPECT_EQ(loaded->GetPageID(1), 6);
  EXPECT_EQ(loaded->GetPageID(2), 0);
  // A BaseLoc with a leading slash is taken from the package root and is not put under the
  // document's directory again.
  EXPECT_EQ(loaded->GetPageLoc(loaded->GetPage(1)), "/Doc_0/Elsewhere/Content.xml");
  EXPECT_EQ(loaded->GetPageIndex(loaded->GetPage(1)), 1);
  // A page without ID cannot be found by its element.
  EXPECT_EQ(loaded->GetPageIndex(loaded->GetPage(2)), -1);
  EXPECT_EQ(loaded->GetPageIndexByID(6), 1);
  // 0 stands for a missing ID and matches nothing, even though GetPageID(2) has just returned 0
  // for a page in the list.
  EXPECT_EQ(loaded->GetPageIndexByID(0), -1);
  EXPECT_EQ(loaded->GetPageIndexByID(99), -1);
  // Out of range: 0 and null rather than reads past the lists.
  for (int index : {-1, 3, 1000}) {
    EXPECT_EQ(loaded->GetPageID(index), 0) << index;
    EXPECT_EQ(loaded->GetPage(index), nullptr) << index;
  }
  // The outside template is skipped (no host hook); its ID still raised
  // MaxUnitID, and the skipped element of another name did not.
  EXPECT_EQ(loaded->GetTemplateCount(), 2);
  EXPECT_EQ(loaded->GetMaxUnitID(), 41u);
}

TEST(DocumentLoad, ZQTarnelDocumentResFallsBackToDocumentResXml) {
  std::string body = CommonData(MaxUnitID(9) + "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                                               "<ofd:DocumentRes>PublicRes.xml</ofd:DocumentRes>") +
                     PagesXml({1});
  std::vector<ZipFixtureEntry> entries = OneDocument(body);
  // Each resource file holds one resource with an ID of its own, so looking up 2 and 3 tells which
  // of the files was read.
  entries.push_back({"Doc_0/PublicRes.xml", ResXml("<ofd:Fonts><ofd:Font ID=\"2\"/></ofd:Fonts>")});
  entries.push_back({"Doc_0/DocumentRes.xml", ResXml("<ofd:DrawParams><ofd:DrawParam ID=\"3\"/></ofd:DrawParams>")});
  // Without the flag the document entry names the public file, which is read
  // once and serves both entries.
  LoadedDocument plain(entries);
  ASSERT_EQ(plain->GetResDocCount(), 1);
  EXPECT_EQ(plain->GetResDoc(0)->GetResLoc(), "/Doc_0/PublicRes.xml");
  EXPECT_NE(plain->GetResource(2), nullptr);
  // DocumentRes.xml is in the package, but no entry in Document.xml names it, so its resource is
  // unknown. That is not an error and sets no bit.
  EXPECT_EQ(plain->GetResource(3), nullptr);
  EXPECT_EQ(plain.ErrorBits(), 0);

  // The arguments after the entries are the version position, with -1 for none asked for, and the
  // flag under test.
  LoadedDocument flagged(entries, -1, 1);
  // With the flag set, a document entry that names the same file as the public one is read from
  // DocumentRes.xml in the document's directory instead. The public file stays first in the list.
  ASSERT_EQ(flagged->GetResDocCount(), 2);
  EXPECT_EQ(flagged->GetResDoc(1)->GetResLoc(), "/Doc_0/DocumentRes.xml");
  ASSERT_NE(flagged->GetResource(3), nullptr);
  EXPECT_EQ(flagged->GetResource(3)->GetTag(), "DrawParam");
  EXPECT_EQ(flagged.ErrorBits(), 0);
}

TEST(DocumentLoad, ResourceFilesThatDoNotLoad) {
  std::string body = CommonData(MaxUnitID(9) + "<ofd:PublicRes>Missing.xml</ofd:PublicRes>"
                                               "<ofd:PublicRes>Broken.xml</ofd:PublicRes>"
                                               "<ofd:DocumentRes>Foreign.xml</ofd:DocumentRes>") +
                     PagesXml({1});
  std::vector<ZipFixtureEntry> entries = OneDocument(body);
  // This part exists but is cut off within its first tag, so it fails in parsing, whereas
  // Missing.xml fails in the lookup. Both failures end in the same bit.
  entries.push_back({"Doc_0/Broken.xml", "<ofd:Res"});
  entries.push_back({"Doc_0/Foreign.xml", ResXml("<Fonts><Font ID=\"2\"/></Fonts>", "", "", "urn:other")});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  // Missing and unparsable parts are skipped with bit 128; a foreign
  // namespace is used anyway with bit 1.
  ASSERT_EQ(loaded->GetResDocCount(), 1);
  EXPECT_EQ(loaded->GetResDoc(0)->GetResLoc(), "/Doc_0/Foreign.xml");
  EXPECT_NE(loaded->GetResource(2), nullptr);
  // Bits gather across the files: the two failed parts set 128 once, the foreign namespace adds 1,
  // and the total is 129. One bad file does not stop the ones after it from loading.
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING | OFD_PARSE_NAMESPACE);
}

TEST(DocumentLoad, DocInfoBecomesMetadata) {
  LoadedDocument loaded(
      OneDocument(PagesXml({1}), "<ofd:DocInfo><ofd:Title>T</ofd:Title><ofd:Author>A</ofd:Author></ofd:DocInfo>"));
  ASSERT_NE(loaded->GetMetadata(), nullptr);
  EXPECT_EQ(loaded->GetMetadata()->GetTitle(), L"T");
  EXPECT_EQ(loaded->GetMetadata()->GetAuthor(), L"A");
  // The metadata works on the DocInfo element of the DocBody itself and not on a copy: both
  // pointers are the same.
  EXPECT_EQ(loaded->GetDocBody()->GetElement("DocInfo"), loaded->GetMetadata()->GetXMLNode());
}

TEST(DocumentLoad, FileIDMapTakesOnlyItsOwnDirectory) {
  std::string ofd = std::string("<?xml version=\"1.0\"?><ofd:OFD xmlns:ofd=\"") + doc_test::kOFDNamespace +
                    "\" Version=\"1.0\"><ofd:DocBody><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot></ofd:DocBody>"
                    "<ofd:DocBody><ofd:DocRoot>Doc_10/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  // The names are chosen so that "/Doc_1" is also the start of "/Doc_10/..." and "/Doc_1x.xml".
  // Comparing the text without a slash after the directory would take those parts in as well.
  LoadedDocument loaded({{"OFD.xml", ofd},
                         {"Doc_1/Document.xml", DocumentXml(PagesXml({1}))},
                         {"Doc_1/Pages/Page_0/Content.xml", "<x/>"},
                         {"Doc_10/Document.xml", DocumentXml(PagesXml({1}))},
                         {"Doc_10/Pages/Page_0/Content.xml", "<x/>"},
                         {"Doc_1x.xml", "<x/>"}});
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetDocDir(), "/Doc_1");
  CCA_ObjMap<CCA_String, unsigned int>& map = loaded->GetFileIDMap();
  unsigned int id = 0;
  EXPECT_TRUE(map.Lookup("/OFD.xml", id));
  EXPECT_TRUE(map.Lookup("/Doc_1/Document.xml", id));
  EXPECT_TRUE(map.Lookup("/Doc_1/Pages/Page_0/Content.xml", id));
  EXPECT_FALSE(map.Lookup("/Doc_10/Document.xml", id));
  EXPECT_FALSE(map.Lookup("/Doc_10/Pages/Page_0/Content.xml", id));
  EXPECT_FALSE(map.Lookup("/Doc_1x.xml", id));
  // OFD.xml lies outside the directory but is entered too. With Document.xml and the page content
  // that makes three.
  EXPECT_EQ(map.GetCount(), 3);
  // Each location took its own file ID from the version list, OFD.xml first.
  ASSERT_TRUE(map.Lookup("/OFD.xml", id));
  EXPECT_EQ(id, 1u);
}

namespace {

// A DocBody with two versions: the original (Document.xml) and Index 2,
// whose DocVersion part names Document_2.xml and lists three files.
std::vector<ZipFixtureEntry> TwoVersions(const char* currentOn) {
  // currentOn is compared with the Index values "0" and "2"; other text leaves both versions
  // without Current. The second version has position 1, Index 2 and ID 7, so a mix-up of the three
  // numbers shows. One BaseLoc is relative and one absolute, and both are resolved from the
  // package root.
  std::string versions = std::string("<ofd:Versions>") +
                         "<ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"" +
                         (std::string(currentOn) == "0" ? " Current=\"true\"" : "") + "/>" +
                         "<ofd:Version ID=\"7\" Index=\"2\" BaseLoc=\"/Doc_0/Versions/Version_2.xml\"" +
                         (std::string(currentOn) == "2" ? " Current=\"true\"" : "") + "/></ofd:Versions>";
  std::string original = std::string("<?xml version=\"1.0\"?><ofd:DocVersion xmlns:ofd=\"") + doc_test::kOFDNamespace +
                         "\" ID=\"1\"><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocVersion>";
  // The third File has no ID: it still counts as an entry of the file map but cannot raise the
  // highest record ID, which stays 11.
  std::string second = std::string("<?xml version=\"1.0\"?><ofd:DocVersion xmlns:ofd=\"") + doc_test::kOFDNamespace +
                       "\" ID=\"7\" Version=\"v2\" Name=\"second\" CreationDate=\"2024-01-02\">"
                       "<ofd:FileList><ofd:File ID=\"3\">/Doc_0/Document_2.xml</ofd:File>"
                       "<ofd:File ID=\"11\">/Doc_0/PublicRes.xml</ofd:File><ofd:File>/Doc_0/X.xml</ofd:File>"
                       "</ofd:FileList><ofd:DocRoot>/Doc_0/Document_2.xml</ofd:DocRoot></ofd:DocVersion>";
  // The DocBody's own DocRoot names Document.xml whichever version is current. The two document
  // files have one and two pages, so the page count tells which of them was read.
  return {{"OFD.xml", OFDXml(std::string(kDocRoot) + versions)},
          {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))},
          {"Doc_0/Document_2.xml", DocumentXml(PagesXml({1, 2}))},
          {"Doc_0/Versions/Version.xml", original},
          {"Doc_0/Versions/Version_2.xml", second}};
}

}  // namespace

TEST(DocumentLoad, VersionChosenByIndexOrCurrent) {
  struct Case {
    // This is an Index as passed to TwoVersions, while versionIndex and loadedPosition below are
    // positions in the list. The last case asks for position 5, which does not exist, and falls
    // back to the version with Index 0 at position 0.
    const char* current;
    int versionIndex;
    int loadedPosition;
    int pages;
  } cases[] = {
      {"2", -1, 1, 2},  // the current version
      {"", -1, 0, 1},   // none current: the first
      {"2", 0, 0, 1},   // asked for by position
      {"0", 1, 1, 2},
      {"0", 5, 0, 1},   // out of range: the current one
  };
  for (const Case& c : cases) {
    LoadedDocument loaded(TwoVersions(c.current), c.versionIndex);
    ASSERT_EQ(loaded.result, 0) << c.current << " " << c.versionIndex;
    ASSERT_EQ(loaded->GetVersionCount(), 2);
    EXPECT_EQ(loaded->GetVersionNum(loaded->GetLoadedVersion()), c.loadedPosition) << c.current << c.versionIndex;
    EXPECT_EQ(loaded->GetPageCount(), c.pages) << c.current << " " << c.versionIndex;
    // The version at position 0, whose Index is 0, counts as the original, whether it was asked
    // for or became the default.
    EXPECT_EQ(loaded->IsLoadedOriginalVersion(), c.loadedPosition == 0 ? 1 : 0);
  }
}

TEST(DocumentLoad, VersionListIsReadOnceAndShared) {
  LoadedDocument loaded(TwoVersions("2"));
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* second = loaded->GetVersion(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetVersionID(), 7u);
  EXPECT_EQ(second->GetIndex(), 2);
  EXPECT_EQ(second->GetVersion(), L"v2");
  EXPECT_EQ(second->GetName(), L"second");
  EXPECT_EQ(second->GetCreationDate(), L"2024-01-02");
  EXPECT_EQ(second->GetDocRoot(), "/Doc_0/Document_2.xml");
  // The highest ID in this version's own file list of 3, 11 and one entry without an ID.
  EXPECT_EQ(second->GetMaxRecordID(), 11u);
  EXPECT_EQ(second->GetFileMap().GetCount(), 3);
  EXPECT_EQ(loaded->GetVersionByID(7), second);
  EXPECT_EQ(loaded->GetVersionByID(8), nullptr);
  EXPECT_EQ(loaded->GetVersion(2), nullptr);
  // A version is loaded, so this is the version's map with its three files and not the one the
  // document keeps for itself.
  EXPECT_EQ(loaded->GetFileIDMap().GetCount(), 3);
  // The list's counters: highest Index 2, highest file ID the largest File ID
  // (11) before the document took IDs for its own file-ID map.
  COFD_Versions* versions = loaded.package()->GetOFDVersions(loaded->GetDocBody());
  EXPECT_EQ(versions->GetMaxIndex(), 2);
  // Just a lower bound, because how far the counter has moved depends on how many locations the
  // document entered in its own map.
  EXPECT_GT(versions->GetMaxFileID(), 11u);

  // A second document of the DocBody shares the versions.
  COFD_Document* again = loaded->LoadDocumentWithVersion(0);
  ASSERT_NE(again, nullptr);
  // The same object, so the versions do not belong to a single document. After this document is
  // deleted, the load of position 1 below still finds its version and its two pages.
  EXPECT_EQ(again->GetVersion(1), second);
  EXPECT_EQ(again->GetPageCount(), 1);
  delete again;
  std::unique_ptr<COFD_Document> later(loaded->LoadDocumentWithVersion(1));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->GetPageCount(), 2);
}

TEST(DocumentLoad, LoadedVersionNamesTheDocumentLocation) {
  LoadedDocument loaded(TwoVersions("2"));
  ASSERT_EQ(loaded.result, 0);
  // The answer is the DocRoot of the loaded version, although the DocRoot in the DocBody names
  // Document.xml.
  EXPECT_EQ(loaded.package()->GetDocLoc(loaded->GetDocBody()), "/Doc_0/Document_2.xml");
  LoadedDocument original(TwoVersions("0"));
  EXPECT_EQ(original.package()->GetDocLoc(original->GetDocBody()), "/Doc_0/Document.xml");
}

TEST(DocumentLoad, SaveOptimizeRaisesThePackageVersion) {
  struct Case {
    // Turning the flag on lifts a version below 1.1 to 1.1, and an empty version counts as below.
    // A higher one such as 1.2 is not lowered, and a flag of 0 leaves the text alone.
    const char* version;
    int flag;
    const wchar_t* after;
  } cases[] = {{"1.0", 1, L"1.1"}, {"1.2", 1, L"1.2"}, {"1.1", 1, L"1.1"}, {"1.0", 0, L"1.0"}, {"", 1, L"1.1"}};
  for (const Case& c : cases) {
    // Written out here instead of through OFDXml because the Version attribute changes from case
    // to case.
    std::string ofd = std::string("<?xml version=\"1.0\"?><ofd:OFD xmlns:ofd=\"") + doc_test::kOFDNamespace +
                      "\" Version=\"" + c.version + "\"><ofd:DocBody>" + kDocRoot + "</ofd:DocBody></ofd:OFD>";
    LoadedDocument loaded({{"OFD.xml", ofd}, {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))}});
    ASSERT_EQ(loaded.result, 0);
    loaded->SetSaveOptimize(c.flag);
    EXPECT_EQ(loaded->IsSaveOptimize(), c.flag);
    EXPECT_EQ(loaded.package()->GetVersion(), c.after) << c.version << " " << c.flag;
  }
}

TEST(DocumentLoad, DocumentLevelParts) {
  std::string body = PagesXml({1}) +
                     "<ofd:Outlines><ofd:OutlineElem Title=\"a\"/></ofd:Outlines>"
                     "<ofd:Permissions><ofd:Edit>false</ofd:Edit></ofd:Permissions>"
                     "<ofd:VPreferences><ofd:PageMode>FullScreen</ofd:PageMode></ofd:VPreferences>"
                     "<ofd:Bookmarks><ofd:Bookmark Name=\"b\"><ofd:Dest Type=\"XYZ\" PageID=\"1\"/></ofd:Bookmark>"
                     "</ofd:Bookmarks>"
                     "<ofd:Actions><ofd:Action Event=\"DO\"><ofd:URI URI=\"http://a\"/></ofd:Action></ofd:Actions>"
                     "<ofd:Extensions><ofd:Extension AppName=\"x\"/></ofd:Extensions>";
  LoadedDocument loaded(OneDocument(body));
  ASSERT_EQ(loaded.result, 0);
  EXPECT_NE(loaded->GetOutlines(), nullptr);
  EXPECT_EQ(loaded->GetOutlines()->GetSubOutlineItemCount(), 1);
  ASSERT_NE(loaded->GetPermissions(), nullptr);
  EXPECT_EQ(loaded->GetPermissions()->GetEdit(), 0);
  ASSERT_NE(loaded->GetVPreferences(), nullptr);
  ASSERT_NE(loaded->GetBookmarks(), nullptr);
  EXPECT_EQ(loaded->GetBookmarks()->GetBookmarkCount(), 1);
  ASSERT_NE(loaded->GetActions(), nullptr);
  EXPECT_EQ(loaded->GetActions()->GetActionCount(), 1);
  ASSERT_NE(loaded->GetExtensions(), nullptr);
  EXPECT_EQ(loaded->GetExtensions()->GetExtensionCount(), 1);
  EXPECT_EQ(loaded.ErrorBits(), 0);

  // The document takes a new action list over.
  COFD_Actions* actions = new COFD_Actions;
  // From here on the test must not delete the list, since the document owns it.
  loaded->SetActions(actions);
  EXPECT_EQ(loaded->GetActions(), actions);

  LoadedDocument none(OneDocument(PagesXml({1})));
  // A part whose element is absent from Document.xml is reported as null, not as an empty object,
  // so callers have to check for it.
  EXPECT_EQ(none->GetOutlines(), nullptr);
  EXPECT_EQ(none->GetPermissions(), nullptr);
  EXPECT_EQ(none->GetVPreferences(), nullptr);
  EXPECT_EQ(none->GetBookmarks(), nullptr);
  EXPECT_EQ(none->GetActions(), nullptr);
  EXPECT_EQ(none->GetExtensions(), nullptr);
}

TEST(DocumentLoad, ExtensionsPartThatIsMissing) {
  struct Case {
    // The element holds the location of a separate part here, whereas DocumentLevelParts puts the
    // Extension elements inside it. An empty element names no part, so it gives neither an object
    // nor a bit.
    const char* element;
    int present;
    int bits;
  } cases[] = {
      {"<ofd:Extensions>Missing.xml</ofd:Extensions>", 0, OFD_PARSE_PARTMISSING},
      {"<ofd:Extensions/>", 0, 0},
      {"<ofd:Extensions>Extensions.xml</ofd:Extensions>", 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<ZipFixtureEntry> entries = OneDocument(PagesXml({1}) + c.element);
    // The part is in the package in all cases, so the outcome depends on the element alone.
    entries.push_back({"Doc_0/Extensions.xml", std::string("<?xml version=\"1.0\"?><ofd:Extensions xmlns:ofd=\"") +
                                                   doc_test::kOFDNamespace +
                                                   "\"><ofd:Extension AppName=\"p\"/></ofd:Extensions>"});
    LoadedDocument loaded(entries);
    ASSERT_EQ(loaded.result, 0) << c.element;
    EXPECT_EQ(loaded->GetExtensions() != nullptr, c.present != 0) << c.element;
    EXPECT_EQ(loaded.ErrorBits(), c.bits) << c.element;
  }
}

TEST(DocumentLoad, AnnotationIndex) {
  // With an Annotations element the index waits for its first use.
  std::vector<ZipFixtureEntry> indexed = OneDocument(PagesXml({1}) + "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  LoadedDocument withIndex(indexed);
  ASSERT_NE(withIndex->GetAnnotations(), nullptr);
  // Annotations.xml is not in the package at all. The object exists with its location and no bit
  // is set, because the part has not been read while loading.
  EXPECT_EQ(withIndex->GetAnnotations()->IsLoaded(), 0);
  EXPECT_EQ(withIndex->GetAnnotations()->GetAnnotsLoc(), "/Doc_0/Annots/Annotations.xml");
  EXPECT_EQ(withIndex->GetAnnotations(1), nullptr);
  EXPECT_EQ(withIndex.ErrorBits(), 0);

  // Without one, only pages naming their annotations make an index.
  std::string annotated = "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\" "
                          "AnnotLoc=\"Annots/Page_0/Annotation.xml\"/></ofd:Pages>";
  std::vector<ZipFixtureEntry> entries = OneDocument(annotated);
  entries.push_back({"Doc_0/Annots/Page_0/Annotation.xml",
                     std::string("<?xml version=\"1.0\"?><ofd:PageAnnot xmlns:ofd=\"") + doc_test::kOFDNamespace +
                         "\"/>"});
  LoadedDocument fromPages(entries);
  ASSERT_NE(fromPages->GetAnnotations(), nullptr);
  // An index built from the pages' AnnotLoc values counts as loaded at once. It has no part of its
  // own behind it, hence the empty location below.
  EXPECT_EQ(fromPages->GetAnnotations()->IsLoaded(), 1);
  EXPECT_EQ(fromPages->GetAnnotations()->GetAnnotsLoc(), "");

  LoadedDocument none(OneDocument(PagesXml({1})));
  // A page list alone is not enough: this page has no AnnotLoc, so no index is made.
  EXPECT_EQ(none->GetAnnotations(), nullptr);
}

TEST(DocumentLoad, CustomTagsAndAttachments) {
  std::string tags = std::string("<?xml version=\"1.0\"?><ofd:CustomTags xmlns:ofd=\"") + doc_test::kOFDNamespace +
                     "\"/>";
  struct Case {
    // An absent part, an unparsable one and an empty element all leave no object and set the same
    // bit. This differs from Extensions, where an empty element sets none.
    const char* element;
    int present;
    int bits;
  } cases[] = {
      {"<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>", 1, 0},
      {"<ofd:CustomTags>Tags/Missing.xml</ofd:CustomTags>", 0, OFD_PARSE_PARTMISSING},
      {"<ofd:CustomTags>Tags/Broken.xml</ofd:CustomTags>", 0, OFD_PARSE_PARTMISSING},
      {"<ofd:CustomTags/>", 0, OFD_PARSE_PARTMISSING},
  };
  for (const Case& c : cases) {
    std::vector<ZipFixtureEntry> entries = OneDocument(PagesXml({1}) + c.element);
    entries.push_back({"Doc_0/Tags/CustomTags.xml", tags});
    entries.push_back({"Doc_0/Tags/Broken.xml", "<ofd:CustomTags"});
    LoadedDocument loaded(entries);
    ASSERT_EQ(loaded.result, 0) << c.element;
    EXPECT_EQ(loaded->GetCustomTags() != nullptr, c.present != 0) << c.element;
    EXPECT_EQ(loaded.ErrorBits(), c.bits) << c.element;
  }

  // Attachments: the Document.xml element, else the DocBody's Attachment.
  LoadedDocument inDocument(OneDocument(PagesXml({1}) + "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"));
  // Attachments.xml is in neither package, yet the object is made, so naming the location is
  // enough at this point.
  EXPECT_NE(inDocument->GetAttachments(), nullptr);
  // This location includes Doc_0 because entries of the DocBody are resolved from the package
  // root, while the one in Document.xml above is relative to the document's directory.
  LoadedDocument inDocBody(OneDocument(PagesXml({1}), "<ofd:Attachment>Doc_0/Attachs/Attachments.xml</ofd:Attachment>"));
  EXPECT_NE(inDocBody->GetAttachments(), nullptr);
  LoadedDocument none(OneDocument(PagesXml({1})));
  EXPECT_EQ(none->GetAttachments(), nullptr);
  EXPECT_EQ(none->GetCustomTags(), nullptr);
}

TEST(DocumentLoad, FormIndexAndSignatureList) {
  std::string forms = std::string("<?xml version=\"1.0\"?><ofd:Forms xmlns:ofd=\"") + doc_test::kOFDNamespace + "\"/>";
  std::string signatures =
      std::string("<?xml version=\"1.0\"?><ofd:Signatures xmlns:ofd=\"") + doc_test::kOFDNamespace + "\"/>";
  struct Case {
    // This text goes into Document.xml and docBody into OFD.xml, so form locations start from the
    // document's directory and signature locations from the package root.
    const char* document;
    const char* docBody;
    int hasForms;
    int hasSignatures;
    int bits;
  } cases[] = {
      {"<ofd:PageForm>Forms/Forms.xml</ofd:PageForm>", "", 1, 0, 0},
      {"<ofd:Forms>Forms/Forms.xml</ofd:Forms>", "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>", 1, 1, 0},
      // PageForm is read before Forms, and a missing part leaves no index.
      {"<ofd:PageForm>Forms/Missing.xml</ofd:PageForm><ofd:Forms>Forms/Forms.xml</ofd:Forms>", "", 0, 0,
       OFD_PARSE_PARTMISSING},
      {"", "<ofd:Signatures>Doc_0/Signs/Missing.xml</ofd:Signatures>", 0, 0, OFD_PARSE_PARTMISSING},
  };
  for (const Case& c : cases) {
    std::vector<ZipFixtureEntry> entries = OneDocument(PagesXml({1}) + c.document, c.docBody);
    entries.push_back({"Doc_0/Forms/Forms.xml", forms});
    entries.push_back({"Doc_0/Signs/Signatures.xml", signatures});
    LoadedDocument loaded(entries);
    // A missing form or signature part does not fail the load: the result stays 0, and the loss
    // shows as a null pointer and a bit.
    ASSERT_EQ(loaded.result, 0) << c.document << c.docBody;
    // In the third case PageForm wins and its part is missing. The valid Forms element is not
    // tried as a substitute, so the index is null and the bit is set.
    EXPECT_EQ(loaded->GetForms() != nullptr, c.hasForms != 0) << c.document;
    EXPECT_EQ(loaded->GetSignatures() != nullptr, c.hasSignatures != 0) << c.docBody;
    EXPECT_EQ(loaded.ErrorBits(), c.bits) << c.document << c.docBody;
    // The location is checked just where an index exists; both element names must lead to the same
    // absolute one.
    if (c.hasForms) {
      EXPECT_EQ(loaded->GetFormsLoc(), "/Doc_0/Forms/Forms.xml");
    }
  }
}
