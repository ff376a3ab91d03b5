// The font layer: embedded programs measured against their own tables,
// reader ownership, refused programs, symbol maps, Type 1, full names, face
// selection through fontconfig, host-provided fonts, threads and running out
// of memory.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Font.h"
#include "ofdkit/base/CCA_FontMgr.h"
#include "ofdkit/base/CCA_WMFont.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/IWMFontMgr.h"
#include "support/FontTables.h"
#include "support/HostStreams.h"
#include "support/PackageFixture.h"

using ofdkit_test::DejaVuFont;
using ofdkit_test::DejaVuProgram;
using ofdkit_test::MakeReader;
using ofdkit_test::SfntFacts;
using ofdkit_test::Utf8;

namespace {

// A host reader that does not hold its bytes and counts its releases.
class CountingReader : public ofdkit_test::CursorStreamReader {
public:
  CountingReader(std::string bytes, int* releases) : m_Bytes(std::move(bytes)), m_pReleases(releases) {}
  // The reader deletes itself, so the count lives in the caller's variable, which can still be
  // read afterwards.
  void Release() override {
    ++*m_pReleases;
    delete this;
  }
  int64_t GetSize() override { return int64_t(m_Bytes.size()); }
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    // Testing the offset first keeps the subtraction below from wrapping. With 10 bytes held, a
    // read of 8 at offset 6 copies 4 and returns 4.
    if (offset < 0 || size_t(offset) >= m_Bytes.size()) return 0;
    size_t n = std::min(size, m_Bytes.size() - size_t(offset));
    std::memcpy(buffer, m_Bytes.data() + offset, n);
    return n;
  }

private:
  std::string m_Bytes;
  int* m_pReleases;
};

// First disagreement between the font and the file's own maps and metrics,
// or empty when there is none.
std::string CompareWithTables(ICA_Font& font, const SfntFacts& facts) {
  for (const auto& [code, glyph] : facts.unicodeMap) {
    // A map entry may name a glyph beyond the font's glyph count; there is no such glyph to
    // compare, so it is passed over.
    if (glyph >= facts.glyphCount) continue;
    unsigned int got = font.GlyphIndexFromCharCode(code);
    if (got != glyph)
      return "U+" + std::to_string(code) + " gives " + std::to_string(got) + ", cmap says " + std::to_string(glyph);
  }
  // Walks the glyphs by index, so those that no character maps to are measured too.
  for (uint32_t glyph = 0; glyph < facts.glyphCount; ++glyph) {
    double got = font.GetGlyphWidth(glyph);
    if (std::abs(got - facts.WidthOf(glyph)) > 1e-3)
      return "glyph " + std::to_string(glyph) + " is " + std::to_string(got) + " wide, hmtx says " +
             std::to_string(facts.WidthOf(glyph));
  }
  return std::string();
}

TEST(FontProgramTest, EmbeddedProgramAnswersWithItsOwnCmapAndHmtx) {
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf"}) {
    SCOPED_TRACE(file);
    DejaVuProgram program(file);
    REQUIRE_DEJAVU(program.bytes);
    const SfntFacts& facts = program.facts;
    // Guards against an empty pass: with no map entries the comparison would find nothing to
    // disagree with.
    ASSERT_GT(facts.unicodeMap.size(), 1000u);
    CCA_Font font;
    ASSERT_EQ(1, font.LoadFromStream(MakeReader(program.bytes), 1));
    EXPECT_EQ(1, font.IsLoaded());
    EXPECT_EQ("", CompareWithTables(font, facts));
    // Asked again, the cached advances are the same.
    EXPECT_EQ("", CompareWithTables(font, facts));
    // A code without a glyph gives 0, and so does the width of index glyphCount, which is one past
    // the last glyph.
    EXPECT_EQ(0u, font.GlyphIndexFromCharCode(0xE000));
    EXPECT_EQ(0.0f, font.GetGlyphWidth(facts.glyphCount));
  }
}

