/*
 * Reads the facts tests need from sfnt font bytes, and builds altered fonts and name tables for
 * them. ReadSfnt first fills the table directory, then takes metrics and character maps through
 * it, with U16 and U32 as the bounds-checked readers beneath. Put16 and Put32 are their writing
 * counterparts, all of them big-endian.
 */
#include "support/FontTables.h"

#include <fstream>
#include <iterator>

namespace ofdkit_test {

namespace {

// A read that would pass the end gives 0 instead of failing, so callers can follow offsets taken
// from the font without checking each one.
uint32_t U16(const std::string& b, size_t at) {
  return at + 2 <= b.size() ? (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]) : 0;
}
uint32_t U32(const std::string& b, size_t at) { return (U16(b, at) << 16) | U16(b, at + 2); }

void Put16(std::string& out, uint32_t v) {
  out += char(v >> 8);
  out += char(v);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

void ReadFormat4(const std::string& b, size_t at, std::map<uint32_t, uint32_t>& map) {
  // The field holds twice the segment count.
  uint32_t segments = U16(b, at + 6) / 2;
  // Four parallel arrays of 16-bit values; the extra 2 skips a padding word after the end codes.
  // With 3 segments and at = 0 they start at 14, 22, 28 and 34.
  size_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
         ranges = deltas + 2 * segments;
  for (uint32_t s = 0; s < segments; ++s) {
    uint32_t end = U16(b, ends + 2 * s), start = U16(b, starts + 2 * s);
    uint32_t delta = U16(b, deltas + 2 * s), range = U16(b, ranges + 2 * s);
    // 0xFFFF is the code of the closing segment, not a character.
    for (uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
      uint32_t glyph;
      if (range == 0) {
        // The delta works modulo 65536: code 0x41 with delta 0xFFE3 gives glyph 0x24.
        glyph = (c + delta) & 0xFFFF;
      } else {
        // The range offset counts bytes from its own place in the array. A 0 found there means no
        // glyph, so the delta must not be added to it.
        glyph = U16(b, ranges + 2 * s + range + 2 * (c - start));
        if (glyph) glyph = (glyph + delta) & 0xFFFF;
      }
      if (glyph) map[c] = glyph;
    }
  }
}

void ReadFormat12(const std::string& b, size_t at, std::map<uint32_t, uint32_t>& map) {
  uint32_t groups = U32(b, at + 12);
  // Stops at the last whole 12-byte group, even when the declared count is larger.
  for (uint32_t g = 0; g < groups && at + 16 + 12 * (g + 1) <= b.size(); ++g) {
    size_t p = at + 16 + 12 * g;
    uint32_t start = U32(b, p), end = U32(b, p + 4), glyph = U32(b, p + 8);
    for (uint32_t c = start; c <= end && c <= 0x10FFFF; ++c)
      if (glyph + (c - start)) map[c] = glyph + (c - start);
  }
}

bool ReadSubtable(const std::string& b, size_t at, std::map<uint32_t, uint32_t>& map) {
  uint32_t format = U16(b, at);
  if (format == 4) ReadFormat4(b, at, map);
  else if (format == 12) ReadFormat12(b, at, map);
  else return false;
  return true;
}

}  // namespace

double SfntFacts::WidthOf(uint32_t glyph) const {
  if (advances.empty() || unitsPerEm == 0) return 0;
  // Glyphs past the end of the list share the last advance, as in monospaced fonts. An advance of
  // 1024 at 2048 units per em gives 500.
  uint16_t advance = glyph < advances.size() ? advances[glyph] : advances.back();
  return advance * 1000.0 / unitsPerEm;
}

// On false, facts may already hold the tables read before the bad entry.
bool ReadSfnt(const std::string& b, SfntFacts& facts) {
  uint32_t version = U32(b, 0);
  if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565) return false;
  uint32_t count = U16(b, 4);
  if (12 + 16 * count > b.size()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * i;
    uint32_t offset = U32(b, entry + 8), length = U32(b, entry + 12);
    // The sum is made in 64 bits, so a large offset plus length cannot wrap round and pass.
    if (uint64_t(offset) + length > b.size()) return false;
    facts.tables[b.substr(entry, 4)] = {offset, length};
  }
  if (facts.Has("head")) facts.unitsPerEm = U16(b, facts.tables["head"].first + 18);
  if (facts.Has("maxp")) facts.glyphCount = U16(b, facts.tables["maxp"].first + 4);
  if (facts.Has("hhea") && facts.Has("hmtx")) {
    uint32_t metrics = U16(b, facts.tables["hhea"].first + 34);
    size_t hmtx = facts.tables["hmtx"].first;
    // Each record is 4 bytes with the advance in its first two; the rest is skipped.
    for (uint32_t g = 0; g < metrics; ++g) facts.advances.push_back(uint16_t(U16(b, hmtx + 4 * g)));
  }
  if (facts.Has("cmap")) {
    facts.hasCmap = true;
    size_t cmap = facts.tables["cmap"].first;
    uint32_t subtables = U16(b, cmap + 2);
    // The fullest Unicode subtable: format 12 where there is one.
    int bestRank = -1;
    size_t best = 0;
    for (uint32_t i = 0; i < subtables; ++i) {
      size_t record = cmap + 4 + 8 * i;
      uint32_t platform = U16(b, record), encoding = U16(b, record + 2);
      size_t at = cmap + U32(b, record + 4);
      // Symbol subtables fill a map of their own and never compete for the Unicode one.
      if (platform == 3 && encoding == 0) ReadSubtable(b, at, facts.symbolMap);
      bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
      uint32_t format = U16(b, at);
      if (!unicode || (format != 4 && format != 12)) continue;
      int rank = format == 12 ? 1 : 0;
      // Strictly greater, so the first of several subtables with equal rank wins.
      if (rank > bestRank) {
        bestRank = rank;
        best = at;
      }
    }
    if (bestRank >= 0) ReadSubtable(b, best, facts.unicodeMap);
  }
  return true;
}

