// Font resources: reading the Font element, the font object made from the
// embedded program or by name, the two failure messages and the missing-part
// bit, host fonts, the used-code maps on several threads, the setters and
// making a new font.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FontFixture.h"
#include "ofdkit/base/CCA_Font.h"
#include "ofdkit/base/CCA_FontMgr.h"
#include "ofdkit/base/CCA_WMFont.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/IWMFontMgr.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/DocumentPackageFixture.h"
#include "support/FontTables.h"

using font_test::FontDataPrinting;
using font_test::FontPtr;
using font_test::ResourceOf;
using ofdkit_test::DejaVuProgram;
using ofdkit_test::LoadedOFDDocument;
using ofdkit_test::OFDPart;
using ofdkit_test::Utf8;
using ofdkit_test::ZipFixtureEntry;

namespace {

// A document whose PublicRes.xml (BaseLoc Res) holds the Font elements, with
// the streams at their locations in the package.
std::vector<ZipFixtureEntry> FontPackage(const std::string& fonts, std::vector<ZipFixtureEntry> streams = {}) {
  // The package parts are appended after the caller's font streams, so a caller passes only the
  // streams its Font elements name, or none at all.
  streams.push_back({"OFD.xml", ofdkit_test::OneDocOFDXml()});
  streams.push_back({"Doc_0/Document.xml",
                     OFDPart("Document", "<ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                                         "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>")});
  // BaseLoc is the folder against which relative FontFile locations resolve. PublicRes.xml lies in
  // Doc_0, so font_2.ttf means /Doc_0/Res/font_2.ttf, and that is where callers must put the
  // stream.
  streams.push_back({"Doc_0/PublicRes.xml", OFDPart("Res", "<ofd:Fonts>" + fonts + "</ofd:Fonts>", " BaseLoc=\"Res\"")});
  return streams;
}

// The package with DejaVu Sans embedded as font 2, a broken program as font
// 3, a FontFile naming no stream as font 4, and font 5 by name only.
struct DejaVuPackage {
  // Members are initialised in declaration order, and each one here reads the one before: dejaVu
  // refers to program.bytes, and loaded copies those bytes into the package. Moving loaded up
  // would build it from a string that does not exist yet.
  DejaVuProgram program{"DejaVuSans.ttf"};
  const std::string& dejaVu = program.bytes;
  LoadedOFDDocument loaded{FontPackage(
      "<ofd:Font ID=\"2\" FontName=\"DejaVu Sans\"><ofd:FontFile>font_2.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"3\" FontName=\"Broken\"><ofd:FontFile>font_3.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"4\" FontName=\"DejaVu Sans Mono\"><ofd:FontFile>missing.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"5\" FontName=\"DejaVu Serif\" Bold=\"true\" Italic=\"true\"/>",
      {{"Doc_0/Res/font_2.ttf", dejaVu}, {"Doc_0/Res/font_3.ttf", std::string(3000, 'x')}})};

  // Each call makes a separate COFD_Font that the caller owns, unlike the shared one from the
  // document's LoadFontByID. It works on the loaded document, so the tests declare it after the
  // package and it is destroyed first.
  FontPtr Font(unsigned int id) { return FontPtr(COFD_Font::Load(loaded.get(), ResourceOf(loaded.get(), id))); }
};

TEST(FontReadTest, AttributesNamesStylesAndFontFileAreRead) {
  LoadedOFDDocument loaded(FontPackage(
      "<ofd:Font ID=\"101\" FontName=\"Arial,Bold\" FamilyName=\"Arial\" CharSet=\"PRC\"/>"
      "<ofd:Font ID=\"102\" FontName=\",bold,Italic\"/>"
      "<ofd:Font ID=\"103\" FontName=\"Times\" Bold=\"true\" Italic=\"1\" Serif=\"TRUE\" FixedWidth=\"false\" "
      "CharSet=\"Big5\"/>"
      "<ofd:Font ID=\"104\" FontName=\"X\" CharSet=\"gb2312\" FixedWidth=\"true\"/>"
      "<ofd:Font ID=\"105\" FontName=\"Y\"><ofd:FontFile>font_105.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"106\" FontName=\"Z\"><ofd:FontFile> ../Other/z.otf </ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"107\" FontName=\"E\"><ofd:FontFile></ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"150\" FontName=\"宋体\" FamilyName=\"宋体\" CharSet=\"symbol\"/>"
      "<ofd:Font ID=\"300\" FontName=\"R\" Runtime=\"true\"/>"));
  ASSERT_EQ(0, loaded.result);
  // Some expected values come from no attribute of their own. Font 101 is bold through the ",Bold"
  // in its FontName, and gb2312 on font 104 is not a recognised CharSet, so it reads as none. Font
  // 106 shows that blanks around a location are trimmed and that ".." climbs out of Res:
  // /Doc_0/Res/../Other/z.otf becomes /Doc_0/Other/z.otf. An empty FontFile gives an empty path,
  // not the folder.
  const struct {
    unsigned int id;
    const char* fontName;
    const char* familyName;
    OFD_FontCharset charset;
    int italic, bold, serif, fixedWidth;
    const char* fontFile;
    int runtime;
  } cases[] = {
      {101, "Arial,Bold", "Arial", OFD_FONTCHARSET_PRC, 0, 1, 0, 0, "", 0},
      // ",bold" at the very start names no style; ",italic" later does.
      {102, ",bold,Italic", "", OFD_FONTCHARSET_NONE, 1, 0, 0, 0, "", 0},
      {103, "Times", "", OFD_FONTCHARSET_BIG5, 1, 1, 1, 0, "", 0},
      {104, "X", "", OFD_FONTCHARSET_NONE, 0, 0, 0, 1, "", 0},
      {105, "Y", "", OFD_FONTCHARSET_NONE, 0, 0, 0, 0, "/Doc_0/Res/font_105.ttf", 0},
      {106, "Z", "", OFD_FONTCHARSET_NONE, 0, 0, 0, 0, "/Doc_0/Other/z.otf", 0},
      {107, "E", "", OFD_FONTCHARSET_NONE, 0, 0, 0, 0, "", 0},
      {150, "宋体", "宋体", OFD_FONTCHARSET_SYMBOL, 0, 0, 0, 0, "", 0},
      {300, "R", "", OFD_FONTCHARSET_NONE, 0, 0, 0, 0, "", 1},
  };
  // The order of the cases matters to the MaxUnitID check after the loop. The document starts at
  // 100, font 150 is the highest ordinary ID and takes it to 151, and the runtime font 300 comes
  // last and must leave it there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    FontPtr font(COFD_Font::Load(loaded.get(), ResourceOf(loaded.get(), c.id)));
    ASSERT_TRUE(font);
    EXPECT_EQ(c.id, font->GetID());
    EXPECT_EQ(OFD_RESOURCE_FONT, font->GetType());
    EXPECT_EQ(loaded.get(), font->GetResourceContrainer());
    EXPECT_EQ(c.fontName, Utf8(font->GetFontName()));
    EXPECT_EQ(c.familyName, Utf8(font->GetFamilyName()));
    EXPECT_EQ(c.charset, font->GetCharset());
    EXPECT_EQ(c.italic, font->IsItalic());
    EXPECT_EQ(c.bold, font->IsBold());
    EXPECT_EQ(c.serif, font->IsSerif());
    EXPECT_EQ(c.fixedWidth, font->IsFixedWidth());
    EXPECT_EQ(c.fontFile, font->GetFontFile().ToStdString());
    EXPECT_EQ(c.runtime, font->IsRuntime());
  }
  // Loading a font moves MaxUnitID past its ID, unless it is a runtime one.
  EXPECT_EQ(151u, loaded->GetMaxUnitID());
  // Font 105 and font 106 name streams the package does not hold, yet no bit is set, because
  // loading the resource only reads the element and does not open the file.
  EXPECT_EQ(0, loaded.ErrorBits());
}

TEST(FontDataTest, EmbeddedProgramMeasuresAsItsOwnTablesSay) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  const ofdkit_test::SfntFacts& facts = package.program.facts;
  FontPtr font = package.Font(2);
  ASSERT_TRUE(font);
  std::string printed;
  ICA_Font* data = FontDataPrinting(*font, printed);
  ASSERT_TRUE(data);
  EXPECT_EQ("", printed);
  // The object is made on the first request and kept, so a second call has to return the same
  // pointer.
  EXPECT_EQ(data, font->GetFontData());
  EXPECT_EQ(1, data->IsLoaded());
  // Codes the cmap does not map are checked as well: they are expected to give glyph 0, so a font
  // that answers from some other face for them fails here. ASSERT ends the test at the first wrong
  // code instead of reporting thousands.
  for (uint32_t code = 0x20; code < 0x2000; ++code) {
    auto mapped = facts.unicodeMap.find(code);
    uint32_t glyph = mapped == facts.unicodeMap.end() ? 0 : mapped->second;
    ASSERT_EQ(glyph, data->GlyphIndexFromCharCode(code)) << "U+" << std::hex << code;
    // Glyph 0 stands for an unmapped code here, so widths are compared for mapped codes only.
    if (glyph) {
      ASSERT_NEAR(facts.WidthOf(glyph), data->GetGlyphWidth(glyph), 1e-3) << "U+" << std::hex << code;
    }
  }
  EXPECT_EQ("DejaVu Sans", Utf8(font->GetActualName()));
  EXPECT_EQ(0, package.loaded.ErrorBits());
}

TEST(FontDataTest, BrokenProgramIsReportedOnceAndAnswersZero) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  FontPtr font = package.Font(3);
  std::string printed, again;
  // Font 3 is 3000 bytes of the letter x, so the stream is found but cannot be parsed as a font.
  ICA_Font* data = FontDataPrinting(*font, printed);
  EXPECT_EQ(data, FontDataPrinting(*font, again));
  // The output of both calls is joined, so the comparison fails if the message comes twice as well
  // as if it does not come at all. The number in it is the font's ID.
  EXPECT_EQ("load embed font failed, 3\n", printed + again);
  ASSERT_TRUE(data);
  // A failed load still yields an object, so callers get a non-null pointer and must ask IsLoaded.
  // Its glyph lookups answer 0.
  EXPECT_EQ(0, data->IsLoaded());
  EXPECT_EQ(0u, data->GlyphIndexFromCharCode('A'));
  EXPECT_EQ("", Utf8(font->GetActualName()));
  // The part exists and only its content is bad, so the missing-part bit stays clear. The next
  // test covers the opposite case.
  EXPECT_EQ(0, package.loaded.ErrorBits());
}

TEST(FontDataTest, MissingFontFileSetsTheMissingPartBitAndSelectsByName) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  FontPtr font = package.Font(4);
  // The bit is clear after the font resource is loaded and appears only once the stream is asked
  // for, which shows that the lookup of the file is deferred.
  EXPECT_EQ(0, package.loaded.ErrorBits());
  EXPECT_EQ(nullptr, font->LoadFontFileStream());
  EXPECT_EQ(OFD_PARSE_PARTMISSING, package.loaded.ErrorBits());
  std::string printed;
  ICA_Font* data = FontDataPrinting(*font, printed);
  // A missing file is reported through the error bit alone. The printed message belongs to
  // programs that are there but fail to load.
  EXPECT_EQ("", printed);
  ASSERT_TRUE(data);
  EXPECT_EQ(1, data->IsLoaded());
  EXPECT_EQ("DejaVu Sans Mono", Utf8(font->GetActualName()));
  // A font made by name gets no font manager; the embedded one the document's.
  ASSERT_NE(nullptr, dynamic_cast<CCA_Font*>(data));
  // The static_cast relies on the dynamic_cast check just above, whose ASSERT ends the test if the
  // object is of another class.
  EXPECT_EQ(nullptr, static_cast<CCA_Font*>(data)->GetFontMgr());
  FontPtr embeddedFont = package.Font(2);
  auto* embedded = dynamic_cast<CCA_Font*>(embeddedFont->GetFontData());
  ASSERT_NE(nullptr, embedded);
  EXPECT_EQ(package.loaded->GetFontMgr(), embedded->GetFontMgr());

