// Hostile and broken image data: oversized headers are refused before any
// bitmap is allocated, truncated and corrupted files end in a status, and
// running out of memory is reported, never a crash.
#include <gtest/gtest.h>

#include <algorithm>

#include "ImageFixtures.h"
#include "base/core/CA_TestHooks.h"
#include "base/image/CA_ImageTestHooks.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_CodecFactory.h"

namespace {

using namespace image_test;

struct HeaderCase {
  const char* name;
  Bytes file;
  int status;
};

// 100000 x 100000 where the format can say it; JPEG and GIF sizes have 16
// bits, so they declare the largest they can.
std::vector<HeaderCase> OversizedHeaders() {
  return {{"png", PngDeclaring(100000, 100000), CA_IMAGE_TOO_LARGE},
          {"tiff", TiffDeclaring(100000, 100000), CA_IMAGE_TOO_LARGE},
          {"bmp", BmpDeclaring(100000, 100000), CA_IMAGE_TOO_LARGE},
          {"bmp-top-down", BmpDeclaring(100000, -100000), CA_IMAGE_TOO_LARGE},
          {"ico", IcoDeclaring(100000, 100000), CA_IMAGE_TOO_LARGE},
          {"jpx", JpxDeclaring(100000, 100000), CA_IMAGE_TOO_LARGE},
          {"jpeg-65500", JpegDeclaring(65500, 65500), CA_IMAGE_TOO_LARGE},
          {"jpeg-65535", JpegDeclaring(65535, 65535), CA_IMAGE_TOO_LARGE},
          {"gif-65535", GifDeclaring(65535, 65535), CA_IMAGE_TOO_LARGE},
          // One pixel past 2^28.
          {"png-16384x16385", PngDeclaring(16384, 16385), CA_IMAGE_TOO_LARGE},
          {"tiff-268435457x1", TiffDeclaring(268435457, 1), CA_IMAGE_TOO_LARGE}};
}

std::vector<HeaderCase> ZeroSides() {
  return {{"png-width", PngDeclaring(0, 10), CA_IMAGE_TOO_LARGE},
          {"png-height", PngDeclaring(10, 0), CA_IMAGE_TOO_LARGE},
          {"tiff", TiffDeclaring(0, 10), CA_IMAGE_TOO_LARGE},
          {"bmp", BmpDeclaring(10, 0), CA_IMAGE_TOO_LARGE},
          {"jpx", JpxDeclaring(10, 0), CA_IMAGE_TOO_LARGE},
          {"jpeg", JpegDeclaring(0, 10), CA_IMAGE_TOO_LARGE},
          {"gif", GifDeclaring(0, 10), CA_IMAGE_TOO_LARGE}};
}

TEST(ImageHostileTest, OversizedOrEmptyHeadersAreRefusedWithoutAllocatingABitmap) {
  std::vector<HeaderCase> cases = OversizedHeaders(), zero = ZeroSides();
  cases.insert(cases.end(), zero.begin(), zero.end());
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    long before = CA_TestDibAllocationCount();
    Decoded decoded = Load(c.file);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.dib, nullptr);
    EXPECT_EQ(CA_TestDibAllocationCount(), before);
  }
}

// 16384 x 16384 is exactly 2^28 pixels: allowed. The data behind the header
// is one byte, so what comes back is a partial (all transparent) bitmap.
TEST(ImageHostileTest, TheLimitItselfIsAllowed) {
  long before = CA_TestDibAllocationCount();
  Decoded decoded = Load(PngDeclaring(16384, 16384));
  EXPECT_EQ(decoded.status, CA_IMAGE_CORRUPT);
  ASSERT_NE(decoded.dib, nullptr);
  EXPECT_EQ(decoded.dib->GetWidth(), 16384);
  EXPECT_EQ(decoded.dib->GetHeight(), 16384);
  EXPECT_EQ(decoded.size, CCA_Size(16384, 16384));
  EXPECT_EQ(CA_TestDibAllocationCount(), before + 1);
  const uint8_t* last = decoded.dib->GetBuffer() + (size_t)16383 * decoded.dib->GetPitch();
  EXPECT_TRUE(std::all_of(last, last + decoded.dib->GetPitch(), [](uint8_t b) { return b == 0; }));
}

