// Text objects: the attributes read, the TextCode and CGTransform records with
// their positions, the drawn glyphs measured through DejaVu Sans embedded in
// the fixture package (checked against the font's own cmap and hmtx), the
// text setters, registration in the font, copies, and the writer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TextFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_Font.h"
#include "ofdkit/content/COFD_Clips.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/package/COFD_Package.h"

using text_test::Describe;
using text_test::ReadText;
using text_test::SameCharInfos;
using text_test::TextDocument;
using text_test::TextPtr;
using text_test::WriteText;

namespace {

// Flag bit found on the glyph of a char info that a CGTransform produced. Expected values OR it
// in: 7 | kMark is glyph 7 put there by a substitution, while a plain 7 would come from the font's
// own mapping.
constexpr unsigned int kMark = OFD_CHARINFO_CGGLYPH;

std::string Positions(const CCA_ArrayTemplate<float>& values) {
  std::string out;
  char number[32];
  for (int i = 0; i < values.GetSize(); ++i) {
    // The format drops trailing zeros, so 10.0 prints as 10 and the expected strings stay short.
    // The separator goes before every value but the first, and an empty list gives an empty
    // string.
    std::snprintf(number, sizeof number, i ? " %g" : "%g", values[i]);
    out += number;
  }
  return out;
}

// Char infos written as the cases give them.
struct Info {
  unsigned int unicode;
  unsigned int glyph;
  float x, y;
};

CCA_ObjArrayTemplate<OFD_CharInfo> Infos(const std::vector<Info>& infos) {
  CCA_ObjArrayTemplate<OFD_CharInfo> out;
  for (const Info& info : infos) {
    // The four fields the cases name are set here; anything else in the entry stays as its
    // constructor leaves it. SameCharInfos looks at just these four, so that does not affect a
    // comparison.
    OFD_CharInfo entry;
    entry.unicode = info.unicode;
    entry.glyph = info.glyph;
    entry.x = info.x;
    entry.y = info.y;
    out.Add(entry);
  }
  return out;
}

std::string Attr(ICA_XMLNode* element, const char* name) {
  // The dash keeps a missing attribute apart from one written with an empty value, which would
  // come back as an empty string.
  return element->HasAttr(name) ? element->GetAttrValue(name).ToStdString() : "-";
}

OFD_TextCode Record(const wchar_t* text, std::vector<float> x, std::vector<float> y) {
  // X and Y are taken as given, with no check against the length of the text. Tests use this to
  // build lists that are short, too long or empty. Substitutions start out empty and are added by
  // the caller.
  OFD_TextCode code;
  code.text = text;
  for (float value : x) code.X.Add(value);
  for (float value : y) code.Y.Add(value);
  return code;
}

}  // namespace

TEST(TextObjectTest, NewTextFillsInBlackAndDoesNotStroke) {
  TextPtr text(new COFD_TextObject);
  EXPECT_EQ(OFD_PAGEOBJECT_TEXT, text->GetType());
  // A text made in code starts at size 14, whereas one read from an element without Size gets 1,
  // as the attribute cases below show. The writer therefore has to write 14 even though it is the
  // default here.
  EXPECT_FLOAT_EQ(14, text->GetFontSize());
  EXPECT_EQ(400, text->GetWeight());
  EXPECT_EQ(1, text->isFill());
  EXPECT_EQ(0, text->isStroke());
  EXPECT_EQ(0, text->isItalic());
  EXPECT_FLOAT_EQ(1, text->GetHScale());
  EXPECT_FLOAT_EQ(3.528f, text->GetMiterLimit());
  ASSERT_NE(nullptr, text->GetFillColor());
  EXPECT_EQ(0xFF000000u, text->GetFillColor()->GetArgb());
  ASSERT_NE(nullptr, text->GetStrokeColor());
  // The stroke colour exists but is fully transparent, with alpha 0, while the fill colour is
  // opaque black. Both are objects from the start, so they can be read without being set first.
  EXPECT_EQ(0u, text->GetStrokeColor()->GetArgb());
  EXPECT_EQ(nullptr, text->GetFont());

  TextDocument doc;
  ASSERT_EQ(0, doc.loaded.result);
  TextPtr made(COFD_TextObject::Create(doc.get(), 0));
  ASSERT_TRUE(made);
  // With a document and no runtime flag the new object draws its ID from the document's counter,
  // so the highest ID in use afterwards is the object's own. Without a document there is no
  // counter to draw from, and Create gives null.
  EXPECT_EQ(doc->GetMaxUnitID(), made->GetID());
  TextPtr runtime(COFD_TextObject::Create(doc.get(), 1));
  ASSERT_TRUE(runtime);
  EXPECT_EQ(1, runtime->IsRuntime());
  EXPECT_EQ(nullptr, COFD_TextObject::Create(nullptr, 0));
}