  // Bold and Italic choose the face by weight and slant.
  EXPECT_EQ("DejaVu Serif Bold Italic", Utf8(package.Font(5)->GetActualName()));
}

TEST(FontDataTest, SetFontDataReplacesAndFreesTheOldObject) {
  DejaVuPackage package;
  FontPtr font = package.Font(5);
  ICA_Font* first = new CCA_Font;
  // SetFontData takes ownership of the object, so the test deletes neither first nor second.
  font->SetFontData(first);
  EXPECT_EQ(first, font->GetFontData());
  // Setting the same object again keeps it alive.
  font->SetFontData(first);
  // Calling into the object is the real check: had the repeated set freed it, this would touch
  // released memory, which a memory checker reports.
  EXPECT_EQ(0u, first->GlyphIndexFromCharCode('A'));
  ICA_Font* second = new CCA_Font;
  font->SetFontData(second);
  EXPECT_EQ(second, font->GetFontData());
  // Null drops the held object without leaving the font empty for good: the next GetFontData makes
  // one from the element again.
  font->SetFontData(nullptr);
  EXPECT_NE(nullptr, font->GetFontData());
}

TEST(FontDataTest, EightThreadsGetOneFontObjectAndLoseNoCode) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  FontPtr font = package.Font(2);
  constexpr int kThreads = 8, kCodes = 4000;
  std::vector<ICA_Font*> seen(kThreads, nullptr);
  // The threads wait on this flag until all of them have been started, so that their first
  // GetFontData calls fall together and compete to create the object.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Each thread writes only its own slot, and the slots are read after the joins, so the
      // vector needs no lock.
      seen[t] = font->GetFontData();
      // Half the codes are shared by all threads, half are the thread's own.
      for (int i = 0; i < kCodes; ++i) {
        // Odd i gives a code common to all threads, even i one from the thread's own block of
        // 4000. With t = 1 and i = 2 the code is 0x10000 + 4002. Shared codes end at 0x4E00 +
        // 3999, well below 0x10000, so the two kinds cannot collide.
        unsigned int code = i % 2 ? 0x4E00 + i : 0x10000 + t * kCodes + i;
        font->AddCharCode(code);
        font->AddGlyphIndex(int(code));
        // The results are not compared. The calls are there to run lookups and measuring on the
        // shared object from several threads while the maps are being filled.
        if (seen[t]) seen[t]->GetGlyphWidth(seen[t]->GlyphIndexFromCharCode(code));
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(nullptr, seen[0]);
  for (ICA_Font* data : seen) EXPECT_EQ(seen[0], data);
  // The shared codes count once and the private ones once per thread: 4000 / 2 + 8 * 4000 / 2 =
  // 2000 + 16000 = 18000. A lost insertion makes the count smaller, a duplicated one makes it
  // larger.
  int expected = kCodes / 2 + kThreads * kCodes / 2;
  EXPECT_EQ(expected, font->GetCharCodeMap().GetCount());
  EXPECT_EQ(expected, font->GetGlyphIndexMap().GetCount());
  for (int t = 0; t < kThreads; ++t) {
    // Starting from 1 shows that Lookup really stored the 0 kept for the code, instead of leaving
    // the variable alone.
    unsigned short value = 1;
    ASSERT_TRUE(font->GetCharCodeMap().Lookup(0x10000 + t * kCodes + 2, value));
    EXPECT_EQ(0, value);
  }
  EXPECT_EQ(1, font->IsCharModified());
}

