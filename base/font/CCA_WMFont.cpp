/*
 * Asks the host's font manager first: a file that loads wins, then a substitute face name, and
 * failing both the requested name goes to CCA_Font::LoadFont. The embedded variant takes its face
 * from a stream in the constructor, so its LoadFont loads nothing.
 */
#include "ofdkit/base/CCA_WMFont.h"

#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/IWMFontMgr.h"

CCA_WMFont::CCA_WMFont(IWMFontMgr* wmFontMgr, CCA_FontMgr* fontMgr) : CCA_Font(fontMgr), m_pWMFontMgr(wmFontMgr) {}

int CCA_WMFont::LoadFont(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic) {
  CCA_WString filePath;
  CCA_WString faceName;
  if (m_pWMFontMgr && m_pWMFontMgr->QueryFont(fontName, filePath, faceName)) {
    // The host's file is its own choice; a document's names never become paths.
    if (!filePath.IsEmpty()) {
      CCA_String native = CA_PathToNative(filePath);
      if (!native.IsEmpty() && LoadFaceFile(native, 0)) return 1;
    }
    if (!faceName.IsEmpty()) return CCA_Font::LoadFont(faceName, familyName, charset, weight, italic);
  }
  return CCA_Font::LoadFont(fontName, familyName, charset, weight, italic);
}

CCA_WMFontForEmbed::CCA_WMFontForEmbed(IWMFontMgr* wmFontMgr, ICA_StreamReader* program, CCA_FontMgr* fontMgr)
    : CCA_WMFont(wmFontMgr, fontMgr) {
  if (program) LoadFromStream(program, 1);
}

// Returns 1 only when the embedded program has loaded and the host knows the name; the file and
// face reported are dropped.
int CCA_WMFontForEmbed::LoadFont(const wchar_t* fontName, const wchar_t*, int, int, int) {
  if (!IsLoaded() || !m_pWMFontMgr) return 0;
  CCA_WString filePath;
  CCA_WString faceName;
  return m_pWMFontMgr->QueryFont(fontName, filePath, faceName) ? 1 : 0;
}