TEST(ImageHostileTest, HeaderReadingReportsOversizedImagesWithoutDecodingThem) {
  ICA_ImageDecoder* decoder = CCA_CodecFactory().CreateImageDecoder(CA_IMAGE_TIFF);
  ASSERT_NE(decoder, nullptr);
  long before = CA_TestDibAllocationCount();
  Bytes file = TiffDeclaring(100000, 100000);
  ReaderPtr reader = MemoryReader(file);
  int width = 0, height = 0;
  EXPECT_EQ(decoder->ReadHeader(reader.get(), width, height), 1);
  EXPECT_EQ(width, 100000);
  EXPECT_EQ(height, 100000);
  int status = -1;
  EXPECT_EQ(decoder->Decode(reader.get(), status), nullptr);
  EXPECT_EQ(status, CA_IMAGE_TOO_LARGE);
  EXPECT_EQ(CA_TestDibAllocationCount(), before);
  decoder->Release();
}

Bytes Prefix(const Bytes& file, size_t length) { return Bytes(file.begin(), file.begin() + (long)length); }

std::vector<ImageFixture> AllFixtures() {
  std::vector<ImageFixture> fixtures = LosslessFixtures();
  for (JpegKind kind : {JpegKind::Rgb, JpegKind::Progressive, JpegKind::CmykAdobe})
    fixtures.push_back(JpegFixture(kind));
  fixtures.push_back(WebpLossyFixture());
  return fixtures;
}

TEST(ImageHostileTest, HalfAFileIsCorrupt) {
  for (const ImageFixture& fixture : AllFixtures()) {
    SCOPED_TRACE(fixture.name);
    // Its first frame, the image, lies wholly in the first half.
    if (fixture.name == "gif-offset-local-two-frames") continue;
    Decoded decoded = Load(Prefix(fixture.file, fixture.file.size() / 2));
    EXPECT_EQ(decoded.status, CA_IMAGE_CORRUPT);
    if (!decoded.dib) continue;
    EXPECT_EQ(decoded.dib->GetWidth(), fixture.expected.width);
    EXPECT_EQ(decoded.dib->GetHeight(), fixture.expected.height);
  }
}

ImageFixture Named(const std::vector<ImageFixture>& fixtures, const std::string& name) {
  for (const ImageFixture& fixture : fixtures)
    if (fixture.name == name) return fixture;
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

// A cut file gives back the rows it still holds, each whole and right, and
// leaves the others transparent; some cut must give such a partial bitmap.
TEST(ImageHostileTest, ATruncatedFileKeepsItsWholeRowsAndLeavesTheRestTransparent) {
  for (const ImageFixture& fixture : {Named(PngFixtures(), "png-rgba"), Named(BmpFixtures(), "bmp-8-palette"),
                                      Named(BmpFixtures(), "bmp-24-bottom-up"), Named(GifFixtures(), "gif-transparent")}) {
    SCOPED_TRACE(fixture.name);
    bool sawPartial = false;
    for (size_t length = 0; length < fixture.file.size(); ++length) {
      Decoded decoded = Load(Prefix(fixture.file, length));
      // Whole images (a PNG that lost only its end chunk) are checked below.
      if (!decoded.dib || decoded.status == CA_IMAGE_DECODED) continue;
      ASSERT_EQ(decoded.status, CA_IMAGE_CORRUPT);
      Pixels pixels = PixelsOf(decoded.dib.get());
      ASSERT_EQ(pixels.width, fixture.expected.width);
      ASSERT_EQ(pixels.height, fixture.expected.height);
      size_t rowBytes = (size_t)pixels.width * 4;
      int right = 0, empty = 0;
      for (int y = 0; y < pixels.height; ++y) {
        const uint8_t* row = pixels.At(0, y);
        bool isEmpty = std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 0; });
        bool isRight = std::equal(row, row + rowBytes, fixture.expected.At(0, y));
        ASSERT_TRUE(isEmpty || isRight) << "row " << y << " of prefix " << length;
        right += isRight && !isEmpty;
        empty += isEmpty && !isRight;
      }
      sawPartial |= right > 0 && empty > 0;
    }
    EXPECT_TRUE(sawPartial);
  }
}