TEST(FontDataTest, KnownCodesAndGlyphsDoNotSetTheModifiedFlagAgain) {
  DejaVuPackage package;
  FontPtr font = package.Font(5);
  EXPECT_EQ(0, font->IsCharModified());
  font->AddCharCode(0x41);
  font->AddGlyphIndex(7);
  EXPECT_EQ(1, font->IsCharModified());
  // Clearing the flag leaves the maps as they are, so the codes added next are already known and
  // must not raise it.
  font->SetCharMapModified(0);
  font->AddCharCode(0x41);
  font->AddGlyphIndex(7);
  EXPECT_EQ(0, font->IsCharModified());
  EXPECT_EQ(1, font->GetCharCodeMap().GetCount());
  EXPECT_EQ(1, font->GetGlyphIndexMap().GetCount());
  // A new glyph index alone raises the flag, without any new character code: one flag serves both
  // maps.
  font->AddGlyphIndex(8);
  EXPECT_EQ(1, font->IsCharModified());
}

// The element's attributes and FontFile children as text, in order.
std::string Describe(ICA_XMLNode* element) {
  // Every item ends in a space, the last one too, which is why the expected strings below end in
  // one.
  std::string out;
  for (int i = 0; i < element->CountAttrs(); ++i)
    out += element->GetAttrName(i).ToStdString() + "=" + element->GetAttrValueAt(i).ToStdString() + " ";
  for (int i = 0; i < element->CountChildren(); ++i)
    out += "<" + element->GetChild(i)->GetQualifiedName().ToStdString() + ">" +
           element->GetChild(i)->GetText().ToStdString() + " ";
  return out;
}

