#ifndef OFDKIT_CONTENT_OFD_COLORCONVERT_H
#define OFDKIT_CONTENT_OFD_COLORCONVERT_H

#include <algorithm>

#include "ofdkit/content/COFD_ColorSpace.h"

// Conversions between RGB values (0x00BBGGRR) and the components of the
// three space types, shared by colours and palettes so that both agree.

// The components of an RGB value in a space of that type; false, and nothing
// written, for a type without components.
inline bool OFD_RGBToComponents(int type, unsigned int rgb, unsigned char components[4]) {
  const unsigned r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  switch (type) {
    case OFD_COLORSPACE_GRAY:
      // 0.3 as a float constant: with the double 0.3 the weights sum to just
      // under 1 and white would give 254.
      components[0] = (unsigned char)(g * 0.59 + r * double(0.3f) + b * 0.11);
      return true;
    case OFD_COLORSPACE_RGB:
      components[0] = (unsigned char)r;
      components[1] = (unsigned char)g;
      components[2] = (unsigned char)b;
      return true;
    case OFD_COLORSPACE_CMYK:
      components[0] = (unsigned char)(255 - r);
      components[1] = (unsigned char)(255 - g);
      components[2] = (unsigned char)(255 - b);
      components[3] = std::min({components[0], components[1], components[2]});
      return true;
  }
  return false;
}

// The RGB value of CMYK components without a profile.
inline unsigned int OFD_CMYKToRGB(unsigned c, unsigned m, unsigned y, unsigned k) {
  const unsigned r = 255 - std::min(255u, c + k);
  const unsigned g = 255 - std::min(255u, m + k);
  const unsigned b = 255 - std::min(255u, y + k);
  return r | g << 8 | b << 16;
}

// A packed CMYK value, C in the highest byte.
inline unsigned int OFD_CMYKToRGB(unsigned int cmyk) {
  return OFD_CMYKToRGB(cmyk >> 24, (cmyk >> 16) & 0xFF, (cmyk >> 8) & 0xFF, cmyk & 0xFF);
}

// Components packed as a palette entry of that type.
inline unsigned int OFD_PackComponents(int type, const unsigned char components[4]) {
  switch (type) {
    case OFD_COLORSPACE_GRAY:
      return components[0] * 0x010101u;
    case OFD_COLORSPACE_CMYK:
      return unsigned(components[0]) << 24 | unsigned(components[1]) << 16 | unsigned(components[2]) << 8 |
             components[3];
    default:
      return components[0] | unsigned(components[1]) << 8 | unsigned(components[2]) << 16;
  }
}

#endif
