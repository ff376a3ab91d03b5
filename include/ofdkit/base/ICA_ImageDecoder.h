#ifndef OFDKIT_BASE_ICA_IMAGEDECODER_H
#define OFDKIT_BASE_ICA_IMAGEDECODER_H

#include "ofdkit/base/CA_Defines.h"

class CCA_Dib;
class ICA_StreamReader;

// The decoder of one image format (CCA_CodecFactory::CreateImageDecoder). It
// reads the bytes from the stream's position on and leaves the position where
// it was. One decoder may serve several images, one call at a time.
class OFDKIT_API ICA_ImageDecoder {
public:
  virtual ~ICA_ImageDecoder();
  virtual void Release() = 0;
  // The CA_ImageFormat code the decoder reads.
  virtual int GetFormat() const = 0;
  // Reads only the header: 1 with the width and height it declares (either may
  // be 0), 0 when the data is not an image of this format or a side does not
  // fit an int. Nothing of the image itself is decoded or allocated.
  virtual int ReadHeader(ICA_StreamReader* stream, int& width, int& height) = 0;
  // Decodes the whole image (the first frame or page); status as for
  // CA_LoadBitmapFromStream. The caller owns the bitmap.
  virtual CCA_Dib* Decode(ICA_StreamReader* stream, int& status) = 0;
};

#endif
