// The location conversions over every text of up to six characters drawn
// from the characters that matter to them ('/', '\', '.', ':' and a letter),
// against each of a set of base directories: the results are hashed per base
// and compared with tests/data/location_results.tsv, recorded from an earlier
// build, so that a rewrite for speed answers every case as before.
// OFDKIT_RECORD_CORPUS_RESULTS=1 writes the table anew instead.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/zip/CA_Flate.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "support/RecordedTable.h"

namespace {

const char kTable[] = "location_results.tsv";

std::vector<std::string> Texts() {
  static const char kAlphabet[] = {'/', '\\', '.', ':', 'a'};
  std::vector<std::string> texts{""};
  for (size_t from = 0, length = 1; length <= 6; ++length) {
    size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : kAlphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  return texts;
}

struct Digest {
  uint32_t crc = 0;
  void Add(const CCA_String& text) { crc = CA_Crc32(crc, text.c_str(), size_t(text.GetLength()) + 1); }
};

TEST(LocationRecorded, EveryShortTextGivesTheRecordedResults) {
  const char* bases[] = {"", "/", "/Doc_0", "/Doc_0/", "/a/b/c", "a", "/a\\b", "//x//", "/a/..", "/."};
  std::vector<std::string> texts = Texts();
  std::vector<std::string> lines;
  for (const char* base : bases) {
    Digest full, relative, dir;
    for (const std::string& text : texts) {
      full.Add(OFD_LocRelativeToFull(base, text.c_str()));
      relative.Add(OFD_LocFullToRelative(base, ("/" + text).c_str()));
      dir.Add(OFD_GetFileDir((base + text).c_str()));
    }
    char line[160];
    std::snprintf(line, sizeof line, "'%s'\t%zu\t%08x\t%08x\t%08x", base, texts.size(), full.crc, relative.crc,
                  dir.crc);
    lines.push_back(line);
  }

  ofdkit_test::CompareWithRecordedTable(
      lines, kTable, "base\ttexts\tLocRelativeToFull\tLocFullToRelative\tGetFileDir (CRC-32 of the results)");
}

}  // namespace
