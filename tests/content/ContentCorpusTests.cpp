// Every page and template of every real file: parsed into the layers and
// objects an independent reading of its XML gives (path and text objects
// with what they draw after their draw parameters), written back from them, saved and
// read again to the same objects and elements, and written a second time to
// the same bytes; every part not written stays byte-identical.
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "support/FixturePackages.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

namespace {

struct PartFacts {
  bool readable = true;
  // LAYER and OBJ lines, in the form content_test::Outline writes.
  std::string outline;
  // Every line of the part, canonical forms of the objects included.
  std::vector<std::string> all;
  // The PATH and TEXT tokens of the part's path and text objects, in
  // document order.
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  // The UNIT tokens of its image, video, SVG and composite objects.
  std::vector<std::string> units;
};

using FileFacts = std::map<std::string, PartFacts>;

// File -> content location -> what tests/data/content_facts.py reads there;
// one run for all the files, since starting the tool costs more than reading.
std::map<std::string, FileFacts> ContentFacts(const std::vector<std::string>& files) {
  std::map<std::string, FileFacts> facts;
  FileFacts* fileFacts = nullptr;
  PartFacts* part = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("content_facts.py", files)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.empty()) continue;
    if (fields[0] == "FILE" && fields.size() == 2) {
      fileFacts = &facts[fields[1]];
      part = nullptr;
      continue;
    }
    if (fields[0] == "PART" && fields.size() == 2 && fileFacts) {
      part = &(*fileFacts)[fields[1]];
      continue;
    }
    if (!part) continue;
    part->all.push_back(line);
    if (fields[0] == "BAD") part->readable = false;
    if (fields[0] == "PATH" && fields.size() == 2) part->paths.push_back(fields[1]);
    if (fields[0] == "TEXT" && fields.size() == 2) part->texts.push_back(fields[1]);
    if (fields[0] == "UNIT" && fields.size() == 2) part->units.push_back(fields[1]);
    if (fields[0] == "LAYER" && fields.size() == 4)
      part->outline += "LAYER " + fields[1] + " " + fields[2] + " " + fields[3] + "\n";
    if (fields[0] == "OBJ" && fields.size() == 4) part->outline += fields[1] + " " + fields[2] + " " + fields[3] + "\n";
  }
  return facts;
}

// The lines of two readings of a part agree: path, text and other
// graphic-unit objects in their values, everything else exactly.
void ExpectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& expected,
                     const std::string& where) {
  ASSERT_EQ(got.size(), expected.size()) << where;
  for (size_t i = 0; i < got.size(); ++i) {
    std::string why;
    const bool values = (got[i].compare(0, 5, "PATH\t") == 0 && expected[i].compare(0, 5, "PATH\t") == 0) ||
                        (got[i].compare(0, 5, "TEXT\t") == 0 && expected[i].compare(0, 5, "TEXT\t") == 0) ||
                        (got[i].compare(0, 5, "UNIT\t") == 0 && expected[i].compare(0, 5, "UNIT\t") == 0);
    if (values)
      EXPECT_TRUE(content_test::SameTokens(got[i].substr(5), expected[i].substr(5), &why)) << where << ": " << why;
    else
      EXPECT_EQ(got[i], expected[i]) << where;
  }
}

// Paths, texts and the other graphic units read into objects, and those
// kept as read.
struct ObjectCounts {
  int read = 0;
  int kept = 0;
};
struct PathCounts {
  ObjectCounts paths;
  ObjectCounts texts;
  ObjectCounts units;
};

// The library's tokens of the objects of one kind against the facts'.
void ExpectSameObjects(const std::vector<std::string>& got, const std::vector<std::string>& facts,
                       const std::string& where, ObjectCounts& counts) {
  ASSERT_EQ(got.size(), facts.size()) << where;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == "kept") {
      ++counts.kept;
      continue;
    }
    ++counts.read;
    std::string why;
    EXPECT_TRUE(content_test::SameTokens(got[i], facts[i], &why)) << where << " object " << i << ": " << why;
  }
}

// Parses, checks against the facts, marks and flushes one page or template;
// the location goes into `written` when the page was written.
void RoundTrip(COFD_Page* page, const FileFacts& facts, std::set<std::string>& written, const std::string& where,
               PathCounts& counts) {
  std::string location = page->GetPageBaseLoc().c_str();
  auto fact = facts.find(location);
  ASSERT_NE(fact, facts.end()) << where << " " << location;
  int parsed = page->ParseContents();
  EXPECT_EQ(parsed, fact->second.readable ? 1 : 0) << where << " " << location;
  if (parsed != 1) return;
  EXPECT_EQ(content_test::Outline(page), fact->second.outline) << where << " " << location;
  ExpectSameObjects(content_test::PathTokensOf(page), fact->second.paths, where + " " + location + " paths",
                    counts.paths);
  ExpectSameObjects(content_test::TextTokensOf(page), fact->second.texts, where + " " + location + " texts",
                    counts.texts);
  ExpectSameObjects(content_test::UnitTokensOf(page), fact->second.units, where + " " + location + " units",
                    counts.units);
  page->SetContentModified(1);
  page->FlushToPackage(0);
  EXPECT_EQ(page->IsModified(), 0) << where << " " << location;
  written.insert(location);
}

