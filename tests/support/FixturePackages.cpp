/*
 * Finds the zipped fixture packages in the build's directory and their source folders and golden
 * texts in the test data, and compares dumps with those texts or rewrites them.
 */
#include "support/FixturePackages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace ofdkit_test {

namespace {

std::string GoldenPath(const std::string& name) { return DataPath("packages/" + name + ".txt"); }

}  // namespace

std::string FixturePackagePath(const std::string& name) {
  return std::string(OFDKIT_FIXTURE_PACKAGE_DIR) + "/" + name + ".ofd";
}

std::vector<std::string> FixturePackageNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(DataPath("packages")))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectMatchesGolden(const std::string& name, const std::string& text) {
  const std::string path = GoldenPath(name);
  // Being set is enough: even an empty value or 0 rewrites the file. Binary mode on both paths
  // keeps line ends byte for byte.
  if (std::getenv("OFDKIT_UPDATE_GOLDEN")) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    EXPECT_TRUE(out.good()) << "could not write " << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "no golden file " << path << " (OFDKIT_UPDATE_GOLDEN=1 writes it)";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << "the dump differs from " << path;
}

}  // namespace ofdkit_test
