// Decoding files made by the formats' own encoders: lossless ones must come
// back pixel for pixel, lossy ones as their reference decoders give them.
#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "ofdkit/base/CA_Image.h"

namespace {

using namespace image_test;

TEST(ImageDecodeTest, LosslessFilesDecodeToTheirExactPixelsSniffedOrForced) {
  for (const ImageFixture& fixture : LosslessFixtures()) {
    SCOPED_TRACE(fixture.name);
    for (int format : {0, fixture.format}) {
      Decoded decoded = Load(fixture.file, format);
      ASSERT_EQ(decoded.status, CA_IMAGE_DECODED);
      ASSERT_NE(decoded.dib, nullptr);
      EXPECT_EQ(decoded.dib->GetPitch(), decoded.dib->GetWidth() * 4);
      EXPECT_TRUE(SamePixels(PixelsOf(decoded.dib.get()), fixture.expected));
    }
  }
}

// RGB and grey files must give libjpeg's own pixels; CMYK ones (both ink
// conventions, and YCCK) the RGB of their ink. All stay near the source:
// quality 100 without chroma subsampling keeps the channels in place.
TEST(ImageDecodeTest, JpegGivesLibjpegsPixelsAndTurnsInkIntoRgb) {
  struct Case {
    JpegKind kind;
    bool libjpegReference;
    int tolerance;
  };
  for (const Case& c : {Case{JpegKind::Rgb, true, 6}, Case{JpegKind::Grey, true, 6}, Case{JpegKind::Progressive, true, 6},
                        Case{JpegKind::CmykAdobe, false, 8}, Case{JpegKind::CmykPlain, false, 8},
                        Case{JpegKind::Ycck, false, 8}}) {
    SCOPED_TRACE((int)c.kind);
    ImageFixture fixture = JpegFixture(c.kind);
    Decoded decoded = Load(fixture.file);
    ASSERT_EQ(decoded.status, CA_IMAGE_DECODED);
    Pixels pixels = PixelsOf(decoded.dib.get());
    if (c.libjpegReference) {
      EXPECT_TRUE(SamePixels(pixels, DecodeWithLibjpeg(fixture.file)));
    }
    EXPECT_TRUE(SamePixels(pixels, fixture.expected, c.tolerance));
  }
}

TEST(ImageDecodeTest, LossyWebpGivesLibwebpsOwnPixelsNearTheSource) {
  ImageFixture fixture = WebpLossyFixture();
  Decoded decoded = Load(fixture.file);
  ASSERT_EQ(decoded.status, CA_IMAGE_DECODED);
  Pixels pixels = PixelsOf(decoded.dib.get());
  EXPECT_TRUE(SamePixels(pixels, DecodeWithLibwebp(fixture.file)));
  ASSERT_TRUE(SamePixels(pixels, fixture.expected, 255));
  long total = 0;
  for (size_t i = 0; i < pixels.bgra.size(); ++i) total += std::abs(pixels.bgra[i] - fixture.expected.bgra[i]);
  EXPECT_LT((double)total / (double)pixels.bgra.size(), 16.0);
}

}  // namespace