TEST(TextReadTest, AttributesTakeTheirDefaultsAndStrokedHairlinesAreBold) {
  TextDocument doc;
  const struct {
    const char* attributes;
    float size;
    // The rows fill these in declaration order: size, stroke, fill, weight, italic, read and
    // character direction, then the scale. Weights of 950 and 50 fall back to 400 while 900 is
    // kept. The last three rows show when a stroke survives: at size 1 without a LineWidth it
    // turns into weight 700 with no stroke, but a given LineWidth or size 4 keeps it.
    int stroke, fill, weight, italic, read, chars;
    float hscale;
  } cases[] = {
      {"", 1, 0, 1, 400, 0, 0, 0, 1},
      {"Size=\"3.5\" Fill=\"false\" Italic=\"true\" HScale=\"0.5\" ReadDirection=\"90\" CharDirection=\"180\"", 3.5f, 0,
       0, 400, 1, 90, 180, 0.5f},
      {"Weight=\"950\"", 1, 0, 1, 400, 0, 0, 0, 1},
      {"Weight=\"50\"", 1, 0, 1, 400, 0, 0, 0, 1},
      {"Weight=\"900\"", 1, 0, 1, 900, 0, 0, 0, 1},
      {"Stroke=\"true\" Size=\"1\"", 1, 0, 1, 700, 0, 0, 0, 1},
      {"Stroke=\"true\" Size=\"1\" LineWidth=\"0.1\" Weight=\"500\"", 1, 1, 1, 500, 0, 0, 0, 1},
      {"Stroke=\"true\" Size=\"4\"", 4, 1, 1, 400, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    // The attributes are spliced into the start tag, so each row needs to hold nothing but
    // attributes. The text has one character because a record is not what these cases look at.
    TextPtr text = ReadText(doc.get(), std::string("<ofd:TextObject ID=\"20\" ") + c.attributes +
                                           "><ofd:TextCode X=\"1\" Y=\"2\">A</ofd:TextCode></ofd:TextObject>");
    ASSERT_TRUE(text);
    EXPECT_FLOAT_EQ(c.size, text->GetFontSize());
    EXPECT_EQ(c.stroke, text->isStroke());
    EXPECT_EQ(c.fill, text->isFill());
    EXPECT_EQ(c.weight, text->GetWeight());
    EXPECT_EQ(c.italic, text->isItalic());
    EXPECT_EQ(c.read, text->GetReadDirection());
    EXPECT_EQ(c.chars, text->GetCharDirection());
    EXPECT_FLOAT_EQ(c.hscale, text->GetHScale());
  }
}

TEST(TextReadTest, PositionsRunFromXAndTheDeltas) {
  TextDocument doc;
  const struct {
    const char* codes;
    // In a delta list "g n v" stands for n steps of v. "2 g 2 1 g 2 3" thus unfolds to the steps 2
    // 1 1 3 3, which from X 0 give 0 2 3 4 7 10. Y works the same way: start 4 with "1 2" gives 4
    // 5 7. The stored lists hold absolute positions, not steps.
    const char* records;  // per record: text | X | Y
  } cases[] = {
      // A single delta is repeated for every further character.
      {"<ofd:TextCode X=\"10\" Y=\"1\" DeltaX=\"5\">ABC</ofd:TextCode>", "ABC|10 15 20|1\n"},
      {"<ofd:TextCode X=\"0\" Y=\"0\" DeltaX=\"g 2 3\">ABCD</ofd:TextCode>", "ABCD|0 3 6 9|0\n"},
      {"<ofd:TextCode X=\"4\" Y=\"0\">ABC</ofd:TextCode>", "ABC|4|0\n"},
      // The second TextCode starts where the first was put.
      {"<ofd:TextCode X=\"7\" Y=\"9\">A</ofd:TextCode><ofd:TextCode>B</ofd:TextCode>", "A|7|9\nB|7|9\n"},
      {"<ofd:TextCode x=\"3\" y=\"4\" DeltaY=\"1 2\">ABC</ofd:TextCode>", "ABC|3|4 5 7\n"},
      // Runs wherever producers put them, several in one list.
      {"<ofd:TextCode X=\"0\" Y=\"0\" DeltaX=\"g 3 1.5\">ABCD</ofd:TextCode>", "ABCD|0 1.5 3 4.5|0\n"},
      {"<ofd:TextCode X=\"0\" Y=\"0\" DeltaX=\"2 g 2 1 g 2 3\">ABCDEF</ofd:TextCode>", "ABCDEF|0 2 3 4 7 10|0\n"},
      // A longer list stays; the code point above U+FFFF counts two.
      {"<ofd:TextCode X=\"0\" Y=\"0\" DeltaX=\"1 1 1 1\">AB</ofd:TextCode>", "AB|0 1 2 3 4|0\n"},
      {"<ofd:TextCode X=\"10\" Y=\"0\" DeltaX=\"5\">\xF0\x9D\x90\x80"
       "BC</ofd:TextCode>",
       "\xF0\x9D\x90\x80"
       "BC|10 15 20 25|0\n"},
      // Line feeds and tabs go at both ends, spaces stay; escapes are replaced.
      {"<ofd:TextCode X=\"0\" Y=\"0\">\n  AB\t</ofd:TextCode>", "  AB|0|0\n"},
      {"<ofd:TextCode X=\"0\" Y=\"0\">\\0x0041B</ofd:TextCode>", "AB|0|0\n"},
      // A TextCode without text is no record.
      {"<ofd:TextCode X=\"1\" Y=\"1\"/><ofd:TextCode X=\"2\" Y=\"2\">\n</ofd:TextCode>"
       "<ofd:TextCode>A</ofd:TextCode>",
       "A|0|0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes);
    TextPtr text = ReadText(
        doc.get(), std::string("<ofd:TextObject ID=\"20\" Font=\"2\" Size=\"10\">") + c.codes + "</ofd:TextObject>");
    ASSERT_TRUE(text);
    std::string records;
    // The records are flattened into one string per case, so a wrong record count, text or
    // position shows up in a single comparison.
    const CCA_ObjArrayTemplate<OFD_TextCode>& codes = text->GetTextCodeArray();
    for (int i = 0; i < codes.GetSize(); ++i)
      records += ofdkit_test::Utf8(codes[i].text) + "|" + Positions(codes[i].X) + "|" + Positions(codes[i].Y) + "\n";
    EXPECT_EQ(c.records, records);
    // One char info per character, at its own position.
    int characters = 0;
    for (int i = 0; i < codes.GetSize(); ++i) {
      CCA_WString points = codes[i].text;
      // The loop runs over code points, while a single delta is repeated by UTF-16 length. U+1D400
      // followed by BC is three characters but four units, so X holds 10 15 20 25 and the
      // characters use the first three. The outer counter runs on across records because the char
      // infos form one flat list.
      for (int k = 0; k < points.GetLength(); ++k, ++characters) {
        const OFD_CharInfo& info = text->GetCharInfoArray()[characters];
        EXPECT_EQ(unsigned(points[k]), info.unicode);
        // With one X value every character of the record sits at that x, since no advance is
        // added. With more values character k takes value k.
        EXPECT_FLOAT_EQ(codes[i].X[codes[i].X.GetSize() > 1 ? k : 0], info.x);
        // Y behaves differently from X past its end: the last value goes on applying. This index
        // needs at least one Y value, which each record in these cases has.
        EXPECT_FLOAT_EQ(codes[i].Y[k < codes[i].Y.GetSize() ? k : codes[i].Y.GetSize() - 1], info.y);
      }
    }
    EXPECT_EQ(characters, text->GetCharInfoArray().GetSize());
  }
}

TEST(TextGlyphTest, GlyphsAndAdvancesAreTheEmbeddedFontsOwn) {
  TextDocument doc;
  REQUIRE_DEJAVU(doc.program.bytes);
  // The sample mixes ASCII with accented letters, the euro sign and a Chinese character. For a
  // code point the font's cmap lacks, doc.Glyph gives 0, and the object must then report glyph 0
  // too.
  const std::string sample = "Hamburgefonstiv 0123 \xC3\xA9\xC3\x9F\xE2\x82\xAC \xE4\xB8\xAD";
  TextPtr text = ReadText(doc.get(),
                          "<ofd:TextObject ID=\"20\" Font=\"2\" Size=\"10\">"
                          "<ofd:TextCode X=\"0\" Y=\"0\">" +
                              sample + "</ofd:TextCode></ofd:TextObject>");
  ASSERT_TRUE(text);
  ASSERT_NE(nullptr, text->GetFont());
  EXPECT_EQ(2u, text->GetFont()->GetID());
  // A plain numeric Font that resolves leaves no font text behind. The text is kept for values
  // such as "F1", which the object's numeric ID could not give back when it is written.
  EXPECT_EQ("", text->GetFontText().ToStdString());
  CCA_WString points = CCA_WString::FromUTF8(sample.c_str());
  const CCA_ObjArrayTemplate<OFD_CharInfo>& infos = text->GetCharInfoArray();
  ASSERT_EQ(points.GetLength(), infos.GetSize());
  for (int i = 0; i < infos.GetSize(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(unsigned(points[i]), infos[i].unicode);
    EXPECT_EQ(doc.Glyph(points[i]), infos[i].glyph);
    // The TextCode has one X and no DeltaX, so the characters pile up at 0 even though their
    // advances are known.
    EXPECT_FLOAT_EQ(0, infos[i].x);
  }
  // Past an X list of two or more values each glyph moves on by the one
  // before's advance times Size / 1000.
  COFD_TextObject* target = text.get();
  CCA_ObjArrayTemplate<OFD_TextCode> codes;
  codes.Add(Record(L"ABCD", {10, 20}, {5}));
  ASSERT_EQ(1, target->SetTextCodeArray(codes));
  // Size is 10 here, so an advance of 600 thousandths moves the next glyph by 6. A and B take the
  // given 10 and 20, C lands one B advance past 20, and D one C advance further. The single Y of 5
  // serves all four.
  double b = doc.Width(doc.Glyph('B')) * 10 / 1000;
  double c = doc.Width(doc.Glyph('C')) * 10 / 1000;
  EXPECT_TRUE(SameCharInfos(Infos({{'A', doc.Glyph('A'), 10, 5},
                                   {'B', doc.Glyph('B'), 20, 5},
                                   {'C', doc.Glyph('C'), float(20 + b), 5},
                                   {'D', doc.Glyph('D'), float(20 + b + c), 5}}),
                            target->GetCharInfoArray()));
}

TEST(TextCGTransformTest, SubstitutionsReplaceGlyphsOfTheirCharacters) {
  TextDocument doc;
  REQUIRE_DEJAVU(doc.program.bytes);
  // Gives the glyph the font's cmap has for an ASCII character, without the mark, for characters
  // no substitution touches.
  auto g = [&](char c) { return doc.Glyph(c); };
  const struct {
    const char* children;
    // X values are used up per glyph drawn, not per character. Three glyphs for AB take 0, 1 and
    // 2, and the third carries code point 0 because it has no character of its own. With "fi" as
    // one glyph, x takes the second value, 1, and not the third.
    std::vector<Info> expected;
  } cases[] = {
      {"<ofd:CGTransform CodePosition=\"0\" CodeCount=\"2\" GlyphCount=\"3\"><ofd:Glyphs>7 8 9</ofd:Glyphs>"
       "</ofd:CGTransform><ofd:TextCode X=\"0\" Y=\"0\" DeltaX=\"1\">ABC</ofd:TextCode>",
       // Past the X list C goes on by the advance of glyph 9.
       {{'A', 7 | kMark, 0, 0},
        {'B', 8 | kMark, 1, 0},
        {0, 9 | kMark, 2, 0},
        {'C', g('C'), float(2 + doc.Width(9) * 10 / 1000), 0}}},
      // At the end of the text the glyph left over is dropped.
      {"<ofd:CGTransform CodePosition=\"0\" CodeCount=\"2\"><ofd:Glyphs>7 8 9</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:TextCode X=\"0\" Y=\"0\" DeltaX=\"1\">AB</ofd:TextCode>",
       {{'A', 7 | kMark, 0, 0}, {'B', 8 | kMark, 1, 0}}},
      // "fi" as one glyph takes both characters.
      {"<ofd:CGTransform CodePosition=\"0\" CodeCount=\"2\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:TextCode X=\"0\" Y=\"0\" DeltaX=\"1\">fix</ofd:TextCode>",
       {{'f', 5 | kMark, 0, 0}, {'x', g('x'), 1, 0}}},
      // A negative glyph is the font's glyph of the character.
      {"<ofd:CGTransform CodePosition=\"1\" CodeCount=\"1\"><ofd:Glyphs>-1</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:TextCode X=\"0\" Y=\"0\">AB</ofd:TextCode>",
       {{'A', g('A'), 0, 0}, {'B', g('B') | kMark, 0, 0}}},
      // No character, no position or no glyph: ignored.
      {"<ofd:CGTransform CodePosition=\"0\" CodeCount=\"0\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:CGTransform CodePosition=\"-1\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:CGTransform CodePosition=\"0\"><ofd:Glyphs> </ofd:Glyphs></ofd:CGTransform>"
       "<ofd:CGTransform CodePosition=\"0\"/>"
       "<ofd:TextCode X=\"0\" Y=\"0\">A</ofd:TextCode>",
       {{'A', g('A'), 0, 0}}},
      // Not paired by rank: a CGTransform after the last TextCode is dropped,
      // and one before a TextCode without text goes with it.
      {"<ofd:TextCode X=\"0\" Y=\"0\">A</ofd:TextCode>"
       "<ofd:CGTransform CodePosition=\"0\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:TextCode/>"
       "<ofd:TextCode X=\"1\" Y=\"0\">B</ofd:TextCode>"
       "<ofd:CGTransform CodePosition=\"0\"><ofd:Glyphs>6</ofd:Glyphs></ofd:CGTransform>",
       {{'A', g('A'), 0, 0}, {'B', g('B'), 1, 0}}},
      // The standard's layout: TextCodes first, then CGTransforms paired with
      // them by rank, positions counted on from the text before (in UTF-16).
      {"<ofd:TextCode X=\"0\" Y=\"0\">ABCD</ofd:TextCode><ofd:TextCode X=\"10\" Y=\"0\">EF</ofd:TextCode>"
       "<ofd:CGTransform CodePosition=\"1\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:CGTransform CodePosition=\"5\"><ofd:Glyphs>6</ofd:Glyphs></ofd:CGTransform>",
       {{'A', g('A'), 0, 0},
        {'B', 5 | kMark, 0, 0},
        {'C', g('C'), 0, 0},
        {'D', g('D'), 0, 0},
        {'E', g('E'), 10, 0},
        {'F', 6 | kMark, 10, 0}}},
      {"<ofd:TextCode X=\"0\" Y=\"0\">\xF0\x9D\x90\x80"
       "B</ofd:TextCode><ofd:TextCode X=\"10\" Y=\"0\">EF</ofd:TextCode>"
       "<ofd:CGTransform CodePosition=\"0\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:CGTransform CodePosition=\"4\"><ofd:Glyphs>6</ofd:Glyphs></ofd:CGTransform>",
       {{0x1D400, 5 | kMark, 0, 0}, {'B', g('B'), 0, 0}, {'E', g('E'), 10, 0}, {'F', 6 | kMark, 10, 0}}},
      // Surplus CGTransforms join the last pair.
      {"<ofd:TextCode X=\"0\" Y=\"0\">AB</ofd:TextCode>"
       "<ofd:CGTransform CodePosition=\"0\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
       "<ofd:CGTransform CodePosition=\"1\"><ofd:Glyphs>6</ofd:Glyphs></ofd:CGTransform>",
       {{'A', 5 | kMark, 0, 0}, {'B', 6 | kMark, 0, 0}}},
  };
  // In the rows with the TextCodes first, positions count through the whole object. After ABCD,
  // position 5 is 5 - 4 = 1, so F is replaced. After U+1D400 and B, which make three UTF-16 units,
  // position 4 is again index 1 of EF.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.children);
    TextPtr text = ReadText(
        doc.get(), std::string("<ofd:TextObject ID=\"20\" Font=\"2\" Size=\"10\">") + c.children + "</ofd:TextObject>");
    ASSERT_TRUE(text);
    // The comparison includes the mark, so a substitution that happens to name the font's own
    // glyph still counts as different from no substitution.
    EXPECT_TRUE(SameCharInfos(Infos(c.expected), text->GetCharInfoArray()));
  }
}

TEST(TextFontTest, TextWhoseFontDoesNotResolveKeepsItsRecordsAndFontText) {
  TextDocument doc;
  const struct {
    const char* font;
    bool resolves;
    // The value expected back in the Font attribute, with a dash for none. "99" and "x7" lead to
    // no font, yet must come back unchanged so that reading and writing a text does not lose its
    // reference.
    const char* written;
  } cases[] = {
      {"2", true, "2"}, {"99", false, "99"}, {"F1", true, "F1"},
      {"0", true, "0"}, {"x7", false, "x7"}, {nullptr, false, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font ? c.font : "none");
    std::string font = c.font ? std::string(" Font=\"") + c.font + "\"" : "";
    TextPtr text = ReadText(doc.get(), "<ofd:TextObject ID=\"20\" Size=\"10\"" + font +
                                           "><ofd:TextCode X=\"3\" Y=\"4\" DeltaX=\"2\">AB</ofd:TextCode>"
                                           "</ofd:TextObject>");
    ASSERT_TRUE(text);
    EXPECT_EQ(c.resolves, text->GetFont() != nullptr);
    ASSERT_EQ(1, text->GetTextCodeArray().GetSize());
    if (!c.resolves) {
      // Without a font there is no glyph to look up, so both are 0, but positions still come from
      // the record: X 3 plus DeltaX 2 puts B at 5.
      EXPECT_TRUE(SameCharInfos(Infos({{'A', 0, 3, 4}, {'B', 0, 5, 4}}), text->GetCharInfoArray()));
    }
    CA_ReleasePtr<ICA_XMLNode> written = WriteText(text.get());
    EXPECT_EQ(c.written, Attr(written.get(), "Font"));
    EXPECT_EQ(1, written->CountElements("TextCode"));
  }
  // A font given later takes the place of the text.
  TextPtr text = ReadText(doc.get(), "<ofd:TextObject Font=\"F1\"><ofd:TextCode>A</ofd:TextCode></ofd:TextObject>");
  text->SetFont(doc->LoadFontByID(2u));
  EXPECT_EQ("2", Attr(WriteText(text.get()).get(), "Font"));
  // Clearing the font leaves nothing to write. Neither the ID 2 set just before nor the original
  // "F1" may reappear.
  text->SetFont(nullptr);
  EXPECT_EQ("-", Attr(WriteText(text.get()).get(), "Font"));
}

TEST(TextFontTest, FontProblemsAreReportedOnceAndTextStillReads) {
  TextDocument doc;
  REQUIRE_DEJAVU(doc.program.bytes);
  const char kBroken[] =
      "<ofd:TextObject ID=\"20\" Font=\"3\"><ofd:TextCode X=\"0\" Y=\"0\">A</ofd:TextCode></ofd:TextObject>";
  // The capture spans both reads, so the exact match also proves the second read prints nothing.
  // GetCapturedStdout ends the capture and has to be reached before another one starts.
  testing::internal::CaptureStdout();
  TextPtr first = ReadText(doc.get(), kBroken);
  TextPtr second = ReadText(doc.get(), kBroken);
  EXPECT_EQ("load embed font failed, 3\n", testing::internal::GetCapturedStdout());
  ASSERT_TRUE(first && second);
  // Both texts hold the same font object even though its program did not load. Sharing it is
  // consistent with the single message, and the characters are kept with glyph 0.
  EXPECT_EQ(first->GetFont(), second->GetFont());
  EXPECT_TRUE(SameCharInfos(Infos({{'A', 0, 0, 0}}), second->GetCharInfoArray()));
  // Font bytes that do not load leave the document's error bits alone. This has to be checked
  // before font 4 is read, since that read sets a bit.
  EXPECT_EQ(0, doc.loaded.ErrorBits());
  // A FontFile the package lacks: bit 0x80, and the face chosen by name.
  TextPtr missing = ReadText(doc.get(),
                             "<ofd:TextObject ID=\"21\" Font=\"4\"><ofd:TextCode X=\"0\" Y=\"0\">A"
                             "</ofd:TextCode></ofd:TextObject>");
  EXPECT_EQ(OFD_PARSE_PARTMISSING, doc.loaded.ErrorBits());
  ASSERT_TRUE(missing);
  // The glyph can match because font 4 is named DejaVu Sans, so the face found by name numbers its
  // glyphs as the expected tables do.
  EXPECT_EQ(doc.Glyph('A'), missing->GetCharInfoArray()[0].glyph);
}

TEST(TextSetterTest, SetTextStringPlacesOneGlyphPerCharacterByAdvance) {
  TextDocument doc;
  REQUIRE_DEJAVU(doc.program.bytes);
  COFD_Page page;
  TextPtr text(new COFD_TextObject);
  // The page is a local the text merely points to; it is attached so that the test can see which
  // calls mark it modified. Both texts are detached again at the end.
  text->SetPage(&page);
  // Without char infos an empty text changes nothing; without a font the
  // characters are kept with glyph 0, at 0.
  ASSERT_EQ(1, text->SetTextString(L"", -1));
  EXPECT_EQ(0, page.IsModified());
  ASSERT_EQ(1, text->SetTextString(L"AB", -1));
  EXPECT_TRUE(SameCharInfos(Infos({{'A', 0, 0, 0}, {'B', 0, 0, 0}}), text->GetCharInfoArray()));
  EXPECT_EQ(1, page.IsModified());

  // The flag is reset by hand because an earlier call already set it. Without this the next check
  // would pass even if SetTextString marked nothing.
  page.SetContentModified(0);
  text->SetFont(doc->LoadFontByID(2u));
  text->SetFontSize(12);
  text->SetHScale(0.5f);
  const wchar_t kText[] = {L'W', L'a', wchar_t(0x1D400), L'.', 0};
  // The count of 3 stops before the full stop, whereas -1 reads up to the terminator. The text
  // holds one code point above U+FFFF, which counts as one character here.
  ASSERT_EQ(1, text->SetTextString(kText, 3));
  EXPECT_EQ(1, page.IsModified());
  // Units moved per thousandth of advance: 12 * 0.5 / 1000 = 0.006. A glyph 500 thousandths wide
  // thus moves the next one by 3, half of what it would be without the horizontal scale.
  double step = 12 * 0.5 / 1000;
  double a = doc.Width(doc.Glyph('W')) * step;
  double b = a + doc.Width(doc.Glyph('a')) * step;
  EXPECT_TRUE(SameCharInfos(Infos({{'W', doc.Glyph('W'), 0, 0},
                                   {'a', doc.Glyph('a'), float(a), 0},
                                   {0x1D400, doc.Glyph(0x1D400), float(b), 0}}),
                            text->GetCharInfoArray()));
  // A text given as UTF-16 gives the same characters.
  const wchar_t kSurrogates[] = {wchar_t(0xD835), wchar_t(0xDC00), 0};
  // The pair D835 DC00 joins into 0x10000 + 0x35 * 0x400 = 0x1D400, so one char info comes out and
  // not two.
  ASSERT_EQ(1, text->SetTextString(kSurrogates, -1));
  ASSERT_EQ(1, text->GetCharInfoArray().GetSize());
  EXPECT_EQ(0x1D400u, text->GetCharInfoArray()[0].unicode);
  // An empty text empties char infos there are.
  ASSERT_EQ(1, text->SetTextString(nullptr, -1));
  EXPECT_EQ(0, text->GetCharInfoArray().GetSize());

  // Runtime text marks nothing.
  page.SetContentModified(0);
  // The constructor argument makes this a runtime object. It takes its font and text as the other
  // one does, but its page must not be flagged for saving because of it.
  TextPtr runtime(new COFD_TextObject(1));
  runtime->SetPage(&page);
  runtime->SetFont(doc->LoadFontByID(2u));
  ASSERT_EQ(1, runtime->SetTextString(L"A", -1));
  EXPECT_EQ(1, runtime->GetCharInfoArray().GetSize());
  EXPECT_EQ(0, page.IsModified());
  text->SetPage(nullptr);
  runtime->SetPage(nullptr);
}

TEST(TextSetterTest, RecordsAndCharInfosReplaceEachOther) {
  TextDocument doc;
  REQUIRE_DEJAVU(doc.program.bytes);
  COFD_Page page;
  TextPtr text(new COFD_TextObject);
  text->SetPage(&page);
  text->SetFont(doc->LoadFontByID(2u));
  CCA_ObjArrayTemplate<OFD_TextCode> codes;
  codes.Add(Record(L"AB", {1, 2}, {3}));
  // Empty host lists are never read past; a substitution that takes no
  // character is none.
  OFD_TextCode odd = Record(L"CD", {}, {});
  // CD has neither X nor Y values, so its characters go to 0, 0. The two substitutions added below
  // cover the odd ends: one that takes no character and is skipped, and one that promises more
  // glyphs than it lists.
  OFD_CGTransform none;
  none.CodePosition = 0;
  none.CodeCount = 0;
  none.GlyphCount = 1;
  none.Glyphs.Add(9);
  odd.CGTransforms.Add(none);
  OFD_CGTransform many;
  many.CodePosition = 1;
  many.CodeCount = 1;
  // The count is huge while the glyph list is empty. D still becomes its own font glyph, marked as
  // substituted, and the text ends there, so the count must drive neither a read past the list nor
  // a billion entries.
  many.GlyphCount = 1000000000;
  odd.CGTransforms.Add(many);
  codes.Add(odd);
  ASSERT_EQ(1, text->SetTextCodeArray(codes));
  EXPECT_EQ(1, page.IsModified());
  EXPECT_TRUE(SameCharInfos(Infos({{'A', doc.Glyph('A'), 1, 3},
                                   {'B', doc.Glyph('B'), 2, 3},
                                   {'C', doc.Glyph('C'), 0, 0},
                                   {'D', doc.Glyph('D') | kMark, 0, 0}}),
                            text->GetCharInfoArray()));
  // The object holds copies.
  codes[0].text = L"ZZ";
  EXPECT_EQ(L"AB", text->GetTextCodeArray()[0].text.ToStdWString());
  // Both substitutions stay in the stored record, even the one without effect on the glyphs.
  // Skipping happens when the char infos are worked out, not when the record is copied.
  EXPECT_EQ(2, text->GetTextCodeArray()[1].CGTransforms.GetSize());

  page.SetContentModified(0);
  ASSERT_EQ(1, text->SetCharInfoArray(Infos({{'Q', 52, 1, 2}})));
  EXPECT_EQ(1, page.IsModified());
  // Char infos set directly drop the records, since the old ones would describe a different text.
  // SetTextCodeArray goes the other way and computes the char infos afresh from its records.
  EXPECT_EQ(0, text->GetTextCodeArray().GetSize());
  EXPECT_TRUE(SameCharInfos(Infos({{'Q', 52, 1, 2}}), text->GetCharInfoArray()));
  text->SetPage(nullptr);
}

TEST(TextSetterTest, DrawnCharactersRegisterInTheFont) {
  TextDocument doc;
  COFD_Font* font = doc->LoadFontByID(2u);
  ASSERT_NE(nullptr, font);
  TextPtr text(new COFD_TextObject);
  text->RegisterInFont();
  // The list covers each kind of entry: a character given twice, a substituted glyph with no
  // character, a plain glyph with no character, and an entry with neither. Registered, they should
  // add one character, 'A', and one glyph index, 41.
  text->SetCharInfoArray(Infos({{'A', 36, 0, 0}, {0, 40 | kMark, 0, 0}, {0, 41, 0, 0}, {0, 0, 0, 0}, {'A', 36, 0, 0}}));
  text->RegisterInFont();
  // Neither call so far could register anything: the first ran on an empty text, and both ran
  // before the text had a font. Registration is not made up for later, so it is called again once
  // the font is set.
  EXPECT_EQ(0, font->GetCharCodeMap().GetCount());
  text->SetFont(font);
  text->RegisterInFont();
  unsigned short value = 0;
  EXPECT_EQ(1, font->GetCharCodeMap().GetCount());
  EXPECT_TRUE(font->GetCharCodeMap().Lookup('A', value));
  // Only a glyph that stands alone, not one of a substitution.
  EXPECT_EQ(1, font->GetGlyphIndexMap().GetCount());
  EXPECT_TRUE(font->GetGlyphIndexMap().Lookup(41, value));
  EXPECT_EQ(1, font->IsCharModified());
}

TEST(TextCopyTest, CopiesAreDeepAndShareTheFont) {
  TextDocument doc;
  TextPtr text = ReadText(doc.get(),
                          "<ofd:TextObject ID=\"20\" Font=\"2\" Size=\"5\" Weight=\"600\" Italic=\"true\">"
                          "<ofd:CGTransform CodePosition=\"0\"><ofd:Glyphs>5</ofd:Glyphs></ofd:CGTransform>"
                          "<ofd:TextCode X=\"1\" Y=\"2\" DeltaX=\"3\">AB</ofd:TextCode></ofd:TextObject>");
  ASSERT_TRUE(text);
  TextPtr clone(static_cast<COFD_TextObject*>(text->Clone()));
  ASSERT_TRUE(clone);
  EXPECT_EQ(20u, clone->GetID());
  EXPECT_EQ(text->GetFont(), clone->GetFont());
  EXPECT_FLOAT_EQ(5, clone->GetFontSize());
  EXPECT_EQ(600, clone->GetWeight());
  EXPECT_EQ(1, clone->isItalic());
  EXPECT_EQ(Describe(text->GetCharInfoArray()), Describe(clone->GetCharInfoArray()));
  // Changing a glyph deep inside the original shows whether the nested lists are shared. The clone
  // must still have the 5 it was copied with.
  text->GetTextCodeArray()[0].CGTransforms[0].Glyphs[0] = 77;
  EXPECT_EQ(5, clone->GetTextCodeArray()[0].CGTransforms[0].Glyphs[0]);
  ASSERT_NE(text->GetFillColor(), clone->GetFillColor());

  // Into a runtime object only the text's own part goes.
  TextPtr runtime(new COFD_TextObject(1));
  runtime->SetID(9);
  // Copy leaves the target's own identity alone: it keeps ID 9 and does not take 20, while weight
  // and char infos come across.
  runtime->Copy(*text);
  EXPECT_EQ(9u, runtime->GetID());
  EXPECT_EQ(600, runtime->GetWeight());
  EXPECT_EQ(2, runtime->GetCharInfoArray().GetSize());
  // The copy constructor, by contrast, does not pass on the runtime flag: the copy is an ordinary
  // object although its source is a runtime one.
  TextPtr copied(new COFD_TextObject(*runtime));
  EXPECT_EQ(0, copied->IsRuntime());
  EXPECT_EQ(600, copied->GetWeight());
  EXPECT_EQ(Describe(text->GetCharInfoArray()), Describe(copied->GetCharInfoArray()));
}

// The attributes of a text: "-" for one not written.
std::string TextAttrs(ICA_XMLNode* element) {
  std::string out;
  // The names go out in this fixed order, which the expected strings repeat. The child count at
  // the end reveals elements such as a colour that no attribute would show.
  for (const char* name : {"ID", "Size", "Weight", "Fill", "Stroke", "HScale", "LineWidth", "MiterLimit"})
    out += std::string(name) + "=" + Attr(element, name) + " ";
  return out + "children=" + std::to_string(element->CountChildren());
}

TEST(TextWriterTest, DefaultsAreLeftOutAndStrokedTextTellsItsLines) {
  TextDocument doc;
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each edit starts
    // from a new text with ID 101, so a row shows what that one change adds to the output.
    void (*edit)(COFD_TextObject*);
    const char* written;
  } cases[] = {
      {"default", [](COFD_TextObject*) {},
       "ID=101 Size=14 Weight=- Fill=- Stroke=- HScale=- LineWidth=- MiterLimit=- children=0"},
      {"stroked", [](COFD_TextObject* t) { t->SetStroke(1); },
       "ID=101 Size=14 Weight=- Fill=- Stroke=true HScale=- LineWidth=- MiterLimit=3.528 children=0"},
      {"stroked round",
       [](COFD_TextObject* t) {
         t->SetStroke(1);
         t->SetLineJoin(OFD_LINEJOIN_ROUND);
       },
       "ID=101 Size=14 Weight=- Fill=- Stroke=true HScale=- LineWidth=- MiterLimit=- children=0"},
      // Left out, the LineWidth would read back as bold text.
      {"stroked hairline",
       [](COFD_TextObject* t) {
         // The larger stroked texts can omit the LineWidth because the reader leaves their stroke
         // alone. At size 1 it would drop the stroke and set weight 700, so 0.353 has to be
         // written out.
         t->SetStroke(1);
         t->SetFontSize(1);
       },
       "ID=101 Size=1 Weight=- Fill=- Stroke=true HScale=- LineWidth=0.353 MiterLimit=3.528 children=0"},
      {"red and bold",
       [](COFD_TextObject* t) {
         t->SetFillColor(COFD_Color::Red());
         // The weight becomes an attribute, while the red fill accounts for the one child. Black,
         // the default fill, needs no element.
         t->SetWeight(700);
       },
       "ID=101 Size=14 Weight=700 Fill=- Stroke=- HScale=- LineWidth=- MiterLimit=- children=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextPtr text(new COFD_TextObject);
    text->SetID(101);
    c.edit(text.get());
    CA_ReleasePtr<ICA_XMLNode> element = WriteText(text.get());
    EXPECT_EQ(c.written, TextAttrs(element.get()));
    // Reading the element back checks that what was left out really is what the reader assumes:
    // stroke, weight and fill colour must match the original.
    TextPtr again(COFD_TextObject::Load(doc.get(), element.get(), nullptr));
    ASSERT_TRUE(again);
    EXPECT_EQ(text->isStroke(), again->isStroke());
    EXPECT_EQ(text->GetWeight(), again->GetWeight());
    EXPECT_EQ(text->GetFillColor()->GetArgb(), again->GetFillColor()->GetArgb());
  }
}

TEST(TextWriterTest, RecordsAreWrittenWithTheirStepsAndSubstitutions) {
  TextDocument doc;
  TextPtr text(COFD_TextObject::Create(doc.get(), 0));
  ASSERT_TRUE(text);
  CCA_ObjArrayTemplate<OFD_TextCode> codes;
  // The steps are 3.5 and 3.5 in X and zero throughout in Y. The writer should therefore give a
  // DeltaX but no DeltaY for this record.
  codes.Add(Record(L"ABC", {10, 13.5f, 17}, {20, 20, 20}));
  codes.Add(Record(L"DE", {0, 1}, {5, 6}));
  // One character positioned twice keeps both positions.
  codes.Add(Record(L"F", {3, 8}, {1}));
  OFD_CGTransform transform;
  // The position counts within its own record: 1 means E, the second character of DE, regardless
  // of the ABC before it. One character is replaced by two glyphs.
  transform.CodePosition = 1;
  transform.CodeCount = 1;
  transform.GlyphCount = 2;
  transform.Glyphs.Add(11);
  transform.Glyphs.Add(12);
  codes[1].CGTransforms.Add(transform);
  OFD_CGTransform unreadable;
  unreadable.CodePosition = 0;
  // A count of 0 takes no character, and the reader ignores such a substitution. The writer leaves
  // it out, which the child count below confirms.
  unreadable.CodeCount = 0;
  unreadable.Glyphs.Add(1);
  codes[1].CGTransforms.Add(unreadable);
  ASSERT_EQ(1, text->SetTextCodeArray(codes));
  text->SetFont(doc->LoadFontByID(2u));
  text->SetWeight(700);
  text->SetFill(0);
  text->SetStroke(1);
  text->SetHScale(0.8f);
  text->SetItalic(1);
  text->SetReadDirection(90);
  const struct {
    int optimize;
    // The same two steps in both forms: spelled out without optimizing, and as a run of two with
    // it. Both read back to the same positions.
    const char* firstDeltaX;
  } cases[] = {{0, "3.5 3.5"}, {1, "g 2 3.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.optimize);
    CA_ReleasePtr<ICA_XMLNode> element = WriteText(text.get(), c.optimize);
    EXPECT_EQ("2", Attr(element.get(), "Font"));
    EXPECT_EQ("700", Attr(element.get(), "Weight"));
    EXPECT_EQ("false", Attr(element.get(), "Fill"));
    EXPECT_EQ("true", Attr(element.get(), "Stroke"));
    EXPECT_EQ("0.8", Attr(element.get(), "HScale"));
    EXPECT_EQ("true", Attr(element.get(), "Italic"));
    EXPECT_EQ("90", Attr(element.get(), "ReadDirection"));
    EXPECT_EQ("-", Attr(element.get(), "CharDirection"));
    // Three TextCodes and one CGTransform. A fifth child would mean the substitution with
    // CodeCount 0 had been written.
    ASSERT_EQ(4, element->CountChildren());
    ICA_XMLNode* first = element->GetChild(0);
    EXPECT_EQ("TextCode", first->GetTag().ToStdString());
    EXPECT_EQ("10", Attr(first, "X"));
    EXPECT_EQ("20", Attr(first, "Y"));
    EXPECT_EQ(c.firstDeltaX, Attr(first, "DeltaX"));
    EXPECT_EQ("-", Attr(first, "DeltaY"));
    EXPECT_EQ("ABC", first->GetText().ToStdString());
    // The substitution just before its TextCode, position as stored.
    ICA_XMLNode* substitution = element->GetChild(1);
    EXPECT_EQ("CGTransform", substitution->GetTag().ToStdString());
    EXPECT_EQ("1", Attr(substitution, "CodePosition"));
    EXPECT_EQ("1", Attr(substitution, "CodeCount"));
    EXPECT_EQ("2", Attr(substitution, "GlyphCount"));
    EXPECT_EQ("11 12", substitution->GetElement("Glyphs")->GetText().ToStdString());
    // Steps are differences, not positions: X 0 to 1 and Y 5 to 6 both give 1. The last child, for
    // F, gives 8 - 3 = 5.
    ICA_XMLNode* second = element->GetChild(2);
    EXPECT_EQ("1", Attr(second, "DeltaX"));
    EXPECT_EQ("1", Attr(second, "DeltaY"));
    EXPECT_EQ("5", Attr(element->GetChild(3), "DeltaX"));
  }
}

TEST(TextWriterTest, WrittenTextReadsBackToTheSameGlyphs) {
  TextDocument doc;
  // The texts cover what is easily lost in a round trip. The long one has 33 X steps for 36
  // characters, two fewer than a full list would need. The second has its TextCodes before its
  // substitutions, and its "5 6 7" puts three glyphs on two characters. The third names a font
  // that does not resolve and starts with a code point above U+FFFF.
  const char* const kTexts[] = {
      "<ofd:TextObject ID=\"20\" Font=\"2\" Size=\"10\">"
      "<ofd:TextCode X=\"1.25\" Y=\"2\" DeltaX=\"g 3 1.5875\">ABCD</ofd:TextCode>"
      "<ofd:TextCode X=\"0\" Y=\"10\" DeltaX=\"2.4 g 31 2.64 2.67\" DeltaY=\"1\">"
      "abcdefghijklmnopqrstuvwxyz0123456789</ofd:TextCode></ofd:TextObject>",
      "<ofd:TextObject ID=\"21\" Font=\"2\" Size=\"10\">"
      "<ofd:TextCode X=\"0\" Y=\"0\">ABCD</ofd:TextCode><ofd:TextCode X=\"10\" Y=\"0\">EF</ofd:TextCode>"
      "<ofd:CGTransform CodePosition=\"1\" CodeCount=\"2\"><ofd:Glyphs>5 6 7</ofd:Glyphs></ofd:CGTransform>"
      "<ofd:CGTransform CodePosition=\"5\"><ofd:Glyphs>6</ofd:Glyphs></ofd:CGTransform>"
      "</ofd:TextObject>",
      "<ofd:TextObject ID=\"22\" Font=\"99\"><ofd:TextCode X=\"10\" Y=\"0\" DeltaX=\"5\">"
      "\xF0\x9D\x90\x80"
      "BC</ofd:TextCode></ofd:TextObject>",
  };
  for (const char* xml : kTexts) {
    SCOPED_TRACE(xml);
    TextPtr read = ReadText(doc.get(), xml);
    ASSERT_TRUE(read);
    // The same loaded object is written in both modes, so the first write must not change what the
    // second one sees.
    for (int optimize = 0; optimize <= 1; ++optimize) {
      CA_ReleasePtr<ICA_XMLNode> written = WriteText(read.get(), optimize);
      TextPtr again(COFD_TextObject::Load(doc.get(), written.get(), nullptr));
      ASSERT_TRUE(again);
      EXPECT_TRUE(SameCharInfos(read->GetCharInfoArray(), again->GetCharInfoArray()));
      // Equal glyphs alone would not show a list that was padded or cut without moving a
      // character, so record counts and X list lengths are compared too. For U+1D400 followed by
      // BC, four X values must come back as four although there are three characters.
      ASSERT_EQ(read->GetTextCodeArray().GetSize(), again->GetTextCodeArray().GetSize());
      for (int i = 0; i < read->GetTextCodeArray().GetSize(); ++i)
        EXPECT_EQ(read->GetTextCodeArray()[i].X.GetSize(), again->GetTextCodeArray()[i].X.GetSize());
    }
  }
}

TEST(TextWriterTest, CharInfosWithoutRecordsGiveOneTextCodeOfTheirCharacters) {
  TextDocument doc;
  TextPtr text(new COFD_TextObject);
  // Entries standing for no character are left out, and the steps follow
  // the characters written.
  text->SetCharInfoArray(
      Infos({{'A', 1, 10, 5}, {0, 2 | kMark, 12, 5}, {'B', 3, 14, 5}, {0x1D400, 4, 20, 5}, {'C', 5, 23, 5}}));
  CA_ReleasePtr<ICA_XMLNode> element = WriteText(text.get());
  ASSERT_EQ(1, element->CountChildren());
  ICA_XMLNode* code = element->GetChild(0);
  EXPECT_EQ("10", Attr(code, "X"));
  EXPECT_EQ("5", Attr(code, "Y"));
  EXPECT_EQ("4 6 3", Attr(code, "DeltaX"));
  EXPECT_EQ("-", Attr(code, "DeltaY"));
  EXPECT_EQ(
      "AB\xF0\x9D\x90\x80"
      "C",
      code->GetText().ToStdString());
  TextPtr again(COFD_TextObject::Load(doc.get(), element.get(), nullptr));
  ASSERT_TRUE(again);
  // The glyph numbers 1, 3, 4 and 5 are not in the written element, and this text names no font,
  // so the characters come back with glyph 0. Code points and positions survive.
  EXPECT_TRUE(SameCharInfos(Infos({{'A', 0, 10, 5}, {'B', 0, 14, 5}, {0x1D400, 0, 20, 5}, {'C', 0, 23, 5}}),
                            again->GetCharInfoArray()));
  // Only glyphs: nothing to write.
  text->SetCharInfoArray(Infos({{0, 2, 1, 1}}));
  EXPECT_EQ(0, WriteText(text.get())->CountChildren());
}

TEST(TextConcurrency, EightThreadsShareOneFontAndRegisterEveryCharacter) {
  TextDocument doc;
  REQUIRE_DEJAVU(doc.program.bytes);
  constexpr int kThreads = 8;
  std::vector<std::string> texts(kThreads);
  // Odd i gives 0x4E00 + i, the same 100 characters for each thread. Even i gives 0x10000 + t *
  // 200 + i, which is 100 per thread with no overlap, as the next thread starts 200 higher.
  for (int t = 0; t < kThreads; ++t) {
    // Half the characters shared, half the thread's own.
    for (int i = 0; i < 200; ++i)
      texts[t] += ofdkit_test::Utf8(CCA_WString(std::wstring(1, wchar_t(i % 2 ? 0x4E00 + i : 0x10000 + t * 200 + i))));
  }
  // Each thread writes just its own slot, and the vectors are not resized while threads run, so no
  // lock is needed. The results are read after the joins.
  std::vector<COFD_Font*> fonts(kThreads, nullptr);
  std::vector<ICA_Font*> data(kThreads, nullptr);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A start gate: each thread counts itself in and spins until the last one arrives. The first
      // load of font 2 is then contended, which it would hardly be if the threads started one by
      // one.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      TextPtr text = ReadText(doc.get(), "<ofd:TextObject ID=\"20\" Font=\"2\"><ofd:TextCode X=\"0\" Y=\"0\">" +
                                             texts[t] + "</ofd:TextCode></ofd:TextObject>");
      if (!text) return;
      text->RegisterInFont();
      fonts[t] = text->GetFont();
      data[t] = fonts[t] ? fonts[t]->GetFontData() : nullptr;
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Checked first because a thread whose read failed leaves its slots null. If all had failed, the
  // equality checks below would compare null with null and pass.
  ASSERT_NE(nullptr, fonts[0]);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(fonts[0], fonts[t]);
    EXPECT_EQ(data[0], data[t]);
  }
  // 100 shared characters plus 8 * 100 own ones make 900. A lower count would mean registrations
  // were lost, a higher one that shared characters were entered twice.
  EXPECT_EQ(100 + kThreads * 100, fonts[0]->GetCharCodeMap().GetCount());
}

// Reading and replacing text when memory runs out at each allocation in turn:
// a text is read whole or not at all, and a setter that fails leaves the
// object as it was.
TEST(TextMemoryTest, FailedReadsAndSettersLeaveNothingHalfMade) {
  TextDocument doc;
  REQUIRE_DEJAVU(doc.program.bytes);
  const std::string xml =
      "<ofd:TextObject ID=\"20\" Font=\"F1\" Size=\"10\" Weight=\"600\">"
      "<ofd:CGTransform CodePosition=\"1\" CodeCount=\"2\"><ofd:Glyphs>5 6 7</ofd:Glyphs></ofd:CGTransform>"
      "<ofd:TextCode X=\"0\" Y=\"1\" DeltaX=\"g 3 1.5\" DeltaY=\"0 1\">ABCD</ofd:TextCode>"
      "<ofd:TextCode X=\"5\" Y=\"5\">EF</ofd:TextCode></ofd:TextObject>";
  // The XML is parsed before any failure is set up, so the failures hit the loading of the text
  // and not the parsing of its source.
  text_test::Elements elements(xml);
  TextPtr reference(COFD_TextObject::Load(doc.get(), elements.Root(), nullptr));
  ASSERT_TRUE(reference);
  const std::string glyphs = Describe(reference->GetCharInfoArray());
  bool whole = false;
  // The budget grows by one per round, moving the failure one allocation further on until Load
  // succeeds. The cap of 5000 ends the loop if it never does, and the check after the loop then
  // fails.
  for (long budget = 0; budget < 5000 && !whole; ++budget) {
    TextPtr text;
    {
      // The failure lives just in this inner scope. The text is declared outside it so that
      // describing and releasing it, and the checks on it, run with normal allocation.
      CA_ScopedAllocationFailure failing(budget);
      text.reset(COFD_TextObject::Load(doc.get(), elements.Root(), nullptr));
    }
    if (!text) continue;
    whole = true;
    // Null is accepted for a failed read, but an object that does come back has to match the
    // reference in glyphs, font text and both records. A partly read text would be caught here.
    EXPECT_EQ(glyphs, Describe(text->GetCharInfoArray())) << budget;
    EXPECT_EQ("F1", text->GetFontText().ToStdString()) << budget;
    EXPECT_EQ(2, text->GetTextCodeArray().GetSize()) << budget;
  }
  EXPECT_TRUE(whole);

  CCA_ObjArrayTemplate<OFD_TextCode> codes;
  codes.Add(Record(L"XYZ", {1, 2, 3}, {4}));
  codes[0].CGTransforms.Add(reference->GetTextCodeArray()[0].CGTransforms[0]);
  const CCA_ObjArrayTemplate<OFD_CharInfo> infos = Infos({{'Q', 1, 2, 3}, {'R', 4, 5, 6}});
  const struct {
    const char* name;
    // The three setters share one signature so that a single loop can drive them; each lambda uses
    // the arguments it needs and ignores the rest.
    int (*set)(COFD_TextObject*, const CCA_ObjArrayTemplate<OFD_TextCode>&, const CCA_ObjArrayTemplate<OFD_CharInfo>&);
  } setters[] = {
      {"SetTextCodeArray", [](COFD_TextObject* t, const CCA_ObjArrayTemplate<OFD_TextCode>& c,
                              const CCA_ObjArrayTemplate<OFD_CharInfo>&) { return t->SetTextCodeArray(c); }},
      {"SetCharInfoArray", [](COFD_TextObject* t, const CCA_ObjArrayTemplate<OFD_TextCode>&,
                              const CCA_ObjArrayTemplate<OFD_CharInfo>& i) { return t->SetCharInfoArray(i); }},
      {"SetTextString", [](COFD_TextObject* t, const CCA_ObjArrayTemplate<OFD_TextCode>&,
                           const CCA_ObjArrayTemplate<OFD_CharInfo>&) { return t->SetTextString(L"Hello", -1); }},
  };
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.name);
    bool done = false;
    for (long budget = 0; budget < 5000 && !done; ++budget) {
      // Each round works on a fresh clone, made before the failure is set up. A setter that did
      // damage in one round could otherwise spoil the next.
      TextPtr text(static_cast<COFD_TextObject*>(reference->Clone()));
      ASSERT_TRUE(text);
      int result;
      {
        CA_ScopedAllocationFailure failing(budget);
        result = setter.set(text.get(), codes, infos);
      }
      done = result == 1;
      if (!done) {
        // After a failure both views of the text must still be the old ones. For SetCharInfoArray
        // this means the records may not be cleared until the new list is stored.
        EXPECT_EQ(glyphs, Describe(text->GetCharInfoArray())) << budget;
        EXPECT_EQ(2, text->GetTextCodeArray().GetSize()) << budget;
      }
    }
    EXPECT_TRUE(done);
  }

  // A clone is whole, its colour and clip outline included, or none at all.
  text_test::Elements clipped(
      "<ofd:TextObject ID=\"21\" Font=\"2\"><ofd:FillColor Value=\"255 0 0\"/><ofd:Clips><ofd:Clip><ofd:Area>"
      "<ofd:Text Font=\"2\"><ofd:TextCode X=\"0\" Y=\"0\">Q</ofd:TextCode></ofd:Text></ofd:Area></ofd:Clip>"
      "</ofd:Clips><ofd:TextCode X=\"1\" Y=\"1\">AB</ofd:TextCode></ofd:TextObject>");
  TextPtr source(COFD_TextObject::Load(doc.get(), clipped.Root(), nullptr));
  ASSERT_TRUE(source);
  ASSERT_NE(nullptr, source->GetClips());
  bool cloned = false;
  for (long budget = 0; budget < 5000 && !cloned; ++budget) {
    TextPtr clone;
    {
      CA_ScopedAllocationFailure failing(budget);
      clone.reset(static_cast<COFD_TextObject*>(source->Clone()));
    }
    // Running out of memory may give no clone, but not one lacking parts. The first clone that
    // appears is checked down to its fill colour and the outline in its clip area, since those are
    // separate objects a partial copy could drop.
    if (!clone) continue;
    cloned = true;
    EXPECT_EQ(Describe(source->GetCharInfoArray()), Describe(clone->GetCharInfoArray())) << budget;
    ASSERT_NE(nullptr, clone->GetFillColor()) << budget;
    EXPECT_EQ(source->GetFillColor()->GetArgb(), clone->GetFillColor()->GetArgb()) << budget;
    ASSERT_NE(nullptr, clone->GetClips()) << budget;
    ASSERT_EQ(1, clone->GetClips()->GetClipCount()) << budget;
    COFD_TextObject* outline = clone->GetClips()->GetClip(0)->GetArea(0)->GetText();
    ASSERT_NE(nullptr, outline) << budget;
    // The outline's text is the single character Q, so its copy must hold one char info; an
    // outline object with an empty list would be half a copy.
    EXPECT_EQ(1, outline->GetCharInfoArray().GetSize()) << budget;
  }
  EXPECT_TRUE(cloned);
}

