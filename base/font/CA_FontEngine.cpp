/*
 * Opens font programs and font files with FreeType and answers glyph and width queries on them.
 * Opening makes a CA_FontFace, takes a hold on the engine, opens the face under the engine's lock
 * and then settles charmaps, glyph count and scale in Prepare. Queries read those settled fields,
 * and widths are kept in pages filled on demand. Closing undoes all of this and drops the hold,
 * and the last holder shuts the engine down. A query may switch the face's current charmap or fill
 * its cache, so callers must not run two queries on one face at once.
 */
#include "base/font/CA_FontEngine.h"

#include FT_ADVANCES_H
#include FT_MODULE_H

#include <cmath>
#include <limits>
#include <new>

#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace {

// No font program comes near this; a reader claiming more is not copied.
constexpr int64_t kMaxProgramSize = int64_t(256) << 20;

void* EngineAlloc(FT_Memory, long size) { return size > 0 ? CA_AllocMemory((size_t)size) : nullptr; }
void EngineFree(FT_Memory, void* block) { CA_FreeMemory(block); }
// On null the old block is left as it was and still belongs to FreeType, as with realloc.
void* EngineRealloc(FT_Memory, long, long size, void* block) {
  return size > 0 ? CA_ReallocMemory(block, (size_t)size) : nullptr;
}

// Embedded programs are offered only to the drivers of the formats a
// document may embed, so bitmap and legacy formats never parse outside input.
const char* const kEmbeddedDrivers[] = {"truetype", "cff", "type1", "t1cid"};
static_assert(sizeof kEmbeddedDrivers / sizeof *kEmbeddedDrivers == sizeof CA_FontLibrary::drivers /
                                                                       sizeof *CA_FontLibrary::drivers,
              "one slot per driver");

FT_Face OpenEmbedded(CA_FontLibrary* library, const FT_Byte* data, FT_Long size) {
  for (FT_Module driver : library->drivers) {
    // A slot is null when the FreeType in use was built without that driver.
    if (!driver) continue;
    FT_Open_Args args = {};
    // FT_OPEN_DRIVER confines the attempt to this one driver. FT_OPEN_MEMORY reads the bytes in
    // place, so they must outlive the face.
    args.flags = FT_OPEN_MEMORY | FT_OPEN_DRIVER;
    args.memory_base = data;
    args.memory_size = size;
    args.driver = driver;
    FT_Face face = nullptr;
    if (FT_Open_Face(library->library, &args, 0, &face) == 0) return face;
  }
  return nullptr;
}

// These platform and encoding pairs mark maps that reach past U+FFFF; a Windows map with encoding
// 1 covers only the first 65536 codes.
bool IsFullUnicodeMap(FT_CharMap map) {
  return (map->platform_id == 3 && map->encoding_id == 10) ||
         (map->platform_id == 0 && (map->encoding_id == 4 || map->encoding_id == 6));
}

// Settles what the queries need once the face is open.
void Prepare(CA_FontFace* font) {
  FT_Face face = font->face;
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (map->encoding == FT_ENCODING_UNICODE) {
      // The first Unicode map is taken, and a full one replaces it. With (3,1) and (3,10) present,
      // (3,10) is kept in whichever order they come.
      if (!font->unicodeMap || IsFullUnicodeMap(map)) font->unicodeMap = map;
    } else if (map->encoding == FT_ENCODING_MS_SYMBOL) {
      if (!font->symbolMap) font->symbolMap = map;
    } else if (!font->otherMap) {
      font->otherMap = map;
    }
  }
  font->glyphCount = face->num_glyphs > 0 ? (unsigned int)face->num_glyphs : 0;
  // With 2048 units per em the scale is about 0.488, so an advance of 1024 units becomes 500. Zero
  // makes CA_FaceGlyphWidth answer 0 without asking FreeType.
  font->scale = FT_IS_SCALABLE(face) && face->units_per_EM ? 1000.0f / face->units_per_EM : 0;
}

