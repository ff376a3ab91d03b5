// The decimal scanner's short path for plain decimals must give exactly what
// strtod gives, value and end, for every text; so must number lists sized
// before they are filled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/string/CA_CLocale.h"
#include "foundation/OFD_TextScan.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// What strtod makes of the text, through the same gate as the scanner.
void ExpectAsStrtod(const std::string& text) {
  // Starting at -1 makes a scanner that never writes its result fail the comparison, unless the
  // text itself reads as -1.
  double scanned = -1;
  const char* end = OFD_ScanDecimal(text.c_str(), &scanned);
  char* strtodEnd = nullptr;
  // The C locale fixes the point as decimal separator, whatever locale the process runs in.
  const double expected = strtod_l(text.c_str(), &strtodEnd, CA_GetCLocale());
  // The bytes are compared because 0.0 == -0.0 holds: a sign lost from "-0" would pass a
  // comparison by value.
  EXPECT_EQ(std::memcmp(&scanned, &expected, sizeof expected), 0) << text << ": " << scanned << " vs " << expected;
  EXPECT_EQ(end, strtodEnd) << text;
}

}  // namespace

TEST(ScanDecimal, PlainDecimalsAreBitForBitWhatStrtodGives) {
  // The integers around 9007199254740992 sit at 2^53, where a double stops holding each whole
  // number: ...993 is a tie that rounds to the even ...992. Long digit runs, exponents and
  // trailing text cover input that goes beyond a plain short decimal.
  const char* texts[] = {"0",
                         "-0",
                         "-0.0",
                         "1.",
                         ".5",
                         "-.25",
                         "+7",
                         "  42 tail",
                         "110.25",
                         "0.1",
                         "0.3",
                         "3.280839895",
                         "0.00000038610215854",
                         "2589988.110336",
                         "9007199254740991",
                         "9007199254740992",
                         "9007199254740993",
                         "900719925474099.3",
                         "123456789012345678901234567890",
                         "0.1234567890123456789012",
                         "0.12345678901234567890123",
                         "1.0000000000000000000000000001",
                         "1e5",
                         "1.5E-3",
                         "2.e1",
                         "12abc",
                         "1.2.3",
                         "00000000000000000000000001.5",
                         "4.35",
                         "0.0000000000000000000001",
                         "179769313486231570000000000000000000000000000000000000000000000000"};
  for (const char* text : texts) ExpectAsStrtod(text);

  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (random() % 4 == 0) text += '-';
    const int digits = 1 + int(random() % 19);
    // Ranges from -1 to digits. With 3 digits, 0 puts the point in front, 1 and 2 put it inside,
    // and -1 and 3 match no position, which leaves an integer.
    const int point = int(random() % (digits + 2)) - 1;
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += char('0' + random() % 10);
    }
    ExpectAsStrtod(text);
  }
}

TEST(ScanDecimal, ListsSizedFirstReadAsTheyDidValueByValue) {
  // Tokens that are no number read as 0, and so does "0x10", since hex is not taken. "g 3 1 2"
  // expands to three times 1 and then 2. A value too large for a float, such as 1e39, becomes the
  // largest finite float.
  const struct {
    const char* text;
    std::vector<float> values;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"1 2.5 -3", {1, 2.5f, -3}},
      {"  0.5\t\n7  ", {0.5f, 7}},
      {"x 1e2 0x10 .5", {0, 100, 0, 0.5f}},
      {"g 3 1 2", {1, 1, 1, 2}},
      {"1e39", {3.4028234664e38f}},
  };
  for (const auto& c : cases) {
    // The second argument 1 turns on the expansion of "g count value".
    CCA_ArrayTemplate<float> values = OFD_StringToArray(c.text, 1);
    EXPECT_EQ(std::vector<float>(values.GetData(), values.GetData() + values.GetSize()), c.values) << c.text;
  }
  // Without expansion a "g" is a token that reads as 0.
  CCA_ArrayTemplate<float> plain = OFD_StringToArray("g 3 1", 0);
  EXPECT_EQ(std::vector<float>(plain.GetData(), plain.GetData() + plain.GetSize()), (std::vector<float>{0, 3, 1}));
}
