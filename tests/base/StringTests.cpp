/*
 * Exercises the narrow and wide string classes through their public calls: sharing between copies,
 * construction, comparison, searching, trimming, editing, formatting, number parsing and hashing.
 * The tests build their own strings and share no state, so their order does not matter. Many
 * checks compare c_str() with a literal, which stops at the first NUL; where the length or an
 * embedded NUL counts, GetLength or ToStdString is used instead. Larger sets of inputs sit in
 * local tables whose loops print the failing input.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_String.h"

namespace {

TEST(StringTest, CopiesShareUntilOneIsWritten) {
  CCA_String a("shared text");
  CCA_String b = a;
  // EXPECT_EQ on two char pointers compares addresses, not text, so this proves that the copy
  // still uses the original's buffer.
  EXPECT_EQ(a.c_str(), b.c_str());

  b.SetAt(0, 'S');
  EXPECT_STREQ(a.c_str(), "shared text");
  EXPECT_STREQ(b.c_str(), "Shared text");

  CCA_String c = a;
  c += "!";
  EXPECT_STREQ(a.c_str(), "shared text");
  EXPECT_STREQ(c.c_str(), "shared text!");

  CCA_String d = a;
  // The 4 asked for is less than the 11 characters present. The buffer must still hold the whole
  // text and belong to d alone, or the write below would cut d short or change a.
  char* buffer = d.GetBuffer(4);
  ASSERT_NE(buffer, nullptr);
  buffer[0] = 'X';
  d.ReleaseBuffer();
  EXPECT_STREQ(a.c_str(), "shared text");
  EXPECT_STREQ(d.c_str(), "Xhared text");

  CCA_String e = a;
  e.MakeUpper();
  e.Replace("SHARED", "own");
  EXPECT_STREQ(a.c_str(), "shared text");
  EXPECT_STREQ(e.c_str(), "own TEXT");
}

TEST(StringTest, CopiesOnOtherThreadsKeepTheirText) {
  CCA_String original("base");
  std::vector<std::thread> threads;
  // The results are sized before the threads start, so the vector never reallocates while they run
  // and each thread assigns to its own element.
  std::vector<CCA_String> results(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        // Eight threads copy the same string at once and then write to their copies. This puts the
        // sharing between copies under concurrent use, while original itself is only read.
        CCA_String copy = original;
        copy += (char)('0' + t);
        results[t] = copy;
      }
    });
  // Joining first makes the results complete and visible to this thread before they are compared.
  for (auto& thread : threads) thread.join();
  EXPECT_STREQ(original.c_str(), "base");
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], CCA_String("base") + (char)('0' + t));
}

TEST(StringTest, SurvivesBytewiseRelocation) {
  // The arrays move their elements with realloc: a string must stay valid
  // when its bytes are moved and the old place is forgotten.
  void* block = std::malloc(sizeof(CCA_String) * 2);
  ASSERT_NE(block, nullptr);
  // The block is raw memory, so the strings are made with placement new and have to be destroyed
  // by hand at the end. One text is short and one long, which covers both should they be stored
  // differently.
  new (block) CCA_String("relocated");
  new (static_cast<CCA_String*>(block) + 1) CCA_String(std::string(1000, 'x'));
  // Growing from 2 to 1000 elements makes it likely, though not certain, that realloc moves the
  // block. After it succeeds, only the returned pointer may be used.
  void* moved = std::realloc(block, sizeof(CCA_String) * 1000);
  ASSERT_NE(moved, nullptr);
  auto* strings = static_cast<CCA_String*>(moved);
  EXPECT_STREQ(strings[0].c_str(), "relocated");
  EXPECT_EQ(strings[1].GetLength(), 1000);
  strings[0] += " again";
  EXPECT_STREQ(strings[0].c_str(), "relocated again");
  // The destructors run at the new address, once per string. No destructor runs for the old place,
  // which would release the same text twice.
  strings[0].~CCA_String();
  strings[1].~CCA_String();
  std::free(moved);
}

TEST(StringTest, ConstructsFromStandardAndCStrings) {
  // The explicit length 3 carries the NUL into the std::string; without it the text would end
  // after "a".
  CCA_String fromStd(std::string("a\0b", 3));
  EXPECT_EQ(fromStd.GetLength(), 3);
  EXPECT_EQ(fromStd.ToStdString(), std::string("a\0b", 3));
  EXPECT_TRUE(CCA_String(nullptr).IsEmpty());
  // A negative length gives an empty string; it does not mean "measure the text".
  EXPECT_TRUE(CCA_String("abc", -1).IsEmpty());
  EXPECT_STREQ(CCA_String().c_str(), "");
  EXPECT_TRUE(CCA_String("abc") == "abc");
  EXPECT_TRUE("abc" == CCA_String("abc"));
  EXPECT_TRUE(CCA_String("abc") != "abd");
  EXPECT_TRUE(CCA_String("ab") < CCA_String("abc"));
  EXPECT_EQ(CCA_WString(std::wstring(L"wide")), L"wide");
}

TEST(StringTest, ComparesExactlyOrIgnoringAsciiCase) {
  EXPECT_EQ(CCA_String("abc").Compare("abc"), 0);
  EXPECT_LT(CCA_String("abc").Compare("abd"), 0);
  EXPECT_GT(CCA_String("abc").Compare("ab"), 0);
  // Bytes compare unsigned: UTF-8 text sorts after ASCII.
  EXPECT_GT(CCA_String("\xC3\xA9").Compare("z"), 0);
  EXPECT_EQ(CCA_String("Content.XML").CompareNoCase("content.xml"), 0);
  EXPECT_TRUE(CCA_String("TRUE").EqualNoCase("true"));
  // These are the UTF-8 forms of an accented capital and its small letter. Their second bytes, 89
  // and A9, differ by hex 20 just as 'A' and 'a' do, but they lie outside ASCII and so are not
  // folded.
  EXPECT_FALSE(CCA_String("\xC3\x89").EqualNoCase("\xC3\xA9"));
  EXPECT_EQ(CCA_WString(L"Doc_0").CompareNoCase(L"DOC_0"), 0);
}

TEST(StringTest, FindAndSubstringsStayInsideTheText) {
  // The slashes stand at 5 and 11, "Page" starts at 6 and 12, and the length is 18. The positions
  // expected below follow from this.
  CCA_String text("Doc_0/Pages/Page_0");
  EXPECT_EQ(text.Find('/'), 5);
  EXPECT_EQ(text.Find('/', 6), 11);
  EXPECT_EQ(text.Find('/', 100), -1);
  EXPECT_EQ(text.Find('D', -5), 0);
  EXPECT_EQ(text.Find("Page"), 6);
  EXPECT_EQ(text.Find("Page", 7), 12);
  EXPECT_EQ(text.Find("missing"), -1);
  EXPECT_EQ(text.ReverseFind('/'), 11);
  EXPECT_EQ(CCA_String().Find('a'), -1);

  struct MidCase {
    int first;
    int count;
    const char* expected;
  };
  // A negative start is moved to 0 without shortening the count: {-4, 3} gives "Doc", not an empty
  // text. The INT_MAX rows matter because first + count would overflow an int, so the count has to
  // be limited against what remains after first.
  const MidCase cases[] = {
      {0, 3, "Doc"},  {-4, 3, "Doc"},        {12, 100, "Page_0"}, {18, 2, ""},
      {50, 2, ""},    {4, 0, ""},            {4, -3, ""},         {0, INT_MAX, "Doc_0/Pages/Page_0"},
      {INT_MAX, INT_MAX, ""},
  };
  for (const MidCase& c : cases)
    EXPECT_STREQ(text.Mid(c.first, c.count).c_str(), c.expected) << c.first << "," << c.count;
  EXPECT_STREQ(text.Mid(12).c_str(), "Page_0");
  EXPECT_STREQ(text.Mid(-1).c_str(), "Doc_0/Pages/Page_0");
  EXPECT_STREQ(text.Mid(99).c_str(), "");
  EXPECT_STREQ(text.Left(3).c_str(), "Doc");
  EXPECT_STREQ(text.Left(-1).c_str(), "");
  EXPECT_STREQ(text.Right(6).c_str(), "Page_0");
  EXPECT_STREQ(text.Right(99).c_str(), "Doc_0/Pages/Page_0");
  EXPECT_EQ(CCA_WString(L"abc").Mid(1, 99), L"bc");
  EXPECT_EQ(CCA_WString(L"abc").Find(L"c", 2), 2);
}

TEST(StringTest, TrimsBlanksOrGivenCharacters) {
  CCA_String blanks(" \t\r\n value \f\v");
  blanks.Trim();
  EXPECT_STREQ(blanks.c_str(), "value");

  CCA_String left("  x  ");
  left.TrimLeft();
  EXPECT_STREQ(left.c_str(), "x  ");
  CCA_String right("  x  ");
  right.TrimRight();
  EXPECT_STREQ(right.c_str(), "  x");

  CCA_String brackets("[[1 0 0 1]]");
  brackets.TrimLeft('[');
  brackets.TrimRight("]");
  EXPECT_STREQ(brackets.c_str(), "1 0 0 1");

  CCA_String location("./\\/Doc_0");
  // The argument is a set of characters, not a prefix. All four leading characters '.', '/', '\'
  // and '/' go, whereas removing the prefix once would leave "/Doc_0".
  location.TrimLeft("./\\");
  EXPECT_STREQ(location.c_str(), "Doc_0");

  CCA_String onlyBlanks("   ");
  onlyBlanks.Trim();
  EXPECT_TRUE(onlyBlanks.IsEmpty());

  CCA_WString wide(L"\t wide \n");
  wide.Trim();
  EXPECT_EQ(wide, L"wide");
}

TEST(StringTest, EditsReplaceInsertDeleteRemove) {
  CCA_String text("a-b-c");
  // Replace returns the number of replacements and does not search the inserted text again;
  // otherwise "-" to "--" would never end.
  EXPECT_EQ(text.Replace("-", "--"), 2);
  EXPECT_STREQ(text.c_str(), "a--b--c");
  EXPECT_EQ(text.Replace("--", ""), 2);
  EXPECT_STREQ(text.c_str(), "abc");
  EXPECT_EQ(text.Replace("x", "y"), 0);
  // An empty or null search text matches nothing, so the text stays as it is.
  EXPECT_EQ(text.Replace("", "y"), 0);
  EXPECT_EQ(text.Replace(nullptr, "y"), 0);
  EXPECT_STREQ(text.c_str(), "abc");

  // Insert and Delete return the resulting length. An index past the end makes Insert append and
  // Delete remove nothing.
  EXPECT_EQ(text.Insert(1, "XY"), 5);
  EXPECT_STREQ(text.c_str(), "aXYbc");
  EXPECT_EQ(text.Insert(99, '!'), 6);
  EXPECT_STREQ(text.c_str(), "aXYbc!");
  EXPECT_EQ(text.Delete(1, 2), 4);
  EXPECT_STREQ(text.c_str(), "abc!");
  EXPECT_EQ(text.Delete(3, 99), 3);
  EXPECT_EQ(text.Delete(99), 3);
  EXPECT_STREQ(text.c_str(), "abc");

  CCA_String spaced("1 2 3");
  EXPECT_EQ(spaced.Remove(' '), 2);
  EXPECT_STREQ(spaced.c_str(), "123");

  CCA_String self("ab");
  // The source is the string's own buffer, which may be replaced while growing, so it must be read
  // before it is let go. "ab" becomes "abab", then its tail "bab" is added to give "ababbab".
  self += self;
  self += self.c_str() + 1;
  EXPECT_STREQ(self.c_str(), "ababbab");
}

TEST(StringTest, FormatsShortAndLongText) {
  CCA_String text;
  text.Format("%s_%d.xml", "Page", 12);
  EXPECT_STREQ(text.c_str(), "Page_12.xml");
  text.AppendFormat("|%04x", 255);
  EXPECT_STREQ(text.c_str(), "Page_12.xml|00ff");

  std::string longPart(5000, 'q');
  CCA_String big;
  big.Format("<%s>", longPart.c_str());
  EXPECT_EQ(big.GetLength(), 5002);
  EXPECT_EQ(big.ToStdString(), "<" + longPart + ">");

  CCA_String empty("x");
  // A result of length zero is a valid result and must replace the old "x".
  empty.Format("%s", "");
  EXPECT_TRUE(empty.IsEmpty());

  CCA_WString wide;
  wide.Format(L"%ls %d %.2f", L"n", 7, 0.5);
  EXPECT_EQ(wide, L"n 7 0.50");
  std::wstring longWide(3000, L'w');
  wide.Format(L"%ls", longWide.c_str());
  EXPECT_EQ(wide.ToStdWString(), longWide);
}

TEST(StringTest, WideFormatWithUnconvertibleArgumentGivesEmptyText) {
  // A narrow argument that the C locale cannot convert makes the wide
  // formatter fail whatever the buffer size.
  CCA_WString wide(L"old");
  // A failed conversion drops the old text, unlike a failed allocation, which keeps it in
  // OutOfMemoryKeepsTheOldText.
  wide.Format(L"%s", "\xC3\xA9");
  EXPECT_TRUE(wide.IsEmpty());
}

TEST(StringTest, GetIntegerReadsLeadingNumberAndSaturates) {
  struct IntCase {
    const char* text;
    int expected;
    int64_t expected64;
  };
  // The two widths saturate separately: 2147483648 is one too large for int and gives INT_MAX,
  // while the 64-bit call returns it exactly. Cutting 4294967295 down to 32 bits would give -1, so
  // that row tells saturation from truncation.
  const IntCase cases[] = {
      {"42", 42, 42},
      {"  -17abc", -17, -17},
      {"+8", 8, 8},
      {"\t\n 5", 5, 5},
      {"abc", 0, 0},
      {"", 0, 0},
      {"2147483647", INT_MAX, 2147483647LL},
      {"2147483648", INT_MAX, 2147483648LL},
      {"-2147483649", INT_MIN, -2147483649LL},
      {"4294967295", INT_MAX, 4294967295LL},
      {"99999999999999999999", INT_MAX, INT64_MAX},
      {"-99999999999999999999", INT_MIN, INT64_MIN},
      {"9223372036854775807", INT_MAX, INT64_MAX},
      {"-9223372036854775808", INT_MIN, INT64_MIN},
      {"12.9", 12, 12},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(CCA_String(c.text).GetInteger(), c.expected) << c.text;
    EXPECT_EQ(CCA_String(c.text).GetInteger64(), c.expected64) << c.text;
  }
  EXPECT_EQ(CCA_WString(L" -12x").GetInteger(), -12);
  EXPECT_EQ(CCA_WString(L"99999999999").GetInteger(), INT_MAX);
}

TEST(StringTest, GetFloatReadsPointDecimals) {
  EXPECT_FLOAT_EQ(CCA_String("1.5").GetFloat(), 1.5f);
  EXPECT_FLOAT_EQ(CCA_String(" -0.25 mm").GetFloat(), -0.25f);
  EXPECT_FLOAT_EQ(CCA_String("1e3").GetFloat(), 1000.0f);
  EXPECT_FLOAT_EQ(CCA_String("abc").GetFloat(), 0.0f);
  // The comma ends the number, so "1,5" reads as 1.
  EXPECT_FLOAT_EQ(CCA_String("1,5").GetFloat(), 1.0f);
  EXPECT_DOUBLE_EQ(CCA_String("210.0001").GetDouble(), 210.0001);
  EXPECT_FLOAT_EQ(CCA_WString(L"3.75").GetFloat(), 3.75f);
  EXPECT_DOUBLE_EQ(CCA_WString(L"-2.5\x4E2D").GetDouble(), -2.5);
}

TEST(StringTest, TrimMeanlessDigitsDropsOnlyTrailingFractionZeros) {
  struct TrimCase {
    const char* text;
    const char* expected;
  };
  // Zeros go only after a decimal point, so "100" stays. Numbers joined to letters or carrying an
  // exponent are left alone. A lone "-0" loses its sign, but in "10-0.000" the minus also
  // separates two numbers: dropping it would turn "10-0" into "100".
  const TrimCase cases[] = {
      {"1.5000 2.0000", "1.5 2"},
      {"-0.0000", "0"},
      {"-0", "0"},
      {"0 -0.0000 3", "0 0 3"},
      {"100 200 10", "100 200 10"},
      {"100.000", "100"},
      {"10.50", "10.5"},
      {"0.0001", "0.0001"},
      {"-0.0001", "-0.0001"},
      {".500", ".5"},
      {"M 10.0000 20.5000 L 0.0000 0.0000 C", "M 10 20.5 L 0 0 C"},
      {"1.2500e10", "1.2500e10"},
      {"g 3 1.0000", "g 3 1"},
      {"F10.0", "F10.0"},
      {"Type10.50 x1.50", "Type10.50 x1.50"},
      {"1.50e10 2.50E-3", "1.50e10 2.50E-3"},
      {"10-0.000", "10-0"},
      {"1.", "1"},
      {"", ""},
  };
  for (const TrimCase& c : cases) {
    CCA_String text(c.text);
    text.TrimMeanlessDigits();
    EXPECT_STREQ(text.c_str(), c.expected) << c.text;
  }
}

TEST(StringTest, HashKeyIsStableAndSpreads) {
  // FNV-1a test vectors: the hash must not change between builds or runs.
  EXPECT_EQ(HashKey(CCA_String()), 2166136261u);
  EXPECT_EQ(HashKey(CCA_String("a")), 0xE40C292Cu);
  EXPECT_EQ(HashKey(CCA_String("foobar")), 0xBF9CF968u);
  // Wide text gives the same value as narrow text here, so the hash takes one step per character.
  // Feeding in the zero bytes of each wchar_t would change the result.
  EXPECT_EQ(HashKey(CCA_WString(L"foobar")), 0xBF9CF968u);
  EXPECT_NE(HashKey(CCA_String("Page_1")), HashKey(CCA_String("Page_2")));
  // Equal text built apart hashes alike: the hash reads the bytes, not the buffer.
  CCA_String a("Doc_0/Document.xml");
  CCA_String b("Doc_0/");
  b += "Document.xml";
  // If both strings had the same buffer, the comparison of hashes below would prove nothing.
  ASSERT_NE(a.c_str(), b.c_str());
  EXPECT_EQ(HashKey(a), HashKey(b));
  CCA_WString wa(L"Doc_0/Document.xml");
  CCA_WString wb(L"Doc_0/");
  wb += L"Document.xml";
  EXPECT_EQ(HashKey(wa), HashKey(wb));
}

TEST(StringTest, ReleaseBufferWithoutTerminatorStaysInBounds) {
  CCA_String text;
  char* buffer = text.GetBuffer(8);
  ASSERT_NE(buffer, nullptr);
  // All 8 characters asked for are filled and no terminator is written, so ReleaseBuffer has to
  // stop at the buffer's end by itself.
  std::memset(buffer, 'z', 8);
  text.ReleaseBuffer();
  EXPECT_STREQ(text.c_str(), "zzzzzzzz");
}

TEST(StringTest, OutOfMemoryKeepsTheOldText) {
  CCA_String text("before");
  CCA_String other(std::string(100, 'n'));
  {
    CA_ScopedAllocationFailure fail(0);
    // Assigning from the raw pointer forces a copy. Assigning other itself could simply share its
    // buffer and would need no memory.
    text = other.c_str();
    text += "more";
    text.Format("%s", "after");
    EXPECT_EQ(text.GetBuffer(1000), nullptr);
  }
  EXPECT_STREQ(text.c_str(), "before");
}

}  // namespace