std::string ReplaceSfntTable(const std::string& font, const std::string& tag, const std::string& table) {
  std::string out = font;
  while (out.size() % 4) out += '\0';
  // The new table goes after the padded font, on a 4-byte boundary: 10 bytes are padded to 12. The
  // old table's bytes stay, so the offsets of the other tables remain valid.
  uint32_t offset = uint32_t(out.size());
  out += table;
  uint32_t count = U16(font, 4);
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * i;
    if (font.compare(entry, 4, tag) != 0) continue;
    std::string patch;
    Put32(patch, offset);
    Put32(patch, uint32_t(table.size()));
    // Replaces the offset and length in the 16-byte entry; its first 8 bytes stay as they were.
    out.replace(entry + 8, 8, patch);
    return out;
  }
  // An empty result means the font has no table with this tag.
  return std::string();
}

std::string MakeNameTable(const std::vector<SfntName>& names) {
  std::string records, storage;
  for (const SfntName& n : names) {
    Put16(records, n.platform);
    Put16(records, n.encoding);
    Put16(records, n.language);
    Put16(records, n.nameID);
    Put16(records, uint32_t(n.bytes.size()));
    // Taken before the bytes are appended, so it is where this name starts: names of 4 and 6 bytes
    // get offsets 0 and 4.
    Put16(records, uint32_t(storage.size()));
    storage += n.bytes;
  }
  std::string table;
  Put16(table, 0);
  Put16(table, uint32_t(names.size()));
  // Storage begins after the 6-byte header and 12 bytes per record, at 30 for two names.
  Put16(table, uint32_t(6 + records.size()));
  return table + records + storage;
}

std::string UTF16BE(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t c = uint8_t(utf8[i]);
    uint32_t cp;
    // The lead byte alone decides the length, so the input must be well-formed UTF-8.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    i += size_t(extra) + 1;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 becomes D83D DE00.
      cp -= 0x10000;
      Put16(out, 0xD800 + (cp >> 10));
      Put16(out, 0xDC00 + (cp & 0x3FF));
    } else {
      Put16(out, cp);
    }
  }
  return out;
}

// A file that cannot be opened gives an empty string.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DejaVuFont(const char* file) { return ReadFileText(std::string(kDejaVuDir) + file); }

std::string Utf8(const CCA_WString& text) { return text.UTF8Encode().ToStdString(); }

}  // namespace ofdkit_test
