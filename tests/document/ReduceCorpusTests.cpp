// Every real file reduced, saved and reopened: its documents keep their pages
// and templates, and every resource reference of its content, template,
// annotation and resource parts that resolved before still resolves, as an
// independent reading of the XML (tests/data/reference_facts.py) tells.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "WriteBackFixture.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

using ofdkit_test::CorpusFiles;

namespace {

// What the fact script says of each file: its references with whether they
// resolve, and its document resources.
struct FileFacts {
  std::map<std::string, bool> references;
  // "part id" of each document resource, and the parts holding them.
  std::set<std::string> resources;
  std::set<std::string> resourceFiles;
};

std::map<std::string, FileFacts> Facts(const std::vector<std::string>& files) {
  std::map<std::string, FileFacts> facts;
  FileFacts* current = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("reference_facts.py", files)) {
    if (line.compare(0, 5, "FILE ") == 0) {
      current = &facts[line.substr(5)];
    } else if (current && line.compare(0, 4, "REF ") == 0) {
      // "REF part name id resolved": the reference is all but the flag.
      current->references[line.substr(4, line.size() - 6)] = line.back() == '1';
    } else if (current && line.compare(0, 4, "RES ") == 0) {
      current->resources.insert(line.substr(4));
      current->resourceFiles.insert(line.substr(4, line.rfind(' ') - 4));
    }
  }
  return facts;
}

struct Counts {
  int pages = 0;
  int templates = 0;
  bool operator==(const Counts& other) const { return pages == other.pages && templates == other.templates; }
};

}  // namespace

TEST(ReduceCorpus, ReferencesThatResolvedStillResolve) {
  OFDKIT_REQUIRE_CORPUS();
  const std::vector<std::string> sources = CorpusFiles();
  const std::string dir = ofdkit_test::MakeTempDir();
  std::vector<std::string> results;
  std::map<std::string, std::vector<Counts>> counts;
  int proved = 0;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    std::vector<uint8_t> bytes = ofdkit_test::ReadFileBytes(source);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), ""), 0);
    for (int i = 0; i < package.GetDocumentCount(); ++i) {
      std::unique_ptr<COFD_Document> document(package.LoadDocument(i, -1));
      if (!document) continue;
      counts[source].push_back(Counts{document->GetPageCount(), document->GetTemplateCount()});
      proved += document->ReduceDocument();
    }
    std::vector<uint8_t> saved = doc_test::SavedBytes(package);
    ASSERT_FALSE(saved.empty());
    const std::string result = dir + "/" + source.substr(source.rfind('/') + 1);
    ASSERT_TRUE(ofdkit_test::WriteFileBytes(result, saved));
    results.push_back(result);

    doc_test::ReopenedPackage reopened(saved);
    ASSERT_EQ(reopened.result, 0);
    std::vector<Counts> again;
    for (int i = 0; i < reopened->GetDocumentCount(); ++i) {
      std::unique_ptr<COFD_Document> document(reopened->LoadDocument(i, -1));
      if (document) again.push_back(Counts{document->GetPageCount(), document->GetTemplateCount()});
    }
    EXPECT_TRUE(again == counts[source]);
  }

  const std::map<std::string, FileFacts> before = Facts(sources);
  const std::map<std::string, FileFacts> after = Facts(results);
  ASSERT_EQ(before.size(), sources.size()) << "the fact script did not run";
  ASSERT_EQ(after.size(), sources.size());
  size_t removed = 0;
  for (size_t f = 0; f < sources.size(); ++f) {
    SCOPED_TRACE(sources[f]);
    const FileFacts& source = before.at(sources[f]);
    const FileFacts& result = after.at(results[f]);
    for (const auto& reference : result.references)
      if (!reference.second) {
        auto earlier = source.references.find(reference.first);
        EXPECT_TRUE(earlier == source.references.end() || !earlier->second) << "dangles: " << reference.first;
      }
    // Parts other than document resource files are not edited: their
    // references stay.
    for (const auto& reference : source.references) {
      if (!source.resourceFiles.count(reference.first.substr(0, reference.first.find(' ')))) {
        EXPECT_EQ(result.references.count(reference.first), 1u) << "lost: " << reference.first;
      }
    }
    for (const std::string& resource : result.resources) EXPECT_EQ(source.resources.count(resource), 1u) << resource;
    removed += source.resources.size() - result.resources.size();
  }
  // The files hold resources that nothing names; some must have gone.
  EXPECT_GT(removed, 0u);
  EXPECT_GT(proved, 0);
  std::printf("reduced %zu files: %d documents proved, %zu resources removed\n", sources.size(), proved, removed);
}
