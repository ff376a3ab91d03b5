// The number writer's own formatting of the "%.Nf" formats must give what
// the C library gives, trimmed, for every value; the path reader's short
// path for plain decimals must give what the decimal scanner gives.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/string/CA_CLocale.h"
#include "foundation/OFD_TextScan.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_PathText.h"

namespace {

// OFD_SetPrecision changes state that outlives a test, so the fixture puts "%.4f" back after each
// one, even when the test has failed.
class NumberWriter : public ::testing::Test {
protected:
  void TearDown() override { OFD_SetPrecision("%.4f"); }
};

// The C library's text of the value, with the digits that carry no value
// dropped.
std::string LibraryText(const char* format, double value) {
  // The longest text asked for is FLT_MAX with nine decimals: 39 digits, a point, nine more digits
  // and perhaps a sign, so 512 bytes leave ample room.
  char text[512];
  // snprintf takes its decimal point from the current locale, so the C locale has to be in force
  // before the call; otherwise a comma could appear.
  CCA_ScopedCLocale locale;
  std::snprintf(text, sizeof text, format, value);
  CCA_String trimmed(text);
  trimmed.TrimMeanlessDigits();
  return trimmed.c_str();
}

std::vector<double> Values() {
  std::vector<double> values = {0,       -0.0,    0.5,     -0.5,      1.5,        2.5,     0.00005, -0.00005,
                                0.00015, 1.00005, 12.3456, -242.3568, 9999.99995, 1e-9,    -1e-9,   123456789.12345,
                                1e11,    -1e11,   1e12,    1e15,      1e38,       FLT_MAX, 0.1,     0.7};
  std::mt19937 random(17);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 4000; ++i) {
    // The exponent runs from -6 up to 8, which spreads the values evenly over the orders of
    // magnitude instead of crowding them near the top.
    const double magnitude = std::pow(10.0, unit(random) * 14 - 6);
    const double value = (unit(random) < 0.5 ? -1 : 1) * magnitude * unit(random);
    values.push_back(value);
    values.push_back(double(float(value)));
    // Values written with four decimals and read back as floats, as paths hold them.
    values.push_back(double(float(std::round(value * 1e4) / 1e4)));
  }
  // Ties and their neighbours at each precision.
  for (int k = 0; k < 200; ++k)
    for (double scale : {1.0, 10.0, 1e4, 1e9}) {
      // With k = 2 and scale 1 this is exactly 2.5, halfway between two integers; with scale 1e4
      // it is 0.00025, which binary can't hold exactly and which falls to one side. The neighbours
      // one double away must round by their own side, not as ties.
      const double tie = (k + 0.5) / scale;
      values.insert(values.end(), {tie, std::nextafter(tie, 0), std::nextafter(tie, 1e9), -tie});
    }
  return values;
}

TEST_F(NumberWriter, FixedFormatsAreTheCLibrarysTrimmed) {
  const std::vector<double> values = Values();
  for (const char* format : {"%.0f", "%.1f", "%.2f", "%.4f", "%.6f", "%.9f"}) {
    SCOPED_TRACE(format);
    OFD_SetPrecision(format);
    // Made after the precision is set, so the test holds whether the writer reads the format on
    // construction or at each call.
    OFD_NumberWriter writer;
    int failures = 0;
    for (double value : values) {
      int length = 0;
      const std::string written = writer.Format(value, &length);
      // The string ends at the terminator, so this checks that the reported length agrees with it.
      EXPECT_EQ(int(written.size()), length);
      const std::string expected = LibraryText(format, value);
      // The count goes up for mismatches alone, and only the first five of a format are printed;
      // the check after the loop still fails for the rest.
      if (written != expected && ++failures <= 5) ADD_FAILURE() << value << ": " << written << " vs " << expected;
    }
    EXPECT_EQ(failures, 0);
  }
}

TEST_F(NumberWriter, OtherFormatsAndValuesGoToTheCLibrary) {
  OFD_SetPrecision("%.3e");
  OFD_NumberWriter writer;
  int length = 0;
  EXPECT_STREQ(writer.Format(1234.5, &length), LibraryText("%.3e", 1234.5).c_str());
  OFD_SetPrecision("%.4f");
  OFD_NumberWriter fixed;
  // Not-a-number is written as a plain zero, and an infinity is held to the largest float of its
  // sign.
  EXPECT_STREQ(fixed.Format(NAN, &length), "0");
  EXPECT_STREQ(fixed.Format(-INFINITY, &length), LibraryText("%.4f", -double(FLT_MAX)).c_str());
}

TEST_F(NumberWriter, PathNumbersReadAsTheScannerReadsThem) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> digit(0, 9);
  // Up to 18 digits before the point and, halved, up to 9 after it, which goes well past the 15 to
  // 16 digits a double carries.
  std::uniform_int_distribution<int> length(0, 18);
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+5",
                                    ".5",
                                    "-.25",
                                    "5.",
                                    "007",
                                    "1e3",
                                    "1.5E-2",
                                    "0x10",
                                    "123456789012345",
                                    "1234567890123456",
                                    "1.123456789",
                                    "99999999.99999999"};
  for (int i = 0; i < 3000; ++i) {
    std::string text = i % 3 == 0 ? "-" : "";
    for (int k = length(random); k > 0; --k) text += char('0' + digit(random));
    // Odd rounds get a point; in even rounds the two runs of digits join into one integer. Round 3
    // has both a minus and a point.
    if (i % 2) text += ".";
    for (int k = length(random) / 2; k > 0; --k) text += char('0' + digit(random));
    // Both runs can be empty, which leaves "", "-", "." or "-."; those are no numbers and are
    // dropped.
    if (text.find_first_of("0123456789") != std::string::npos) texts.push_back(text);
  }
  for (const std::string& number : texts) {
    CCA_Path path;
    OFD_StringToPath(("M " + number + " 0").c_str(), path);
    double expected = 0;
    OFD_ScanDecimal(number.c_str(), &expected);
    // The count is tested first so that an empty path is not indexed. The scanner's double is
    // narrowed to float before the exact comparison, because the path's coordinate is a float.
    if (path.GetPointCount() != 1 || path.GetPoint(0).x != OFD_ToFloat(expected))
      ADD_FAILURE() << number << ": " << (path.GetPointCount() ? path.GetPoint(0).x : -1) << " vs " << expected;
  }
}

}  // namespace