TEST(FontSetterTest, SettersWriteTheElementAtOnce) {
  LoadedOFDDocument loaded(
      FontPackage("<ofd:Font ID=\"7\" FontName=\"A\"><ofd:FontFile>a.ttf</ofd:FontFile></ofd:Font>"));
  ICA_XMLNode* element = ResourceOf(loaded.get(), 7);
  FontPtr font(COFD_Font::Load(loaded.get(), element));
  // The steps run in order on one font and build on each other, so each expected text includes
  // what earlier steps left, and inserting or moving a step changes the later ones. FontFile paths
  // are given as absolute package paths and written relative to /Doc_0/Res: /Doc_0/Res/fonts/b.otf
  // becomes fonts/b.otf, and /Doc_0/c.ttf becomes ../c.ttf.
  const struct {
    const char* name;
    void (*change)(COFD_Font&);
    const char* expected;
  } steps[] = {
      {"charset", [](COFD_Font& f) { f.SetCharset(OFD_FONTCHARSET_PRC); }, "ID=7 FontName=A CharSet=prc <ofd:FontFile>a.ttf "},
      {"charset none", [](COFD_Font& f) { f.SetCharset(OFD_FontCharset(9)); }, "ID=7 FontName=A <ofd:FontFile>a.ttf "},
      {"flags",
       [](COFD_Font& f) {
         f.SetBold(1);
         // Any non-zero value counts as set, so 2 is written as true.
         f.SetItalic(2);
         f.SetSerif(1);
         f.SetFixedWidth(1);
         // Clearing a flag removes its attribute instead of writing false, so Serif does not
         // appear in the expected text.
         f.SetSerif(0);
       },
       "ID=7 FontName=A Bold=true Italic=true FixedWidth=true <ofd:FontFile>a.ttf "},
      {"names",
       [](COFD_Font& f) {
         f.SetFontName(L"宋体");
         f.SetFamilyName(L"SimSun");
         f.SetBold(0);
         f.SetItalic(0);
         f.SetFixedWidth(0);
       },
       "ID=7 FontName=宋体 FamilyName=SimSun <ofd:FontFile>a.ttf "},
      {"same FontFile", [](COFD_Font& f) { f.SetFontFile("/Doc_0/Res/a.ttf"); },
       "ID=7 FontName=宋体 FamilyName=SimSun <ofd:FontFile>a.ttf "},
      {"FontFile in the resource folder", [](COFD_Font& f) { f.SetFontFile("/Doc_0/Res/fonts/b.otf"); },
       "ID=7 FontName=宋体 FamilyName=SimSun <ofd:FontFile>fonts/b.otf "},
      {"FontFile elsewhere", [](COFD_Font& f) { f.SetFontFile("/Doc_0/c.ttf"); },
       "ID=7 FontName=宋体 FamilyName=SimSun <ofd:FontFile>../c.ttf "},
      {"no FontFile",
       [](COFD_Font& f) {
         // An empty path removes the FontFile child, and an empty family name removes its
         // attribute. The next step then shows that the child is created again when needed.
         f.SetFontFile("");
         f.SetFamilyName(L"");
       },
       "ID=7 FontName=宋体 "},
      {"FontFile again", [](COFD_Font& f) { f.SetFontFile("/Doc_0/Res/d.ttf"); }, "ID=7 FontName=宋体 <ofd:FontFile>d.ttf "},
  };
  for (const auto& step : steps) {
    step.change(*font);
    EXPECT_EQ(step.expected, Describe(element)) << step.name;
  }
  EXPECT_EQ("/Doc_0/Res/d.ttf", font->GetFontFile().ToStdString());
  // The charset has no text form, so the element lost its CharSet attribute, but the font object
  // keeps the value it was given.
  EXPECT_EQ(OFD_FontCharset(9), font->GetCharset());
  EXPECT_EQ("宋体", Utf8(font->GetFontName()));
  // Read back, the element gives the same font.
  FontPtr again(COFD_Font::Load(loaded.get(), element));
  EXPECT_EQ("/Doc_0/Res/d.ttf", again->GetFontFile().ToStdString());
  EXPECT_EQ("宋体", Utf8(again->GetFontName()));
}

