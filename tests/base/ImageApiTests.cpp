// Format sniffing, the loader's stream, size and status contract, and the
// codec factory's image decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "ImageFixtures.h"
#include "base/image/CA_ImageTestHooks.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_CodecFactory.h"
#include "support/HostStreams.h"

namespace {

using namespace image_test;

// The length is passed explicitly because several signatures contain zero bytes, at which a C
// string would end.
Bytes Text(const char* text, size_t length) { return Bytes(text, text + length); }

TEST(ImageApiTest, SniffingTellsFormatsBySignatureOnly) {
  struct Case {
    const char* name;
    Bytes head;
    int format;
  };
  Bytes bmp = BmpDeclaring(4, 4), badBmp = bmp;
  // The info header starts with its own size right after the 14-byte file header, so this changes
  // the size's low byte. The leading "BM" must not be enough to make a bitmap.
  badBmp[14] = 41;  // no such info header
  Bytes seal = {0x30, 0x82, 0x42, 0x6F, 0x30, 0x82, 0x40, 0x05, 0x30, 0x13, 0x16, 0x02, 'E', 'S', 0x02, 0x01};
  // The first twelve bytes equal those of the seal above. Only what follows differs, so the shared
  // framing alone must not be taken for a seal.
  Bytes derNotSeal = {0x30, 0x82, 0x42, 0x6F, 0x30, 0x82, 0x40, 0x05, 0x30, 0x13, 0x16, 0x02, 'X', 'Y'};
  std::vector<Case> cases = {
      {"png", PngDeclaring(1, 1), CA_IMAGE_PNG},
      {"jpeg", Text("\xFF\xD8\xFF\xE0", 4), CA_IMAGE_JPEG},
      {"gif87", Text("GIF87a\1\0\1\0", 10), CA_IMAGE_GIF},
      {"gif89", Text("GIF89a\1\0\1\0", 10), CA_IMAGE_GIF},
      {"tiff-le", Text("II*\0", 4), CA_IMAGE_TIFF},
      {"tiff-be", Text("MM\0*", 4), CA_IMAGE_TIFF},
      {"bigtiff", Text("II+\0\x08\0\0\0", 8), CA_IMAGE_TIFF},
      {"jp2", Text("\0\0\0\x0CjP  \r\n\x87\n", 12), CA_IMAGE_JPX},
      {"j2k", JpxDeclaring(1, 1), CA_IMAGE_JPX},
      {"jbig2", Text("\x97JB2\r\n\x1a\n\1", 9), CA_IMAGE_JBIG2},
      {"webp", Text("RIFF\0\0\0\0WEBPVP8 ", 16), CA_IMAGE_WEBP},
      {"riff-not-webp", Text("RIFF\0\0\0\0WAVEfmt ", 16), CA_IMAGE_UNKNOWN},
      {"bmp", bmp, CA_IMAGE_BMP},
      {"bm-text", badBmp, CA_IMAGE_UNKNOWN},
      {"ico", IcoDeclaring(4, 4), CA_IMAGE_ICO},
      {"seal", seal, CA_IMAGE_ESL},
      {"der-not-seal", derNotSeal, CA_IMAGE_UNKNOWN},
      {"text", Text("<?xml version", 13), CA_IMAGE_UNKNOWN},
      {"short-png", Text("\x89PN", 3), CA_IMAGE_UNKNOWN},
      {"empty", {}, CA_IMAGE_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderPtr reader = MemoryReader(c.head);
    EXPECT_EQ(CA_GetImageFormat(reader.get()), c.format);
  }
  // A null reader gives the unknown format instead of being dereferenced.
  EXPECT_EQ(CA_GetImageFormat(nullptr), CA_IMAGE_UNKNOWN);
}

// An image that starts inside a larger stream: both calls read from the
// position and leave it there.
TEST(ImageApiTest, SniffingAndLoadingReadFromThePositionAndLeaveIt) {
  ImageFixture fixture = PngFixtures()[0];
  // The junk text is 21 characters long without its terminator, so the image starts at offset 21.
  Bytes stream(21 + fixture.file.size());
  std::memcpy(stream.data(), "junk before the image", 21);
  std::copy(fixture.file.begin(), fixture.file.end(), stream.begin() + 21);
  ReaderPtr reader = MemoryReader(stream);
  ASSERT_TRUE(reader->SetPosition(21));
  EXPECT_EQ(CA_GetImageFormat(reader.get()), CA_IMAGE_PNG);
  // The load below depends on this: had sniffing moved the position, loading would start after the
  // image's first bytes.
  EXPECT_EQ(reader->GetPosition(), 21);
  CCA_Size size;
  int status = -1;
  DibPtr dib(CA_LoadBitmapFromStream(reader.get(), 0, size, CCA_Rect(), status));
  EXPECT_EQ(status, CA_IMAGE_DECODED);
  EXPECT_TRUE(SamePixels(PixelsOf(dib.get()), fixture.expected));
  EXPECT_EQ(reader->GetPosition(), 21);
}

// A host stream that hands out no memory: the loader reads it.
class HostReader : public ofdkit_test::CursorStreamReader {
public:
  // The bytes are copied, so the reader does not depend on the lifetime of the vector it was
  // given.
  explicit HostReader(const Bytes& bytes) : m_Bytes(bytes) {}
  // Instances must be created with new, because releasing one deletes it.
  void Release() override { delete this; }
  int64_t GetSize() override { return (int64_t)m_Bytes.size(); }
  // Reads may come up short: with 100 bytes held, asking for 20 at offset 90 copies 10 and returns
  // 10. At or past the end the result is 0.
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    // This check also protects the subtraction below, which would wrap around for an offset beyond
    // the end.
    if (offset < 0 || (size_t)offset >= m_Bytes.size()) return 0;
    size = std::min(size, m_Bytes.size() - (size_t)offset);
    std::memcpy(buffer, m_Bytes.data() + offset, size);
    return size;
  }

private:
  Bytes m_Bytes;
};

TEST(ImageApiTest, StreamsThatHoldNoBytesAreReadWhole) {
  // The braced list holds copies of the three fixtures, so they stay valid for the whole loop even
  // though the vectors they came from are temporaries.
  for (const ImageFixture& fixture : {TiffFixtures()[0], GifFixtures()[1], JpxFixtures()[0]}) {
    SCOPED_TRACE(fixture.name);
    ReaderPtr reader(new HostReader(fixture.file));
    CCA_Size size;
    int status = -1;
    DibPtr dib(CA_LoadBitmapFromStream(reader.get(), 0, size, CCA_Rect(), status));
    EXPECT_EQ(status, CA_IMAGE_DECODED);
    EXPECT_TRUE(SamePixels(PixelsOf(dib.get()), fixture.expected));
  }
}

// The size asked for and the clip change nothing: the full image comes back
// and the size record says how large it is.
TEST(ImageApiTest, TheSizeRecordBecomesTheBitmapsSizeAndTheClipIsIgnored) {
  ImageFixture fixture = BmpFixtures()[0];
  ReaderPtr reader = MemoryReader(fixture.file);
  // The requests are too large, too small, zero and partly negative; none may influence the
  // result.
  for (CCA_Size asked : {CCA_Size(400, 400), CCA_Size(1, 1), CCA_Size(0, 0), CCA_Size(-5, 7)}) {
    // The loader writes into the size it is given, so each round passes a fresh copy and keeps the
    // request itself unchanged.
    CCA_Size size = asked;
    int status = -1;
    DibPtr dib(CA_LoadBitmapFromStream(reader.get(), 0, size, CCA_Rect(2, 2, 5, 4), status));
    EXPECT_EQ(status, CA_IMAGE_DECODED);
    EXPECT_EQ(size, CCA_Size(fixture.expected.width, fixture.expected.height));
    EXPECT_TRUE(SamePixels(PixelsOf(dib.get()), fixture.expected));
  }
  // No bitmap: the record stays as it was.
  Bytes unknown = Text("not an image at all", 19);
  ReaderPtr other = MemoryReader(unknown);
  CCA_Size size(400, 300);
  int status = -1;
  EXPECT_EQ(CA_LoadBitmapFromStream(other.get(), 0, size, CCA_Rect(), status), nullptr);
  // A caller that put its wanted size in the record still finds 400 by 300 there after a failed
  // load.
  EXPECT_EQ(size, CCA_Size(400, 300));
}

TEST(ImageApiTest, StatusTellsUnsupportedFromCorrupt) {
  struct Case {
    const char* name;
    Bytes file;
    int format;
    int status;
  };
  Bytes png = PngFixtures()[0].file;
  Bytes seal = {0x30, 0x82, 0x42, 0x6F, 0x30, 0x82, 0x40, 0x05, 0x30, 0x13, 0x16, 0x02, 'E', 'S', 0x02, 0x01};
  Bytes jbig2 = Text("\x97JB2\r\n\x1a\n\1\0\0\0\1", 13);
  // CA_IMAGE_UNKNOWN lets the loader sniff, and finding no usable decoder is unsupported. Once a
  // built-in decoder is named, bytes it can't read are corrupt. The empty stream shows both sides:
  // unsupported when sniffed, corrupt when PNG is forced.
  std::vector<Case> cases = {
      {"unknown bytes", Text("plain text, no image", 20), CA_IMAGE_UNKNOWN, CA_IMAGE_UNSUPPORTED},
      {"seal sniffed", seal, CA_IMAGE_UNKNOWN, CA_IMAGE_UNSUPPORTED},
      {"seal forced", png, CA_IMAGE_ESL, CA_IMAGE_UNSUPPORTED},
      {"no such code", png, 11, CA_IMAGE_UNSUPPORTED},
      {"negative code", png, -1, CA_IMAGE_UNSUPPORTED},
      {"empty", {}, CA_IMAGE_UNKNOWN, CA_IMAGE_UNSUPPORTED},
      {"empty forced", {}, CA_IMAGE_PNG, CA_IMAGE_CORRUPT},
  };
#ifndef OFDKIT_WITH_JBIG2
  // Sniffing recognises the signature in this build too, so the status reports a decoder that was
  // left out and not damaged data.
  cases.push_back({"jbig2 left out", jbig2, CA_IMAGE_UNKNOWN, CA_IMAGE_UNSUPPORTED});
#endif
  // The wrong decoder forced on a PNG finds it corrupt.
  for (int format : {CA_IMAGE_BMP, CA_IMAGE_GIF, CA_IMAGE_JPEG, CA_IMAGE_JPX, CA_IMAGE_TIFF, CA_IMAGE_WEBP, CA_IMAGE_ICO})
    cases.push_back({"png forced wrong", png, format, CA_IMAGE_CORRUPT});
  for (const Case& c : cases) {
    // The format number is part of the trace because the seven wrongly forced cases share one
    // name.
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.format));
    Decoded decoded = Load(c.file, c.format);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.dib, nullptr);
  }
  CCA_Size size;
  int status = -1;
  EXPECT_EQ(CA_LoadBitmapFromStream(nullptr, CA_IMAGE_PNG, size, CCA_Rect(), status), nullptr);
  // With a decoder named, a null stream gets the same status as an empty one.
  EXPECT_EQ(status, CA_IMAGE_CORRUPT);
}

