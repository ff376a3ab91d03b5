#ifndef OFDKIT_TESTS_SUPPORT_FONTTABLES_H
#define OFDKIT_TESTS_SUPPORT_FONTTABLES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ofdkit/base/CCA_String.h"

namespace ofdkit_test {

// What a TrueType or OpenType file's own tables say, read here without the
// library or FreeType: its character maps, advances and names.
struct SfntFacts {
  std::map<std::string, std::pair<uint32_t, uint32_t>> tables;  // tag -> offset, length
  unsigned unitsPerEm = 0;
  unsigned glyphCount = 0;
  std::vector<uint16_t> advances;  // hmtx advance widths, numberOfHMetrics long
  // Code point -> glyph of the fullest Unicode subtable, and of the (3,0) symbol one.
  std::map<uint32_t, uint32_t> unicodeMap;
  std::map<uint32_t, uint32_t> symbolMap;
  bool hasCmap = false;

  bool Has(const char* tag) const { return tables.count(tag) != 0; }
  // The advance in thousandths of the em; glyphs past the long metrics take the last.
  double WidthOf(uint32_t glyph) const;
};

// False when the bytes are no sfnt (a bare CFF or Type 1 program, say) or its
// directory runs past the end.
bool ReadSfnt(const std::string& bytes, SfntFacts& facts);

// The font with one of its tables replaced by the given bytes, appended at the
// end; the directory is patched, checksums are left as they are. Empty when
// the font has no such table.
std::string ReplaceSfntTable(const std::string& font, const std::string& tag, const std::string& table);

// A format-0 name table of (platform, encoding, language, name ID, raw bytes) records.
struct SfntName {
  uint16_t platform, encoding, language, nameID;
  std::string bytes;
};
std::string MakeNameTable(const std::vector<SfntName>& names);
// UTF-16BE bytes of UTF-8 text.
std::string UTF16BE(const std::string& utf8);

std::string ReadFileText(const std::string& path);

// Where fonts-dejavu-core installs its faces, and one of them read whole
// (empty when it is not installed).
constexpr char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu/";
std::string DejaVuFont(const char* file);

// A DejaVu face and what its tables say; bytes stay empty when it is not
// installed (REQUIRE_DEJAVU skips then).
struct DejaVuProgram {
  std::string bytes;
  SfntFacts facts;
  bool read = false;
  explicit DejaVuProgram(const char* file) : bytes(DejaVuFont(file)), read(ReadSfnt(bytes, facts)) {}
};

}  // namespace ofdkit_test

#define REQUIRE_DEJAVU(bytes) \
  if ((bytes).empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed; skipping"

namespace ofdkit_test {

std::string Utf8(const CCA_WString& text);

}  // namespace ofdkit_test

#endif
