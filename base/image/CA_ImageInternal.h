#ifndef OFDKIT_BASE_IMAGE_CA_IMAGEINTERNAL_H
#define OFDKIT_BASE_IMAGE_CA_IMAGEINTERNAL_H

#include <cstddef>
#include <cstdint>

#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/ICA_ImageDecoder.h"

// What a decoder's own working memory (coefficients, strips, component
// planes) may take beside the bitmap.
constexpr uint64_t kImageMaxWorkBytes = uint64_t(512) << 20;
// Encoded images longer than this are refused before they are read.
constexpr uint64_t kImageMaxEncodedBytes = uint64_t(1) << 31;

// Whether a declared size may be decoded: both sides nonzero and the pixel
// count within CCA_Dib::kMaxPixels.
inline bool CA_ImageSizeAllowed(uint64_t width, uint64_t height) {
  return width && height && width <= (uint64_t)CCA_Dib::kMaxPixels && height <= (uint64_t)CCA_Dib::kMaxPixels &&
         width * height <= (uint64_t)CCA_Dib::kMaxPixels;
}

inline uint32_t CA_Le16(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
inline uint32_t CA_Le32(const uint8_t* p) {
  return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint32_t CA_Be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
inline uint32_t CA_Be32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void CA_PutPixel(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  pixel[0] = b;
  pixel[1] = g;
  pixel[2] = r;
  pixel[3] = a;
}

// The signature test behind CA_GetImageFormat.
int CA_SniffImageFormat(const uint8_t* data, size_t size);

// Decoders work on the whole encoded image in memory; this base class gets
// the bytes from the stream for them.
class CCA_ImageDecoderBase : public ICA_ImageDecoder, public CCA_Object {
public:
  void Release() override { delete this; }
  int ReadHeader(ICA_StreamReader* stream, int& width, int& height) override;
  CCA_Dib* Decode(ICA_StreamReader* stream, int& status) override;

  // The declared size judged before anything is decoded: false with status
  // CA_IMAGE_CORRUPT without a header, CA_IMAGE_TOO_LARGE for a refused size.
  bool AdmitHeader(const uint8_t* data, size_t size, int& status);

  // False when the bytes are not an image of this format.
  virtual bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) = 0;
  virtual CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) = 0;
};

// The decoder of a format code; null with status CA_IMAGE_UNSUPPORTED when
// it is not built in, CA_IMAGE_TOO_LARGE when memory runs out.
CCA_ImageDecoderBase* CA_NewImageDecoder(int format, int& status);

CCA_ImageDecoderBase* CA_NewBmpDecoder();
CCA_ImageDecoderBase* CA_NewGifDecoder();
CCA_ImageDecoderBase* CA_NewJpegDecoder();
CCA_ImageDecoderBase* CA_NewJpxDecoder();
CCA_ImageDecoderBase* CA_NewJbig2Decoder();
CCA_ImageDecoderBase* CA_NewPngDecoder();
CCA_ImageDecoderBase* CA_NewTiffDecoder();
CCA_ImageDecoderBase* CA_NewWebpDecoder();
CCA_ImageDecoderBase* CA_NewIcoDecoder();

// The BMP decoder's core, shared with icons: a device-independent bitmap
// (info header, palette, pixels) without the file header. pixelOffset is
// where the pixels start, counted from info (0: right after the palette).
// With icon set the declared height covers the picture and its 1-bit mask.
CCA_Dib* CA_DecodeDibBody(const uint8_t* info, size_t size, size_t pixelOffset, bool icon, int& status);
// Width and height the info header declares; false when it is not one.
bool CA_ReadDibHeader(const uint8_t* info, size_t size, bool icon, uint64_t& width, uint64_t& height);

#endif