// Cursors (icon type 2) are not sniffed as icons but decode when asked for.
TEST(ImageApiTest, ForcingAFormatDecodesWhatSniffingLeavesOut) {
  ImageFixture icon = IcoFixtures()[1];
  Bytes cursor = icon.file;
  // Byte 2 is the low byte of the type field. The image data stays untouched, so the icon's
  // expected pixels still apply to the cursor.
  cursor[2] = 2;
  EXPECT_EQ(Load(cursor).status, CA_IMAGE_UNSUPPORTED);
  Decoded decoded = Load(cursor, CA_IMAGE_ICO);
  EXPECT_EQ(decoded.status, CA_IMAGE_DECODED);
  EXPECT_TRUE(SamePixels(PixelsOf(decoded.dib.get()), icon.expected));
}

TEST(ImageApiTest, TheFactoryMakesOneDecoderPerBuiltInFormat) {
  CCA_CodecFactory factory;
  // The range runs past the built-in codes on both sides, so codes without a decoder are covered
  // as well.
  for (int format = -1; format <= 11; ++format) {
    SCOPED_TRACE(format);
    ICA_ImageDecoder* decoder = factory.CreateImageDecoder(format);
    // This relies on the built-in codes being contiguous from BMP to ICO. A code added between
    // them without a decoder would fail the assertion below.
    bool builtIn = format >= CA_IMAGE_BMP && format <= CA_IMAGE_ICO;
#ifndef OFDKIT_WITH_JBIG2
    builtIn = builtIn && format != CA_IMAGE_JBIG2;
#endif
    ASSERT_EQ(decoder != nullptr, builtIn);
    if (!decoder) continue;
    EXPECT_EQ(decoder->GetFormat(), format);
    // The caller owns the decoder and has to release it, even when it was used for nothing but its
    // format.
    decoder->Release();
  }
}

