#ifndef OFDKIT_TESTS_BASE_IMAGEFIXTURES_H
#define OFDKIT_TESTS_BASE_IMAGEFIXTURES_H

// Image files for the decoder tests, made here with the formats' own encoders
// (or written byte by byte where no encoder is at hand), each with the pixels
// a correct decoder must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace image_test {

using Bytes = std::vector<uint8_t>;

struct ReaderDeleter {
  void operator()(ICA_StreamReader* r) const {
    if (r) r->Release();
  }
};
using ReaderPtr = std::unique_ptr<ICA_StreamReader, ReaderDeleter>;
using DibPtr = std::unique_ptr<CCA_Dib>;

// A reader over the bytes (not copied).
ReaderPtr MemoryReader(const Bytes& bytes);

// Pixels as B, G, R, A bytes, rows from the top.
struct Pixels {
  int width = 0;
  int height = 0;
  Bytes bgra;

  Pixels() = default;
  Pixels(int w, int h) : width(w), height(h), bgra((size_t)w * h * 4) {}
  uint8_t* At(int x, int y) { return &bgra[((size_t)y * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &bgra[((size_t)y * width + x) * 4]; }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
};

// The bitmap's pixels, or empty pixels for null.
Pixels PixelsOf(const CCA_Dib* dib);

struct ImageFixture {
  std::string name;
  int format = 0;  // CA_ImageFormat
  Bytes file;
  Pixels expected;
};

// CA_LoadBitmapFromStream over the bytes.
struct Decoded {
  DibPtr dib;
  int status = -1;
  CCA_Size size;
};
Decoded Load(const Bytes& file, int format = 0);

// Equal sizes and every channel within the tolerance; the failure names the
// first pixel that differs.
::testing::AssertionResult SamePixels(const Pixels& actual, const Pixels& expected, int tolerance = 0);
// The largest difference of any channel (sizes must agree).
int MaxDifference(const Pixels& a, const Pixels& b);

// A picture with gradients, sharp edges and (when asked) alpha from 0 to 255.
Pixels MakePicture(int width, int height, bool alpha);

// Lossless fixtures: the decoder must give exactly `expected`.
std::vector<ImageFixture> PngFixtures();
std::vector<ImageFixture> GifFixtures();
std::vector<ImageFixture> TiffFixtures();
std::vector<ImageFixture> BmpFixtures();
std::vector<ImageFixture> IcoFixtures();
std::vector<ImageFixture> JpxFixtures();
std::vector<ImageFixture> WebpLosslessFixtures();

// Every fixture above.
std::vector<ImageFixture> LosslessFixtures();

// JPEG fixtures: `expected` is the source picture, which lossy coding only
// approaches.
enum class JpegKind { Rgb, Grey, Progressive, CmykAdobe, CmykPlain, Ycck };
ImageFixture JpegFixture(JpegKind kind, int width = 48, int height = 40);
// The bytes decoded by libjpeg itself into B, G, R, A (RGB and grey files).
Pixels DecodeWithLibjpeg(const Bytes& file);
// CMYK as stored in the file (Adobe files store it inverted) for a picture.
Bytes CmykSamples(const Pixels& picture);

// A lossy WebP of a picture, and the bytes decoded by libwebp itself.
ImageFixture WebpLossyFixture();
Pixels DecodeWithLibwebp(const Bytes& file);

// Writers for hand-made headers.
void PutLe16(Bytes& out, uint32_t v);
void PutLe32(Bytes& out, uint32_t v);
void PutBe16(Bytes& out, uint32_t v);
void PutBe32(Bytes& out, uint32_t v);

// Headers declaring the given size, with just enough after them for a
// decoder to get as far as its size check.
Bytes PngDeclaring(uint32_t width, uint32_t height);
Bytes TiffDeclaring(uint32_t width, uint32_t height);
Bytes JpegDeclaring(uint32_t width, uint32_t height);
Bytes GifDeclaring(uint32_t width, uint32_t height);
Bytes BmpDeclaring(int32_t width, int32_t height);
Bytes JpxDeclaring(uint32_t width, uint32_t height);
Bytes IcoDeclaring(int32_t width, int32_t height);

}  // namespace image_test

#endif
