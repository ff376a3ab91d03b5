#ifndef OFDKIT_BASE_ICA_FONT_H
#define OFDKIT_BASE_ICA_FONT_H

#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_String.h"

class ICA_StreamReader;

// Character sets a face selection can ask for.
enum CA_FontCharset : int {
  CA_FONTCHARSET_SYMBOL = 2,
  CA_FONTCHARSET_DEFAULT = 3,
  CA_FONTCHARSET_GB = 4,
  CA_FONTCHARSET_BIG5 = 5,
  CA_FONTCHARSET_SHIFTJIS = 6,
  CA_FONTCHARSET_HANGUL = 7,
  CA_FONTCHARSET_JOHAB = 8,
};

// A font program: one embedded in a document, or a system face chosen by
// name. Until a program is loaded, or when the engine refused it, every
// query answers 0 (an empty name for GetFullName).
class OFDKIT_API ICA_Font : public CCA_Object {
public:
  virtual ~ICA_Font();

  // Loads a TrueType, OpenType, Type 1 or bare CFF program from the reader,
  // replacing whatever was loaded. takeOver nonzero hands the reader to the
  // font, which releases it (at once on failure); with 0 the caller keeps it.
  virtual int LoadFromStream(ICA_StreamReader* reader, int takeOver) = 0;
  // Selects the installed face that best matches the names, charset
  // (CA_FontCharset), weight (400 regular, 700 bold) and slant; a substitute
  // counts as success. Names are never opened as files.
  virtual int LoadFont(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic) = 0;
  virtual int IsLoaded() = 0;

  // The glyph of a Unicode code point; symbol fonts are read through their
  // symbol character map. 0 when the font has none.
  virtual unsigned int GlyphIndexFromCharCode(unsigned int code) = 0;
  // Horizontal advance of a glyph in thousandths of the em.
  virtual float GetGlyphWidth(unsigned int glyph) = 0;
  // The full name in the language (a Windows language ID such as 2052 for
  // zh-CN), else the English one, else the family and style names.
  virtual CCA_WString GetFullName(int language) = 0;
};

#endif