TEST(TextPageTest, PagesReadTheirTextsAndRegisterThoseInBlocksToo) {
  TextDocument doc(
      "<ofd:TextObject ID=\"20\" Font=\"2\"><ofd:TextCode X=\"0\" Y=\"0\">A</ofd:TextCode></ofd:TextObject>"
      "<ofd:PageBlock ID=\"21\"><ofd:PageBlock ID=\"22\">"
      "<ofd:TextObject ID=\"23\" Font=\"2\"><ofd:TextCode X=\"0\" Y=\"0\">B</ofd:TextCode></ofd:TextObject>"
      "</ofd:PageBlock></ofd:PageBlock>"
      "<ofd:PathObject ID=\"24\"><ofd:Clips><ofd:Clip><ofd:Area><ofd:Text Font=\"2\">"
      "<ofd:TextCode X=\"0\" Y=\"0\">C</ofd:TextCode></ofd:Text></ofd:Area></ofd:Clip></ofd:Clips>"
      "<ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>");
  ASSERT_EQ(0, doc.loaded.result);
  std::unique_ptr<COFD_Page> page(doc->LoadPage(0));
  ASSERT_EQ(1, page->ParseContents());
  // The text lies two blocks deep, so finding it by ID shows that the lookup goes into nested
  // blocks. Its page pointer has to be set as well, because an edit reaches the page's modified
  // flag through it.
  auto* nested = dynamic_cast<COFD_TextObject*>(page->GetPageObjectByID(23));
  ASSERT_NE(nullptr, nested);
  EXPECT_EQ(page.get(), nested->GetPage());
  COFD_Font* font = doc->LoadFontByID(2u);
  // The font is fetched from the document and not from a text. It is the shared object for ID 2,
  // so what the page's texts register can be seen in its maps.
  page->RegisterTextInFont();
  unsigned short value = 0;
  EXPECT_TRUE(font->GetCharCodeMap().Lookup('A', value));
  EXPECT_TRUE(font->GetCharCodeMap().Lookup('B', value));
  // A clip outline is no drawn text.
  EXPECT_FALSE(font->GetCharCodeMap().Lookup('C', value));
  // Editing a text of the page marks it for writing back.
  EXPECT_EQ(0, page->IsModified());
  ASSERT_EQ(1, nested->SetTextString(L"xy", -1));
  EXPECT_EQ(1, page->IsModified());
  page->FlushToPackage(1);
  // A second page object is loaded so that the text comes from what was flushed into the package,
  // not from the memory of the page just edited.
  std::unique_ptr<COFD_Page> again(doc->LoadPage(0));
  ASSERT_EQ(1, again->ParseContents());
  auto* written = dynamic_cast<COFD_TextObject*>(again->GetPageObjectByID(23));
  ASSERT_NE(nullptr, written);
  // The new text was placed as char infos and has no records of its own. The writer gathers them
  // into one TextCode, which is why a single record is read back.
  ASSERT_EQ(1, written->GetTextCodeArray().GetSize());
  EXPECT_EQ(L"xy", written->GetTextCodeArray()[0].text.ToStdWString());
}

