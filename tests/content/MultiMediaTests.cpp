// Multimedia resources: what loading reads, image decoding through the
// document's cache (format from the bytes, else from the Format text), media
// that are no images, missing streams, threads asking at once, setters,
// created and stand-alone media, removal with the stream, released files,
// the image digest map and memory running out.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PageFixture.h"
#include "ResourceFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/PackageFixture.h"

using ofdkit_test::ZipFixtureEntry;
using res_test::LoadedDocument;
using res_test::ResourcePackage;

namespace {

using Rgb = std::function<uint32_t(int x, int y)>;

// 0x00RRGGBB of a test picture.
uint32_t Picture(int x, int y) { return uint32_t(x * 37 % 256) << 16 | uint32_t(y * 53 % 256) << 8 | (x + y) % 256; }

// Appends the low bytes first: 0x1234 in two bytes gives 34 12. It serves the header fields and,
// with three bytes, the pixels too.
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
}

// A 24-bit bottom-up bitmap file.
std::string Bmp(int width, int height, const Rgb& rgb = Picture) {
  // Rows are padded to a multiple of four bytes: a width of 7 needs 21 bytes and gets 24, a width
  // of 4 needs 12 and gets 12.
  const int pitch = (width * 3 + 3) & ~3;
  std::string file = "BM";
  // The whole file size: 54 bytes of headers, then the rows. A 4 x 4 picture gives 54 + 48 = 102,
  // which a test below checks through LoadStream.
  PutLe(file, 54 + pitch * height, 4);
  PutLe(file, 0, 4);
  PutLe(file, 54, 4);
  // The height is positive, which in this format means that the last row is stored first.
  for (uint32_t value : {40u, uint32_t(width), uint32_t(height)}) PutLe(file, value, 4);
  PutLe(file, 1, 2);
  PutLe(file, 24, 2);
  for (uint32_t value : {0u, uint32_t(pitch * height), 2835u, 2835u, 0u, 0u}) PutLe(file, value, 4);
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    // The low three bytes of 0x00RRGGBB come out as blue, green, red, the order a 24-bit bitmap
    // stores.
    for (int x = 0; x < width; ++x) PutLe(row, rgb(x, y), 3);
    row.resize(pitch, '\0');
    file += row;
  }
  return file;
}

// A grey baseline JPEG.
std::string Jpeg(int width, int height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The standard handler ends the process on a fatal libjpeg error, so this helper has no failure
  // path of its own.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows. Both out and size are final only
  // after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(width);
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x) row[x] = (unsigned char)(x * 8 + cinfo.next_scanline * 4);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string file(reinterpret_cast<char*>(out), size);
  // The memory destination leaves its buffer to the caller, so it is freed here once the bytes
  // have been copied.
  free(out);
  return file;
}

// A MultiMedia element naming a stream of the Res folder.
std::string Media(unsigned int id, const std::string& attributes, const std::string& file) {
  std::string xml = "<ofd:MultiMedia ID=\"" + std::to_string(id) + "\"" + attributes + ">";
  // An empty name leaves the MediaFile child out altogether. An empty MediaFile element has to be
  // written by hand, as one test does.
  if (!file.empty()) xml += "<ofd:MediaFile>" + file + "</ofd:MediaFile>";
  return xml + "</ofd:MultiMedia>";
}

// A document whose DocumentRes.xml holds the media, with the streams under
// Doc_0/Res.
std::vector<ZipFixtureEntry> MediaPackage(const std::string& media,
                                          const std::vector<std::pair<std::string, std::string>>& streams) {
  // The first argument is the content of the other resource file. With it empty, GetResDoc(0) is
  // DocumentRes.xml in the tests below.
  std::vector<ZipFixtureEntry> entries = ResourcePackage("", "<ofd:MultiMedias>" + media + "</ofd:MultiMedias>");
  for (const auto& stream : streams) entries.push_back({"Doc_0/Res/" + stream.first, stream.second, 0});
  return entries;
}

::testing::AssertionResult HasPicture(const CCA_Dib* dib, int width, int height, const Rgb& rgb = Picture) {
  if (!dib) return ::testing::AssertionFailure() << "no bitmap";
  if (dib->GetWidth() != width || dib->GetHeight() != height)
    return ::testing::AssertionFailure() << dib->GetWidth() << " x " << dib->GetHeight();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Bitmaps are expected top row first, with four bytes a pixel in the order blue, green, red,
      // alpha. The step between rows is the bitmap's own pitch.
      const uint8_t* pixel = dib->GetBuffer() + y * dib->GetPitch() + x * 4;
      const uint32_t expected = rgb(x, y);
      // The red byte is compared with all that is left above bit 16, so an expected colour must
      // not use its top eight bits. Alpha must be 255 since the sources have none.
      if (pixel[0] != (expected & 0xFF) || pixel[1] != (expected >> 8 & 0xFF) || pixel[2] != expected >> 16 ||
          pixel[3] != 255)
        return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// The element's Type and Format attributes and MediaFile children, as
// "Type|Format|file,file"; "-" for an attribute it lacks.
std::string Written(ICA_XMLNode* element) {
  std::string text;
  for (const char* name : {"Type", "Format"}) {
    // A missing attribute gives a null pointer and is shown as a dash, which keeps it apart from
    // an attribute with empty text.
    const char* value = element->FindAttr(name);
    text += std::string(value ? value : "-") + "|";
  }
  for (int i = 0; i < element->CountElements("MediaFile"); ++i)
    text += (i ? "," : "") + std::string(element->GetElement("MediaFile", i)->GetText().c_str());
  return text;
}

// The IDs of the elements of the file's MultiMedias groups, in order.
std::vector<unsigned int> GroupIDs(COFD_Res* file) {
  // Shows both what a removal left behind and where a created element was put, since the IDs keep
  // their order in the file.
  std::vector<unsigned int> ids;
  ICA_XMLNode* root = file->GetRootNode();
  for (int g = 0; g < root->CountElements("MultiMedias"); ++g) {
    ICA_XMLNode* group = root->GetElement("MultiMedias", g);
    for (int i = 0; i < group->CountChildren(); ++i) ids.push_back(group->GetChild(i)->GetAttrInteger("ID"));
  }
  return ids;
}

}  // namespace

