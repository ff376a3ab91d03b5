// Every real file opens with the document count its OFD.xml holds, and every
// part reads back with the bytes an independent unzip gives.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/SaveTestSupport.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using ofdkit_test::ShellQuote;

namespace {

// unzip matches its name arguments as wildcards.
std::string UnzipPattern(const std::string& name) {
  std::string pattern;
  for (char c : name) pattern += (c == '[' || c == ']' || c == '*' || c == '?') ? "[" + std::string(1, c) + "]" : std::string(1, c);
  return pattern;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// File path to DocBody count, as the corpus tool reads OFD.xml.
std::map<std::string, int> DocBodyCounts(const std::vector<std::string>& files) {
  std::string command = "python3 " + ShellQuote(ofdkit_test::CorpusDir() + "/../tools/ofd_facts.py");
  for (const std::string& f : files) command += " " + ShellQuote(f);
  command +=
      " | python3 -c 'import json,sys\nfor f in json.load(sys.stdin): print(len(f[\"documents\"]), f[\"file\"])'";
  std::string output;
  std::map<std::string, int> counts;
  if (ofdkit_test::RunCommand(command, &output) != 0) return counts;
  for (const std::string& line : Lines(output)) {
    size_t space = line.find(' ');
    if (space != std::string::npos) counts[line.substr(space + 1)] = std::stoi(line.substr(0, space));
  }
  return counts;
}

}  // namespace

TEST(Corpus, EveryFileOpensWithItsDocBodyCount) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  ASSERT_FALSE(files.empty());
  std::map<std::string, int> counts = DocBodyCounts(files);
  if (counts.empty()) GTEST_SKIP() << "the corpus tool ofd_facts.py could not be run";
  for (const std::string& file : files) {
    COFD_Package package;
    EXPECT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
    ASSERT_EQ(counts.count(file), 1u) << file;
    EXPECT_EQ(package.GetDocumentCount(), counts[file]) << file;
  }
}

TEST(Corpus, EveryPartReadsAsUnzipGivesIt) {
  OFDKIT_REQUIRE_CORPUS();
  for (const std::string& file : ofdkit_test::CorpusFiles()) {
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
    std::string listing;
    ASSERT_EQ(ofdkit_test::RunCommand("unzip -Z1 " + ShellQuote(file) + " 2>/dev/null", &listing), 0) << file;
    std::set<std::string> unzipNames;
    for (const std::string& name : Lines(listing)) {
      if (name.empty() || name.back() == '/') continue;
      unzipNames.insert(name);
      // unzip answers 1 for archives it reads with a warning (c017 has local
      // headers whose UTF-8 flag differs from the central directory).
      std::string expected;
      int status = ofdkit_test::RunCommand(
          "unzip -p " + ShellQuote(file) + " " + ShellQuote(UnzipPattern(name)) + " 2>/dev/null", &expected);
      ASSERT_TRUE(status == 0 || status == 1) << file << " " << name;
      ICA_StreamReader* reader = package.LoadRawStream(nullptr, ("/" + name).c_str(), 1);
      ASSERT_NE(reader, nullptr) << file << " " << name;
      EXPECT_EQ(ofdkit_test::ReadAndRelease(reader), expected) << file << " " << name;
    }
    // The package's model holds the same parts.
    std::vector<std::string> modelNames = ofdkit_test::ReadableNames(package);
    EXPECT_EQ(std::set<std::string>(modelNames.begin(), modelNames.end()), unzipNames) << file;
  }
}