// The second argument of LoadFromStream decides who owns the reader: 0 leaves it with the caller,
// 1 gives it to the font, which then releases it exactly once.
TEST(FontProgramTest, ReaderIsKeptOrTakenOverAsAsked) {
  DejaVuProgram program("DejaVuSans.ttf");
  REQUIRE_DEJAVU(program.bytes);
  const std::string& bytes = program.bytes;
  const SfntFacts& facts = program.facts;
  uint32_t glyphA = facts.unicodeMap.at('A');

  int releases = 0;
  ICA_StreamReader* kept = new CountingReader(bytes, &releases);
  CCA_Font copying;
  ASSERT_EQ(1, copying.LoadFromStream(kept, 0));
  EXPECT_EQ(0, releases);
  kept->Release();
  // The face reads its own copy once the caller's reader is gone.
  EXPECT_EQ(glyphA, copying.GlyphIndexFromCharCode('A'));
  EXPECT_NEAR(facts.WidthOf(glyphA), copying.GetGlyphWidth(glyphA), 1e-3);

  releases = 0;
  {
    CCA_Font taking;
    ASSERT_EQ(1, taking.LoadFromStream(new CountingReader(bytes, &releases), 1));
    EXPECT_EQ(glyphA, taking.GlyphIndexFromCharCode('A'));
  }
  // Read only after the font's scope has closed, so the font may release the reader at the load or
  // as late as its destruction.
  EXPECT_EQ(1, releases);

  releases = 0;
  CCA_Font refusing;
  // Ownership passes with the call and not with its success: a refused program's reader is
  // released too, and the caller must not release it again.
  EXPECT_EQ(0, refusing.LoadFromStream(new CountingReader("no font here", &releases), 1));
  EXPECT_EQ(1, releases);
  EXPECT_EQ(0, refusing.LoadFromStream(nullptr, 1));
}

// A copy of the font whose directory puts one table far past the end.
std::string WithTableOutside(std::string font, const char* tag) {
  // The table count is a big-endian 16-bit number at offset 4 of the sfnt header.
  uint32_t count = (uint8_t(font[4]) << 8) | uint8_t(font[5]);
  for (uint32_t i = 0; i < count; ++i) {
    // Directory entries of 16 bytes follow the 12-byte header, each holding tag, checksum, offset
    // and length. The third entry (i = 2) starts at 44, so its offset field is at 52. The new
    // offset 0x7F000000 lies about two billion bytes in.
    size_t entry = 12 + 16 * i;
    if (font.compare(entry, 4, tag) == 0) font.replace(entry + 8, 4, "\x7F\x00\x00\x00", 4);
  }
  return font;
}

TEST(FontProgramTest, RefusedProgramsLeaveAFontThatAnswersZero) {
  std::string dejaVu = DejaVuFont("DejaVuSans.ttf");
  REQUIRE_DEJAVU(dejaVu);
  // The binary samples pass an explicit length because they contain zero bytes, at which a plain
  // literal would be cut off.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "this is not a font program"},
      {"sfnt header only", std::string("\x00\x01\x00\x00\x00\x00", 6)},
      {"truncated sfnt", dejaVu.substr(0, 200)},
      {"head table outside the file", WithTableOutside(dejaVu, "head")},
      {"Type 1 header only", "%!PS-AdobeFont-1.0: Nothing 001.000\n"},
      {"CFF header only", std::string("\x01\x00\x04\x02", 4)},
      {"zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_Font font;
    // A refused program also drops the one loaded before.
    ASSERT_EQ(1, font.LoadFromStream(MakeReader(dejaVu), 1));
    EXPECT_EQ(0, font.LoadFromStream(MakeReader(c.bytes), 1));
    EXPECT_EQ(0, font.IsLoaded());
    EXPECT_EQ(0u, font.GlyphIndexFromCharCode('A'));
    EXPECT_EQ(0.0f, font.GetGlyphWidth(1));
    EXPECT_EQ("", Utf8(font.GetFullName(2052)));
  }
}

// Writes the high byte first, as sfnt tables require; the second char() keeps the low eight bits,
// so 0xF07E becomes F0 7E.
std::string Be16(uint32_t v) { return std::string{char(v >> 8), char(v)}; }

