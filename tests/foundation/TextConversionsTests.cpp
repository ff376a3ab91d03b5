/*
 * Holds the text helpers to tables of input and expected result: version checks, hex escapes, IDs
 * and page ranges, splitting, names and unit conversion. The table tests run each row under a
 * SCOPED_TRACE, so a failure names the input that caused it. Very long input, range limits and
 * failing allocations have tests of their own, because there the rule lies in the size of the
 * result or in where the work stops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/foundation/OFD_AnnotationType.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"

namespace {

TEST(TextConversions, IsCorrectVersion) {
  // The result is 1 when version is at least minimum, compared number by number from the left.
  // "10" passes "1.1" because 10 > 1, while "1.0.9" fails at its second number, 0 < 1. An empty or
  // null version fails against "1.1"; an empty or null minimum lets the given versions pass.
  const struct {
    const char* minimum;
    const char* version;
    int expected;
  } cases[] = {
      {"1.1", "", 0},
      {"1.1", nullptr, 0},
      {"1.1", "1.1", 1},
      {"1.1", "1.0.9", 0},
      {"1.1", "10", 1},
      {"1.1", "2.0", 1},
      {"1.1", "1.0", 0},
      {"1.3", "1.4", 1},
      {"1.3", "1.3.2", 1},
      // A missing component counts as 0.
      {"1.1", "1", 0},
      {"1.1", "1.1.0", 1},
      {"1.0.1", "1.0", 0},
      {"1", "1.0", 1},
      {"", "1.0", 1},
      {nullptr, "0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.minimum ? c.minimum : "(null)") + " <= " + (c.version ? c.version : "(null)"));
    EXPECT_EQ(OFD_IsCorrectVersion(c.minimum, c.version), c.expected);
  }
}

TEST(TextConversions, ReplaceHexStr) {
  // An escape is a backslash, "0x" and up to four hex digits, seven characters in all. In "\0x41
  // tail" the space and the "t" fall inside those seven, which leaves "Aail". In the last row the
  // second escape becomes "A", which completes the kept "\0x" to "\0xA", and that is a line feed.
  const struct {
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {L"", L""},
      {L"plain text", L"plain text"},
      {L"\\0x0041", L"A"},
      {L"x\\0x4e2Dy", L"x\x4e2dy"},
      {L"\\0x0041\\0x0042", L"AB"},
      {L"\\0x00410", L"A0"},
      // A backslash escape followed by another escape's remains.
      {L"\\0x005C0x0041", L"A"},
      {L"\\0x005C0x005C0x0042", L"B"},
      // The scan stops at the first non-digit, but an escape always spans seven
      // characters: what else stands inside them is dropped.
      {L"\\0x41", L"A"},
      {L"\\0x41zz", L"A"},
      {L"\\0x41 tail", L"Aail"},
      {L"\\0x41\\0x42", L"Ax42"},
      // Cut off right after the "x": the text ends before the escape.
      {L"ab\\0x", L"ab"},
      {L"\\0x", L""},
      // No digit after the "x": kept as it is.
      {L"\\0xZZ", L"\\0xZZ"},
      {L"a\\0x b", L"a\\0x b"},
      {L"\\0", L"\\0"},
      // A kept escape that a later replacement completes is replaced too.
      {L"\\0x\\0x0041", L"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CCA_WString(c.text).UTF8Encode().c_str());
    EXPECT_EQ(OFD_ReplaceHexStr(CCA_WString(c.text)).ToStdWString(), std::wstring(c.expected));
  }
}

TEST(TextConversions, ReplaceHexStrHandlesManyEscapes) {
  std::wstring text;
  std::wstring expected;
  // The kept "\0xZ" pieces pile up in front of the scan, so starting again from the beginning
  // after each replacement would take quadratic time.
  for (int i = 0; i < 50000; ++i) {
    text += L"\\0x0041\\0xZ";
    expected += L"A\\0xZ";
  }
  EXPECT_EQ(OFD_ReplaceHexStr(CCA_WString(text)).ToStdWString(), expected);
  // A chain in which each replacement forms the next escape.
  std::wstring chain;
  for (int i = 0; i < 20000; ++i) chain += L"\\0x005C";
  // All 20000 escapes turn into backslashes. The last of them joins the trailing "0x0041" to form
  // one more escape, which becomes "A" and leaves 19999 backslashes.
  EXPECT_EQ(OFD_ReplaceHexStr(CCA_WString(chain + L"0x0041")).ToStdWString(), std::wstring(19999, L'\\') + L"A");
}

TEST(TextConversions, StringSignID2DWORD) {
  // A leading "s" is passed over and digits are read up to the first other character, so "s12x3"
  // gives 12. A negative number wraps, -1 to 4294967295, and one too large stops at that same
  // value.
  const struct {
    const char* text;
    unsigned int expected;
  } cases[] = {
      {"", 0},          {"s001", 1},      {"s007", 7},  {"s0", 0},           {"sX", 0},
      {"s123", 123},    {"s12x3", 12},    {"42", 42},   {" 17", 17},         {"-1", 4294967295u},
      {"x5", 0},        {"s99999999999", 4294967295u}, {"s4294967295", 4294967295u},
      {"3000000000", 3000000000u},  {"99999999999", 4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OFD_StringSignID2DWORD(c.text), c.expected);
  }
}

std::vector<unsigned int> IDs(const CCA_ArrayTemplate<unsigned int>& array) {
  return std::vector<unsigned int>(array.GetData(), array.GetData() + array.GetSize());
}

TEST(TextConversions, PageRefs) {
  // A range may run downwards: "9-7" gives 9, 8, 7. A missing or unreadable number counts as 0.
  // The second function raises numbers below 1 to 1, so "2--1" becomes 2 to 1 instead of passing
  // through 0 and wrapping.
  const struct {
    const char* text;
    std::vector<unsigned int> refs;     // OFD_PageRefToIDArray
    std::vector<unsigned int> clamped;  // OFD_IDArrayFromString
  } cases[] = {
      {"1,3-5,9-7", {1, 3, 4, 5, 9, 8, 7}, {1, 3, 4, 5, 9, 8, 7}},
      {"5-5", {5}, {5}},
      {"3-1", {3, 2, 1}, {3, 2, 1}},
      {"7", {7}, {7}},
      {",,2,,4,", {2, 4}, {2, 4}},
      {"0", {0}, {1}},
      {"0-2", {0, 1, 2}, {1, 2}},
      {"-2", {0, 1, 2}, {1, 2}},
      {"2--1", {2, 1, 0, 4294967295u}, {2, 1}},
      {"x,4", {0, 4}, {1, 4}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IDs(OFD_PageRefToIDArray(c.text)), c.refs);
    CCA_ArrayTemplate<unsigned int> target;
    // The value already present shows that the function appends to its target and does not clear
    // it.
    target.Add(99);
    OFD_IDArrayFromString(target, c.text);
    std::vector<unsigned int> expected{99};
    expected.insert(expected.end(), c.clamped.begin(), c.clamped.end());
    EXPECT_EQ(IDs(target), expected);
  }
}

TEST(TextConversions, PageRangesAreBounded) {
  // The bound holds for the ranges of a text taken together: in the last text the later ranges do
  // not push the total past it.
  const char* texts[] = {"1-4000000000", "4000000000-1", "1-2147483647", "0-1048575,5-9000000,1-9"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CCA_ArrayTemplate<unsigned int> ids = OFD_PageRefToIDArray(text);
    ASSERT_EQ(ids.GetSize(), OFD_MAX_EXPANDED_VALUES);
  }
  CCA_ArrayTemplate<unsigned int> ids = OFD_PageRefToIDArray("4000000000-1");
  // A number above 2147483647 is first brought down to it, so the countdown starts there and not
  // at 4000000000.
  EXPECT_EQ(ids[0], 2147483647u);
  EXPECT_EQ(ids[1], 2147483646u);
  // Single numbers after the bound still count.
  ids = OFD_PageRefToIDArray("1-9999999,3,4");
  // The range fills the array up to the bound, then 3 and 4 follow at the next two indexes.
  ASSERT_EQ(ids.GetSize(), OFD_MAX_EXPANDED_VALUES + 2);
  EXPECT_EQ(ids[OFD_MAX_EXPANDED_VALUES + 1], 4u);
}

TEST(TextConversions, PageRangeStopsWhenTheArrayCannotGrow) {
  // The text is built before allocations start to fail, so what fails is the growth of the array.
  CCA_String text("1-1000000");
  CCA_ArrayTemplate<unsigned int> target;
  {
    CA_ScopedAllocationFailure failure(0);
    OFD_IDArrayFromString(target, text);
  }
  EXPECT_EQ(target.GetSize(), 0);
}

TEST(TextConversions, Split) {
  // Empty pieces are dropped wherever they occur, so "::::" gives nothing at all. An empty
  // separator never splits: the text stays one piece, or none if it is empty.
  const struct {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b,", ",", {"a", "b"}},
      {",a", ",", {"a"}},
      {"a,b,c", ",", {"a", "b", "c"}},
      {"abc", ",", {"abc"}},
      {"a::b:c", "::", {"a", "b:c"}},
      {"::::", "::", {}},
      {"a b", "", {"a b"}},
      {"", ",", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
    CCA_ObjArrayTemplate<CCA_String> pieces = OFD_Split(c.text, c.separator);
    std::vector<std::string> got;
    for (int i = 0; i < pieces.GetSize(); ++i) got.push_back(pieces[i].c_str());
    EXPECT_EQ(got, c.pieces);
  }
}

TEST(TextConversions, CheckBoolValidity) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"true", 1}, {"false", 1}, {"1", 1},   {"0", 1},      {"TRUE", 0}, {"False", 0},
      {"", 0},     {" true", 0}, {"yes", 0}, {"truex", 0},  {"01", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OFD_CheckBoolValidity(c.text), c.expected);
  }
}

TEST(TextConversions, AnnotationTypeNames) {
  const struct {
    int code;
    const char* name;
  } table[] = {
      {0, "UnKnown"},  {1, "Link"},       {2, "Path"},       {3, "Highlight"}, {4, "Stamp"},    {5, "Watermark"},
      {6, "Underline"}, {7, "Strikeout"}, {8, "Squiggly"},   {9, "PreSeal"},   {10, "Seal"},    {12, "Pencil"},
      {13, "Form"},    {14, "Caret"},     {15, "Mask"},      {16, "FreeText"},
  };
  for (const auto& entry : table) {
    SCOPED_TRACE(entry.name);
    EXPECT_STREQ(OFD_AnnotationTypeToString((OFD_AnnotationType)entry.code).c_str(), entry.name);
    EXPECT_EQ((int)OFD_StringToAnnotationType(entry.name), entry.code);
  }
  // 11 is a gap within the table and the others lie outside it. They give an empty string, not the
  // name of code 0.
  for (int code : {11, 17, -1, 1000}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(OFD_AnnotationTypeToString((OFD_AnnotationType)code).IsEmpty());
  }
  for (const char* name : {"seal", "Signaturepen", "", " Link", "LINK"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OFD_StringToAnnotationType(name), OFD_ANNOTTYPE_UNKNOWN);
  }
  EXPECT_EQ(OFD_StringToAnnotationType(nullptr), OFD_ANNOTTYPE_UNKNOWN);
}

TEST(TextConversions, InchConversions) {
  EXPECT_FLOAT_EQ(OFD_INCH2OFD(1), 25.4f);
  EXPECT_FLOAT_EQ(OFD_INCH2OFD(8.5f), 215.9f);
  EXPECT_FLOAT_EQ(OFD_OFD2INCH(25.4f), 1.0f);
  // The round trip goes from 11 to 279.4 and back, compared with a tolerance of a few float steps.
  EXPECT_FLOAT_EQ(OFD_OFD2INCH(OFD_INCH2OFD(11)), 11.0f);
}

}  // namespace
