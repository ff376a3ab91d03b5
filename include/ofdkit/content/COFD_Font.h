#ifndef OFDKIT_CONTENT_COFD_FONT_H
#define OFDKIT_CONTENT_COFD_FONT_H

#include <atomic>

#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/foundation/CCA_Map.h"

class ICA_Font;
class ICA_StreamReader;

// The CharSet attribute: "symbol", "prc", "big5", "shift-jis", "wansung",
// "johab"; none is written as no attribute.
enum OFD_FontCharset : int {
  OFD_FONTCHARSET_NONE = 0,
  OFD_FONTCHARSET_SYMBOL = 1,
  OFD_FONTCHARSET_PRC = 2,
  OFD_FONTCHARSET_BIG5 = 3,
  OFD_FONTCHARSET_SHIFTJIS = 4,
  OFD_FONTCHARSET_WANSUNG = 5,
  OFD_FONTCHARSET_JOHAB = 6,
};

// The host's source of font files for the fonts it draws itself (set on a
// resource container with SetWMFont and switched on with SetUseWMFonts).
class OFDKIT_API COFD_WMFont {
public:
  virtual ~COFD_WMFont();
  // The file of the font with that name, or an empty path.
  virtual void GetFontFilePath(CCA_WString& path, const CCA_WString& fontName) = 0;
};

// A Font resource: its names, charset and style flags, the embedded program
// it may name (FontFile), the font object made from it on first use, a second
// one from a file the host gives, and the character codes and glyphs that
// text has used with it. The font lock guards the font objects and the maps,
// so pages on several threads may share one font.
class OFDKIT_API COFD_Font : public CCA_MutexObject, public COFD_Resource {
public:
  // Builds the font of an existing element; null when memory runs out. The
  // caller (the container's cache) owns it.
  static COFD_Font* Load(COFD_ResourceContainer* container, ICA_XMLNode* element);
  // A new Font element with a new ID in a public resource file of the
  // container, and the object the container's loader keeps for it.
  static COFD_Font* Create(COFD_ResourceContainer* container, int runtime);
  ~COFD_Font();
  // Copies would share the font objects they both delete.
  COFD_Font(const COFD_Font&) = delete;
  COFD_Font& operator=(const COFD_Font&) = delete;

  // The font object, made on the first call: the embedded program, or a face
  // chosen by name. A program that did not load still gives an object (one
  // that answers 0); null only when memory runs out. Owned by the font.
  ICA_Font* GetFontData();
  // The object of the host's file for this font, when the container uses
  // host fonts; null when there is none. Owned by the font.
  ICA_Font* GetWMFontData();
  // The font object's full name (zh-CN where it has one), kept once known.
  CCA_WString& GetActualName();
  // A reader over the embedded program, released by the caller; null without
  // FontFile, and when the package lacks the stream (error bit 0x80).
  ICA_StreamReader* LoadFontFileStream();

  // Record a code or glyph used with the font; a new one sets the
  // char-modified flag.
  void AddCharCode(unsigned int code);
  void AddGlyphIndex(int index);
  // Read them only while no thread is adding, or under the font's lock.
  CCA_Map<unsigned int, unsigned short>& GetCharCodeMap() { return m_CharCodeMap; }
  CCA_Map<int, unsigned short>& GetGlyphIndexMap() { return m_GlyphIndexMap; }
  int IsCharModified() const { return m_bCharModified.load(); }
  void SetCharMapModified(int modified) { m_bCharModified.store(modified); }

  CCA_WString GetFontName() const { return m_FontName; }
  CCA_WString GetFamilyName() const { return m_FamilyName; }
  OFD_FontCharset GetCharset() const { return m_Charset; }
  int IsItalic() const { return m_bItalic; }
  int IsBold() const { return m_bBold; }
  int IsSerif() const { return m_bSerif; }
  int IsFixedWidth() const { return m_bFixedWidth; }
  // The absolute location of the embedded program; empty for none.
  CCA_String GetFontFile() const { return m_FontFile; }

  // Setters write the element at once; a default value removes its attribute.
  void SetFontName(const wchar_t* name);
  void SetFamilyName(const wchar_t* name);
  void SetCharset(OFD_FontCharset charset);
  void SetItalic(int italic);
  void SetBold(int bold);
  void SetSerif(int serif);
  void SetFixedWidth(int fixedWidth);
  // Written relative to the element's resource directory; an empty location
  // removes FontFile. Font objects already made stay.
  void SetFontFile(const CCA_String& location);
  // The font then owns the object and deletes the one it replaces.
  void SetFontData(ICA_Font* font);

protected:
  COFD_Font(COFD_ResourceContainer* container, ICA_XMLNode* element);
  void _Load();
  ICA_Font* ReloadFontData();
  ICA_Font* ReloadWMFontData();

private:
  void SetName(CCA_WString& member, const char* attribute, const wchar_t* name);
  void SetFlag(int& member, const char* attribute, int value);

  CCA_Map<unsigned int, unsigned short> m_CharCodeMap;
  CCA_Map<int, unsigned short> m_GlyphIndexMap;
  std::atomic<int> m_bCharModified;
  CCA_WString m_FontName;
  CCA_WString m_FamilyName;
  CCA_WString m_ActualName;
  OFD_FontCharset m_Charset;
  int m_bItalic;
  int m_bBold;
  int m_bSerif;
  int m_bFixedWidth;
  CCA_String m_FontFile;
  // Read without the lock once made, so it is published atomically.
  std::atomic<ICA_Font*> m_pFontData;
  ICA_Font* m_pWMFontData;
};

#endif
