#ifndef OFDKIT_BASE_FONT_CA_FONTMATCH_H
#define OFDKIT_BASE_FONT_CA_FONTMATCH_H

#include "ofdkit/base/CCA_String.h"

// The installed font file and face index that fontconfig matches best for a
// document's font names, charset (CA_FontCharset), weight and slant; false
// when it lists no font at all. Names only ever go to fontconfig as family
// names: one that looks like a path is left out.
bool CA_MatchInstalledFace(const wchar_t* fontName, const wchar_t* familyName, int charset, int weight, int italic,
                           CCA_String& path, int& index);

#endif
