// Every document of every real file loads with the pages, MaxUnitID,
// resource files, indexed resources and error bits that an independent
// reading of its XML (tests/data/document_facts.py) gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace {

// One PAGE line: the ID and BaseLoc that the script read for a page. Its place in pageList is the
// page index it is compared with.
struct PageFacts {
  unsigned id;
  std::string location;
};

// pages is the count that the DOC line states, while pageList gathers the PAGE lines. The test
// compares them separately, so a page that was counted but not listed still shows up.
struct DocumentFacts {
  int pages = -1;
  unsigned maxUnitID = 0;
  int resourceFiles = 0;
  std::vector<PageFacts> pageList;
  std::map<unsigned, std::string> numericIDs;
  std::map<std::string, std::string> textIDs;
};

struct FileFacts {
  int bits = 0;
  std::vector<DocumentFacts> documents;
};

// Folds the script's flat output into a tree. A FILE line selects the entry that the following
// lines fill, a DOC line appends a document to it, and PAGE, RID and SID lines go to the last
// document. Lines before the first FILE are skipped, as are page and resource lines before a
// file's first DOC.
std::map<std::string, FileFacts> ReadFacts(const std::vector<std::string>& files) {
  std::map<std::string, FileFacts> facts;
  FileFacts* file = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("document_facts.py", files)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "FILE") {
      std::string path;
      // getline keeps blanks inside a path, where >> would cut it at the first one.
      std::getline(in >> std::ws, path);
      // The pointer stays valid while more files are added, because std::map does not move its
      // elements. A path named twice goes on filling the same entry.
      file = &facts[path];
    } else if (!file) {
      continue;
    } else if (kind == "BITS") {
      in >> file->bits;
    } else if (kind == "DOC") {
      // Read only to step past it: documents are stored in order of arrival, so the script must
      // print them in DocBody order.
      int index;
      DocumentFacts doc;
      in >> index >> doc.pages >> doc.maxUnitID >> doc.resourceFiles;
      file->documents.push_back(doc);
    } else if (kind == "PAGE" && !file->documents.empty()) {
      PageFacts page;
      in >> page.id;
      std::getline(in >> std::ws, page.location);
      file->documents.back().pageList.push_back(page);
    } else if (kind == "RID" && !file->documents.empty()) {
      unsigned id;
      std::string tag;
      in >> id >> tag;
      // A repeated ID overwrites the earlier tag and counts once, so the size compared later is
      // the number of distinct IDs.
      file->documents.back().numericIDs[id] = tag;
    } else if (kind == "SID" && !file->documents.empty()) {
      std::string id;
      std::string tag;
      in >> id >> tag;
      file->documents.back().textIDs[id] = tag;
    }
  }
  return facts;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

TEST(DocumentCorpus, EveryDocumentLoadsAsItsXMLSays) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  ASSERT_FALSE(files.empty());
  std::map<std::string, FileFacts> facts = ReadFacts(files);
  if (facts.empty()) GTEST_SKIP() << "python3 could not run tests/data/document_facts.py";

  // Files whose XML explains error bits, and what it says: four name a
  // PublicRes.xml that the package does not hold (128); two bind the prefix
  // ofd to "http://www.ofdspec.org" in OFD.xml (1). Every other file loads
  // without any bit. The reading of the XML must agree with this table.
  const std::map<std::string, int> explained = {{"c006.ofd", 0x80}, {"c010.ofd", 0x80}, {"c033.ofd", 0x80},
                                                {"c049.ofd", 0x80}, {"c017.ofd", 0x1},  {"c053.ofd", 0x1}};
  int documents = 0;
  int resourceFiles = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // Must come before facts[path], which would otherwise insert an empty entry for an unknown
    // path.
    ASSERT_EQ(facts.count(path), 1u);
    const FileFacts& expected = facts[path];
    auto listed = explained.find(BaseName(path));
    // Holds the script's reading against the table; the package's own error code is compared after
    // its documents have loaded.
    EXPECT_EQ(expected.bits, listed == explained.end() ? 0 : listed->second);

    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
    // Also guards expected.documents[i] in the loop below.
    ASSERT_EQ(package.GetDocumentCount(), int(expected.documents.size()));
    for (int i = 0; i < package.GetDocumentCount(); ++i) {
      const DocumentFacts& doc = expected.documents[i];
      std::unique_ptr<COFD_Document> loaded(package.LoadDocument(i, -1));
      ASSERT_NE(loaded, nullptr) << "document " << i;
      EXPECT_EQ(loaded->GetPageCount(), doc.pages);
      EXPECT_EQ(loaded->GetMaxUnitID(), doc.maxUnitID);
      EXPECT_EQ(loaded->GetResDocCount(), doc.resourceFiles);

      // The same DocBody is loaded a second time into a TestDocument, which opens up the page
      // locations and resource maps that the checks below need.
      doc_test::TestDocument detail;
      ASSERT_EQ(detail.LoadDocument(&package, package.GetXMLDoc()->GetRoot()->GetElement("DocBody", i), -1), 0);
      ASSERT_EQ(detail.GetPageCount(), int(doc.pageList.size()));
      for (int p = 0; p < detail.GetPageCount(); ++p) {
        EXPECT_EQ(unsigned(detail.GetPageID(p)), doc.pageList[p].id) << "page " << p;
        EXPECT_EQ(detail.GetPageLoc(detail.GetPage(p)), doc.pageList[p].location.c_str()) << "page " << p;
      }
      // Equal counts together with a hit for each expected ID rule out surplus entries as well as
      // missing ones.
      EXPECT_EQ(detail.GetResourceCount(), int(doc.numericIDs.size()));
      for (const auto& resource : doc.numericIDs) {
        ICA_XMLNode* element = detail.GetResource(resource.first);
        ASSERT_NE(element, nullptr) << "resource " << resource.first;
        EXPECT_EQ(element->GetTag(), resource.second.c_str()) << "resource " << resource.first;
      }
      EXPECT_EQ(detail.StringIDs().GetCount(), int(doc.textIDs.size()));
      for (const auto& resource : doc.textIDs) {
        ICA_XMLNode* element = nullptr;
        ASSERT_TRUE(detail.StringIDs().Lookup(resource.first.c_str(), element)) << "resource " << resource.first;
        EXPECT_EQ(element->GetTag(), resource.second.c_str()) << "resource " << resource.first;
      }
      ++documents;
      resourceFiles += detail.GetResDocCount();
    }
    // Read last, so that bits raised while documents load are included.
    EXPECT_EQ(package.GetErrorCode(), expected.bits);
  }
  // Keeps the test from passing on a corpus in which nothing was compared.
  EXPECT_GT(documents, 0);
  EXPECT_GT(resourceFiles, 0);
}
