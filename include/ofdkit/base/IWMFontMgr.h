#ifndef OFDKIT_BASE_IWMFONTMGR_H
#define OFDKIT_BASE_IWMFONTMGR_H

#include "ofdkit/base/CCA_String.h"

// The host's font manager: fonts that the host provides itself, looked up by
// the name a document gives them.
class OFDKIT_API IWMFontMgr {
public:
  virtual ~IWMFontMgr();
  // Nonzero when the host provides the font. It may then name the font file
  // to use (filePath) or the installed family to select instead (faceName);
  // either may be left empty.
  virtual int QueryFont(const wchar_t* fontName, CCA_WString& filePath, CCA_WString& faceName) = 0;
};

#endif
