// Page fixtures kept as package folders under tests/data/packages, each
// dumped and compared with its golden text.
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "support/FixturePackages.h"

namespace {

TEST(PageFixtureFiles, EachDumpMatchesItsGoldenText) {
  std::vector<std::string> names = ofdkit_test::FixturePackageNames();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(ofdkit_test::FixturePackagePath(name).c_str(), "", 0), 0);
    ofdkit_test::ExpectMatchesGolden(name, page_test::DumpPages(package));
  }
}

}  // namespace
