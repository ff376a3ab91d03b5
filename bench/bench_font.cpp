// Loading every font program the corpus embeds and asking it for the glyphs
// of a run of Latin and CJK text and their advances: through the font layer
// (one font manager, as a document has) beside bare FreeType doing the same
// on the same bytes (FT_New_Memory_Face, its own charmap, unscaled advances).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_Font.h"
#include "ofdkit/base/CCA_FontMgr.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace {

using bench::Clock;
using bench::SecondsBetween;

// The font streams of every package, inflated once: the entries beside the
// resource files with a font file's extension.
const std::vector<std::vector<uint8_t>>& FontPrograms() {
  static const std::vector<std::vector<uint8_t>> programs = [] {
    std::vector<std::vector<uint8_t>> found;
    for (const bench::CorpusFile& file : bench::CorpusFiles()) {
      ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(file.bytes.data(), file.bytes.size());
      ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
      if (parser->Parse(stream) == 0) {
        ICA_Zip* zip = parser->GetZip();
        for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
          CCA_String name;
          ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
          CCA_String lower = name;
          lower.MakeLower();
          bool font = lower.GetLength() > 4 && (lower.Right(4) == ".ttf" || lower.Right(4) == ".otf" ||
                                                 lower.Right(4) == ".cff");
          if (!font || entry->IsExcluded()) continue;
          ICA_StreamReader* reader = entry->GetDataReader();
          const uint8_t* data = reader ? reader->GetData() : nullptr;
          if (data) found.emplace_back(data, data + reader->GetSize());
          if (reader) reader->Release();
        }
      }
      parser->Release();
      stream->Release();
    }
    return found;
  }();
  return programs;
}

// What a page of mixed text asks of a font: printable ASCII and the most
// common CJK block's first 512 ideographs, then the advance of each glyph.
std::vector<unsigned int> TextCodes() {
  std::vector<unsigned int> codes;
  for (unsigned int c = 0x20; c < 0x7F; ++c) codes.push_back(c);
  for (unsigned int c = 0x4E00; c < 0x4E00 + 512; ++c) codes.push_back(c);
  return codes;
}

double Measure(CCA_FontMgr& manager, const std::vector<uint8_t>& program, const std::vector<unsigned int>& codes,
               unsigned int& answers) {
  CCA_Font font(&manager);
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(program.data(), program.size());
  if (font.LoadFromStream(reader, 1)) ++answers;
  double width = 0;
  for (unsigned int code : codes) {
    unsigned int glyph = font.GlyphIndexFromCharCode(code);
    if (glyph) width += font.GetGlyphWidth(glyph);
  }
  return width;
}

double MeasureFreeType(FT_Library library, const std::vector<uint8_t>& program, const std::vector<unsigned int>& codes,
                       unsigned int& answers) {
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, program.data(), (FT_Long)program.size(), 0, &face) != 0) return 0;
  ++answers;
  double width = 0;
  double scale = face->units_per_EM ? 1000.0 / face->units_per_EM : 0;
  for (unsigned int code : codes) {
    FT_UInt glyph = FT_Get_Char_Index(face, code);
    FT_Fixed advance = 0;
    if (glyph && FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) == 0)
      width += advance * scale;
  }
  FT_Done_Face(face);
  return width;
}

void BM_LoadEmbeddedFonts(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>>& programs = FontPrograms();
  if (programs.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  std::vector<unsigned int> codes = TextCodes();
  CCA_FontMgr manager;
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  double ours = 0, floor = 0;
  unsigned int oursLoaded = 0, floorLoaded = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& program : programs) benchmark::DoNotOptimize(Measure(manager, program, codes, oursLoaded));
    auto t1 = Clock::now();
    for (const auto& program : programs)
      benchmark::DoNotOptimize(MeasureFreeType(library, program, codes, floorLoaded));
    auto t2 = Clock::now();
    ours += SecondsBetween(t0, t1);
    floor += SecondsBetween(t1, t2);
  }
  FT_Done_FreeType(library);
  if (oursLoaded != floorLoaded) state.SkipWithError("the layer and FreeType loaded different fonts");
  double iterations = (double)state.iterations();
  state.counters["layer_ms"] = ours * 1e3 / iterations;
  state.counters["freetype_ms"] = floor * 1e3 / iterations;
  state.counters["layer_vs_freetype"] = floor > 0 ? ours / floor : 0;
  state.counters["fonts"] = (double)programs.size();
}
BENCHMARK(BM_LoadEmbeddedFonts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
