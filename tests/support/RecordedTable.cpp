/*
 * Compares result lines with a stored table, or rewrites that table when the environment asks for
 * it.
 */
#include "support/RecordedTable.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace ofdkit_test {

void CompareWithRecordedTable(const std::vector<std::string>& lines, const std::string& table,
                              const std::string& header) {
  std::string path = DataPath(table);
  const char* record = std::getenv("OFDKIT_RECORD_CORPUS_RESULTS");
  // Only the first character is tested, so unset, empty or "0" means compare.
  if (record && *record == '1') {
    std::ofstream out(path, std::ios::trunc);
    out << "# " << header << "\n";
    for (const std::string& line : lines) out << line << "\n";
    // Checked before the skip, so a failed write is reported as a failure.
    ASSERT_TRUE(bool(out)) << path;
    GTEST_SKIP() << "recorded " << lines.size() << " lines in " << path;
  }
  std::vector<std::string> recorded;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') recorded.push_back(line);
  // An absent table fails here instead of passing as an empty match.
  ASSERT_FALSE(recorded.empty()) << path;
  int reported = 0;
  // Stops after ten differences; the size check below still reports missing or extra lines.
  for (size_t i = 0; i < lines.size() && i < recorded.size() && reported < 10; ++i) {
    if (lines[i] == recorded[i]) continue;
    ADD_FAILURE() << table << " entry " << i << "\nnow:      " << lines[i] << "\nrecorded: " << recorded[i];
    ++reported;
  }
  EXPECT_EQ(lines.size(), recorded.size()) << table;
}

}  // namespace ofdkit_test