// Header reading gives each fixture's size and allocates no bitmap; one
// decoder serves several images in turn.
TEST(ImageApiTest, DecodersReadHeadersWithoutDecodingAndServeManyImages) {
  CCA_CodecFactory factory;
  for (const ImageFixture& fixture : LosslessFixtures()) {
    SCOPED_TRACE(fixture.name);
    ICA_ImageDecoder* decoder = factory.CreateImageDecoder(fixture.format);
    ASSERT_NE(decoder, nullptr);
    ReaderPtr reader = MemoryReader(fixture.file);
    // The count is taken after the decoder and the reader exist, so header reading is all that
    // happens between the two counts.
    long before = CA_TestDibAllocationCount();
    int width = -1, height = -1;
    EXPECT_EQ(decoder->ReadHeader(reader.get(), width, height), 1);
    EXPECT_EQ(CA_TestDibAllocationCount(), before);
    EXPECT_EQ(width, fixture.expected.width);
    EXPECT_EQ(height, fixture.expected.height);
    // The second round would fail if the decoder kept state from the first, or if decoding left
    // the reader where the image could no longer be found.
    for (int round = 0; round < 2; ++round) {
      int status = -1;
      DibPtr dib(decoder->Decode(reader.get(), status));
      EXPECT_EQ(status, CA_IMAGE_DECODED);
      EXPECT_TRUE(SamePixels(PixelsOf(dib.get()), fixture.expected));
    }
    Bytes other = Text("definitely not this format", 26);
    ReaderPtr wrong = MemoryReader(other);
    EXPECT_EQ(decoder->ReadHeader(wrong.get(), width, height), 0);
    // The width still held the fixture's value from the earlier call, so the failed read must have
    // reset it.
    EXPECT_EQ(width, 0);
    decoder->Release();
  }
}

