#ifndef OFDKIT_TESTS_SUPPORT_RECORDEDTABLE_H
#define OFDKIT_TESTS_SUPPORT_RECORDEDTABLE_H

#include <string>
#include <vector>

namespace ofdkit_test {

// Compares the lines with a table under tests/data recorded from an earlier
// build (lines starting with '#' are comments), reporting the first
// differences; with OFDKIT_RECORD_CORPUS_RESULTS=1 writes the table anew
// instead, the header first, and skips the test.
void CompareWithRecordedTable(const std::vector<std::string>& lines, const std::string& table,
                              const std::string& header);

}  // namespace ofdkit_test

#endif