// A cmap holding one Windows symbol subtable that maps U+F020..U+F07E to
// glyphs 3 and on, as symbol fonts do.
std::string SymbolCmap() {
  // Header of a format 4 subtable: format, length (0 for now), language, twice the segment count
  // (4 for two segments), then the three search values that follow from that count.
  std::string sub = Be16(4) + Be16(0) + Be16(0) + Be16(4) + Be16(4) + Be16(1) + Be16(0);
  // End codes of both segments and a padding word, then the start codes. Format 4 demands a last
  // segment that ends at 0xFFFF.
  sub += Be16(0xF07E) + Be16(0xFFFF) + Be16(0);
  sub += Be16(0xF020) + Be16(0xFFFF);
  // The glyph is code plus delta modulo 65536. The first delta is 0x0FE3, so 0xF020 + 0x0FE3 =
  // 0x10003 gives glyph 3; the closing segment's delta 1 turns 0xFFFF into glyph 0.
  sub += Be16((3 - 0xF020) & 0xFFFF) + Be16(1);
  // Zero range offsets mean that the deltas alone give the glyphs, without a glyph array.
  sub += Be16(0) + Be16(0);
  // The length field at byte 2 can be filled in only now that the subtable is complete; it comes
  // to 32 bytes.
  sub.replace(2, 2, Be16(uint32_t(sub.size())));
  // Version 0 and one record: platform 3, encoding 0, which is Windows symbol. The 32-bit offset
  // is written as two halves, 0 and 12, since a 4-byte header and an 8-byte record come before the
  // subtable.
  return Be16(0) + Be16(1) + Be16(3) + Be16(0) + Be16(0) + Be16(12) + sub;
}

