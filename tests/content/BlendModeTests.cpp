// Blend-mode names and numbers.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ofdkit/content/OFD_BlendMode.h"

namespace {

// The names by number, as the format lists them.
const char* const kNames[] = {
    "Normal", "Clear", "Src", "Dst", "SrcOver", "DstOver", "SrcIn", "DstIn",
    "SrcOut", "DstOut", "SrcATop", "DstATop", "Xor", "Add", "Sub", "Multiply",
    "Screen", "Overlay", "Darken", "Lighten", "ColorDodge", "ColorBurn", "HardLight", "SoftLight",
    "Difference", "Exclusion", "Contrast", "ColorAnd", "ColorOr", "ColorXor", "HsbMix",
};

// The array index is the expected number, so a name inserted in the middle of the table would
// shift the ones after it and fail both directions.
TEST(BlendMode, EveryNameRoundTrips) {
  // The loop bound below is a literal, so the build stops here if the table and that bound drift
  // apart.
  static_assert(sizeof kNames / sizeof kNames[0] == 31, "31 blend modes");
  for (unsigned mode = 0; mode < 31; ++mode) {
    EXPECT_STREQ(OFD_BlendModeToString(mode), kNames[mode]) << mode;
    EXPECT_EQ(OFD_StringToBlendMode(kNames[mode]), (int)mode) << kNames[mode];
  }
}

// Lookup is case-sensitive and trims nothing. An unknown name, a number as text, an empty string
// and null all give Normal, so the result alone does not tell a miss from a real "Normal".
TEST(BlendMode, NamesMatchExactly) {
  const struct {
    const char* name;
    CA_BlendMode mode;
  } cases[] = {
      {"Multiply", CA_BLENDMODE_MULTIPLY}, {"HsbMix", CA_BLENDMODE_HSBMIX}, {"Normal", CA_BLENDMODE_NORMAL},
      {"multiply", CA_BLENDMODE_NORMAL},   {"MULTIPLY", CA_BLENDMODE_NORMAL}, {" Multiply", CA_BLENDMODE_NORMAL},
      {"Multiply ", CA_BLENDMODE_NORMAL},  {"", CA_BLENDMODE_NORMAL},       {nullptr, CA_BLENDMODE_NORMAL},
      {"Luminosity", CA_BLENDMODE_NORMAL}, {"15", CA_BLENDMODE_NORMAL},
  };
  for (const auto& c : cases) EXPECT_EQ(OFD_StringToBlendMode(c.name), c.mode) << (c.name ? c.name : "(null)");
  EXPECT_EQ(CA_BLENDMODE_MULTIPLY, 15);
  EXPECT_EQ(CA_BLENDMODE_HSBMIX, 30);
}

TEST(BlendMode, NumbersAboveTheTableAreNormal) {
  // 31 is the first number past the table, whose last entry is 30.
  EXPECT_STREQ(OFD_BlendModeToString(31), "Normal");
  EXPECT_STREQ(OFD_BlendModeToString(UINT_MAX), "Normal");
  EXPECT_STREQ(OFD_BlendModeToString(CA_BLENDMODE_SCREEN), "Screen");
}

}  // namespace
