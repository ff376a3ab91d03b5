// Lists that name one part thousands of times, or name a part of another
// kind: every part is read at most once per load and never as another kind.
// Timings stay in bench/bench_hostile_loads.cpp; these check the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Signatures.h"
#include "support/HostStreams.h"
#include "support/HostileLists.h"

using doc_test::DocumentXml;
using doc_test::kDocRoot;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using doc_test::ResXml;
using ofdkit_test::ZipFixtureEntry;

namespace {

// A host stream over its own bytes that counts the reads made at each offset.
class ReadCountingStream : public ofdkit_test::BytesStreamReader {
public:
  explicit ReadCountingStream(const std::vector<uint8_t>& bytes)
      : BytesStreamReader(std::string(bytes.begin(), bytes.end())) {}
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    ++m_Reads[offset];
    return BytesStreamReader::ReadBlockAt(buffer, offset, size);
  }
  void Forget() { m_Reads.clear(); }
  int MostReadsOfOneOffset() const {
    int most = 0;
    for (const auto& reads : m_Reads) most = std::max(most, reads.second);
    return most;
  }

private:
  std::map<int64_t, int> m_Reads;
};

std::vector<ZipFixtureEntry> Entries(const std::vector<hostile_lists::Entry>& entries) {
  std::vector<ZipFixtureEntry> out;
  for (const hostile_lists::Entry& entry : entries) out.push_back({entry.name, entry.data});
  return out;
}

std::string DocVersion(const std::string& docRoot) {
  return ofdkit_test::OFDPart("DocVersion", "<ofd:DocRoot>" + docRoot + "</ofd:DocRoot>");
}

}  // namespace

// The three hostile files load as the library's API gives them to a host, and
// reading them touches every stored byte at most once after opening.
TEST(HostileLists, EachRecipeLoadsReadingEveryPartOnce) {
  using hostile_lists::Recipe;
  for (Recipe recipe :
       {Recipe::SignaturesNamingTheList, Recipe::VersionsNamingOFDXml, Recipe::PublicResNamingDocumentXml}) {
    for (int references : {0, 8000}) {
      SCOPED_TRACE(std::string(hostile_lists::RecipeName(recipe)) + " " + std::to_string(references));
      COFD_Package package;
      ReadCountingStream* stream =
          new ReadCountingStream(ofdkit_test::MakeZip(Entries(hostile_lists::Package(recipe, references))));
      ASSERT_EQ(package.LoadFromStream(stream, 1), 0);
      stream->Forget();
      std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
      ASSERT_NE(document, nullptr);
      EXPECT_EQ(stream->MostReadsOfOneOffset(), 1);
      EXPECT_EQ(document->GetPageCount(), 1);
      EXPECT_EQ(package.GetErrorCode(), references ? OFD_PARSE_PARTMISSING : 0);
      switch (recipe) {
        case Recipe::SignaturesNamingTheList: {
          // Every entry keeps its slot, empty, so that a rewrite keeps its element.
          COFD_Signatures* list = document->GetSignatures();
          ASSERT_NE(list, nullptr);
          ASSERT_EQ(list->CountSignatures(), references);
          for (int i = 0; i < references; ++i) ASSERT_EQ(list->GetSignature(i), nullptr) << i;
          break;
        }
        case Recipe::VersionsNamingOFDXml:
          // OFD.xml is no version: the document opens at its DocRoot, and the
          // Index values still count for the versions to come.
          EXPECT_EQ(document->GetVersionCount(), 0);
          EXPECT_EQ(document->GetLoadedVersion(), nullptr);
          EXPECT_EQ(package.GetOFDVersions(document->GetDocBody())->GetMaxIndex(), references ? references - 1 : 0);
          break;
        case Recipe::PublicResNamingDocumentXml:
          EXPECT_EQ(document->GetResDocCount(), 0);
          break;
      }
    }
  }
}

// A resource entry naming Document.xml or OFD.xml, however spelled, is no
// resource file; one file named in several spellings is read once.
TEST(HostileLists, ResourceEntriesReadEachFileOnceAndNoOtherPart) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    int files;
    int bits;
  };
  std::vector<Case> cases = {
      {"one file in three spellings", {"PublicRes.xml", "./PublicRes.xml", "/Doc_0/PublicRes.xml"}, 1, 0},
      {"Document.xml",
       {"Document.xml", "./Document.xml", "/Doc_0/Document.xml", "//Doc_0/Document.xml"},
       0,
       OFD_PARSE_PARTMISSING},
      {"OFD.xml", {"../OFD.xml", "/OFD.xml"}, 0, OFD_PARSE_PARTMISSING},
      {"the signature list", {"Signs/Signatures.xml"}, 0, OFD_PARSE_PARTMISSING},
      {"a page's content", {"Pages/Page_0/Content.xml"}, 0, OFD_PARSE_PARTMISSING},
      {"a file after Document.xml", {"Document.xml", "PublicRes.xml"}, 1, OFD_PARSE_PARTMISSING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string common = "<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID>";
    for (const std::string& text : c.texts) common += "<ofd:PublicRes>" + text + "</ofd:PublicRes>";
    common += "</ofd:CommonData>";
    LoadedDocument loaded({{"OFD.xml", OFDXml(kDocRoot + std::string("<ofd:Signatures>Doc_0/Signs/Signatures.xml"
                                                                     "</ofd:Signatures>"))},
                           {"Doc_0/Document.xml", DocumentXml(common + PagesXml({1}))},
                           {"Doc_0/PublicRes.xml", ResXml("<ofd:Fonts><ofd:Font ID=\"2\"/></ofd:Fonts>")},
                           // Parses as a resource file, were it read as one.
                           {"Doc_0/Pages/Page_0/Content.xml", ResXml("")},
                           {"Doc_0/Signs/Signatures.xml", ofdkit_test::OFDPart("Signatures", "")}});
    ASSERT_EQ(loaded.result, 0);
    ASSERT_EQ(loaded->GetResDocCount(), c.files);
    if (c.files) {
      EXPECT_EQ(loaded->GetResDoc(0)->GetResLoc(), "/Doc_0/PublicRes.xml");
    }
    EXPECT_EQ(loaded.ErrorBits(), c.bits);
    // The signature list named by a resource entry is still the document's.
    EXPECT_NE(loaded->GetSignatures(), nullptr);
  }
}

