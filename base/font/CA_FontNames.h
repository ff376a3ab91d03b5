#ifndef OFDKIT_BASE_FONT_CA_FONTNAMES_H
#define OFDKIT_BASE_FONT_CA_FONTNAMES_H

#include "base/font/CA_FontEngine.h"
#include "ofdkit/base/CCA_String.h"

// The face's full name in the Windows language, else in English, else its
// family and style names joined by a blank.
CCA_WString CA_FaceFullName(FT_Face face, int language);

#endif
