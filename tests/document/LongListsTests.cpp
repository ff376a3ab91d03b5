// Documents with very long lists of one kind of element: resource entries,
// versions, version file lists, custom data and keywords. Each list is walked
// once; walks that looked every element up by its index from the first child
// would take minutes at these sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"

using doc_test::DocumentXml;
using doc_test::kDocRoot;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using doc_test::ResXml;
using ofdkit_test::ZipFixtureEntry;

namespace {

constexpr int kLong = 50000;

std::string Repeated(int count, const std::string& element) {
  std::string text;
  text.reserve(size_t(count) * element.size());
  for (int i = 0; i < count; ++i) text += element;
  return text;
}

std::string DocVersion(const std::string& body) {
  return std::string("<?xml version=\"1.0\"?><ofd:DocVersion xmlns:ofd=\"") + doc_test::kOFDNamespace +
         "\"><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>" + body + "</ofd:DocVersion>";
}

}  // namespace

// Public entries load first, then the document entries, each in order, and a
// file named again is the one read. With the producer flag, a document entry
// named like a public one reads DocumentRes.xml.
TEST(LongLists, ResourceEntries) {
  const int half = kLong / 2;
  std::string common = "<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID>" +
                       Repeated(half, "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>");
  for (int i = 0; i < half - 1; ++i)
    common += i % 2 ? "<ofd:DocumentRes>PublicRes.xml</ofd:DocumentRes>" : "<ofd:DocumentRes>Other.xml</ofd:DocumentRes>";
  common += "<ofd:DocumentRes>Last.xml</ofd:DocumentRes></ofd:CommonData>";
  const std::string empty = ResXml("");
  LoadedDocument loaded({{"OFD.xml", OFDXml(kDocRoot)},
                         {"Doc_0/Document.xml", DocumentXml(common + PagesXml({1}))},
                         {"Doc_0/PublicRes.xml", empty},
                         {"Doc_0/DocumentRes.xml", empty},
                         {"Doc_0/Other.xml", empty},
                         {"Doc_0/Last.xml", empty}},
                        -1, 1);
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.ErrorBits(), 0);
  ASSERT_EQ(loaded->GetResDocCount(), 4);
  EXPECT_EQ(loaded->GetResDoc(0)->GetResLoc(), "/Doc_0/PublicRes.xml");
  EXPECT_EQ(loaded->GetResDoc(1)->GetResLoc(), "/Doc_0/Other.xml");
  EXPECT_EQ(loaded->GetResDoc(2)->GetResLoc(), "/Doc_0/DocumentRes.xml");
  EXPECT_EQ(loaded->GetResDoc(3)->GetResLoc(), "/Doc_0/Last.xml");
}

// At a later version a written file finds its entry even when it is the last
// of a long CommonData, and moves to its versioned location.
TEST(LongLists, VersionedFlushFindsTheLastEntry) {
  std::string common = "<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID>" +
                       Repeated(kLong - 1, "<ofd:PublicRes>Missing.xml</ofd:PublicRes>") +
                       "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>";
  std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"2\" Index=\"1\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_1.xml\"/></ofd:Versions>";
  LoadedDocument loaded({{"OFD.xml", OFDXml(versions + kDocRoot)},
                         {"Doc_0/Document.xml", DocumentXml(common + PagesXml({1}))},
                         {"Doc_0/PublicRes.xml", ResXml("")},
                         {"Doc_0/Versions/Version.xml", DocVersion("")},
                         {"Doc_0/Versions/Version_1.xml", DocVersion("")}});
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->IsLoadedOriginalVersion(), 0);
  ASSERT_EQ(loaded->GetResDocCount(), 1);
  COFD_Res* res = loaded->GetResDoc(0);
  res->AddFont(20, CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Font"));
  loaded->FlushResources(0);
  EXPECT_EQ(res->GetResLoc(), "/Doc_0/PublicRes_1.xml");
  ICA_XMLNode* entries = loaded->GetCommonData();
  EXPECT_EQ(entries->GetChild(entries->CountChildren() - 1)->GetText(), "PublicRes_1.xml");
  EXPECT_EQ(entries->GetChild(entries->CountChildren() - 2)->GetText(), "Missing.xml");
}