// Each DocVersion part makes one version: entries naming a part read already,
// OFD.xml or Document.xml stay out of the list, so that nothing removes the
// part they name as a version part.
TEST(HostileLists, VersionEntriesNamingOnePartOrAnotherKind) {
  std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"2\" Index=\"1\" BaseLoc=\"/Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"3\" Index=\"2\" BaseLoc=\"OFD.xml\"/>"
      "<ofd:Version ID=\"4\" Index=\"7\" BaseLoc=\"Doc_0/Document.xml\"/>"
      "<ofd:Version ID=\"5\" Index=\"3\" BaseLoc=\"Doc_0/Versions/Version_3.xml\"/></ofd:Versions>";
  LoadedDocument loaded({{"OFD.xml", OFDXml(versions + kDocRoot)},
                         {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))},
                         {"Doc_0/Versions/Version.xml", DocVersion("Doc_0/Document.xml")},
                         {"Doc_0/Versions/Version_3.xml", DocVersion("Doc_0/Document_3.xml")}});
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetVersionCount(), 2);
  EXPECT_EQ(loaded->GetVersion(0)->GetVersionID(), 1u);
  EXPECT_EQ(loaded->GetVersion(1)->GetVersionID(), 5u);
  EXPECT_EQ(loaded->GetLoadedVersion(), loaded->GetVersion(0));
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);
  // The Index of an entry left out is not handed out again.
  EXPECT_EQ(loaded.package()->GetOFDVersions(loaded->GetDocBody())->GetMaxIndex(), 7);

  // A version whose Document.xml is OFD.xml or a version part has nothing to load.
  for (const char* docRoot : {"OFD.xml", "Doc_0/Versions/Version.xml"}) {
    SCOPED_TRACE(docRoot);
    LoadedDocument other({{"OFD.xml", OFDXml("<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" "
                                             "BaseLoc=\"Doc_0/Versions/Version.xml\"/></ofd:Versions>" +
                                             std::string(kDocRoot))},
                          {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))},
                          {"Doc_0/Versions/Version.xml", DocVersion(docRoot)}});
    EXPECT_EQ(other.result, -2);
    EXPECT_EQ(other.ErrorBits(), OFD_PARSE_PARTMISSING);
  }
}

// A DocRoot naming OFD.xml is no Document.xml.
TEST(HostileLists, DocRootNamingOFDXml) {
  LoadedDocument loaded({{"OFD.xml", OFDXml("<ofd:DocRoot>OFD.xml</ofd:DocRoot>")}});
  EXPECT_EQ(loaded.result, -2);
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);
  EXPECT_EQ(loaded->GetXMLDoc(), nullptr);
}

// A template whose content is a part the document reads as another kind gets
// no page; templates sharing one content part, or a page's, keep a page each.
TEST(HostileLists, TemplatesNamingPartsOfAnotherKind) {
  std::string common =
      "<ofd:CommonData><ofd:MaxUnitID>10</ofd:MaxUnitID><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
      "<ofd:TemplatePage ID=\"2\" BaseLoc=\"Document.xml\"/><ofd:TemplatePage ID=\"3\" BaseLoc=\"PublicRes.xml\"/>"
      "<ofd:TemplatePage ID=\"4\" BaseLoc=\"/OFD.xml\"/><ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T.xml\"/>"
      "<ofd:TemplatePage ID=\"6\" BaseLoc=\"Tpls/T.xml\"/>"
      "<ofd:TemplatePage ID=\"7\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:CommonData>";
  LoadedDocument loaded({{"OFD.xml", OFDXml(kDocRoot)},
                         {"Doc_0/Document.xml", DocumentXml(common + PagesXml({1}))},
                         {"Doc_0/PublicRes.xml", ResXml("")},
                         {"Doc_0/Tpls/T.xml", ofdkit_test::OFDPart("Page", "")},
                         {"Doc_0/Pages/Page_0/Content.xml", ofdkit_test::OFDPart("Page", "")}});
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetTemplateCount(), 6);
  EXPECT_EQ(loaded.ErrorBits(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded->GetTemplate(i), nullptr) << i;
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING);
  COFD_TemplatePage* first = loaded->GetTemplateByID(5);
  COFD_TemplatePage* second = loaded->GetTemplateByID(6);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->GetTemplateID(), 6u);
  EXPECT_NE(loaded->GetTemplateByID(7), nullptr);
}