// Every page and template of every document of the package, round-tripped.
std::set<std::string> RoundTripAll(COFD_Package& package, const FileFacts& facts, const std::string& file,
                                   PathCounts& counts) {
  std::set<std::string> written;
  for (int d = 0; d < package.GetDocumentCount(); ++d) {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
    if (!document) continue;
    for (int i = 0; i < document->GetPageCount(); ++i) {
      std::unique_ptr<COFD_Page> page(document->LoadPage(i));
      if (page) RoundTrip(page.get(), facts, written, file + " page " + std::to_string(i), counts);
    }
    for (int i = 0; i < document->GetTemplateCount(); ++i) {
      COFD_TemplatePage* templatePage = document->GetTemplate(i);
      if (templatePage && templatePage->GetPageBody() && facts.count(templatePage->GetPageBaseLoc().c_str()))
        RoundTrip(templatePage, facts, written, file + " template " + std::to_string(i), counts);
    }
  }
  return written;
}

// Every file round-trips: read as the facts say, written, saved as a copy in
// dir, read again to the same facts, written again to the same bytes, and
// what was not written copied byte for byte. Gives the parts written, -1
// when the facts could not be had.
int ExpectRoundTrips(const std::vector<std::string>& files, const std::string& dir, PathCounts& counts) {
  std::map<std::string, FileFacts> facts = ContentFacts(files);
  if (facts.empty()) return -1;
  EXPECT_EQ(facts.size(), files.size());

  std::vector<std::string> copies;
  std::map<std::string, std::set<std::string>> written;
  int partsSeen = 0;
  for (const std::string& file : files) {
    std::string copy = dir + "/" + file.substr(file.rfind('/') + 1);
    copies.push_back(copy);
    COFD_Package package;
    EXPECT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
    written[file] = RoundTripAll(package, facts[file], file, counts);
    EXPECT_EQ(package.SaveAs(CCA_WString::FromUTF8(copy.c_str())), 1) << file;
    partsSeen += int(written[file].size());
  }

  std::map<std::string, FileFacts> savedFacts = ContentFacts(copies);
  for (size_t f = 0; f < files.size(); ++f) {
    const std::string& file = files[f];
    const std::string& copy = copies[f];
    // The written parts hold what was read, element for element.
    for (const auto& part : facts[file])
      ExpectSameLines(savedFacts[copy][part.first].all, part.second.all, file + " " + part.first);

    std::map<std::string, ofdkit_test::RawZipEntry> original = ofdkit_test::RawZipEntriesOfFile(file);
    std::map<std::string, ofdkit_test::RawZipEntry> saved = ofdkit_test::RawZipEntriesOfFile(copy);
    for (const auto& entry : original) {
      if (written[file].count("/" + entry.first)) continue;
      EXPECT_EQ(saved.count(entry.first), 1u) << file << " " << entry.first;
      EXPECT_TRUE(saved[entry.first] == entry.second) << file << " " << entry.first;
    }

    // A second round reads the same objects and writes the same bytes.
    COFD_Package reopened;
    EXPECT_EQ(reopened.LoadFromFile(copy.c_str(), "", 0), 0) << file;
    std::map<std::string, std::string> first;
    for (const std::string& location : written[file])
      first[location] = ofdkit_test::ReadPart(reopened, location.c_str());
    PathCounts again;
    EXPECT_EQ(RoundTripAll(reopened, facts[file], copy, again), written[file]) << file;
    for (const std::string& location : written[file])
      EXPECT_EQ(ofdkit_test::ReadPart(reopened, location.c_str()), first[location]) << file << " " << location;
  }
  return partsSeen;
}

TEST(ContentCorpus, EveryPageAndTemplateRoundTrips) {
  OFDKIT_REQUIRE_CORPUS();
  PathCounts counts;
  int parts = ExpectRoundTrips(ofdkit_test::CorpusFiles(), ofdkit_test::MakeTempDir(), counts);
  if (parts < 0) FAIL() << "tests/data/content_facts.py could not be run";
  EXPECT_GT(parts, 100);
  // The model holds every path of the real files, those painting with
  // patterns and shadings too, and nearly every text.
  EXPECT_GT(counts.paths.read, 1500);
  EXPECT_EQ(counts.paths.kept, 0);
  EXPECT_GT(counts.texts.read, 1500);
  EXPECT_LT(counts.texts.kept, counts.texts.read / 100);
  // The images and composites of real files are all read.
  EXPECT_GE(counts.units.read, 300);
  EXPECT_EQ(counts.units.kept, 0);
}

// The fixture packages, hand-made for the cases real files lack.
TEST(ContentFixtures, EveryPageAndTemplateRoundTrips) {
  std::vector<std::string> files;
  for (const std::string& name : ofdkit_test::FixturePackageNames())
    files.push_back(ofdkit_test::FixturePackagePath(name));
  PathCounts counts;
  int parts = ExpectRoundTrips(files, ofdkit_test::MakeTempDir(), counts);
  if (parts < 0) FAIL() << "tests/data/content_facts.py could not be run";
  EXPECT_GT(parts, 10);
  EXPECT_GT(counts.paths.read, 30);
  EXPECT_GE(counts.paths.kept, 5);
}

}  // namespace
