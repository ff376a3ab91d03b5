#ifndef OFDKIT_BASE_CA_IMAGE_H
#define OFDKIT_BASE_CA_IMAGE_H

#include "ofdkit/base/CCA_GRect.h"

class CCA_Dib;
class ICA_StreamReader;

// Image formats by code.
enum CA_ImageFormat {
  CA_IMAGE_UNKNOWN = 0,
  CA_IMAGE_BMP = 1,
  CA_IMAGE_GIF = 2,
  CA_IMAGE_JPEG = 3,
  CA_IMAGE_JPX = 4,  // JPEG 2000, JP2 file or bare codestream
  CA_IMAGE_JBIG2 = 5,
  CA_IMAGE_PNG = 6,
  CA_IMAGE_TIFF = 7,
  CA_IMAGE_WEBP = 8,
  CA_IMAGE_ICO = 9,
  CA_IMAGE_ESL = 10,  // seal container
};

// Results of decoding.
enum CA_ImageStatus {
  CA_IMAGE_DECODED = 0,
  CA_IMAGE_UNSUPPORTED = 1,  // format not known, or not built in
  CA_IMAGE_CORRUPT = 2,      // corrupt or truncated data; a partial bitmap may come back
  CA_IMAGE_TOO_LARGE = 3,    // a side of 0, more than CCA_Dib::kMaxPixels, or more memory than decoding may use
};

// The format the bytes from the stream's position on start with, told by
// their signature; CA_IMAGE_UNKNOWN when none matches. The position is left
// where it was.
OFDKIT_API int CA_GetImageFormat(ICA_StreamReader* stream);

// Decodes the image held by the bytes from the stream's position on (the
// position is left where it was). format CA_IMAGE_UNKNOWN sniffs the format;
// any other code forces that decoder. The image is decoded at its full size,
// which is written into size whenever a bitmap comes back; the size asked for
// and the clip do not change what is decoded. status receives a
// CA_ImageStatus. The caller owns the bitmap; with status CA_IMAGE_CORRUPT it
// may be partial (rows not decoded are transparent).
OFDKIT_API CCA_Dib* CA_LoadBitmapFromStream(ICA_StreamReader* stream, int format, CCA_Size& size, const CCA_Rect& clip,
                                            int& status);

#endif