TEST(MultiMediaLoad, TypeFormatAndMediaFileAsWritten) {
  struct Case {
    unsigned int id;
    std::string attributes;
    std::string file;
    OFD_MultiMediaType type;
    std::string format;
    std::string location;
  } cases[] = {
      {1, "", "a.png", OFD_MULTIMEDIA_IMAGE, "", "/Doc_0/Res/a.png"},
      {2, " Type=\"Image\" Format=\"PnG\"", "sub/b.png", OFD_MULTIMEDIA_IMAGE, "PnG", "/Doc_0/Res/sub/b.png"},
      {3, " Type=\"Audio\" Format=\"mp3\"", "c.mp3", OFD_MULTIMEDIA_AUDIO, "mp3", "/Doc_0/Res/c.mp3"},
      {4, " Type=\"Sound\"", "/d.wav", OFD_MULTIMEDIA_AUDIO, "", "/d.wav"},
      // Only the exact case names a kind.
      {5, " Type=\"sound\"", "e", OFD_MULTIMEDIA_IMAGE, "", "/Doc_0/Res/e"},
      {6, " Type=\"Video\"", "../f.avi", OFD_MULTIMEDIA_VIDEO, "", "/Doc_0/f.avi"},
      {7, " Type=\"video\"", "", OFD_MULTIMEDIA_IMAGE, "", ""},
      {500, " Type=\"Movie\"", "g", OFD_MULTIMEDIA_IMAGE, "", "/Doc_0/Res/g"},
  };
  std::string media;
  for (const Case& c : cases) media += Media(c.id, c.attributes, c.file);
  // No streams are stored: reading the attributes and resolving the location must work without the
  // file being there.
  LoadedDocument loaded(MediaPackage(media, {}));
  ASSERT_EQ(loaded.result, 0);
  // Still 100 although the XML holds ID 500: the IDs of resources not loaded yet do not count.
  EXPECT_EQ(loaded->GetMaxUnitID(), 100u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    COFD_MultiMedia* multiMedia = loaded->LoadMultiMediaByID(c.id);
    ASSERT_NE(multiMedia, nullptr);
    // A second request must give the same object, not a second one for the same element.
    EXPECT_EQ(loaded->LoadMultiMediaByID(c.id), multiMedia);
    EXPECT_EQ(multiMedia->GetID(), c.id);
    EXPECT_EQ(multiMedia->GetType(), OFD_RESOURCE_MULTIMEDIA);
    EXPECT_EQ(multiMedia->GetMMType(), c.type);
    EXPECT_EQ(multiMedia->GetFormat(), c.format.c_str());
    EXPECT_EQ(multiMedia->GetMediaFile(), c.location.c_str());
  }
  // Loading a resource raises MaxUnitID past its ID.
  EXPECT_EQ(loaded->GetMaxUnitID(), 501u);
  EXPECT_EQ(loaded->LoadMultiMediaByID(8), nullptr);
  // Reading must not mark the file as changed.
  EXPECT_EQ(loaded->GetResDoc(0)->IsModified(), 0);
}

