#ifndef OFDKIT_CONTENT_OFD_BLENDMODE_H
#define OFDKIT_CONTENT_OFD_BLENDMODE_H

#include "ofdkit/base/CA_Defines.h"

// How a page object's colours combine with what lies below it: the BlendMode
// attribute of page objects and form image fields, by its number.
enum CA_BlendMode : int {
  CA_BLENDMODE_NORMAL = 0,
  CA_BLENDMODE_CLEAR = 1,
  CA_BLENDMODE_SRC = 2,
  CA_BLENDMODE_DST = 3,
  CA_BLENDMODE_SRCOVER = 4,
  CA_BLENDMODE_DSTOVER = 5,
  CA_BLENDMODE_SRCIN = 6,
  CA_BLENDMODE_DSTIN = 7,
  CA_BLENDMODE_SRCOUT = 8,
  CA_BLENDMODE_DSTOUT = 9,
  CA_BLENDMODE_SRCATOP = 10,
  CA_BLENDMODE_DSTATOP = 11,
  CA_BLENDMODE_XOR = 12,
  CA_BLENDMODE_ADD = 13,
  CA_BLENDMODE_SUB = 14,
  CA_BLENDMODE_MULTIPLY = 15,
  CA_BLENDMODE_SCREEN = 16,
  CA_BLENDMODE_OVERLAY = 17,
  CA_BLENDMODE_DARKEN = 18,
  CA_BLENDMODE_LIGHTEN = 19,
  CA_BLENDMODE_COLORDODGE = 20,
  CA_BLENDMODE_COLORBURN = 21,
  CA_BLENDMODE_HARDLIGHT = 22,
  CA_BLENDMODE_SOFTLIGHT = 23,
  CA_BLENDMODE_DIFFERENCE = 24,
  CA_BLENDMODE_EXCLUSION = 25,
  CA_BLENDMODE_CONTRAST = 26,
  CA_BLENDMODE_COLORAND = 27,
  CA_BLENDMODE_COLOROR = 28,
  CA_BLENDMODE_COLORXOR = 29,
  CA_BLENDMODE_HSBMIX = 30,
};

// The number of a name, "Normal" to "HsbMix", matched exactly and with case;
// a null, empty or unknown name gives CA_BLENDMODE_NORMAL.
OFDKIT_API CA_BlendMode OFD_StringToBlendMode(const char* name);
// The name of a number (a CA_BlendMode converts); numbers above 30 give
// "Normal". The text is constant and never null.
OFDKIT_API const char* OFD_BlendModeToString(unsigned int mode);

#endif
