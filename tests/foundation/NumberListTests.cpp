/*
 * Checks the conversions between number arrays and their text for floats, IDs, integers and colour
 * components. In the case tables, ArrayOf builds the library's array from a vector for the
 * writers, and VectorOf turns a reader's array back into a vector for comparison. Float lists also
 * have a short form in which a run is written as g, count, value; a round trip joins its writer
 * and reader. Float output depends on a process-wide format, which the fixture sets back after
 * each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

template <class T>
CCA_ArrayTemplate<T> ArrayOf(const std::vector<T>& values) {
  CCA_ArrayTemplate<T> array;
  for (const T& v : values) array.Add(v);
  return array;
}

// Copies the elements out so that one EXPECT_EQ can compare a whole list, its length included, and
// print both sides when they differ.
template <class T>
std::vector<T> VectorOf(const CCA_ArrayTemplate<T>& array) {
  return std::vector<T>(array.GetData(), array.GetData() + array.GetSize());
}

class NumberList : public ::testing::Test {
protected:
  // Runs even after a failed assertion, so a format set by one test cannot change the texts
  // another one expects.
  void TearDown() override { OFD_SetPrecision("%.4f"); }
};

TEST_F(NumberList, ArrayToString) {
  const struct {
    std::vector<float> values;
    const char* plain;
    // Two equal neighbours are enough for a run, while single values stay plain: 1 2 2 3 3 3
    // becomes 1 g 2 2 g 3 3.
    const char* compressed;
  } cases[] = {
      {{}, "", ""},
      {{3}, "3", "3"},
      {{1, 1, 1, 2.5f}, "1 1 1 2.5", "g 3 1 2.5"},
      {{0.5f, 0.25f}, "0.5 0.25", "0.5 0.25"},
      {{1, 1}, "1 1", "g 2 1"},
      {{2.5f, 1, 1, 1}, "2.5 1 1 1", "2.5 g 3 1"},
      // Runs compare the formatted texts.
      {{1.00001f, 1.00002f}, "1 1", "g 2 1"},
      // Counts and integers are not trimmed.
      {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0.5f}, "10 10 10 10 10 10 10 10 10 10 0.5", "g 10 10 0.5"},
      {{100, 100, 2000}, "100 100 2000", "g 2 100 2000"},
      // "-0.0000" and "0.0000" are different texts, both trimmed to 0.
      {{-0.00001f, 0}, "0 0", "0 0"},
      {{1, 2, 2, 3, 3, 3}, "1 2 2 3 3 3", "1 g 2 2 g 3 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    CCA_ArrayTemplate<float> values = ArrayOf(c.values);
    EXPECT_STREQ(OFD_ArrayToString(values, 0).c_str(), c.plain);
    EXPECT_STREQ(OFD_ArrayToString(values, 1).c_str(), c.compressed);
  }
}

TEST_F(NumberList, ArrayToStringFollowsThePrecision) {
  OFD_SetPrecision("%.2f");
  CCA_ArrayTemplate<float> values = ArrayOf<float>({1.005f, 1.004f});
  EXPECT_STREQ(OFD_ArrayToString(values, 0).c_str(), "1 1");
  // The float nearest 1.005 lies just below it, so both values are formatted as 1.00 and form a
  // run although the numbers differ.
  EXPECT_STREQ(OFD_ArrayToString(values, 1).c_str(), "g 2 1");
}

TEST_F(NumberList, ArrayToStringGrowsPastItsFirstBuffer) {
  std::vector<float> values;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    // Halves are exact in a float at this size, so the expected text can be built from the integer
    // and a fixed .5.
    values.push_back(i + 0.5f);
    expected += (i ? " " : "") + std::to_string(i) + ".5";
  }
  EXPECT_EQ(std::string(OFD_ArrayToString(ArrayOf(values), 0).c_str()), expected);
  // No two neighbours are equal, so the short form has no run to write and must match the plain
  // text.
  EXPECT_EQ(std::string(OFD_ArrayToString(ArrayOf(values), 1).c_str()), expected);
}

TEST_F(NumberList, StringToArray) {
  const struct {
    const char* text;
    // With 0, g is just a word that reads as 0, so g 3 1 2.5 gives the four numbers 0, 3, 1 and
    // 2.5. With 1 it starts a run. A missing value reads as 0, so g 2 gives two zeros, while a
    // missing count adds nothing.
    int expand;
    std::vector<float> expected;
  } cases[] = {
      {"g 3 1 2.5", 1, {1, 1, 1, 2.5f}},
      {"g 3 1 2.5", 0, {0, 3, 1, 2.5f}},
      {"1 2\t3\n\r4  ", 0, {1, 2, 3, 4}},
      {"  -1.5 .25 1e2", 1, {-1.5f, 0.25f, 100}},
      {"abc 2", 0, {0, 2}},
      {"2.5 g 2 1 g 1 3", 1, {2.5f, 1, 1, 3}},
      // Counts are truncated; below 1 they add nothing.
      {"g 2.9 7", 1, {7, 7}},
      {"g 0 5 1", 1, {1}},
      {"g -3 5 1", 1, {1}},
      {"g nan 5 1", 1, {1}},
      {"g inf 5 1", 1, {1}},
      // A run cut off at the end.
      {"1 g", 1, {1}},
      {"g 2", 1, {0, 0}},
      {"", 1, {}},
      {"   ", 1, {}},
      {nullptr, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + (c.expand ? " expanded" : ""));
    EXPECT_EQ(VectorOf(OFD_StringToArray(c.text, c.expand)), c.expected);
  }
}

TEST_F(NumberList, RunsRoundTrip) {
  // These values need at most one decimal, so the default four lose nothing and the lists can be
  // compared exactly. The twelve sevens give a count of two digits.
  const std::vector<float> lists[] = {{1, 1, 1, 2.5f}, {0.5f}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {1, 2, 2, 3}};
  for (const auto& list : lists) {
    CCA_String text = OFD_ArrayToString(ArrayOf(list), 1);
    SCOPED_TRACE(text.c_str());
    EXPECT_EQ(VectorOf(OFD_StringToArray(text, 1)), list);
  }
}

TEST_F(NumberList, RunsAreBounded) {
  // The last text shows that the bound covers the runs of a list together: its three runs would
  // otherwise add up to 2097157 values.
  const char* texts[] = {"g 2000000000 1", "g 1e30 1", "g 1e999 1", "g 1048576 1 g 1048576 1 g 5 1"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CCA_ArrayTemplate<float> values = OFD_StringToArray(text, 1);
    // Must stop the test on a mismatch, since the last element is read by index below.
    ASSERT_EQ(values.GetSize(), OFD_MAX_EXPANDED_VALUES);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[OFD_MAX_EXPANDED_VALUES - 1], 1);
  }
  // Plain numbers after the bound still count.
  CCA_ArrayTemplate<float> values = OFD_StringToArray("g 9999999 1 2 3", 1);
  // The run is cut at the bound, then 2 and 3 take the next two places, which puts 3 at the bound
  // plus 1.
  ASSERT_EQ(values.GetSize(), OFD_MAX_EXPANDED_VALUES + 2);
  EXPECT_EQ(values[OFD_MAX_EXPANDED_VALUES + 1], 3);
}

TEST_F(NumberList, RunStopsWhenTheArrayCannotGrow) {
  // The first number takes the one allocation allowed; the run then gets none.
  CA_ScopedAllocationFailure failure(1);
  CCA_ArrayTemplate<float> values = OFD_StringToArray("1 g 1000000 2 3", 1);
  // Neither part of the run nor the plain 3 after it is added; the result keeps just what was
  // stored before the failure.
  EXPECT_EQ(VectorOf(values), std::vector<float>{1});
}

TEST_F(NumberList, IDArrays) {
  const struct {
    const char* text;
    // Repeated, leading or trailing separators add no entry, so 1,2,,3 gives three IDs. With a
    // blank as separator, 1 and 2 joined by a tab are a single entry, whose number ends at the
    // tab.
    char separator;
    std::vector<unsigned int> expected;
  } cases[] = {
      {"3 7  9", ' ', {3, 7, 9}},
      {"1,2,,3", ',', {1, 2, 3}},
      {"1,2,", ',', {1, 2}},
      {"  5 ", ' ', {5}},
      {"2.9 3.1", ' ', {2, 3}},
      // Only the separator separates.
      {"1\t2", ' ', {1}},
      {"x 4", ' ', {0, 4}},
      // Out-of-range numbers saturate; words are not numbers.
      {"1e30 4294967296 4294967295 -1 nan inf", ' ', {UINT_MAX, UINT_MAX, UINT_MAX, 0, 0, 0}},
      {"", ' ', {}},
      {" ", ' ', {}},
      {nullptr, ' ', {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(VectorOf(OFD_StringToIDArray(c.text, c.separator)), c.expected);
  }
  EXPECT_STREQ(OFD_IDArrayToString(ArrayOf<unsigned int>({})).c_str(), "");
  // The largest ID would come out as -1 if it were written as a signed number.
  EXPECT_STREQ(OFD_IDArrayToString(ArrayOf<unsigned int>({1, 20, 4294967295u})).c_str(), "1 20 4294967295");
}

TEST_F(NumberList, IntArrays) {
  const struct {
    const char* text;
    // With a point as separator, 1.0.9 is three integers and not a fraction. An entry's number
    // ends at the first character that does not fit, so 12ab gives 12.
    char separator;
    std::vector<int> expected;
  } cases[] = {
      {"1.0.9", '.', {1, 0, 9}},
      {"-5 +6  7", ' ', {-5, 6, 7}},
      {"12ab 3", ' ', {12, 3}},
      {"99999999999 -99999999999", ' ', {INT_MAX, INT_MIN}},
      {"", '.', {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VectorOf(OFD_StringToIntArray(c.text, c.separator)), c.expected);
  }
  EXPECT_STREQ(OFD_IntArrayToString(ArrayOf<int>({-1, 0, 20})).c_str(), "-1 0 20");
  EXPECT_STREQ(OFD_IntArrayToString(ArrayOf<int>({})).c_str(), "");
}

TEST_F(NumberList, ColorComponents) {
  const struct {
    const char* text;
    // The range 0 to 2^bits - 1 is scaled to 0 to 255 and truncated: 7 at 4 bits is 7 * 255 / 15 =
    // 119, and 32768 at 16 bits is a little over 127.5 and gives 127. Depths 3 and 12 act like 8,
    // so #ff passes at 3 and 300 fails at 12.
    int bits;
    int result;
    std::vector<unsigned char> expected;
  } cases[] = {
      {"#FF 0 128", 8, 1, {255, 0, 128}},
      {"256", 8, 0, {}},
      {"1 0 1", 1, 1, {255, 0, 255}},
      {"3", 2, 1, {255}},
      {"7 15", 4, 1, {119, 255}},
      {"32768 65535", 16, 1, {127, 255}},
      {"#ff", 3, 1, {255}},
      {"300", 12, 0, {}},
      {"12abc", 8, 1, {12}},
      {"#", 8, 1, {0}},
      {"#G1", 8, 1, {1}},
      // The bytes before a value out of range stay.
      {"10 300 20", 8, 0, {10}},
      {"2", 1, 0, {}},
      {"16", 4, 0, {}},
      {"65536", 16, 0, {}},
      // Long hexadecimal and decimal values must not wrap into range.
      {"#100000000", 8, 0, {}},
      {"#10000000000000000", 8, 0, {}},
      {"#1000000000000000000000000000000001", 16, 0, {}},
      {"99999999999", 8, 0, {}},
      {"-1", 8, 0, {}},
      {"", 8, 0, {}},
      {"  ", 8, 0, {}},
      {nullptr, 8, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " depth " + std::to_string(c.bits));
    // Made anew for each case because a call that returns 0 may already have added bytes, which
    // would otherwise carry over.
    CCA_ArrayTemplate<unsigned char> components;
    EXPECT_EQ(OFD_StringToColorComponents(c.text, components, c.bits), c.result);
    EXPECT_EQ(VectorOf(components), c.expected);
  }
  EXPECT_STREQ(OFD_ColorComponentsToString(ArrayOf<unsigned char>({255, 0, 128})).c_str(), "255 0 128");
}

}  // namespace