// Host answers taken in turn; the last is repeated.
class ScriptedWMFontMgr : public IWMFontMgr {
public:
  // At least one answer is needed, because QueryFont takes the last index from size() - 1.
  explicit ScriptedWMFontMgr(std::vector<int> answers) : m_Answers(std::move(answers)) {}
  int QueryFont(const wchar_t* fontName, CCA_WString&, CCA_WString&) override {
    names.push_back(Utf8(CCA_WString(fontName)));
    // The index stops at the last answer. With {1, 0} the first call gets 1 and every later one 0;
    // with {1} all calls get 1.
    int answer = m_Answers[std::min(m_Next, m_Answers.size() - 1)];
    ++m_Next;
    return answer;
  }
  std::vector<std::string> names;

private:
  std::vector<int> m_Answers;
  size_t m_Next = 0;
};

TEST(HostFontDataTest, HostManagedFontsGetTheHostClasses) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  ScriptedWMFontMgr host({1});
  package.loaded->SetWMFontMgr(&host);
  FontPtr embedded = package.Font(2);
  FontPtr byName = package.Font(5);
  ICA_Font* embeddedData = embedded->GetFontData();
  ICA_Font* byNameData = byName->GetFontData();
  // The dynamic_casts tell the two host classes apart: the embedded font gets CCA_WMFontForEmbed,
  // while the font by name gets a CCA_WMFont that is not of that class.
  EXPECT_NE(nullptr, dynamic_cast<CCA_WMFontForEmbed*>(embeddedData));
  EXPECT_EQ(1, embeddedData->IsLoaded());
  EXPECT_EQ(nullptr, dynamic_cast<CCA_WMFontForEmbed*>(byNameData));
  EXPECT_NE(nullptr, dynamic_cast<CCA_WMFont*>(byNameData));
  EXPECT_EQ("DejaVu Serif Bold Italic", Utf8(byName->GetActualName()));

  // Both hosts are locals declared after the package and so are destroyed before it. The document
  // therefore must not keep a pointer to either, and the manager is set back to null at the end.
  ScriptedWMFontMgr refusing({0});
  package.loaded->SetWMFontMgr(&refusing);
  FontPtr plain = package.Font(2);
  EXPECT_EQ(nullptr, dynamic_cast<CCA_WMFont*>(plain->GetFontData()));
  // One refusal settles the matter: the host is asked a single time, by the font's name, and the
  // ordinary class is used.
  EXPECT_EQ(std::vector<std::string>{"DejaVu Sans"}, refusing.names);
  package.loaded->SetWMFontMgr(nullptr);
}

