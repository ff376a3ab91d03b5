#ifndef OFDKIT_BASE_CCA_WMFONT_H
#define OFDKIT_BASE_CCA_WMFONT_H

#include "ofdkit/base/CCA_Font.h"

class IWMFontMgr;

// A font the host's font manager provides: face selection asks the host
// first, and falls back on the installed faces.
class OFDKIT_API CCA_WMFont : public CCA_Font {
public:
  CCA_WMFont(IWMFontMgr* wmFontMgr, CCA_FontMgr* fontMgr);

  int LoadFont(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic) override;
  IWMFontMgr* GetWMFontMgr() const { return m_pWMFontMgr; }

protected:
  IWMFontMgr* m_pWMFontMgr;
};

// A host-provided font whose program the document embeds: the embedded
// program draws, and face selection only confirms that the host still
// provides the font.
class OFDKIT_API CCA_WMFontForEmbed : public CCA_WMFont {
public:
  // A program given here is loaded at once and taken over.
  CCA_WMFontForEmbed(IWMFontMgr* wmFontMgr, ICA_StreamReader* program, CCA_FontMgr* fontMgr);

  int LoadFont(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic) override;
};

#endif
