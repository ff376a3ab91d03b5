// Every image stream of the real-file corpus, read from the packages' zip
// entries: sniffed as its name says, and decoded to what libpng and libjpeg
// give for the same bytes.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "ImageFixtures.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "support/TestSupport.h"

namespace {

using namespace image_test;

// Maps the text after the last dot to a format, ignoring case. For "a.ofd:Doc/Image" that text is
// "ofd:doc/image", which is not in the table, so an entry without an extension counts as unknown.
int FormatOfName(std::string name) {
  // Taking unsigned char matters: std::tolower is undefined for negative values, which plain char
  // can give for non-ASCII names.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  static const std::map<std::string, int> formats = {
      {"png", CA_IMAGE_PNG},  {"jpg", CA_IMAGE_JPEG},  {"jpeg", CA_IMAGE_JPEG}, {"bmp", CA_IMAGE_BMP},
      {"gif", CA_IMAGE_GIF},  {"tif", CA_IMAGE_TIFF},  {"tiff", CA_IMAGE_TIFF}, {"jp2", CA_IMAGE_JPX},
      {"j2k", CA_IMAGE_JPX},  {"jb2", CA_IMAGE_JBIG2}, {"webp", CA_IMAGE_WEBP}, {"ico", CA_IMAGE_ICO},
      {"esl", CA_IMAGE_ESL}};
  size_t dot = name.rfind('.');
  auto found = dot == std::string::npos ? formats.end() : formats.find(name.substr(dot + 1));
  return found == formats.end() ? CA_IMAGE_UNKNOWN : found->second;
}

// libpng's simplified reader, which converts every PNG to 8-bit BGRA itself.
Pixels DecodeWithLibpng(const Bytes& file) {
  png_image image;
  // libpng expects a zeroed structure with the version set before reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  // The output format is chosen between reading the header and reading the pixels. The row stride
  // of 0 passed below means tightly packed rows.
  image.format = PNG_FORMAT_BGRA;
  Pixels pixels((int)image.width, (int)image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.bgra.data(), 0, nullptr)) return {};
  return pixels;
}

struct CorpusStream {
  // Serves as the trace label and also supplies the extension from which the expected format is
  // derived.
  std::string where;
  Bytes bytes;
};

std::vector<CorpusStream> CorpusStreams() {
  std::vector<CorpusStream> streams;
  for (const std::string& path : ofdkit_test::CorpusFiles()) {
    Bytes package = ofdkit_test::ReadFileBytes(path);
    ReaderPtr reader = MemoryReader(package);
    ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
    // A package that does not parse adds no streams and does not fail the test by itself.
    if (parser->Parse(reader.get()) == 0) {
      ICA_Zip* zip = parser->GetZip();
      // GetNextEntry moves the position on, so the continue statements below cannot repeat an
      // entry.
      for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
        std::string text = name.c_str();
        // The length check must precede the comparison, as size() - 4 would wrap around for
        // shorter names.
        if (entry->IsExcluded() || text.size() < 4 || text.compare(text.size() - 4, 4, ".xml") == 0) continue;
        ReaderPtr data(entry->GetDataReader());
        if (!data || !data->GetData()) continue;
        // The bytes are copied because the entry's reader goes away at the end of each pass. A
        // path without a slash is kept whole, since npos + 1 is 0.
        streams.push_back({path.substr(path.rfind('/') + 1) + ":" + text,
                           Bytes(data->GetData(), data->GetData() + data->GetSize())});
      }
    }
    parser->Release();
  }
  return streams;
}

TEST(ImageCorpusTest, EveryImageOfTheCorpusDecodes) {
  OFDKIT_REQUIRE_CORPUS();
  int images = 0;
  for (const CorpusStream& stream : CorpusStreams()) {
    SCOPED_TRACE(stream.where);
    ReaderPtr reader = MemoryReader(stream.bytes);
    int format = CA_GetImageFormat(reader.get());
    // Fonts, signed values and text are no images.
    ASSERT_EQ(format, FormatOfName(stream.where));
    if (format == CA_IMAGE_UNKNOWN) continue;
    Decoded decoded = Load(stream.bytes);
    if (format == CA_IMAGE_ESL) {
      EXPECT_EQ(decoded.status, CA_IMAGE_UNSUPPORTED);
      continue;
    }
#ifndef OFDKIT_WITH_JBIG2
    if (format == CA_IMAGE_JBIG2) {
      EXPECT_EQ(decoded.status, CA_IMAGE_UNSUPPORTED);
      EXPECT_EQ(decoded.dib, nullptr);
      continue;
    }
#endif
    // Seals and formats left out of the build have moved on by now, so the count covers images
    // that must decode.
    ++images;
    ASSERT_EQ(decoded.status, CA_IMAGE_DECODED);
    ASSERT_NE(decoded.dib, nullptr);
    EXPECT_EQ(decoded.size, CCA_Size(decoded.dib->GetWidth(), decoded.dib->GetHeight()));
    ICA_ImageDecoder* decoder = CCA_CodecFactory().CreateImageDecoder(format);
    int width = 0, height = 0;
    // Sniffing left the reader at its start, so the header can be read from the same one.
    EXPECT_EQ(decoder->ReadHeader(reader.get(), width, height), 1);
    EXPECT_EQ(CCA_Size(width, height), decoded.size);
    decoder->Release();
    Pixels pixels = PixelsOf(decoded.dib.get());
    // PNG and JPEG have an independent reference here; other formats are checked for status and
    // size alone.
    if (format == CA_IMAGE_PNG) {
      EXPECT_TRUE(SamePixels(pixels, DecodeWithLibpng(stream.bytes)));
    } else if (format == CA_IMAGE_JPEG) {
      EXPECT_TRUE(SamePixels(pixels, DecodeWithLibjpeg(stream.bytes)));
    }
  }
  // Without this, a corpus that yields no streams would pass with nothing checked.
  EXPECT_GT(images, 0);
}

}  // namespace