TEST(ImageApiTest, ImagesDecodeOnSeveralThreadsAtOnce) {
  std::vector<ImageFixture> fixtures = LosslessFixtures();
  // JPEG is lossy, so its reference pixels come from libjpeg. They are computed before the threads
  // start, since from then on the threads share the fixtures by reference and must find them
  // unchanged.
  fixtures.push_back(JpegFixture(JpegKind::Progressive));
  Pixels jpeg = DecodeWithLibjpeg(fixtures.back().file);
  fixtures.back().expected = jpeg;
  std::vector<std::thread> threads;
  // Each thread increments its own element and the vector is not resized, so the counters need no
  // lock.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (size_t i = (size_t)t; i < fixtures.size() + (size_t)t; ++i) {
          // Thread t starts at fixture t and wraps around, so different formats overlap in time.
          // With ten fixtures, thread 3 would visit 3 to 9 and then 0 to 2.
          const ImageFixture& fixture = fixtures[i % fixtures.size()];
          Decoded decoded = Load(fixture.file);
          if (decoded.status != CA_IMAGE_DECODED || !SamePixels(PixelsOf(decoded.dib.get()), fixture.expected))
            ++failures[t];
        }
    });
  // Joining comes before the counters are read, and before the locals captured by the threads go
  // out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