TEST(HostFontDataTest, FailedFaceSelectionIsReportedOnceWithTheName) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  // The host provides the font when the class is chosen, no longer when
  // the face is confirmed.
  ScriptedWMFontMgr host({1, 0});
  package.loaded->SetWMFontMgr(&host);
  FontPtr font = package.Font(2);
  std::string printed, again;
  ICA_Font* data = FontDataPrinting(*font, printed);
  FontDataPrinting(*font, again);
  package.loaded->SetWMFontMgr(nullptr);
  // This message carries the name after the ID, unlike the one for a program that cannot be
  // parsed, and it too comes once over both calls.
  EXPECT_EQ("load embed font failed, 2, DejaVu Sans\n", printed + again);
  ASSERT_TRUE(data);
  // The failure concerns the host's face only, and the object still counts as loaded.
  EXPECT_EQ(1, data->IsLoaded());
}

class FixedWMFont : public COFD_WMFont {
public:
  // The same file is returned whatever name is asked for, and the name is recorded so that a test
  // can see whether and how often the provider was consulted.
  void GetFontFilePath(CCA_WString& path, const CCA_WString& fontName) override {
    names.push_back(Utf8(fontName));
    path = file;
  }
  CCA_WString file;
  std::vector<std::string> names;
};

TEST(HostFontDataTest, HostFontFileIsUsedOnlyWhenSwitchedOn) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  FixedWMFont provider;
  provider.file = L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  package.loaded->SetWMFont(&provider);
  // The provider is already set at this point, so the null result comes from the switch being off.
  FontPtr off = package.Font(5);
  EXPECT_EQ(nullptr, off->GetWMFontData());

  package.loaded->SetUseWMFonts(1);
  FontPtr on = package.Font(5);
  ICA_Font* data = on->GetWMFontData();
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(data, on->GetWMFontData());
  // The element asks for DejaVu Serif and the provider hands out the Mono file, so this name can
  // only come from the host's file.
  EXPECT_EQ("DejaVu Sans Mono", Utf8(data->GetFullName(1033)));
  // A single entry proves two things: the font loaded with the switch off never reached the
  // provider, and the second GetWMFontData call was answered from the kept object.
  EXPECT_EQ(std::vector<std::string>{"DejaVu Serif"}, provider.names);

  // An empty path means the host has no file for the font, and the result is null even though font
  // 2 has an embedded program.
  provider.file = L"";
  FontPtr none = package.Font(2);
  EXPECT_EQ(nullptr, none->GetWMFontData());
  package.loaded->SetUseWMFonts(0);
  package.loaded->SetWMFont(nullptr);
}

