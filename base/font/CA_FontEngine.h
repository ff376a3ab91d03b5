#ifndef OFDKIT_BASE_FONT_CA_FONTENGINE_H
#define OFDKIT_BASE_FONT_CA_FONTENGINE_H

// The FreeType side of the font classes; nothing here reaches a public header.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>

#include "ofdkit/base/CCA_MutexObject.h"

class ICA_StreamReader;

// One FreeType engine. Its memory comes from CA_AllocMemory, and faces are
// opened and closed under its lock, which FreeType asks of a shared engine.
// Its maker and every face opened on it hold it; the last to let go frees it,
// so a manager may go before the fonts it served.
struct CA_FontLibrary {
  std::atomic<int> holders{1};
  FT_MemoryRec_ memory;
  FT_Library library = nullptr;
  // The drivers embedded programs are offered to, in the order tried.
  FT_Module drivers[4] = {};
  CCA_MutexObject lock;
};

// Null when the engine cannot be started.
CA_FontLibrary* CA_NewFontLibrary();
// Lets go of the maker's hold (or a face's).
void CA_FreeFontLibrary(CA_FontLibrary* library);

constexpr unsigned int kCA_WidthPage = 256;

// A loaded face with the bytes it reads and what the queries keep.
struct CA_FontFace {
  CA_FontLibrary* library = nullptr;
  FT_Face face = nullptr;
  // The program's bytes: a reader that holds them in memory, or a copy.
  ICA_StreamReader* reader = nullptr;
  void* bytes = nullptr;
  FT_CharMap unicodeMap = nullptr;
  FT_CharMap symbolMap = nullptr;
  FT_CharMap otherMap = nullptr;
  unsigned int glyphCount = 0;
  // Thousandths of the em per font unit; 0 for a face without outlines.
  float scale = 0;
  // Advances by glyph in pages of kCA_WidthPage, NaN until asked; the page
  // table and each page are made on first use.
  float** widthPages = nullptr;
};

// A face on an embedded program (takeOver as ICA_Font::LoadFromStream), or
// on an installed file; null when FreeType refuses it.
CA_FontFace* CA_OpenFontProgram(CA_FontLibrary* library, ICA_StreamReader* reader, int takeOver);
CA_FontFace* CA_OpenFontFile(CA_FontLibrary* library, const char* path, int index);
void CA_CloseFontFace(CA_FontFace* face);

unsigned int CA_FaceGlyphIndex(CA_FontFace* face, unsigned int code);
float CA_FaceGlyphWidth(CA_FontFace* face, unsigned int glyph);

#endif
