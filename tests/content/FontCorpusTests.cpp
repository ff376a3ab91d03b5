// Every embedded font of the real-file corpus, found by an independent reading
// of the packages' resource XML (tests/data/font_facts.py), loads through its
// Font resource and answers as the program's own cmap and hmtx tables say.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "ofdkit/base/ICA_Font.h"
#include "ofdkit/content/COFD_Font.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/FontTables.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

namespace {

struct FontFact {
  int document;
  unsigned int id;
  bool present;
  std::string location;
};

// File path -> the fonts its XML names with a FontFile.
std::map<std::string, std::vector<FontFact>> ReadFontFacts(const std::vector<std::string>& files) {
  std::map<std::string, std::vector<FontFact>> facts;
  std::vector<FontFact>* current = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("font_facts.py", files)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "FILE") {
      std::string path;
      std::getline(in >> std::ws, path);
      current = &facts[path];
    } else if (kind == "FONT" && current) {
      FontFact fact;
      int present = 0;
      in >> fact.document >> fact.id >> present >> fact.location;
      fact.present = present != 0;
      current->push_back(fact);
    }
  }
  return facts;
}

// The first code or glyph on which the font and the program's tables differ.
std::string Disagreement(ICA_Font* font, const ofdkit_test::SfntFacts& facts) {
  const std::map<uint32_t, uint32_t>& map = facts.unicodeMap.empty() ? facts.symbolMap : facts.unicodeMap;
  for (const auto& [code, glyph] : map) {
    if (glyph >= facts.glyphCount) continue;
    if (font->GlyphIndexFromCharCode(code) != glyph)
      return "code " + std::to_string(code) + " gives glyph " + std::to_string(font->GlyphIndexFromCharCode(code)) +
             ", the cmap " + std::to_string(glyph);
  }
  if (facts.advances.empty()) return std::string();
  for (uint32_t glyph = 0; glyph < facts.glyphCount; ++glyph)
    if (std::fabs(font->GetGlyphWidth(glyph) - facts.WidthOf(glyph)) > 1e-3)
      return "glyph " + std::to_string(glyph) + " is " + std::to_string(font->GetGlyphWidth(glyph)) +
             " wide, the hmtx " + std::to_string(facts.WidthOf(glyph));
  return std::string();
}

TEST(FontCorpusTest, EveryEmbeddedFontLoadsAndAnswersAsItsTablesSay) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  ASSERT_FALSE(files.empty());
  auto facts = ReadFontFacts(files);
  if (facts.empty()) GTEST_SKIP() << "python3 could not run tests/data/font_facts.py";
  std::set<std::string> streams;
  int withoutCmap = 0;
  int fontElements = 0;
  for (const std::string& file : files) {
    if (facts[file].empty()) continue;
    COFD_Package package;
    ASSERT_EQ(0, package.LoadFromFile(file.c_str(), "", 0)) << file;
    std::map<int, std::unique_ptr<COFD_Document>> documents;
    for (const FontFact& fact : facts[file]) {
      std::string where = file + " font " + std::to_string(fact.id);
      SCOPED_TRACE(where);
      ASSERT_TRUE(fact.present);
      std::unique_ptr<COFD_Document>& document = documents[fact.document];
      if (!document) document.reset(package.LoadDocument(fact.document, -1));
      ASSERT_TRUE(document);
      int bitsBefore = package.GetErrorCode();
      COFD_ResourceContainer* container = document.get();
      font_test::FontPtr font(COFD_Font::Load(container, font_test::ResourceOf(container, fact.id)));
      ASSERT_TRUE(font);
      EXPECT_EQ(fact.location, font->GetFontFile().ToStdString());
      std::string printed;
      ICA_Font* data = font_test::FontDataPrinting(*font, printed);
      EXPECT_EQ("", printed);
      ASSERT_TRUE(data);
      EXPECT_EQ(1, data->IsLoaded());
      EXPECT_EQ(bitsBefore, package.GetErrorCode());
      ++fontElements;
      if (!streams.insert(file + fact.location).second) continue;
      std::string program = ofdkit_test::ReadAndRelease(font->LoadFontFileStream());
      ofdkit_test::SfntFacts tables;
      // Bare CFF programs are no sfnt and carry no cmap table either.
      if (!ofdkit_test::ReadSfnt(program, tables) || !tables.hasCmap) ++withoutCmap;
      if (!tables.tables.empty()) {
        EXPECT_EQ("", Disagreement(data, tables));
      }
    }
  }
  // The corpus embeds 49 programs in 55 Font elements; 16 are subsets
  // without a cmap, whose text relies on CGTransforms.
  EXPECT_EQ(49u, streams.size());
  EXPECT_EQ(16, withoutCmap);
  EXPECT_EQ(55, fontElements);
}

}  // namespace