// Owns font from here on: a null face closes it, which also gives back its reader or copy and its
// hold on the engine.
CA_FontFace* Finish(CA_FontFace* font, FT_Face face) {
  if (!face) {
    CA_CloseFontFace(font);
    return nullptr;
  }
  font->face = face;
  Prepare(font);
  return font;
}

// Rounds up, so 256 glyphs need one page and 257 need two.
unsigned int PageCount(const CA_FontFace* font) { return (font->glyphCount + kCA_WidthPage - 1) / kCA_WidthPage; }

// The cache page of a glyph, made when missing; null when memory runs out.
float* WidthPage(CA_FontFace* font, unsigned int glyph) {
  unsigned int pages = PageCount(font);
  if (!font->widthPages) {
    font->widthPages = static_cast<float**>(CA_AllocMemory(sizeof(float*) * pages));
    if (!font->widthPages) return nullptr;
    // Null marks a page not made yet. CA_CloseFontFace walks the whole table, so no entry may stay
    // unset.
    for (unsigned int i = 0; i < pages; ++i) font->widthPages[i] = nullptr;
  }
  // Glyph 600 lies in page 2, at slot 88. The caller must have checked glyph against glyphCount,
  // or this reads past the table.
  float*& page = font->widthPages[glyph / kCA_WidthPage];
  if (!page) {
    page = static_cast<float*>(CA_AllocMemory(sizeof(float) * kCA_WidthPage));
    if (page)
      for (unsigned int i = 0; i < kCA_WidthPage; ++i) page[i] = std::numeric_limits<float>::quiet_NaN();
  }
  return page;
}

// Selects the map only when it is not the current one. A map that cannot be selected gives 0, the
// same answer as a code without a glyph.
FT_UInt CharIndexIn(FT_Face face, FT_CharMap map, FT_ULong code) {
  if (face->charmap != map && FT_Set_Charmap(face, map) != 0) return 0;
  return FT_Get_Char_Index(face, code);
}

}  // namespace

CA_FontLibrary* CA_NewFontLibrary() {
  CA_FontLibrary* library = new (std::nothrow) CA_FontLibrary;
  if (!library) return nullptr;
  library->memory.user = nullptr;
  library->memory.alloc = EngineAlloc;
  library->memory.free = EngineFree;
  library->memory.realloc = EngineRealloc;
  // No default properties: the engine takes no settings from the environment.
  if (FT_New_Library(&library->memory, &library->library) != 0) {
    // No engine was started, so only the record itself has to go.
    delete library;
    return nullptr;
  }
  FT_Add_Default_Modules(library->library);
  for (size_t i = 0; i < sizeof kEmbeddedDrivers / sizeof *kEmbeddedDrivers; ++i)
    library->drivers[i] = FT_Get_Module(library->library, kEmbeddedDrivers[i]);
  return library;
}