TEST(TextClipTest, AreasHoldTheirTextOutlinesAndWriteThemBack) {
  TextDocument doc(
      "<ofd:PathObject ID=\"30\"><ofd:Clips><ofd:Clip>"
      "<ofd:Area CTM=\"1 0 0 1 5 0\"><ofd:Text ID=\"31\" Font=\"2\" Size=\"10\">"
      "<ofd:TextCode X=\"1\" Y=\"2\" DeltaX=\"4\">AB</ofd:TextCode></ofd:Text></ofd:Area>"
      "<ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 0 L 2 2</ofd:AbbreviatedData></ofd:Path>"
      "<ofd:Text Font=\"2\"><ofd:TextCode X=\"0\" Y=\"0\">C</ofd:TextCode></ofd:Text></ofd:Area>"
      "</ofd:Clip></ofd:Clips><ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>");
  ASSERT_EQ(0, doc.loaded.result);
  std::unique_ptr<COFD_Page> page(doc->LoadPage(0));
  ASSERT_EQ(1, page->ParseContents());
  COFD_PageObject* path = page->GetPageObjectByID(30);
  ASSERT_NE(nullptr, path);
  ASSERT_EQ(OFD_PAGEOBJECT_PATH, path->GetType()) << "a text outline is read, not kept";
  EXPECT_EQ(nullptr, page->GetPageObjectByID(31)) << "an outline is no object of the page";
  COFD_Clips* clips = path->GetClips();
  ASSERT_NE(nullptr, clips);
  ASSERT_EQ(1, clips->GetClipCount());
  COFD_ClipRegion* region = clips->GetClip(0);
  ASSERT_EQ(2, region->GetAreaCount());
  COFD_ClipArea* textOnly = region->GetArea(0);
  COFD_ClipArea* both = region->GetArea(1);
  EXPECT_EQ(nullptr, textOnly->GetPath());
  ASSERT_NE(nullptr, textOnly->GetText());
  // The element says ID 31, but an outline keeps no ID. This goes with the lookup above, where 31
  // finds nothing on the page.
  EXPECT_EQ(0u, textOnly->GetText()->GetID());
  EXPECT_FLOAT_EQ(10, textOnly->GetText()->GetFontSize());
  // The area's CTM shifts by 5, yet the char infos stay in the text's own coordinates: A at 1 and
  // B at 1 + 4 = 5. The matrix belongs to the area and is not folded into the positions.
  EXPECT_TRUE(SameCharInfos(Infos({{'A', doc.Glyph('A'), 1, 2}, {'B', doc.Glyph('B'), 5, 2}}),
                            textOnly->GetText()->GetCharInfoArray()));
  // An area can hold a path and a text at once; reading one must not push out the other.
  EXPECT_NE(nullptr, both->GetPath());
  ASSERT_NE(nullptr, both->GetText());

  // Clones hold their own outlines.
  std::unique_ptr<COFD_Clips> clone(clips->Clone());
  ASSERT_NE(nullptr, clone);
  COFD_ClipArea* cloned = clone->GetClip(0)->GetArea(0);
  ASSERT_NE(nullptr, cloned->GetText());
  EXPECT_NE(textOnly->GetText(), cloned->GetText());
  EXPECT_EQ(Describe(textOnly->GetText()->GetCharInfoArray()), Describe(cloned->GetText()->GetCharInfoArray()));
  // A text set on an area loses its ID; the one it replaces is freed.
  COFD_TextObject* replacement = COFD_TextObject::Create(doc.get(), 0);
  ASSERT_NE(nullptr, replacement);
  ASSERT_NE(0u, replacement->GetID());
  // The area takes over the object, so it is held by a plain pointer here and must not be released
  // by the test. The outline fetched from the clone earlier is gone after this call, while the one
  // in the original area is a separate object and stays usable.
  cloned->SetText(replacement);
  EXPECT_EQ(replacement, cloned->GetText());
  EXPECT_EQ(0u, replacement->GetID());

  // Written, each area gives its Text, which reads back to the same glyphs.
  CA_ReleasePtr<ICA_XMLNode> element(CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Clips"));
  COFD_ContentSerialize writer;
  writer.WriteClipsInfoToNode(clips, element.get());
  ICA_XMLNode* clip = element->GetElement("Clip");
  ASSERT_NE(nullptr, clip);
  ASSERT_EQ(2, clip->CountElements("Area"));
  ICA_XMLNode* written = clip->GetChild(0)->GetElement("Text");
  ASSERT_NE(nullptr, written);
  // The written outline has no ID attribute, in line with the ID 0 it was given on reading.
  EXPECT_EQ("-", Attr(written, "ID"));
  TextPtr again(COFD_TextObject::Load(doc.get(), written, nullptr));
  ASSERT_TRUE(again);
  EXPECT_TRUE(SameCharInfos(textOnly->GetText()->GetCharInfoArray(), again->GetCharInfoArray()));
  // The second area held both kinds of outline, so both elements must be written for it.
  EXPECT_NE(nullptr, clip->GetChild(1)->GetElement("Path"));
  EXPECT_NE(nullptr, clip->GetChild(1)->GetElement("Text"));
}
