// Every page of every real file loads with the ID, content location,
// PhysicalBox and rotation that an independent reading of its XML gives.
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "support/TestSupport.h"

using ofdkit_test::ShellQuote;

namespace {

// One page as the Python tool reports it. The four box numbers are left, top, width and height,
// and an empty id means the tool found none.
struct PageFact {
  std::string id;
  std::string content;
  float box[4];
  int rotate;
  std::string from;
};

// File -> document index -> pages, as the corpus tool reads them.
std::map<std::string, std::map<int, std::vector<PageFact>>> PageFacts(const std::vector<std::string>& files) {
  std::string command = "python3 " + ShellQuote(ofdkit_test::CorpusDir() + "/../tools/ofd_facts.py");
  for (const std::string& f : files) command += " " + ShellQuote(f);
  // The inline script flattens the JSON to one tab-separated line per page: file, document index,
  // ID, content location, four box numbers, rotation and the source of the box. A document without
  // pages prints nothing, so it gets no entry in the map.
  command +=
      " | python3 -c 'import json,sys\n"
      "for f in json.load(sys.stdin):\n"
      " for d, doc in enumerate(f[\"documents\"]):\n"
      "  for p in doc.get(\"pages\", []):\n"
      "   print(f[\"file\"], d, p[\"id\"] or \"-\", p[\"content\"], *p[\"physicalbox\"], p[\"rotate\"], "
      "p[\"box_from\"], sep=\"\\t\")'";
  std::string output;
  std::map<std::string, std::map<int, std::vector<PageFact>>> facts;
  // A failed command gives an empty map, which the test takes as the tool not having run and
  // skips.
  if (ofdkit_test::RunCommand(command, &output) != 0) return facts;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    // 1 file + 1 index + 1 ID + 1 location + 4 box numbers + 1 rotation + 1 source make 10 fields;
    // a line of another shape is dropped before the number conversions.
    if (fields.size() != 10) continue;
    PageFact fact;
    fact.id = fields[2] == "-" ? "" : fields[2];
    fact.content = fields[3];
    for (int i = 0; i < 4; ++i) fact.box[i] = std::stof(fields[4 + i]);
    fact.rotate = std::stoi(fields[8]);
    fact.from = fields[9];
    facts[fields[0]][std::stoi(fields[1])].push_back(fact);
  }
  return facts;
}

TEST(PageCorpus, EveryPageHasTheBoxItsXMLStates) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  ASSERT_FALSE(files.empty());
  auto facts = PageFacts(files);
  if (facts.empty()) GTEST_SKIP() << "the corpus tool ofd_facts.py could not be run";
  int pagesSeen = 0;
  int ownBoxes = 0;
  for (const std::string& file : files) {
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
    // The lookup needs the tool to print each path just as it was passed. A file without facts
    // gets an empty map here, so it is only opened.
    for (const auto& documentFacts : facts[file]) {
      COFD_Document* document = package.LoadDocument(documentFacts.first, -1);
      ASSERT_NE(document, nullptr) << file;
      const std::vector<PageFact>& pages = documentFacts.second;
      ASSERT_EQ(document->GetPageCount(), int(pages.size())) << file;
      for (int i = 0; i < document->GetPageCount(); ++i) {
        const PageFact& fact = pages[size_t(i)];
        std::string where = file + " page " + std::to_string(i);
        // Made anew for each page and released at the end of the round, so before the document it
        // was loaded from is deleted.
        std::unique_ptr<page_test::TestPage> page(new page_test::TestPage);
        ASSERT_EQ(page->LoadPage(document, document->GetPage(i)), 1) << where;
        EXPECT_EQ(page->GetPageBaseLoc().c_str(), fact.content) << where;
        EXPECT_EQ(std::to_string(page->GetID()), fact.id.empty() ? "0" : fact.id) << where;
        EXPECT_EQ(page->GetPageRotation(), fact.rotate) << where;
        // The first pass checks the box as LoadPage left it. The call at the end of that pass
        // reads the content XML, and the second pass checks that the box still agrees.
        for (int pass = 0; pass < 2; ++pass) {
          CCA_GRect box = page->GetPhysicalBox();
          const float got[4] = {box.left, box.top, box.right - box.left, box.bottom - box.top};
          // The tolerance is relative plus a small fixed part: a width of 210 may differ by
          // 0.2101, while an expected 0 still allows 0.0001.
          for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], fact.box[k], 1e-3 * std::fabs(fact.box[k]) + 1e-4)
                << where << (pass ? " after its XML was read" : " at stage one") << ", value " << k;
          page->EnsurePageXMLLoaded();
        }
        ASSERT_NE(page->Root(), nullptr) << where;
        if (fact.from == "page") ++ownBoxes;
        ++pagesSeen;
      }
      delete document;
    }
  }
  // These totals keep the test from passing when hardly a page was compared, or when no page had a
  // PhysicalBox of its own.
  EXPECT_GT(pagesSeen, 100);
  EXPECT_GT(ownBoxes, 0);
}

}  // namespace