void CA_FreeFontLibrary(CA_FontLibrary* library) {
  // fetch_sub returns the count before the drop, so 1 means this was the last hold. The
  // acquire-release order makes the other holders' work visible before the engine is torn down.
  if (!library || library->holders.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
  // FT_Done_FreeType would also free the memory record, which is ours.
  if (library->library) FT_Done_Library(library->library);
  delete library;
}

// With takeOver set, the reader is released on every failure path as well, so the caller must not
// touch it after the call.
CA_FontFace* CA_OpenFontProgram(CA_FontLibrary* library, ICA_StreamReader* reader, int takeOver) {
  if (!reader) return nullptr;
  CA_FontFace* font = library ? new (std::nothrow) CA_FontFace : nullptr;
  int64_t size = reader->GetSize();
  if (!font || size <= 0 || size > kMaxProgramSize) {
    delete font;
    if (takeOver) reader->Release();
    return nullptr;
  }
  font->library = library;
  // The hold is taken before any step that ends in CA_CloseFontFace, since that function always
  // gives one back.
  library->holders.fetch_add(1, std::memory_order_relaxed);
  // Only a reader that is kept may lend its bytes, because the face goes on reading them after
  // this call returns.
  const uint8_t* data = takeOver ? reader->GetData() : nullptr;
  if (data) {
    font->reader = reader;
  } else {
    // A reader we may not keep, or one that does not hold its bytes: the face
    // reads from a copy for its whole life.
    font->bytes = CA_AllocMemory((size_t)size);
    // A short read counts as failure; the face must not be opened on a partly filled buffer.
    bool copied = font->bytes && reader->ReadBlockAt(font->bytes, 0, (size_t)size) == (size_t)size;
    if (takeOver) reader->Release();
    if (!copied) {
      CA_CloseFontFace(font);
      return nullptr;
    }
    data = static_cast<const uint8_t*>(font->bytes);
  }
  FT_Face face = nullptr;
  {
    CCA_MutexLock lock(library->lock);
    face = OpenEmbedded(library, data, (FT_Long)size);
  }
  return Finish(font, face);
}

CA_FontFace* CA_OpenFontFile(CA_FontLibrary* library, const char* path, int index) {
  if (!library || !path || !*path || index < 0) return nullptr;
  CA_FontFace* font = new (std::nothrow) CA_FontFace;
  if (!font) return nullptr;
  font->library = library;
  library->holders.fetch_add(1, std::memory_order_relaxed);
  FT_Face face = nullptr;
  {
    CCA_MutexLock lock(library->lock);
    if (FT_New_Face(library->library, path, index, &face) != 0) face = nullptr;
  }
  return Finish(font, face);
}

// The order matters: the face goes before the bytes it reads, and the engine hold goes last
// because the lock used here lives in the engine. Fields still null are skipped or freed
// harmlessly, so a half-built font can be passed in.
void CA_CloseFontFace(CA_FontFace* font) {
  if (!font) return;
  if (font->face) {
    CCA_MutexLock lock(font->library->lock);
    FT_Done_Face(font->face);
  }
  if (font->reader) font->reader->Release();
  CA_FreeMemory(font->bytes);
  if (font->widthPages) {
    for (unsigned int i = 0, pages = PageCount(font); i < pages; ++i) CA_FreeMemory(font->widthPages[i]);
    CA_FreeMemory(font->widthPages);
  }
  CA_FreeFontLibrary(font->library);
  delete font;
}

// Tries the Unicode map, then the symbol map, and uses another map only when the face has neither.
// Zero is returned when nothing matches.
unsigned int CA_FaceGlyphIndex(CA_FontFace* font, unsigned int code) {
  if (!font || !font->face) return 0;
  FT_Face face = font->face;
  if (font->unicodeMap) {
    if (FT_UInt glyph = CharIndexIn(face, font->unicodeMap, code)) return glyph;
  }
  if (font->symbolMap) {
    // Symbol maps put the byte codes at U+F020..U+F0FF, some at 0x20..0xFF.
    if (FT_UInt glyph = CharIndexIn(face, font->symbolMap, code)) return glyph;
    // Code 0x41 is tried as 0x41 above and then as 0xF041; the next line does the reverse for
    // codes given in the 0xF000 range.
    if (code <= 0xFF) return CharIndexIn(face, font->symbolMap, 0xF000 + code);
    if (code >= 0xF000 && code <= 0xF0FF) return CharIndexIn(face, font->symbolMap, code - 0xF000);
    return 0;
  }
  if (!font->unicodeMap && font->otherMap && code <= 0xFF) return CharIndexIn(face, font->otherMap, code);
  return 0;
}

float CA_FaceGlyphWidth(CA_FontFace* font, unsigned int glyph) {
  if (!font || !font->face || glyph >= font->glyphCount || font->scale == 0) return 0;
  // A page that cannot be made only costs the caching; the width is still worked out below.
  float* page = WidthPage(font, glyph);
  float* cached = page ? page + glyph % kCA_WidthPage : nullptr;
  if (cached && !std::isnan(*cached)) return *cached;
  FT_Fixed advance = 0;
  float width = 0;
  // Unscaled, the advance comes in font units straight from the metrics.
  if (FT_Get_Advance(font->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM, &advance) ==
      0)
    width = (float)advance * font->scale;
  // A failed lookup is stored as 0 too, so FreeType is not asked again for that glyph.
  if (cached) *cached = width;
  return width;
}