// Every cut of every file: nothing but a status, and a decoder that claims
// success must have every pixel right.
TEST(ImageHostileTest, EveryPrefixEndsInAStatusAndNeverInFalseSuccess) {
  for (const ImageFixture& fixture : LosslessFixtures()) {
    SCOPED_TRACE(fixture.name);
    size_t step = std::max<size_t>(1, fixture.file.size() / 400);
    for (size_t length = 0; length < fixture.file.size(); length += step) {
      Decoded decoded = Load(Prefix(fixture.file, length), fixture.format);
      ASSERT_GE(decoded.status, CA_IMAGE_DECODED);
      ASSERT_LE(decoded.status, CA_IMAGE_TOO_LARGE);
      if (decoded.status == CA_IMAGE_DECODED) {
        ASSERT_TRUE(SamePixels(PixelsOf(decoded.dib.get()), fixture.expected)) << "prefix " << length;
      }
      if (decoded.dib) {
        ASSERT_EQ(decoded.size, CCA_Size(decoded.dib->GetWidth(), decoded.dib->GetHeight()));
      }
    }
  }
}

TEST(ImageHostileTest, FlippedBytesEndInAStatus) {
  for (const ImageFixture& fixture : AllFixtures()) {
    SCOPED_TRACE(fixture.name);
    size_t step = std::max<size_t>(1, fixture.file.size() / 150);
    for (size_t at = 0; at < fixture.file.size(); at += step)
      for (uint8_t value : {(uint8_t)(fixture.file[at] ^ 0xFF), (uint8_t)0, (uint8_t)0x7F}) {
        Bytes broken = fixture.file;
        broken[at] = value;
        Decoded decoded = Load(broken, fixture.format);
        ASSERT_GE(decoded.status, CA_IMAGE_DECODED) << "byte " << at;
        ASSERT_LE(decoded.status, CA_IMAGE_TOO_LARGE) << "byte " << at;
      }
  }
}

// Each allocation the decoders make through the library's allocator fails in
// turn: the result is the whole image or status 3, and nothing leaks.
TEST(ImageHostileTest, RunningOutOfMemoryGivesStatus3) {
  std::vector<ImageFixture> fixtures = {Named(PngFixtures(), "png-rgba"),       Named(GifFixtures(), "gif-transparent"),
                                        Named(TiffFixtures(), "tiff-rgb-strips"), Named(BmpFixtures(), "bmp-24-bottom-up"),
                                        Named(IcoFixtures(), "ico-png"),          JpegFixture(JpegKind::Rgb)};
  for (const ImageFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    bool decoded = false;
    for (long allowed = 0; allowed < 200 && !decoded; ++allowed) {
      Decoded result;
      {
        CA_ScopedAllocationFailure failure(allowed);
        result = Load(fixture.file);
      }
      if (result.status == CA_IMAGE_DECODED) {
        decoded = true;
        if (fixture.format != CA_IMAGE_JPEG) {
          EXPECT_TRUE(SamePixels(PixelsOf(result.dib.get()), fixture.expected));
        }
        continue;
      }
      EXPECT_EQ(result.status, CA_IMAGE_TOO_LARGE) << "after " << allowed << " allocations";
      EXPECT_EQ(result.dib, nullptr);
    }
    EXPECT_TRUE(decoded);
  }
}

}  // namespace