TEST(FontCreateTest, NewFontIsRegisteredInAPublicResourceFile) {
  LoadedOFDDocument loaded(FontPackage("<ofd:Font ID=\"7\" FontName=\"A\"/>"));
  const struct {
    int runtime;
  } cases[] = {{0}, {1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtime);
    // Ordinary and runtime fonts take their IDs from separate counters. The expected ID has to be
    // read before Create, which uses up the next number.
    unsigned int expectedID = c.runtime ? loaded->GetRunTimeMaxUnitID() + 1 : loaded->GetMaxUnitID() + 1;
    COFD_Font* font = COFD_Font::Create(loaded.get(), c.runtime);
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(expectedID, font->GetID());
    EXPECT_EQ(c.runtime, font->IsRuntime());
    ICA_XMLNode* element = ResourceOf(loaded.get(), expectedID);
    ASSERT_NE(nullptr, element);
    EXPECT_EQ("Font", element->GetTag().ToStdString());
    EXPECT_EQ("Fonts", element->GetParent()->GetTag().ToStdString());
    EXPECT_EQ(c.runtime, element->GetAttrBoolean("Runtime", false) ? 1 : 0);
    // Runtime elements have their group as parent but are never its children.
    EXPECT_EQ(c.runtime ? -1 : 1, element->GetParent()->GetChildIndex(element));
    // The object is the one the container keeps for the element.
    EXPECT_EQ(loaded->LoadFont(element), font);
    // The lookup by ID also gives the created object, which belongs to the container, so the test
    // does not delete the raw pointer.
    EXPECT_EQ(loaded->LoadFontByID(expectedID), font);
  }
}

// A font whose object tells when it goes.
struct TrackedFont : CCA_Font {
  explicit TrackedFont(bool* gone) : gone(gone) {}
  // The flag is written from the destructor, so the bool it points to must outlive the font.
  ~TrackedFont() override { *gone = true; }
  bool* gone;
};

TEST(FontCacheTest, LookupsGiveOneFontPerElementWhichItsFileTakesAlongWhenReleased) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  COFD_Document* document = package.loaded.get();
  // Fonts looked up through the document belong to it, so these raw pointers are not deleted,
  // unlike those from package.Font.
  COFD_Font* font = document->LoadFontByID(2u);
  ASSERT_NE(nullptr, font);
  EXPECT_EQ(font, document->LoadFontByID(2u));
  EXPECT_EQ(font, document->LoadFont(ResourceOf(document, 2)));
  EXPECT_EQ(nullptr, document->LoadFont(nullptr));
  // The document's engine serves its embedded fonts.
  ASSERT_NE(nullptr, document->GetFontMgr());
  auto* data = dynamic_cast<CCA_Font*>(font->GetFontData());
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(document->GetFontMgr(), data->GetFontMgr());

  // A removed font is made anew at the next lookup; texts loaded earlier
  // still hold the old one, which goes with the document.
  bool removedGone = false;
  // Replacing the data frees the object that data points to, so data must not be used from here
  // on.
  font->SetFontData(new TrackedFont(&removedGone));
  document->RemoveFont(font);
  EXPECT_FALSE(removedGone);
  COFD_Font* again = document->LoadFontByID(2u);
  ASSERT_NE(nullptr, again);
  // The old font is still alive, so its address cannot have been reused, and different pointers
  // really mean different objects.
  EXPECT_NE(font, again);
  // A font the cache does not hold is left alone.
  FontPtr alone = package.Font(5);
  document->RemoveFont(alone.get());
  document->RemoveFont(nullptr);
  // Reading the font after RemoveFont would touch freed memory if the document had deleted an
  // object it does not own.
  EXPECT_EQ(OFD_FONTCHARSET_NONE, alone->GetCharset());
  alone.reset();

  // Releasing the file takes the fonts made from it out of the cache too.
  bool releasedGone = false;
  again->SetFontData(new TrackedFont(&releasedGone));
  ASSERT_EQ(1, document->ReleaseResource(0));
  // Releasing the resource file takes the font out of the lookups but does not destroy it. That
  // happens with the document, which is reset below while both flags are still in scope.
  EXPECT_FALSE(releasedGone);
  EXPECT_EQ(nullptr, document->LoadFontByID(2u));
  package.loaded.document.reset();
  EXPECT_TRUE(removedGone);
  EXPECT_TRUE(releasedGone);
}

TEST(FontCacheTest, ANewFontManagerReplacesAndFreesTheOld) {
  DejaVuPackage package;
  REQUIRE_DEJAVU(package.dejaVu);
  COFD_Document* document = package.loaded.get();
  ICA_Font* before = document->LoadFontByID(2u)->GetFontData();
  ASSERT_NE(nullptr, before);
  unsigned int glyph = before->GlyphIndexFromCharCode('A');
  ASSERT_NE(0u, glyph);
  // The old manager goes (the leak check tells when it does not); the font
  // made on it keeps answering from its engine.
  CCA_FontMgr* manager = new CCA_FontMgr;
  // The document takes ownership of the manager, so the test never deletes it.
  document->SetFontMgr(manager);
  EXPECT_EQ(manager, document->GetFontMgr());
  // Setting the manager it already holds must not free it, or the checks and fonts that follow
  // would use a dead object.
  document->SetFontMgr(manager);
  EXPECT_EQ(manager, document->GetFontMgr());
  EXPECT_EQ(glyph, before->GlyphIndexFromCharCode('A'));
  EXPECT_NEAR(package.program.facts.WidthOf(glyph), before->GetGlyphWidth(glyph), 1e-3);
  // Fonts made from now on take the new manager.
  document->RemoveFont(document->LoadFontByID(2u));
  auto* remade = dynamic_cast<CCA_Font*>(document->LoadFontByID(2u)->GetFontData());
  ASSERT_NE(nullptr, remade);
  // The removed font has its old data still, but the remade one gets the current manager and maps
  // the letter to the same glyph.
  EXPECT_EQ(manager, remade->GetFontMgr());
  EXPECT_EQ(glyph, remade->GlyphIndexFromCharCode('A'));
}

