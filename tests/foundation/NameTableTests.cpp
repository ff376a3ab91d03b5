/*
 * Checks lookups in a table of text and value pairs in both directions, first on a small local
 * table where two texts share a value, then by a round trip through the destination type names.
 */
#include <gtest/gtest.h>

#include "foundation/OFD_NameTable.h"

namespace {

enum Shade { kNone = 0, kLight = 1, kDark = 2, kUnnamed = 3 };

constexpr OFD_NameEntry<Shade> kShadeNames[] = {
    {"Light", kLight},
    {"Dark", kDark},
    // Another spelling that is read but never written.
    {"Darker", kDark},
};

TEST(NameTable, ReadsKnownTextsAndKeepsTheValueForOthers) {
  const struct {
    const char* text;
    bool found;
    Shade expected;
  } cases[] = {
      {"Light", true, kLight}, {"Dark", true, kDark},     {"Darker", true, kDark},
      {"light", false, kNone}, {"Light ", false, kNone}, {"", false, kNone},
      {nullptr, false, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // No row holds kNone, so a failed lookup that still wrote a row's value would show in the
    // second check.
    Shade value = kNone;
    EXPECT_EQ(OFD_ValueOfName(kShadeNames, c.text, value), c.found);
    EXPECT_EQ(value, c.expected);
  }
}

TEST(NameTable, WritesTheFirstTextOfAValue) {
  EXPECT_STREQ(OFD_NameOfValue(kShadeNames, kDark), "Dark");
  EXPECT_STREQ(OFD_NameOfValue(kShadeNames, kLight), "Light");
  EXPECT_EQ(OFD_NameOfValue(kShadeNames, kUnnamed), nullptr);
  EXPECT_EQ(OFD_NameOfValue(kShadeNames, kNone), nullptr);
}

TEST(NameTable, DestTypesRoundTrip) {
  for (int type = 0; type <= 4; ++type) {
    const char* name = OFD_NameOfValue(kOFDDestTypeNames, type);
    ASSERT_NE(name, nullptr);
    // Outside the range 0 to 4 of the loop, so an output left unwritten cannot pass for a type.
    int read = -1;
    EXPECT_TRUE(OFD_ValueOfName(kOFDDestTypeNames, name, read));
    EXPECT_EQ(read, type);
  }
  EXPECT_EQ(OFD_NameOfValue(kOFDDestTypeNames, 5), nullptr);
}

}  // namespace