// Every Version element joins the list in order; the one marked current is
// loaded and its DocVersion part's file list is read whole.
TEST(LongLists, VersionsAndTheirFileList) {
  std::string versions = "<ofd:Versions>";
  for (int i = 1; i < kLong; ++i)
    versions += "<ofd:Version ID=\"" + std::to_string(i) + "\" Index=\"" + std::to_string(i - 1) + "\"/>";
  versions += "<ofd:Version ID=\"" + std::to_string(kLong) + "\" Index=\"" + std::to_string(kLong - 1) +
              "\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version.xml\"/></ofd:Versions>";
  std::string files = "<ofd:FileList>";
  for (int i = 1; i <= kLong; ++i)
    files += "<ofd:File ID=\"" + std::to_string(i) + "\">/Doc_0/F" + std::to_string(i) + ".xml</ofd:File>";
  files += "</ofd:FileList>";
  LoadedDocument loaded({{"OFD.xml", OFDXml(kDocRoot + versions)},
                         {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))},
                         {"Doc_0/Versions/Version.xml", DocVersion(files)}});
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetVersionCount(), kLong);
  EXPECT_EQ(loaded->GetVersion(0)->GetVersionID(), 1u);
  EXPECT_EQ(loaded->GetVersion(kLong - 1)->GetVersionID(), unsigned(kLong));
  COFD_Version* version = loaded->GetLoadedVersion();
  ASSERT_EQ(version, loaded->GetVersion(kLong - 1));
  COFD_Versions* list = loaded.package()->GetOFDVersions(loaded->GetDocBody());
  EXPECT_EQ(list->GetMaxIndex(), kLong - 1);
  EXPECT_EQ(version->GetFileMap().GetCount(), kLong);
  EXPECT_EQ(version->GetMaxRecordID(), unsigned(kLong));
  unsigned int id = 0;
  EXPECT_TRUE(version->GetFileMap().Lookup(("/Doc_0/F" + std::to_string(kLong) + ".xml").c_str(), id));
  EXPECT_EQ(id, unsigned(kLong));
}

// The next-ID counter is found behind a long run of other custom data, and
// keywords come back whole and in order.
TEST(LongLists, CustomDataAndKeywords) {
  std::string info = "<ofd:DocInfo><ofd:Keywords>";
  for (int i = 0; i < kLong; ++i) info += "<ofd:Keyword>k" + std::to_string(i) + "</ofd:Keyword>";
  info += "</ofd:Keywords><ofd:CustomDatas>";
  for (int i = 0; i < kLong - 1; ++i)
    info += "<ofd:CustomData Name=\"d" + std::to_string(i) + "\">" + std::to_string(i) + "</ofd:CustomData>";
  info += "<ofd:CustomData Name=\"MaxUnitID\">700</ofd:CustomData></ofd:CustomDatas></ofd:DocInfo>";
  LoadedDocument loaded({{"OFD.xml", OFDXml(info + kDocRoot)},
                         {"Doc_0/Document.xml", DocumentXml("<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID>"
                                                            "</ofd:CommonData>" + PagesXml({1}))}});
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded->GetMetadataNextID(), 700u);
  COFD_Metadata* metadata = loaded->GetMetadata();
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->GetCustomData(CCA_WString(L"d49998")), L"49998");
  metadata->SetCustomData(L"MaxUnitID", L"800");
  EXPECT_EQ(metadata->GetCustomData(CCA_WString(L"MaxUnitID")), L"800");
  EXPECT_EQ(metadata->CustomDatasCount(), kLong);
  metadata->RemoveCustomData(L"MaxUnitID");
  EXPECT_EQ(metadata->CustomDatasCount(), kLong - 1);
  CCA_ObjArrayTemplate<CCA_WString> keywords = metadata->GetKeywords();
  ASSERT_EQ(keywords.GetSize(), kLong);
  EXPECT_EQ(keywords[0], L"k0");
  EXPECT_EQ(keywords[kLong - 1], L"k49999");
}
