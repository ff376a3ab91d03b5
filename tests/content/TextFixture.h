#ifndef OFDKIT_TESTS_CONTENT_TEXTFIXTURE_H
#define OFDKIT_TESTS_CONTENT_TEXTFIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "support/DocumentPackageFixture.h"
#include "support/FontTables.h"

namespace text_test {

struct TextRelease {
  void operator()(COFD_PageObject* object) const {
    if (object) object->Release();
  }
};
using TextPtr = std::unique_ptr<COFD_TextObject, TextRelease>;

// The fonts of the text fixtures: 2 is DejaVu Sans embedded, 3 a program that
// does not load, 4 names a FontFile the package lacks, "F1" is a font with a
// text ID and "0" one whose ID reads 0 (both chosen by name).
std::vector<ofdkit_test::ZipFixtureEntry> TextPackage(const std::string& pageContent = "");

// A loaded TextPackage and what DejaVu Sans's own tables say.
struct TextDocument {
  ofdkit_test::DejaVuProgram program{"DejaVuSans.ttf"};
  ofdkit_test::LoadedOFDDocument loaded;
  explicit TextDocument(const std::string& pageContent = "") : loaded(TextPackage(pageContent)) {}
  COFD_Document* get() { return loaded.get(); }
  COFD_Document* operator->() { return loaded.get(); }
  // The glyph of the code point by the font's cmap (0 for none) and its
  // advance in thousandths of the em by its hmtx.
  uint32_t Glyph(uint32_t code) const;
  double Width(uint32_t glyph) const { return program.facts.WidthOf(glyph); }
};

// TextObject (or other) elements parsed from text that may use the "ofd"
// prefix; the root is the first element.
class Elements {
public:
  explicit Elements(const std::string& xml);
  ICA_XMLNode* Root() const;

private:
  ofdkit_test::XMLDocPtr m_Doc;
};

// The TextObject element read into a text object through the container.
TextPtr ReadText(COFD_ResourceContainer* container, const std::string& textObject);

// The object written into a new TextObject element.
CA_ReleasePtr<ICA_XMLNode> WriteText(COFD_TextObject* text, int saveOptimize = 0);

// "unicode glyph x y" per char info, the glyph in hexadecimal, the positions
// to three decimals.
std::string Describe(const CCA_ObjArrayTemplate<OFD_CharInfo>& infos);
// Whether the two lists agree in code point and glyph, and in x and y within
// 1e-3.
testing::AssertionResult SameCharInfos(const CCA_ObjArrayTemplate<OFD_CharInfo>& expected,
                                       const CCA_ObjArrayTemplate<OFD_CharInfo>& actual);

}  // namespace text_test

#endif
