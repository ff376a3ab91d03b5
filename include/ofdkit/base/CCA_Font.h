#ifndef OFDKIT_BASE_CCA_FONT_H
#define OFDKIT_BASE_CCA_FONT_H

#include <mutex>

#include "ofdkit/base/ICA_Font.h"

class CCA_FontMgr;
struct CA_FontFace;
struct CA_FontLibrary;

// A font on the FreeType engine. With a manager it uses the manager's engine,
// which it holds from its first use on (GetFontMgr then only tells which
// manager it was made with); without one it starts its own. The face is only touched under the font's
// lock, so one font may be asked from several threads.
class OFDKIT_API CCA_Font : public ICA_Font {
public:
  explicit CCA_Font(CCA_FontMgr* fontMgr = nullptr);
  ~CCA_Font() override;
  CCA_Font(const CCA_Font&) = delete;
  CCA_Font& operator=(const CCA_Font&) = delete;

  int LoadFromStream(ICA_StreamReader* reader, int takeOver) override;
  int LoadFont(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic) override;
  int IsLoaded() override;
  unsigned int GlyphIndexFromCharCode(unsigned int code) override;
  float GetGlyphWidth(unsigned int glyph) override;
  CCA_WString GetFullName(int language) override;

  CCA_FontMgr* GetFontMgr() const { return m_pFontMgr; }

protected:
  // Opens the face at the index of an installed font file, replacing what was
  // loaded; 1 on success.
  int LoadFaceFile(const char* path, int index);

private:
  CA_FontLibrary* Library();
  // Puts the face in place of the loaded one; a null face leaves none.
  int Adopt(CA_FontFace* face);

  // A plain mutex: every glyph and advance query takes it, and nothing
  // takes it again while holding it.
  std::mutex m_Lock;
  CCA_FontMgr* m_pFontMgr;
  // The engine the font holds: the manager's, or one of its own.
  CA_FontLibrary* m_pLibrary;
  CA_FontFace* m_pFace;
};

#endif