TEST(MultiMediaImage, DecodesOnceAndServesTheCacheAfter) {
  LoadedDocument loaded(MediaPackage(Media(10, "", "p.bmp"), {{"p.bmp", Bmp(7, 5)}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_MultiMedia* media = loaded->LoadMultiMediaByID(10);
  ASSERT_NE(media, nullptr);
  // Set to a value that no decode reports, here and again before the second request, so each call
  // has to write its own status.
  int status = -1;
  const CCA_Dib* first = media->LoadImageW(CCA_Size(70, 50), CCA_Rect(0, 0, 3, 3), status);
  EXPECT_EQ(status, CA_IMAGE_DECODED);
  // Decoded whole at its own size, whatever size and clip were asked for.
  EXPECT_TRUE(HasPicture(first, 7, 5));
  // The cache counts four bytes a pixel: 7 * 5 * 4 = 140.
  EXPECT_EQ(loaded->GetImageCacheSize(), 7 * 5 * 4);
  status = -1;
  const CCA_Dib* second = media->LoadImageW(CCA_Size(1000, 1000), CCA_Rect(), status);
  EXPECT_EQ(second, first);
  EXPECT_EQ(status, CA_IMAGE_DECODED);
  // Both requests returned the same bitmap and each took a hold on it, so it needs two CloseImage
  // calls before it can be freed.
  media->CloseImage(second);
  media->CloseImage(first);
  // Nobody holds it now: a clear frees it.
  loaded->ClearImageRenderCaches(false);
  EXPECT_EQ(loaded->GetImageCacheSize(), 0);
  // The stream was found, so the missing part bit must stay clear.
  EXPECT_EQ(loaded.ErrorBits() & OFD_PARSE_PARTMISSING, 0);
}

TEST(MultiMediaImage, PagesFindTheirOwnAndTheDocumentsMediaAndReleaseWhatNobodyHolds) {
  std::vector<ZipFixtureEntry> entries =
      page_test::OnePage(ofdkit_test::OFDPart("Page",
                                              "<ofd:Area><ofd:PhysicalBox>0 0 10 10</ofd:PhysicalBox></ofd:Area>"
                                              "<ofd:PageRes>PageRes.xml</ofd:PageRes>"),
                         "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>");
  entries.push_back({"Doc_0/Pages/Page_0/PageRes.xml",
                     res_test::ResXml("<ofd:MultiMedias>" + Media(12, "", "own.bmp") + "</ofd:MultiMedias>")});
  entries.push_back({"Doc_0/Pages/Page_0/Res/own.bmp", Bmp(2, 1), 0});
  entries.push_back({"Doc_0/DocumentRes.xml", res_test::ResXml("<ofd:MultiMedias>" + Media(10, "", "a.bmp") +
                                                               Media(11, "", "b.bmp") + "</ofd:MultiMedias>")});
  entries.push_back({"Doc_0/Res/a.bmp", Bmp(3, 3), 0});
  entries.push_back({"Doc_0/Res/b.bmp", Bmp(4, 4), 0});
  page_test::LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  page_test::TestPage page;
  ASSERT_EQ(page.LoadPage(loaded.get(), loaded->GetPage(0)), 1);
  ASSERT_EQ(page.ParseContents(), 1);
  COFD_MultiMedia* held = page.LoadMultiMediaByID(10);
  COFD_MultiMedia* given = page.LoadMultiMediaByID(11);
  ASSERT_NE(held, nullptr);
  // The page has no media 10 of its own, so the request reaches the document and gives the
  // document's object.
  EXPECT_EQ(held, loaded->LoadMultiMediaByID(10));
  // The page's own media resolve against its own file and cache their
  // bitmaps in the document.
  COFD_MultiMedia* own = page.LoadMultiMediaByID(12);
  ASSERT_NE(own, nullptr);
  // The lookup goes one way: the document does not see media that only a page's resource file
  // declares.
  EXPECT_EQ(loaded->LoadMultiMediaByID(12), nullptr);
  EXPECT_EQ(own->GetMediaFile(), "/Doc_0/Pages/Page_0/Res/own.bmp");
  int status = -1;
  // Given back at once, the bitmap stays in the document's cache with no holder until
  // ReleaseCachedImage drops it.
  own->CloseImage(own->LoadImageW(CCA_Size(), CCA_Rect(), status));
  EXPECT_EQ(status, CA_IMAGE_DECODED);
  page.ReleaseCachedImage();
  EXPECT_EQ(loaded->GetImageCacheSize(), 0);
  const CCA_Dib* kept = held->LoadImageW(CCA_Size(), CCA_Rect(), status);
  given->CloseImage(given->LoadImageW(CCA_Size(), CCA_Rect(), status));
  // One bitmap of 3 x 3 and one of 4 x 4, so 25 pixels or 100 bytes. The first is held and the
  // second already given back.
  EXPECT_EQ(loaded->GetImageCacheSize(), (9 + 16) * 4);
  page.ReleaseCachedImage();
  // Only the bitmap nobody holds is dropped, leaving 36 bytes. Freeing the held one would leave
  // kept dangling for the check that follows.
  EXPECT_EQ(loaded->GetImageCacheSize(), 9 * 4);
  EXPECT_TRUE(HasPicture(kept, 3, 3));
  held->CloseImage(kept);
  page.ReleaseCachedImage();
  EXPECT_EQ(loaded->GetImageCacheSize(), 0);
}

// The bytes of a JPEG with a stray byte after its start marker: libjpeg reads
// it whole, but no signature matches, so only the Format text can send it to
// the JPEG decoder.
TEST(MultiMediaImage, FormatTextDecidesWhenTheBytesTellNothing) {
  std::string unsniffable = Jpeg(16, 8);
  // Offset 2 lies just past the two-byte start marker.
  unsniffable.insert(2, 1, '\0');
  std::string bmp = Bmp(2, 2);
  struct Case {
    std::string format;
    std::string stream;
    int status;
    int width;
  } cases[] = {
      {"JPG", "u.jpg", CA_IMAGE_DECODED, 16},
      {"jpe", "u.jpg", CA_IMAGE_DECODED, 16},
      {"JPEG", "u.jpg", CA_IMAGE_DECODED, 16},
      // Another decoder finds no image of its kind in the bytes.
      {"PNG", "u.jpg", CA_IMAGE_CORRUPT, 0},
      {"Tif", "u.jpg", CA_IMAGE_CORRUPT, 0},
      // Formats the library does not decode, or none at all.
      {"esl", "u.jpg", CA_IMAGE_UNSUPPORTED, 0},
      {"mp4", "u.jpg", CA_IMAGE_UNSUPPORTED, 0},
      {"", "u.jpg", CA_IMAGE_UNSUPPORTED, 0},
      // Bytes that tell their format win over the text.
      {"PNG", "b.bmp", CA_IMAGE_DECODED, 2},
  };
  // Each case has a stream of its own: the cache keys bitmaps by location.
  std::string media;
  std::vector<std::pair<std::string, std::string>> streams;
  unsigned int id = 10;
  for (const Case& c : cases) {
    // The number goes in front so the ending stays as the case gives it, as in 10u.jpg and
    // 11u.jpg.
    const std::string name = std::to_string(id) + c.stream;
    media += Media(id++, c.format.empty() ? "" : " Format=\"" + c.format + "\"", name);
    streams.push_back({name, c.stream == "u.jpg" ? unsniffable : bmp});
  }
  LoadedDocument loaded(MediaPackage(media, streams));
  ASSERT_EQ(loaded.result, 0);
  // Counting starts again at 10, so the IDs meet the cases in the order in which the elements were
  // written.
  id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.stream);
    COFD_MultiMedia* multiMedia = loaded->LoadMultiMediaByID(id++);
    ASSERT_NE(multiMedia, nullptr);
    int status = -1;
    const CCA_Dib* dib = multiMedia->LoadImageW(CCA_Size(), CCA_Rect(), status);
    EXPECT_EQ(status, c.status);
    // A case without a bitmap has width 0, so this one check covers both the null result and the
    // decoded size.
    EXPECT_EQ(dib ? dib->GetWidth() : 0, c.width);
    multiMedia->CloseImage(dib);
  }
}

TEST(MultiMediaImage, MediaThatAreNotImagesDecodeNothing) {
  // The audio and video media name the image's own stream, so a cached
  // bitmap under that key would be found if the cache were asked.
  LoadedDocument loaded(MediaPackage(
      Media(10, "", "p.bmp") + Media(11, " Type=\"Sound\"", "p.bmp") + Media(12, " Type=\"Video\"", "p.bmp"),
      {{"p.bmp", Bmp(4, 4)}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_MultiMedia* image = loaded->LoadMultiMediaByID(10);
  int status = -1;
  // Kept open through the loop, so the cache holds a bitmap under the location that the other two
  // media name as well.
  const CCA_Dib* cached = image->LoadImageW(CCA_Size(), CCA_Rect(), status);
  ASSERT_NE(cached, nullptr);
  for (unsigned int id : {11u, 12u}) {
    COFD_MultiMedia* media = loaded->LoadMultiMediaByID(id);
    ASSERT_NE(media, nullptr);
    status = -1;
    EXPECT_EQ(media->LoadImageW(CCA_Size(), CCA_Rect(), status), nullptr) << id;
    EXPECT_EQ(status, CA_IMAGE_UNSUPPORTED) << id;
    // Closing leaves the bitmap alone: it is still cached and held.
    media->CloseImage(cached);
    // The stream itself is available for every kind of media. Each call gives a reader that the
    // caller has to release.
    ICA_StreamReader* stream = media->LoadStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 54 + 4 * 12);
    stream->Release();
  }
  // A clear must pass over a bitmap that is still held. Had CloseImage on the audio or video media
  // dropped the hold, this would free it and the next check would read freed memory.
  loaded->ClearImageRenderCaches(false);
  EXPECT_TRUE(HasPicture(cached, 4, 4));
  image->CloseImage(cached);
}

TEST(MultiMediaImage, MissingStreamsGiveNullAndTheMissingPartBit) {
  // Three ways to have no stream: a name with nothing stored under it, no MediaFile child, and an
  // empty one.
  const std::string media[] = {
      Media(10, "", "absent.png"),
      Media(11, "", ""),
      "<ofd:MultiMedia ID=\"12\"><ofd:MediaFile/></ofd:MultiMedia>",
  };
  for (unsigned int i = 0; i < 3; ++i) {
    SCOPED_TRACE(media[i]);
    // Each case gets its own document, so a bit set by one cannot satisfy the next.
    LoadedDocument loaded(MediaPackage(media[i], {}));
    ASSERT_EQ(loaded.result, 0);
    // Loading the document does not look for the streams. The bit appears only once a media is
    // asked for its image.
    ASSERT_EQ(loaded.ErrorBits() & OFD_PARSE_PARTMISSING, 0);
    COFD_MultiMedia* multiMedia = loaded->LoadMultiMediaByID(10 + i);
    ASSERT_NE(multiMedia, nullptr);
    int status = -1;
    EXPECT_EQ(multiMedia->LoadImageW(CCA_Size(), CCA_Rect(), status), nullptr);
    EXPECT_EQ(status, CA_IMAGE_CORRUPT);
    EXPECT_EQ(loaded.ErrorBits() & OFD_PARSE_PARTMISSING, int(OFD_PARSE_PARTMISSING));
    EXPECT_EQ(multiMedia->LoadStream(), nullptr);
  }
}

TEST(MultiMediaImage, RefusedAndPartialBitmapsAreHandedOutUncached) {
  std::string truncated = Bmp(8, 8);
  // An 8 x 8 picture has 192 bytes of rows, so 152 are left: six full rows and a third of another.
  // Since rows are stored last first, the top of the picture is what is lost.
  truncated.resize(truncated.size() - 40);
  LoadedDocument loaded(MediaPackage(Media(10, "", "big.bmp") + Media(11, "", "cut.bmp"),
                                     {{"big.bmp", Bmp(4, 4)}, {"cut.bmp", truncated}}));
  ASSERT_EQ(loaded.result, 0);
  // A 4 x 4 bitmap takes 64 bytes, well over these limits, so the cache refuses it.
  loaded->SetImageCacheLimit(4, 4);
  for (unsigned int id : {10u, 11u}) {
    COFD_MultiMedia* media = loaded->LoadMultiMediaByID(id);
    int status = -1;
    const CCA_Dib* first = media->LoadImageW(CCA_Size(), CCA_Rect(), status);
    ASSERT_NE(first, nullptr) << id;
    // A cut stream still gives a bitmap, but with the corrupt status. A caller has to look at the
    // status as well as the pointer to know that the picture is complete.
    EXPECT_EQ(status, id == 10 ? CA_IMAGE_DECODED : CA_IMAGE_CORRUPT) << id;
    // Asked while the first is still open, so the two addresses can differ only because there are
    // two bitmaps, and not by chance of reuse.
    const CCA_Dib* second = media->LoadImageW(CCA_Size(), CCA_Rect(), status);
    // Each request decodes anew; each bitmap is freed when given back.
    EXPECT_NE(second, first) << id;
    EXPECT_EQ(loaded->GetImageCacheSize(), 0) << id;
    // Uncached bitmaps go through the same CloseImage as cached ones, and each has to be given
    // back once.
    media->CloseImage(first);
    media->CloseImage(second);
  }
}

TEST(MultiMediaImage, ThreadsAskingAtOnceShareOneDecode) {
  LoadedDocument loaded(MediaPackage(Media(10, "", "p.bmp"), {{"p.bmp", Bmp(640, 480)}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_MultiMedia* media = loaded->LoadMultiMediaByID(10);
  ASSERT_NE(media, nullptr);
  constexpr int kThreads = 8;
  // Each thread writes only its own element of the two vectors, so they need no lock. They are
  // read after the joins.
  std::vector<const CCA_Dib*> bitmaps(kThreads, nullptr);
  std::vector<int> statuses(kThreads, -1);
  // A start gate: each thread counts itself off and spins until the count is zero, so that the
  // eight requests fall as close together as possible.
  std::atomic<int> waiting(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes it while the threads run. The rest
    // is shared by reference and outlives the joins.
    threads.emplace_back([&, i] {
      for (--waiting; waiting > 0;) std::this_thread::yield();
      bitmaps[i] = media->LoadImageW(CCA_Size(640, 480), CCA_Rect(), statuses[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(bitmaps[i], bitmaps[0]) << i;
    EXPECT_EQ(statuses[i], CA_IMAGE_DECODED) << i;
  }
  // The bytes of a single bitmap: a second decode kept in the cache would raise the figure.
  EXPECT_EQ(loaded->GetImageCacheSize(), 640 * 480 * 4);
  // One closing for each of the eight requests. With one too few, the clear below would leave the
  // bitmap in the cache.
  for (const CCA_Dib* dib : bitmaps) media->CloseImage(dib);
  loaded->ClearImageRenderCaches(false);
  EXPECT_EQ(loaded->GetImageCacheSize(), 0);
}

TEST(MultiMediaEdit, SettersWriteTheElementAndStandAloneMediaKeepThemInMemory) {
  LoadedDocument loaded(MediaPackage(Media(10, " Format=\"PNG\"", "a.png"), {}));
  ASSERT_EQ(loaded.result, 0);
  COFD_MultiMedia* media = loaded->LoadMultiMediaByID(10);
  ASSERT_NE(media, nullptr);
  // The element is looked at directly, to show that the setters change the XML and not just the
  // object.
  ICA_XMLNode* element = media->GetXMLNode();
  media->SetMMType(OFD_MULTIMEDIA_AUDIO);
  // An empty format removes the attribute, which Written shows as a dash.
  media->SetFormat("");
  // Setters take a location from the package root and write it relative to the file's resource
  // folder, so /Doc_0/Res/sound/b.wav becomes sound/b.wav.
  media->SetMediaFile("/Doc_0/Res/sound/b.wav");
  EXPECT_EQ(Written(element), "Audio|-|sound/b.wav");
  media->SetMMType(OFD_MultiMediaType(7));
  // A kind outside the three named ones is kept in the object as given.
  EXPECT_EQ(media->GetMMType(), 7);
  media->SetMMType(OFD_MULTIMEDIA_VIDEO);
  media->SetFormat("avi");
  // Not an absolute location: no MediaFile child is left.
  media->SetMediaFile("");
  EXPECT_EQ(Written(element), "Video|avi|");
  // Outside the resource folder the written path climbs first: from /Doc_0/Res, the location
  // /Doc_0/c.avi is ../c.avi.
  media->SetMediaFile("/Doc_0/c.avi");
  EXPECT_EQ(media->GetMediaFile(), "/Doc_0/c.avi");
  EXPECT_EQ(Written(element), "Video|avi|../c.avi");
  EXPECT_EQ(loaded->GetResDoc(0)->IsModified(), 1);

  // Taken before the stamp is made and compared at the end, to show that neither the stamp nor its
  // clone joins the document's resources.
  const int indexed = loaded->GetResourceCount();
  // The caller owns a stamp media, hence the smart pointer. Media found by ID stay with the
  // document and must not be deleted here.
  std::unique_ptr<COFD_MultiMedia> stamp(COFD_MultiMedia::CreateForStamp(loaded.get()));
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->GetID(), 0u);
  // Without an element the setters below have nothing to write to, so the values live in the
  // object alone.
  EXPECT_EQ(stamp->GetXMLNode(), nullptr);
  EXPECT_EQ(stamp->GetResourceContrainer(), loaded.get());
  EXPECT_EQ(stamp->GetMMType(), OFD_MULTIMEDIA_IMAGE);
  EXPECT_EQ(stamp->IsRuntime(), 0);
  stamp->SetFormat("esl");
  stamp->SetMediaFile("/Doc_0/Signs/Sign_0/Seal.esl");
  stamp->SetSignedVMediaFile("/Doc_0/Signs/Sign_0/SignedValue.dat");
  stamp->SetSealImageFormat("png");
  // The clone is the caller's too. It has to carry over the four texts, since there is no element
  // to read them from again.
  std::unique_ptr<COFD_MultiMedia> clone(stamp->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone.get(), stamp.get());
  EXPECT_EQ(clone->GetID(), 0u);
  EXPECT_EQ(clone->GetXMLNode(), nullptr);
  EXPECT_EQ(clone->GetFormat(), "esl");
  EXPECT_EQ(clone->GetMediaFile(), "/Doc_0/Signs/Sign_0/Seal.esl");
  EXPECT_EQ(clone->GetSignedVMediaFile(), "/Doc_0/Signs/Sign_0/SignedValue.dat");
  EXPECT_EQ(clone->GetSealImageFormat(), "png");
  EXPECT_EQ(loaded->GetResourceCount(), indexed);
}

// A seal container is no image the library decodes, whatever its Format says.
TEST(MultiMediaEdit, StampMediaOfASealGiveUnsupported) {
  // The literal is split because a hexadecimal escape takes every hexadecimal digit that follows:
  // joined, the E of ES would become part of the escape before it.
  const std::string seal(
      "\x30\x0A\x30\x08\x30\x06\x16\x02"
      "ES\x02\x01",
      12);
  // No element names the stream. The stamp reaches it through the location set below.
  LoadedDocument loaded(MediaPackage("", {{"seal.esl", seal}}));
  ASSERT_EQ(loaded.result, 0);
  std::unique_ptr<COFD_MultiMedia> stamp(COFD_MultiMedia::CreateForStamp(loaded.get()));
  stamp->SetFormat("esl");
  stamp->SetMediaFile("/Doc_0/Res/seal.esl");
  int status = -1;
  EXPECT_EQ(stamp->LoadImageW(CCA_Size(), CCA_Rect(), status), nullptr);
  EXPECT_EQ(status, CA_IMAGE_UNSUPPORTED);
}

TEST(MultiMediaEdit, CreatedMediaJoinTheirFileAndDecodeTheStreamTheyName) {
  LoadedDocument loaded(MediaPackage(Media(10, "", "a.bmp"), {}));
  ASSERT_EQ(loaded.result, 0);
  COFD_MultiMedia* media = COFD_MultiMedia::Create(loaded.get(), 0);
  ASSERT_NE(media, nullptr);
  // The next ID after the document's MaxUnitID of 100, and not the one after 10, the highest ID
  // among the media in the file.
  EXPECT_EQ(media->GetID(), 101u);
  EXPECT_EQ(loaded->LoadMultiMediaByID(101), media);
  COFD_Res* file = loaded->GetResDoc(0);
  EXPECT_EQ(file->GetResLoc(), "/Doc_0/DocumentRes.xml");
  const std::string bmp = Bmp(3, 2);
  ICA_StreamReader* data =
      ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
  CCA_String location = file->AddImageBmp_AN(data, CA_ZIP_STORED);
  // The test's own reference can go at once: the decode below still finds the stored stream.
  data->Release();
  EXPECT_EQ(location, "/Doc_0/Res/image_101.bmp");
  media->SetMediaFile(location);
  // Neither kind nor format was set, so the new element has no such attributes and the kind must
  // come from the bytes.
  EXPECT_EQ(Written(media->GetXMLNode()), "-|-|image_101.bmp");
  // The new element goes into the group that is already there, not into a second one.
  EXPECT_EQ(media->GetXMLNode()->GetParent(), file->GetRootNode()->GetElement("MultiMedias"));
  int status = -1;
  const CCA_Dib* dib = media->LoadImageW(CCA_Size(), CCA_Rect(), status);
  EXPECT_EQ(status, CA_IMAGE_DECODED);
  EXPECT_TRUE(HasPicture(dib, 3, 2));
  media->CloseImage(dib);
  // The created element comes after the existing one.
  EXPECT_EQ(GroupIDs(file), (std::vector<unsigned int>{10, 101}));
}

TEST(MultiMediaRemove, TheStreamGoesWithItsLastUser) {
  // Media 12 and 13 write their paths differently, but both resolve to /Doc_0/Res/unloaded.bmp.
  // Whether a stream is shared has to be judged by the resolved location.
  LoadedDocument loaded(MediaPackage(Media(10, "", "shared.bmp") + Media(11, "", "shared.bmp") +
                                         Media(12, "", "unloaded.bmp") + Media(13, "", "../Res/unloaded.bmp") +
                                         Media(14, " Type=\"Audio\"", ""),
                                     {{"shared.bmp", Bmp(2, 2)}, {"unloaded.bmp", Bmp(2, 2)}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_Package* package = loaded.package();
  COFD_Res* file = loaded->GetResDoc(0);
  COFD_MultiMedia* first = loaded->LoadMultiMediaByID(10);
  COFD_MultiMedia* second = loaded->LoadMultiMediaByID(11);
  COFD_MultiMedia* third = loaded->LoadMultiMediaByID(12);
  // Gives 1 when another media names the same stream. The media asked about does not count, as the
  // 0 for the second one shows once the first is gone.
  EXPECT_EQ(loaded->FindMeidaFile(first), 1);
  // An element not loaded yet names the same stream under another text.
  EXPECT_EQ(loaded->FindMeidaFile(third), 1);
  // A media without a file shares nothing, even if others have none either.
  EXPECT_EQ(loaded->FindMeidaFile(loaded->LoadMultiMediaByID(14)), 0);
  EXPECT_EQ(loaded->FindMeidaFile(nullptr), 0);

  // The file is asked first and the document second, because the pointer is still needed for the
  // second call. After that it is not used again.
  file->RemoveMultiMedia(first);
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/shared.bmp"), 1);
  loaded->RemoveMultiMedia(first);
  EXPECT_EQ(loaded->FindMeidaFile(second), 0);
  file->RemoveMultiMedia(second);
  // The second media was the last user, so its stream leaves the package along with the element.
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/shared.bmp"), 0);
  file->RemoveMultiMedia(third);
  loaded->RemoveMultiMedia(third);
  // Media 13 has not been loaded but still names the stream. Deleting it here would leave that
  // element pointing at nothing.
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/unloaded.bmp"), 1);
  EXPECT_EQ(GroupIDs(file), (std::vector<unsigned int>{13, 14}));
  // The last user of the stream goes here. Media 14 has no stream, and its removal empties the
  // group.
  file->RemoveMultiMedia(loaded->LoadMultiMediaByID(13));
  file->RemoveMultiMedia(loaded->LoadMultiMediaByID(14));
  EXPECT_EQ(package->ExistStream("/Doc_0/Res/unloaded.bmp"), 0);
  // The group went with its last member.
  EXPECT_EQ(file->GetRootNode()->GetElement("MultiMedias"), nullptr);
}

// Generated stream names repeat once a stream is gone; the bitmaps of the
// removed media must not stand in for the new stream's.
TEST(MultiMediaRemove, AStreamStoredAgainUnderAFreedNameIsDecodedAfresh) {
  LoadedDocument loaded(MediaPackage("", {}));
  ASSERT_EQ(loaded.result, 0);
  COFD_Res* file = loaded->GetResDoc(0);
  // Creates a media and stores its picture under the same wished name each time, so that the
  // second call gets the name that the removal has freed.
  auto add = [&](const std::string& bmp) {
    COFD_MultiMedia* media = COFD_MultiMedia::Create(loaded.get(), 0);
    ICA_StreamReader* data =
        ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
    media->SetMediaFile(file->AddStream("pic.bmp", data, CA_ZIP_STORED));
    data->Release();
    return media;
  };
  COFD_MultiMedia* old = add(Bmp(2, 2));
  int status = -1;
  old->CloseImage(old->LoadImageW(CCA_Size(), CCA_Rect(), status));
  // Four pixels at four bytes. The bitmap was given back but stays cached, which is the state the
  // removal has to deal with.
  ASSERT_EQ(loaded->GetImageCacheSize(), 16);
  file->RemoveMultiMedia(old);
  loaded->RemoveMultiMedia(old);
  // The cache is keyed by location, so a bitmap left here would be served for the new stream of
  // the same name.
  EXPECT_EQ(loaded->GetImageCacheSize(), 0);
  // Size and colour both differ from the first picture, so an old bitmap cannot pass the check.
  const Rgb white = [](int, int) { return 0xFFFFFFu; };
  COFD_MultiMedia* fresh = add(Bmp(5, 1, white));
  // The test has a point only if the name is really reused.
  EXPECT_EQ(fresh->GetMediaFile(), "/Doc_0/Res/pic.bmp");
  const CCA_Dib* dib = fresh->LoadImageW(CCA_Size(), CCA_Rect(), status);
  EXPECT_TRUE(HasPicture(dib, 5, 1, white));
  fresh->CloseImage(dib);
}

TEST(MultiMediaRemove, AReleasedFileTakesItsMediaAlong) {
  LoadedDocument loaded(ResourcePackage("<ofd:MultiMedias>" + Media(20, "", "p.bmp") + "</ofd:MultiMedias>",
                                        "<ofd:MultiMedias>" + Media(10, "", "a.bmp") + "</ofd:MultiMedias>"));
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetResDocCount(), 2);
  COFD_MultiMedia* kept = loaded->LoadMultiMediaByID(10);
  ASSERT_NE(loaded->LoadMultiMediaByID(20), nullptr);
  COFD_MultiMedia* created = COFD_MultiMedia::Create(loaded.get(), 0);
  ASSERT_NE(created, nullptr);
  // Copied now, since the object goes with its file and must not be asked afterwards.
  const unsigned int createdID = created->GetID();
  EXPECT_EQ(loaded->ReleaseResource(0), 1);
  EXPECT_EQ(loaded->LoadMultiMediaByID(20), nullptr);
  // Releasing one file leaves the objects of the other in place, at the same address.
  EXPECT_EQ(loaded->LoadMultiMediaByID(10), kept);
  // The second file is still number 1 after the first has been released: the numbers do not move
  // up.
  EXPECT_EQ(loaded->ReleaseResource(1), 1);
  EXPECT_EQ(loaded->LoadMultiMediaByID(10), nullptr);
  EXPECT_EQ(loaded->LoadMultiMediaByID(createdID), nullptr);
}

namespace {

// Digests the host would give: the size and the first bytes, as text.
CCA_String TestDigest(unsigned char* data, int size) {
  CCA_String digest;
  // Reads the first two bytes and the last, so at least two are needed. Both test bitmaps begin
  // with BM, and their sizes tell them apart: 58 bytes for 1 x 1 and 70 for 2 x 2.
  digest.Format("%d:%02x%02x%02x", size, data[0], data[1], data[size - 1]);
  return digest;
}

// The digest function is static and so shared by all containers. The destructor clears it even
// when an ASSERT leaves the test early, so later tests run without one.
struct DigestHook {
  explicit DigestHook(OFD_MD5DigestFunc func) { COFD_ResourceContainer::SetMD5DigestFunc(func); }
  ~DigestHook() { COFD_ResourceContainer::SetMD5DigestFunc(nullptr); }
};

}  // namespace

TEST(MultiMediaDigest, TheImageMapHoldsTheImagesLoadedBeforeItsFirstUse) {
  // Only two contents for six media: a and c have equal bytes, and so do b, d and late. The
  // digests therefore collide on purpose.
  const std::string small = Bmp(1, 1), large = Bmp(2, 2);
  LoadedDocument loaded(
      MediaPackage(Media(10, "", "a.bmp") + Media(11, "", "b.bmp") + Media(12, "", "c.bmp") +
                       Media(13, " Type=\"Audio\"", "d.bmp") + Media(14, "", "missing.bmp") + Media(15, "", "late.bmp"),
                   {{"a.bmp", small}, {"b.bmp", large}, {"c.bmp", small}, {"d.bmp", large}, {"late.bmp", large}}));
  ASSERT_EQ(loaded.result, 0);
  // Media 15 is left out, to be loaded only after the map has been built.
  for (unsigned int id = 10; id <= 14; ++id) ASSERT_NE(loaded->LoadMultiMediaByID(id), nullptr);
  // With no digest function the map stays empty, and this call does not count as its first use:
  // the same getter fills it once the function is set.
  EXPECT_EQ(loaded->GetImageMultiMediaMap()->GetCount(), 0);
  DigestHook hook(TestDigest);
  CCA_ObjMapObj<CCA_String, CCA_String>* map = loaded->GetImageMultiMediaMap();
  // One entry for the small picture, named twice, and one for the large. The audio media and the
  // one without a stream add nothing.
  ASSERT_EQ(map->GetCount(), 2);
  CCA_String location;
  // The cast drops const only to fit the signature of the digest function, which does not write to
  // the data.
  ASSERT_TRUE(map->Lookup(TestDigest((unsigned char*)large.data(), int(large.size())), location));
  EXPECT_EQ(location, "/Doc_0/Res/b.bmp");
  ASSERT_TRUE(map->Lookup(TestDigest((unsigned char*)small.data(), int(small.size())), location));
  // Two media share this digest and the map keeps one location for it. Which one is left open.
  EXPECT_TRUE(location == "/Doc_0/Res/a.bmp" || location == "/Doc_0/Res/c.bmp") << location.c_str();
  ASSERT_NE(loaded->LoadMultiMediaByID(15), nullptr);
  EXPECT_EQ(loaded->GetImageMultiMediaMap(), map);
  // The count alone proves little, since late.bmp has the same bytes as b.bmp. The location looked
  // up next would show it if the later media had replaced the entry.
  EXPECT_EQ(map->GetCount(), 2);
  EXPECT_TRUE(map->Lookup(TestDigest((unsigned char*)large.data(), int(large.size())), location));
  EXPECT_EQ(location, "/Doc_0/Res/b.bmp");
}

TEST(MultiMediaMemory, ImagesLoadWholeOrNotAtAllWhenMemoryRunsOut) {
  bool whole = false;
  // Raises the budget step by step so that the failure falls on a later point each time, until a
  // run gets through. The upper bound keeps the loop finite if none does.
  for (long budget = 0; budget < 20000 && !whole; ++budget) {
    // Built before the failures begin, with a new document each time, so no cached object or
    // bitmap from an earlier round helps.
    LoadedDocument loaded(MediaPackage(Media(10, "", "p.bmp"), {{"p.bmp", Bmp(6, 3)}}));
    ASSERT_EQ(loaded.result, 0);
    const CCA_Dib* dib;
    int status = -1;
    COFD_MultiMedia* media;
    {
      // The failures last only for this block. The checks after it, and the second request, have
      // memory again.
      CA_ScopedAllocationFailure failing(budget);
      media = loaded->LoadMultiMediaByID(10);
      // The media itself may be missing when memory ran out while it was being loaded.
      dib = media ? media->LoadImageW(CCA_Size(), CCA_Rect(), status) : nullptr;
    }
    // No bitmap is an accepted outcome. What must not happen is a bitmap with missing pixels or a
    // wrong status.
    if (dib) {
      EXPECT_EQ(status, CA_IMAGE_DECODED) << budget;
      EXPECT_TRUE(HasPicture(dib, 6, 3)) << budget;
      // Cached or not, the next request gives a whole picture too.
      int again = -1;
      const CCA_Dib* next = media->LoadImageW(CCA_Size(), CCA_Rect(), again);
      EXPECT_TRUE(HasPicture(next, 6, 3)) << budget;
      // The loop ends only when the bitmap was cached as well: 72 bytes and the same pointer
      // twice. A picture that was decoded but could not be stored calls for another round.
      whole = loaded->GetImageCacheSize() == 6 * 3 * 4 && next == dib;
      media->CloseImage(next);
      media->CloseImage(dib);
    }
  }
  // Fails if the loop ran to its bound without one complete success.
  EXPECT_TRUE(whole);
}