TEST(FontRemoveTest, FontFilesStayWhileAnotherFontNamesThem) {
  LoadedOFDDocument loaded(FontPackage(
      "<ofd:Font ID=\"1\" FontName=\"A\"><ofd:FontFile>a.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"2\" FontName=\"A\"><ofd:FontFile>a.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"3\" FontName=\"A\"><ofd:FontFile>../Res/a.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"4\" FontName=\"B\"><ofd:FontFile>b.ttf</ofd:FontFile></ofd:Font>"
      "<ofd:Font ID=\"5\" FontName=\"C\"/>",
      {{"Doc_0/Res/a.ttf", "a"}, {"Doc_0/Res/b.ttf", "b"}}));
  // The one-letter streams are no real fonts. That does no harm, as the test never asks for font
  // data and looks only at names and streams.
  ASSERT_EQ(0, loaded.result);
  COFD_Package* package = loaded.package();
  COFD_Res* res = loaded->GetResDoc(0);
  COFD_Font* first = loaded->LoadFontByID(1u);
  COFD_Font* second = loaded->LoadFontByID(2u);
  EXPECT_EQ(1, loaded->FindFontFile(first));
  // The two calls do different work: the Res one detaches the element and decides about the
  // stream, the document one drops the loaded font from its cache.
  res->RemoveFont(first);
  loaded->RemoveFont(first);
  EXPECT_EQ(1, package->ExistStream("/Doc_0/Res/a.ttf"));
  // The element can still be found by its ID after removal, but it no longer hangs in the tree.
  EXPECT_EQ(nullptr, ResourceOf(loaded.get(), 1)->GetParent());
  // Font 3 is not loaded, yet it names the file too.
  res->RemoveFont(second);
  loaded->RemoveFont(second);
  EXPECT_EQ(1, package->ExistStream("/Doc_0/Res/a.ttf"));
  COFD_Font* third = loaded->LoadFontByID(3u);
  // With the first two elements gone, nothing else names the file. Font 3 spells it ../Res/a.ttf,
  // which resolves to the same /Doc_0/Res/a.ttf, so removing this font deletes that stream.
  EXPECT_EQ(0, loaded->FindFontFile(third));
  res->RemoveFont(third);
  EXPECT_EQ(0, package->ExistStream("/Doc_0/Res/a.ttf"));
  // A font without FontFile removes no stream; the last font takes its group along.
  res->RemoveFont(loaded->LoadFontByID(5u));
  EXPECT_EQ(1, package->ExistStream("/Doc_0/Res/b.ttf"));
  // Only the Res call was made for font 5, so it can still be looked up here. Having no FontFile,
  // it shares none, and the answer is 0.
  EXPECT_EQ(0, loaded->FindFontFile(loaded->LoadFontByID(5u)));
  res->RemoveFont(loaded->LoadFontByID(4u));
  EXPECT_EQ(0, package->ExistStream("/Doc_0/Res/b.ttf"));
  EXPECT_EQ(nullptr, res->GetRootNode()->GetElement("Fonts"));
  // Null is accepted by both calls: the removal does nothing and the search answers 0.
  res->RemoveFont(nullptr);
  EXPECT_EQ(0, loaded->FindFontFile(nullptr));
  // A runtime font is left in its file.
  COFD_Font* runtime = COFD_Font::Create(loaded.get(), 1);
  ASSERT_NE(nullptr, runtime);
  // The parent is noted beforehand because a removal would detach the element, as it did for font
  // 1. An unchanged parent shows that the call had no effect.
  ICA_XMLNode* parent = runtime->GetXMLNode()->GetParent();
  loaded->GetResDoc(0)->RemoveFont(runtime);
  EXPECT_EQ(parent, runtime->GetXMLNode()->GetParent());
}

}  // namespace
