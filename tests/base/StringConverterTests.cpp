/*
 * Checks conversion between wide text and UTF-8, GB18030 and UTF-16 bytes, together with the UTF-8
 * validator. Decoding is strict: malformed input gives an empty string, not a partial one.
 * Encoding to UTF-8 is lenient and puts U+FFFD in place of units that form no character. Literals
 * such as L"\x1F600" stand for a single unit, so the expectations rest on a 32-bit wchar_t, while
 * surrogate pairs are spelled out as arrays.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_StringConverter.h"

namespace {

using Conv = CCA_StringConverter;

TEST(StringConverterTest, LocalCodePageIsStrictUtf8) {
  EXPECT_EQ(Conv::local_to_unicode("Doc_0"), L"Doc_0");
  EXPECT_EQ(Conv::local_to_unicode("\xE4\xB8\xAD\xE6\x96\x87"), L"\x4E2D\x6587");
  EXPECT_EQ(Conv::local_to_unicode("\xF0\x9F\x98\x80"), L"\x1F600");
  // The length counts bytes, not characters: 3 covers 'a' and the two bytes of U+00E9, and stops
  // before 'z'.
  EXPECT_EQ(Conv::local_to_unicode("a\xC3\xA9z", 3), L"a\xE9");

  const char* invalid[] = {
      "\xFF",                  // never a UTF-8 byte
      "abc\x80",               // stray continuation byte
      "\xC3",                  // truncated sequence
      "\xE4\xB8",              // truncated three-byte sequence
      "\xC0\xAF",              // overlong '/'
      "\xE0\x80\xAF",          // overlong '/'
      "\xED\xA0\x80",          // encoded surrogate
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xF8\x88\x80\x80\x80",  // five-byte form
      "\xD6\xD0\xCE\xC4",      // GB18030 text read as UTF-8
  };
  // The good part of a text is not returned either: "abc\x80" gives an empty string, not "abc".
  // Converter and validator must agree on each sample.
  for (const char* text : invalid) {
    EXPECT_TRUE(Conv::local_to_unicode(text).IsEmpty()) << text;
    EXPECT_FALSE(Conv::IsValidUTF8(text, std::char_traits<char>::length(text))) << text;
  }
  EXPECT_TRUE(Conv::IsValidUTF8("\xE4\xB8\xAD", 3));
  EXPECT_TRUE(Conv::IsValidUTF8("", 0));
  EXPECT_TRUE(Conv::local_to_unicode(nullptr).IsEmpty());
}

// Long ASCII runs are checked a word at a time: a bad byte or a sequence cut
// off at any offset around the word edges must still be found.
TEST(StringConverterTest, ValidationFindsFaultsInsideLongASCIIRuns) {
  // Twenty bytes are longer than two 8-byte words, so the offsets cover positions inside words, at
  // their edges and in the tail.
  for (size_t at = 0; at < 20; ++at) {
    std::string text(20, 'a');
    EXPECT_TRUE(Conv::IsValidUTF8(text.data(), text.size()));
    // 0xC3 announces a two-byte sequence, but what follows is 'a' or, at offset 19, the end of the
    // text.
    text[at] = '\xC3';
    EXPECT_FALSE(Conv::IsValidUTF8(text.data(), text.size())) << "bad byte at " << at;
    std::string encoded = std::string(at, 'a') + "\xE4\xB8\xAD" + std::string(9, 'b');
    EXPECT_TRUE(Conv::IsValidUTF8(encoded.data(), encoded.size())) << "character at " << at;
    // A length of at + 2 keeps two of the character's three bytes.
    EXPECT_FALSE(Conv::IsValidUTF8(encoded.data(), at + 2)) << "character cut at " << at;
  }
}

TEST(StringConverterTest, UnicodeToLocalCombinesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Conv::unicode_to_local(L"\x4E2D"), "\xE4\xB8\xAD");
  // The pair combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, so it encodes to the same four
  // bytes as the single unit below.
  const wchar_t pair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(Conv::unicode_to_local(pair), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Conv::unicode_to_local(L"\x1F600"), "\xF0\x9F\x98\x80");
  const wchar_t loneHigh[] = {L'a', 0xD83D, L'b', 0};
  // The expected literal is split because 'b' is a hex digit and would otherwise be taken into the
  // \xBD escape.
  EXPECT_EQ(Conv::unicode_to_local(loneHigh), "a\xEF\xBF\xBD" "b");
  const wchar_t loneLow[] = {0xDE00, 0};
  EXPECT_EQ(Conv::unicode_to_local(loneLow), "\xEF\xBF\xBD");
  // In the wrong order the two halves do not combine, and each is replaced on its own.
  const wchar_t reversed[] = {0xDE00, 0xD83D, 0};
  EXPECT_EQ(Conv::unicode_to_local(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
  const wchar_t tooLarge[] = {(wchar_t)0x110000, 0};
  EXPECT_EQ(Conv::unicode_to_local(tooLarge), "\xEF\xBF\xBD");
  EXPECT_EQ(Conv::unicode_to_local(L"abcdef", 3), "abc");
}

// Every length of sequence at its edges, a mixed text and a zero unit inside
// the given length, through both encoders; memory running out gives empty.
TEST(StringConverterTest, UnicodeToLocalWritesEverySequenceLength) {
  const struct {
    std::wstring text;
    std::string utf8;
  } cases[] = {
      {L"\x7F", "\x7F"},
      {L"\x80", "\xC2\x80"},
      {L"\x7FF", "\xDF\xBF"},
      {L"\x800", "\xE0\xA0\x80"},
      {L"\xFFFF", "\xEF\xBF\xBF"},
      {L"\x10000", "\xF0\x90\x80\x80"},
      {L"\x10FFFF", "\xF4\x8F\xBF\xBF"},
      {std::wstring(L"a\xE9\x4E2D\x1F600z"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z"},
      {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    // The length is passed explicitly and the results are compared by GetLength, because the last
    // case has a zero in the middle that would end a C string.
    const CCA_String local = Conv::unicode_to_local(c.text.data(), int(c.text.size()));
    EXPECT_EQ(std::string(local.c_str(), size_t(local.GetLength())), c.utf8);
    const CCA_String encoded = CCA_WString(c.text.data(), int(c.text.size())).UTF8Encode();
    EXPECT_EQ(std::string(encoded.c_str(), size_t(encoded.GetLength())), c.utf8);
  }
  // Declared after the loop, since allocations fail from here to the end of the test and the cases
  // above need them.
  CA_ScopedAllocationFailure failure(0);
  EXPECT_TRUE(Conv::unicode_to_local(L"\x4E2D\x6587").IsEmpty());
}

TEST(StringConverterTest, Ucs4AndSurrogatePairsConvertBothWays) {
  const wchar_t pairs[] = {L'x', 0xD83D, 0xDE00, 0xD840, 0xDC00, 0};
  EXPECT_EQ(Conv::unicode_to_ucs4(pairs), L"x\x1F600\x20000");
  // Unlike the UTF-8 encoder, this conversion passes a lone surrogate through unchanged.
  const wchar_t lone[] = {0xD83D, L'y', 0};
  EXPECT_EQ(Conv::unicode_to_ucs4(lone).ToStdWString(), std::wstring(lone));

  CCA_WString utf16 = Conv::ucs4_to_unicode(L"x\x1F600\x20000");
  const wchar_t expected[] = {L'x', 0xD83D, 0xDE00, 0xD840, 0xDC00, 0};
  EXPECT_EQ(utf16.ToStdWString(), std::wstring(expected));
  EXPECT_EQ(Conv::unicode_to_ucs4(utf16.c_str()), L"x\x1F600\x20000");

  // The highest code point leaves 0xFFFFF after subtracting 0x10000, filling both halves: 0xDBFF
  // and 0xDFFF. One above it, 0x110000, becomes U+FFFD.
  EXPECT_EQ(Conv::ucs4_to_unicode(0x10FFFFu).ToStdWString(), std::wstring({(wchar_t)0xDBFF, (wchar_t)0xDFFF}));
  EXPECT_EQ(Conv::ucs4_to_unicode(0x41u), L"A");
  EXPECT_EQ(Conv::ucs4_to_unicode(0x110000u), L"\xFFFD");
}

TEST(StringConverterTest, Gb18030RoundTrips) {
  // The samples mix two-byte characters with ASCII and include U+1F600, which GB18030 writes in
  // four bytes.
  const wchar_t* texts[] = {L"\x4E2D\x6587\x6587\x6863", L"ASCII and \x6C49\x5B57", L"\x1F600 beyond BMP", L"\x20AC"};
  for (const wchar_t* text : texts) {
    CCA_String bytes = Conv::unicode_to_encoding(CA_ENCODING_GB18030, text);
    ASSERT_FALSE(bytes.IsEmpty());
    EXPECT_EQ(Conv::encoding_to_unicode(CA_ENCODING_GB18030, bytes.c_str(), bytes.GetLength()), text);
  }
  // "中文" in GB18030, as legacy producers wrote entry names.
  EXPECT_EQ(Conv::encoding_to_unicode(CA_ENCODING_GB18030, "\xD6\xD0\xCE\xC4"), L"\x4E2D\x6587");
  EXPECT_EQ(Conv::unicode_to_encoding(CA_ENCODING_GB18030, L"\x4E2D\x6587"), "\xD6\xD0\xCE\xC4");
  // A lead byte without its trail byte is not text.
  EXPECT_TRUE(Conv::encoding_to_unicode(CA_ENCODING_GB18030, "ab\xD6").IsEmpty());
}

TEST(StringConverterTest, Utf16AndRawTranscoding) {
  // The text contains zero bytes, so its length must be given. The same holds for the std::string
  // expected from the big-endian case, which starts with one.
  EXPECT_EQ(Conv::encoding_to_unicode(CA_ENCODING_UTF16LE, "A\0\x2D\x4E", 4), L"A\x4E2D");
  EXPECT_EQ(Conv::encoding_to_unicode(CA_ENCODING_UTF16BE, "\xD8\x3D\xDE\x00", 4), L"\x1F600");
  // These two bytes are the high surrogate 0xD83D without its partner, which makes the whole input
  // invalid.
  EXPECT_TRUE(Conv::encoding_to_unicode(CA_ENCODING_UTF16LE, "\x3D\xD8", 2).IsEmpty());
  CCA_String be = Conv::unicode_to_encoding(CA_ENCODING_UTF16BE, L"A\x1F600");
  EXPECT_EQ(be.ToStdString(), std::string("\0A\xD8\x3D\xDE\x00", 6));
  EXPECT_EQ(Conv::encoding_to_unicode(CA_ENCODING_UTF8, "\xC3\xA9"), L"\xE9");

  // Filled beforehand so that old content surviving a call would show.
  CCA_String out("stale");
  EXPECT_TRUE(Conv::Transcode("UTF-8", "GB18030", "\xE4\xB8\xAD", 3, out));
  EXPECT_EQ(out, "\xD6\xD0");
  EXPECT_FALSE(Conv::Transcode("UTF-8", "GB18030", "\xE4\xB8", 2, out));
  // Failure clears the output. An empty result is therefore ambiguous, and the return value must
  // be checked: empty input, tested below, succeeds with an empty output too.
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_FALSE(Conv::Transcode("UTF-8", "NO-SUCH-ENCODING", "a", 1, out));
  EXPECT_TRUE(Conv::Transcode("UTF-8", "GB18030", "", 0, out));
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