TEST(FontProgramTest, SymbolFontsAreReadThroughTheSymbolMap) {
  std::string dejaVu = DejaVuFont("DejaVuSans.ttf");
  REQUIRE_DEJAVU(dejaVu);
  std::string symbol = ofdkit_test::ReplaceSfntTable(dejaVu, "cmap", SymbolCmap());
  ASSERT_FALSE(symbol.empty());
  CCA_Font font;
  ASSERT_EQ(1, font.LoadFromStream(MakeReader(symbol), 1));
  // Both 0xF041 and 0x41 must give glyph 36. 0x2041 has the same low byte but must give 0, so a
  // lookup that merely masks the code to eight bits would fail here.
  const struct {
    unsigned int code, glyph;
  } cases[] = {
      {0xF041, 0x41 - 0x20 + 3},  // as the map holds it
      {0x41, 0x41 - 0x20 + 3},    // the byte code of the same glyph
      {0xF020, 3},
      {0xF07F, 0},  // past the map
      {0x7F, 0},
      {0x2041, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.glyph, font.GlyphIndexFromCharCode(c.code)) << std::hex << c.code;
}

// Type 1 encryption (eexec with 55665, charstrings with 4330).
std::string Type1Encrypt(const std::string& plain, uint16_t r) {
  std::string out;
  for (unsigned char p : plain) {
    // Each plain byte is xored with the high byte of the 16-bit state. From 55665 (0xD971) the
    // first byte 0x01 becomes 0x01 ^ 0xD9 = 0xD8.
    unsigned char c = p ^ (r >> 8);
    // The cipher byte feeds the next state, so the bytes must be handled in order and a separate
    // string needs a fresh start value.
    r = uint16_t((c + r) * 52845u + 22719u);
    out += char(c);
  }
  return out;
}

// Encodes a charstring number for -107 to 1131. Small values take one byte, larger ones two: 500 -
// 108 = 392 gives 248 and 136, which reads back as (248 - 247) * 256 + 136 + 108 = 500.
std::string Type1Number(int v) {
  if (v >= -107 && v <= 107) return std::string(1, char(v + 139));
  v -= 108;
  return std::string{char(v / 256 + 247), char(v % 256)};
}

// A Type 1 font written out by hand: .notdef 500 and A 600 units wide, no outlines.
std::string HandMadeType1() {
  auto glyph = [](const char* name, int width) {
    // The four zero bytes are filler that a reader drops after decryption, as lenIV 4 below
    // announces. Then come side bearing 0 and the width as operands of hsbw (0x0d), followed by
    // endchar (0x0e).
    std::string charstring = Type1Encrypt(std::string(4, '\0') + Type1Number(0) + Type1Number(width) + "\x0d\x0e", 4330);
    // RD reads exactly the announced number of raw bytes, so the count is taken from the encrypted
    // string, filler included.
    return std::string("/") + name + " " + std::to_string(charstring.size()) + " RD " + charstring + " ND\n";
  };
  // Parts that must agree: RD and ND are the names used in the glyph entries, lenIV matches their
  // filler, and the CharStrings dictionary is sized for the two glyphs added below.
  std::string priv =
      "dup /Private 8 dict dup begin\n"
      "/RD {string currentfile exch readstring pop} executeonly def\n"
      "/ND {noaccess def} executeonly def\n"
      "/NP {noaccess put} executeonly def\n"
      "/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n/lenIV 4 def\n"
      "2 index /CharStrings 2 dict dup begin\n" +
      glyph(".notdef", 500) + glyph("A", 600) +
      "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
      "mark currentfile closefile\n";
  // The eexec section also starts with four filler bytes, which are thrown away on decryption
  // before the first token is read.
  std::string encrypted = Type1Encrypt("\x01\x02\x03\x04" + priv, 55665);
  std::string hex;
  static const char kDigits[] = "0123456789abcdef";
  // The encrypted section is written as hexadecimal digits, which eexec accepts as well as raw
  // bytes, with a line break after each 32 bytes.
  for (size_t i = 0; i < encrypted.size(); ++i) {
    hex += kDigits[uint8_t(encrypted[i]) >> 4];
    hex += kDigits[uint8_t(encrypted[i]) & 15];
    if (i % 32 == 31) hex += '\n';
  }
  std::string zeros;
  // Eight lines of 64 zeros make the customary 512 that close a Type 1 font ahead of cleartomark.
  for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
  return "%!PS-AdobeFont-1.0: TestOne-Bold 001.000\n"
         "12 dict begin\n"
         "/FontInfo 3 dict dup begin\n/FullName (TestOne Bold) readonly def\n"
         "/FamilyName (TestOne) readonly def\n/Weight (Bold) readonly def\nend readonly def\n"
         "/FontName /TestOne-Bold def\n/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
         "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 600 700} readonly def\n"
         "currentdict end\ncurrentfile eexec\n" +
         hex + "\n" + zeros + "cleartomark\n";
}

TEST(FontProgramTest, Type1ProgramLoadsWithItsGlyphNamesAndWidths) {
  CCA_Font font;
  ASSERT_EQ(1, font.LoadFromStream(MakeReader(HandMadeType1()), 1));
  // The program holds only .notdef and A, so 'A' must find a real glyph while 'B' falls to 0.
  unsigned int glyphA = font.GlyphIndexFromCharCode('A');
  EXPECT_NE(0u, glyphA);
  EXPECT_EQ(0u, font.GlyphIndexFromCharCode('B'));
  // The font matrix scales by 0.001, so the widths come back as the very thousandths given in the
  // charstrings.
  EXPECT_NEAR(600.0, font.GetGlyphWidth(glyphA), 1e-3);
  EXPECT_NEAR(500.0, font.GetGlyphWidth(0), 1e-3);
  // No name table: the family and the style.
  EXPECT_EQ("TestOne Bold", Utf8(font.GetFullName(2052)));
}

using ofdkit_test::SfntName;

// Platform 3 with encoding 1 stores its text as UTF-16BE. The language is a Windows identifier:
// 0x0804 is the 2052 and 0x0409 the 1033 passed to GetFullName.
SfntName Windows(uint16_t language, uint16_t id, const std::string& utf8) {
  return {3, 1, language, id, ofdkit_test::UTF16BE(utf8)};
}

TEST(FontProgramTest, FullNamePrefersTheLanguageThenEnglishThenFamilyAndStyle) {
  std::string dejaVu = DejaVuFont("DejaVuSans.ttf");
  REQUIRE_DEJAVU(dejaVu);
  // Name id 4 is the full name, 1 the family and 2 the style. The Macintosh record is platform 1,
  // where language 0 is English, and prc uses platform 3 with encoding 3.
  const SfntName chinese = Windows(0x0804, 4, "测试字体"), american = Windows(0x0409, 4, "Test Face"),
                 british = Windows(0x0809, 4, "Test Face UK"), mac = {1, 0, 0, 4, "Mac Face"},
                 family = Windows(0x0409, 1, "Fam"), style = Windows(0x0409, 2, "Style"),
                 // GB codes in 16-bit units, the ASCII letter with a zero high byte.
                 prc = {3, 3, 0x0804, 4, std::string("\x00\x41\xCB\xCE\xCC\xE5", 6)};
  // From the third row on, most rows take away the record that would win, which exposes the next
  // choice: US English, other English, Macintosh English and finally family plus style.
  const struct {
    const char* name;
    std::vector<SfntName> records;
    int language;
    const char* expected;
  } cases[] = {
      {"zh-CN wanted", {american, chinese, mac, family, style}, 2052, "测试字体"},
      {"English wanted", {american, chinese, mac, family, style}, 1033, "Test Face"},
      {"no zh-CN: US English", {mac, british, american, family, style}, 2052, "Test Face"},
      {"no US English: other English", {mac, british, family, style}, 2052, "Test Face UK"},
      {"Macintosh English only", {mac, family, style}, 2052, "Mac Face"},
      {"PRC-encoded zh-CN", {american, prc, family, style}, 2052, "A宋体"},
      {"no full name", {family, style}, 2052, "Fam Style"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCA_Font font;
    // Only the name table is exchanged, so the program still loads and a changed result comes from
    // the names alone.
    std::string named = ofdkit_test::ReplaceSfntTable(dejaVu, "name", ofdkit_test::MakeNameTable(c.records));
    ASSERT_EQ(1, font.LoadFromStream(MakeReader(named), 1));
    EXPECT_EQ(c.expected, Utf8(font.GetFullName(c.language)));
  }
}

// Identifies the chosen face by its own English full name; "(none)" keeps a failed load apart from
// a face that merely has no name.
std::string SelectedName(const wchar_t* fontName, const wchar_t* familyName, int weight = 400, int italic = 0,
                         int charset = CA_FONTCHARSET_DEFAULT) {
  CCA_Font font;
  if (!font.LoadFont(fontName, familyName, charset, weight, italic)) return "(none)";
  return Utf8(font.GetFullName(1033));
}

TEST(FontSelectionTest, InstalledFacesMatchByNameWeightAndSlant) {
  REQUIRE_DEJAVU(DejaVuFont("DejaVuSans.ttf"));
  // A style after a comma is dropped without raising the weight, so "DejaVu Sans Mono,Bold" at 400
  // gives the regular face. A six-letter subset prefix such as "QWERTY+" is ignored, and the
  // family name serves when the font name is empty.
  const struct {
    const wchar_t* fontName;
    const wchar_t* familyName;
    int weight, italic;
    const char* expected;
  } cases[] = {
      {L"DejaVu Sans", L"", 400, 0, "DejaVu Sans"},
      {L"DejaVu Sans", L"", 700, 0, "DejaVu Sans Bold"},
      {L"DejaVu Serif", L"", 400, 1, "DejaVu Serif Italic"},
      {L"DejaVu Sans Mono,Bold", L"", 400, 0, "DejaVu Sans Mono"},
      {L"QWERTY+DejaVu Serif", L"", 400, 0, "DejaVu Serif"},
      {L"", L"DejaVu Sans Mono", 400, 0, "DejaVu Sans Mono"},
  };
  for (const auto& c : cases) {
    std::string font = Utf8(CCA_WString(c.fontName)), family = Utf8(CCA_WString(c.familyName));
    EXPECT_EQ(c.expected, SelectedName(c.fontName, c.familyName, c.weight, c.italic)) << font << " / " << family;
  }
}

TEST(FontSelectionTest, AnUnknownNameGetsASubstituteAndNamesAreNeverOpenedAsFiles) {
  REQUIRE_DEJAVU(DejaVuFont("DejaVuSansMono.ttf"));
  // The default face depends on the machine, so the test asks for it with empty names and compares
  // against that rather than a fixed name.
  std::string fallback = SelectedName(L"", L"");
  EXPECT_NE("(none)", fallback);
  EXPECT_EQ(fallback, SelectedName(L"No Such Face Anywhere 7", L""));
  // Opening the path would give DejaVu Sans Mono.
  std::wstring path = std::wstring(L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  EXPECT_EQ(fallback, SelectedName(path.c_str(), L""));
  // The family name is a second way in, so paths are tried there as well.
  EXPECT_EQ(fallback, SelectedName(L"", path.c_str()));
  EXPECT_EQ(fallback, SelectedName(L"", L"C:\\Windows\\Fonts\\DejaVuSansMono.ttf"));
}

bool HasChineseFaces() {
  // Matches faces that fontconfig lists as covering zh-cn; the null configuration passed to
  // FcFontList stands for the current one.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=zh-cn"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  // The count is read before the set is destroyed. The set, the object list and the pattern all
  // belong to the caller.
  bool any = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return any;
}

TEST(FontSelectionTest, UsualChineseNamesFindTheirKindOfFace) {
  REQUIRE_DEJAVU(DejaVuFont("DejaVuSans.ttf"));
  const struct {
    const wchar_t* name;
    const wchar_t* generic;
  } cases[] = {
      {L"宋体", L"serif"},  {L"SimSun", L"serif"},     {L"黑体", L"sans-serif"},     {L"SimHei", L"sans-serif"},
      {L"楷体", L"serif"},  {L"楷体_GB2312", L"serif"}, {L"仿宋", L"serif"},          {L"FangSong", L"serif"},
  };
  bool chinese = HasChineseFaces();
  for (const auto& c : cases) {
    std::string selected = SelectedName(c.name, L"", 400, 0, CA_FONTCHARSET_GB);
    EXPECT_NE("(none)", selected);
    // Without Chinese faces installed the alias falls to its generic kind.
    if (!chinese) {
      // The generic name is resolved on the same machine, so the comparison does not depend on
      // which faces are installed.
      EXPECT_EQ(SelectedName(c.generic, L""), selected) << Utf8(CCA_WString(c.name));
    }
  }
  // GTEST_SKIP returns from the test, so it has to follow the loop for the checks above to run.
  if (chinese) GTEST_SKIP() << "Chinese faces are installed: only checked that each name finds a face";
}

// A host font manager that answers from fixed fields.
class FakeWMFontMgr : public IWMFontMgr {
public:
  // Fills both outputs even when the answer is 0, which lets a test prove that they are ignored
  // after a refusal.
  int QueryFont(const wchar_t* fontName, CCA_WString& filePath, CCA_WString& faceName) override {
    asked.push_back(CCA_WString(fontName ? fontName : L""));
    filePath = path;
    faceName = face;
    return answer;
  }
  int answer = 1;
  CCA_WString path, face;
  std::vector<CCA_WString> asked;
};

TEST(HostFontTest, HostManagedFontsTakeTheHostsFileOrFaceFirst) {
  REQUIRE_DEJAVU(DejaVuFont("DejaVuSansMono.ttf"));
  std::string fallback = SelectedName(L"", L"");
  // The rows show the order: the host's file, then its face if the file cannot be opened, then the
  // ordinary selection. An empty expected name stands for the machine's fallback face.
  const struct {
    const char* name;
    int answer;
    const wchar_t* path;
    const wchar_t* face;
    const char* expected;
  } cases[] = {
      {"host file", 1, L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", L"", "DejaVu Sans Mono"},
      {"host face", 1, L"", L"DejaVu Serif", "DejaVu Serif"},
      {"host file missing, face given", 1, L"/nonexistent/font.ttf", L"DejaVu Serif", "DejaVu Serif"},
      {"host does not provide it", 0, L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", L"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWMFontMgr host;
    host.answer = c.answer;
    host.path = c.path;
    host.face = c.face;
    CCA_WMFont font(&host, nullptr);
    ASSERT_EQ(1, font.LoadFont(L"Host Face", L"", CA_FONTCHARSET_DEFAULT, 400, 0));
    EXPECT_EQ(*c.expected ? c.expected : fallback, Utf8(font.GetFullName(1033)));
    // One load asks the host exactly once, and with the font name the caller passed.
    ASSERT_EQ(1u, host.asked.size());
    EXPECT_EQ("Host Face", Utf8(host.asked[0]));
  }
}

TEST(HostFontTest, EmbeddedHostFontKeepsItsProgramAndConfirmsWithTheHost) {
  std::string bytes = DejaVuFont("DejaVuSerif-Bold.ttf");
  REQUIRE_DEJAVU(bytes);
  FakeWMFontMgr host;
  // The host offers a different face from the embedded one, so the full name below tells which of
  // the two is in use.
  host.path = L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  CCA_WMFontForEmbed given(&host, MakeReader(bytes), nullptr);
  EXPECT_EQ(1, given.IsLoaded());
  EXPECT_EQ(1, given.LoadFont(L"Any", L"", CA_FONTCHARSET_DEFAULT, 400, 0));
  EXPECT_EQ("DejaVu Serif Bold", Utf8(given.GetFullName(1033)));
  host.answer = 0;
  // The result follows the host's answer, but a refusal does not unload the embedded program.
  EXPECT_EQ(0, given.LoadFont(L"Any", L"", CA_FONTCHARSET_DEFAULT, 400, 0));
  EXPECT_EQ(1, given.IsLoaded());

  // Without an embedded program the load fails although the host agrees and names a file.
  CCA_WMFontForEmbed empty(&host, nullptr, nullptr);
  host.answer = 1;
  EXPECT_EQ(0, empty.LoadFont(L"Any", L"", CA_FONTCHARSET_DEFAULT, 400, 0));
  EXPECT_EQ(0, empty.IsLoaded());
}

TEST(FontThreadTest, FontsShareOneManagerAndOneFontServesEightThreads) {
  DejaVuProgram program("DejaVuSans.ttf");
  REQUIRE_DEJAVU(program.bytes);
  const std::string& bytes = program.bytes;
  const SfntFacts& facts = program.facts;
  CCA_FontMgr manager;
  CCA_Font shared(&manager);
  ASSERT_EQ(1, shared.LoadFromStream(MakeReader(bytes), 1));
  // Threads only count mismatches; the main thread checks the total after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined before the function ends.
    threads.emplace_back([&, t] {
      // Each thread also opens and closes fonts of its own on the manager.
      for (int round = 0; round < 3; ++round) {
        CCA_Font own(&manager);
        if (!own.LoadFromStream(MakeReader(bytes), 1) || own.GlyphIndexFromCharCode('a') != facts.unicodeMap.at('a'))
          ++wrong;
      }
      for (const auto& [code, glyph] : facts.unicodeMap) {
        // Splits the map into eight separate shares: thread 0 takes codes divisible by 8, thread 1
        // those with remainder 7. Together the threads cover the whole map on the shared font.
        if ((code + t) % 8 != 0 || glyph >= facts.glyphCount) continue;
        if (shared.GlyphIndexFromCharCode(code) != glyph) ++wrong;
        if (std::abs(shared.GetGlyphWidth(glyph) - facts.WidthOf(glyph)) > 1e-3) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
}

// A font holds the engine it was made on, so the manager may go first: the
// font keeps answering and loads programs again on the same engine.
TEST(FontThreadTest, FontsOutliveTheirManager) {
  DejaVuProgram program("DejaVuSans.ttf");
  REQUIRE_DEJAVU(program.bytes);
  CCA_FontMgr* manager = new CCA_FontMgr;
  CCA_Font font(manager);
  ASSERT_EQ(1, font.LoadFromStream(MakeReader(program.bytes), 1));
  delete manager;
  const uint32_t glyph = program.facts.unicodeMap.at('a');
  EXPECT_EQ(glyph, font.GlyphIndexFromCharCode('a'));
  ASSERT_EQ(1, font.LoadFromStream(MakeReader(program.bytes), 1));
  EXPECT_NEAR(program.facts.WidthOf(glyph), font.GetGlyphWidth(glyph), 1e-3);
}

TEST(FontMemoryTest, RunningOutOfMemoryFailsCleanlyAndWidthsNeedNoCache) {
  DejaVuProgram program("DejaVuSans.ttf");
  REQUIRE_DEJAVU(program.bytes);
  const std::string& bytes = program.bytes;
  const SfntFacts& facts = program.facts;
  uint32_t glyphA = facts.unicodeMap.at('A');
  int failures = 0;
  // The budget grows by one each round until the load succeeds, so the failure moves step by step
  // through the allocations that loading makes. The upper limit only bounds the loop.
  for (long budget = 0; budget < 100000; ++budget) {
    // Created before the failure scope, so a failed round is due to the load. The font takes the
    // reader over, so even then the test does not release it.
    ICA_StreamReader* reader = MakeReader(bytes);
    CCA_Font font;
    int loaded;
    {
      CA_ScopedAllocationFailure failing(budget);
      loaded = font.LoadFromStream(reader, 1);
    }
    if (!loaded) {
      ++failures;
      EXPECT_EQ(0u, font.GlyphIndexFromCharCode('A'));
      continue;
    }
    EXPECT_EQ(glyphA, font.GlyphIndexFromCharCode('A'));
    // With no memory for the width cache the advance is read each time.
    CA_ScopedAllocationFailure failing(0);
    // Asked twice on purpose: the first call cannot store the advance, and the second must not
    // pick up a half-made cache entry.
    EXPECT_NEAR(facts.WidthOf(glyphA), font.GetGlyphWidth(glyphA), 1e-3);
    EXPECT_NEAR(facts.WidthOf(glyphA), font.GetGlyphWidth(glyphA), 1e-3);
    break;
  }
  // If the very first round had loaded, no failure would have been tested at all.
  EXPECT_GT(failures, 0);
}

}  // namespace
