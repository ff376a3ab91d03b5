#ifndef OFDKIT_TESTS_SUPPORT_FIXTUREPACKAGES_H
#define OFDKIT_TESTS_SUPPORT_FIXTUREPACKAGES_H

#include <string>
#include <vector>

// Packages kept as plain parts under tests/data/packages/<name>/ and zipped at
// build time, and the golden text files beside them.
//
// A golden file, tests/data/packages/<name>.txt, holds the canonical dump
// that a test makes of the package. To add a case, add its parts (and, for a
// page, its Page element), run the test with OFDKIT_UPDATE_GOLDEN=1 to write
// the dump, and read the new golden file before committing it.

namespace ofdkit_test {

// The zipped package of tests/data/packages/<name>/.
std::string FixturePackagePath(const std::string& name);
// The names of the fixture packages, sorted.
std::vector<std::string> FixturePackageNames();
// Expects the text to equal the golden file of the name; with
// OFDKIT_UPDATE_GOLDEN set in the environment, writes the text there instead.
void ExpectMatchesGolden(const std::string& name, const std::string& text);

}  // namespace ofdkit_test

#endif
