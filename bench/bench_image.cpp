// Decoding every image of the corpus through CA_LoadBitmapFromStream, and
// through the image media of its documents (COFD_MultiMedia::LoadImageW with
// a cold cache), beside the floor: the same bytes decoded by libpng and
// libjpeg directly into a fresh BGRA buffer of the same layout, in the same
// run. A request the document's image cache answers is timed per call.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "BenchSupport.h"
#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_MultiMedia.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

using bench::Clock;
using bench::SecondsBetween;

struct Image {
  int format;
  std::vector<uint8_t> bytes;
  size_t pixels = 0;
};

// The corpus's PNG and JPEG streams (the formats the floor decodes), read
// from the packages' zip entries.
const std::vector<Image>& CorpusImages() {
  static const std::vector<Image> images = [] {
    std::vector<Image> found;
    for (const bench::CorpusFile& file : bench::CorpusFiles()) {
      ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(file.bytes.data(), file.bytes.size());
      ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
      if (parser->Parse(reader) == 0) {
        ICA_Zip* zip = parser->GetZip();
        for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
          CCA_String name;
          ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
          ICA_StreamReader* data = entry->IsExcluded() ? nullptr : entry->GetDataReader();
          if (!data) continue;
          int format = CA_GetImageFormat(data);
          if (data->GetData() && (format == CA_IMAGE_PNG || format == CA_IMAGE_JPEG))
            found.push_back({format, std::vector<uint8_t>(data->GetData(), data->GetData() + data->GetSize())});
          data->Release();
        }
      }
      parser->Release();
      reader->Release();
    }
    return found;
  }();
  return images;
}

// ---- The floor: each library driven directly.

struct PngInput {
  const uint8_t* data;
  size_t size;
  size_t at;
};

void ReadPng(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->size - input->at) png_error(png, "truncated");
  std::memcpy(out, input->data + input->at, length);
  input->at += length;
}

size_t FloorPng(const uint8_t* data, size_t size) {
  PngInput input{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::unique_ptr<uint8_t[]> pixels;
  size_t count = 0;
  if (!setjmp(png_jmpbuf(png))) {
    png_set_read_fn(png, &input, ReadPng);
    png_read_info(png, info);
    int colorType = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR) && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_tRNS_to_alpha(png);
      alpha = true;
    }
    if (depth == 16) png_set_strip_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    pixels.reset(new uint8_t[(size_t)width * height * 4]);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels.get() + (size_t)y * width * 4, nullptr);
    count = (size_t)width * height;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  benchmark::DoNotOptimize(pixels.get());
  return count;
}

size_t FloorJpeg(const uint8_t* data, size_t size) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  size_t pitch = (size_t)cinfo.output_width * 4;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[pitch * cinfo.output_height]);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[16];
    JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.get() + (cinfo.output_scanline + i) * pitch;
    jpeg_read_scanlines(&cinfo, rows, count);
  }
  size_t count = (size_t)cinfo.output_width * cinfo.output_height;
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(pixels.get());
  return count;
}

size_t Floor(int format, const uint8_t* data, size_t size) {
  return format == CA_IMAGE_PNG ? FloorPng(data, size) : FloorJpeg(data, size);
}

size_t Floor(const Image& image) { return Floor(image.format, image.bytes.data(), image.bytes.size()); }

size_t Ours(const Image& image) {
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(image.bytes.data(), image.bytes.size());
  CCA_Size size;
  int status = -1;
  CCA_Dib* dib = CA_LoadBitmapFromStream(reader, CA_IMAGE_UNKNOWN, size, CCA_Rect(), status);
  reader->Release();
  size_t count = dib && status == CA_IMAGE_DECODED ? (size_t)dib->GetWidth() * dib->GetHeight() : 0;
  benchmark::DoNotOptimize(dib ? dib->GetBuffer() : nullptr);
  delete dib;
  return count;
}

// Both ways in one run, each image timed both ways back to back, so the
// counters compare them under the same conditions; per format as well.
void BM_DecodeCorpusImages(benchmark::State& state) {
  const std::vector<Image>& images = CorpusImages();
  if (images.empty()) {
    state.SkipWithError("no corpus images");
    return;
  }
  double ours[2] = {0, 0}, floor[2] = {0, 0};
  size_t pixels = 0;
  for (auto _ : state) {
    for (const Image& image : images) {
      int kind = image.format == CA_IMAGE_PNG ? 0 : 1;
      auto t0 = Clock::now();
      size_t a = Ours(image);
      auto t1 = Clock::now();
      size_t b = Floor(image);
      auto t2 = Clock::now();
      if (a == 0 || a != b) state.SkipWithError("decoders disagree");
      ours[kind] += SecondsBetween(t0, t1);
      floor[kind] += SecondsBetween(t1, t2);
      pixels += a;
    }
  }
  double oursTotal = ours[0] + ours[1], floorTotal = floor[0] + floor[1];
  state.counters["images"] = (double)images.size();
  state.counters["Mpixels_per_s"] = oursTotal > 0 ? pixels / oursTotal / 1e6 : 0;
  state.counters["ours_vs_floor"] = floorTotal > 0 ? oursTotal / floorTotal : 0;
  state.counters["png_vs_floor"] = floor[0] > 0 ? ours[0] / floor[0] : 0;
  state.counters["jpeg_vs_floor"] = floor[1] > 0 ? ours[1] / floor[1] : 0;
}
BENCHMARK(BM_DecodeCorpusImages)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The image media of every corpus document with the format its bytes tell;
// the packages and documents stay open for the whole run.
struct CorpusMedia {
  struct Entry {
    COFD_Document* document;
    COFD_MultiMedia* media;
    int format;
  };
  std::vector<std::unique_ptr<COFD_Package>> packages;
  std::vector<std::unique_ptr<COFD_Document>> documents;
  std::vector<Entry> images;
  // Media whose format the floor does not decode (the JBIG2 one).
  int others = 0;

  CorpusMedia() {
    for (const bench::CorpusFile& file : bench::CorpusFiles()) {
      std::unique_ptr<COFD_Package> package(new COFD_Package);
      if (package->LoadFromBuffer(file.bytes.data(), (unsigned int)file.bytes.size(), "") != 0) continue;
      for (int d = 0; d < package->GetDocumentCount(); ++d) {
        std::unique_ptr<COFD_Document> document(package->LoadDocument(d, -1));
        if (!document) continue;
        for (__CA_POSITION* position = document->GetFirstResourcePosition(); position;) {
          unsigned int id = 0;
          ICA_XMLNode* element = nullptr;
          document->GetNextResource(position, id, element);
          COFD_MultiMedia* media =
              element && element->GetTag() == "MultiMedia" ? document->LoadMultiMedia(element) : nullptr;
          if (!media || media->GetMMType() != OFD_MULTIMEDIA_IMAGE) continue;
          ICA_StreamReader* stream = media->LoadStream();
          int format = stream ? CA_GetImageFormat(stream) : CA_IMAGE_UNKNOWN;
          if (stream) stream->Release();
          if (format == CA_IMAGE_PNG || format == CA_IMAGE_JPEG)
            images.push_back({document.get(), media, format});
          else
            ++others;
        }
        documents.push_back(std::move(document));
      }
      packages.push_back(std::move(package));
    }
  }
  ~CorpusMedia() {
    documents.clear();
    packages.clear();
  }
};

CorpusMedia& Media() {
  static CorpusMedia media;
  return media;
}

// Ours: read from the package, decoded, handed back and forgotten by the
// cache, so that every call finds it cold.
size_t LoadCold(const CorpusMedia::Entry& entry, double& seconds) {
  auto t0 = Clock::now();
  int status = -1;
  const CCA_Dib* dib = entry.media->LoadImageW(CCA_Size(), CCA_Rect(), status);
  size_t count = dib && status == CA_IMAGE_DECODED ? (size_t)dib->GetWidth() * dib->GetHeight() : 0;
  benchmark::DoNotOptimize(dib ? dib->GetBuffer() : nullptr);
  entry.media->CloseImage(dib);
  entry.document->RemoveCachedImage(entry.media);
  seconds += SecondsBetween(t0, Clock::now());
  return count;
}

// The floor: the libraries decode the very bytes LoadImageW decodes, read
// from the package the same way before the clock starts, so that both sides
// find the heap alike (where a bitmap of 32 MiB or more lands, reused memory
// or fresh pages, costs more than decoding it).
size_t FloorOfMedia(const CorpusMedia::Entry& entry, double& seconds) {
  ICA_StreamReader* stream = entry.media->LoadStream();
  const uint8_t* data = stream ? stream->GetData() : nullptr;
  auto t0 = Clock::now();
  size_t count = data ? Floor(entry.format, data, (size_t)stream->GetSize()) : 0;
  seconds += SecondsBetween(t0, Clock::now());
  if (stream) stream->Release();
  return count;
}

void BM_LoadImageWColdCache(benchmark::State& state) {
  CorpusMedia& corpus = Media();
  if (corpus.images.empty()) {
    state.SkipWithError("no corpus image media");
    return;
  }
  double ours[2] = {0, 0}, floor[2] = {0, 0};
  size_t pixels = 0;
  // Which way goes first alternates, so that neither always finds the
  // memory the other just gave back.
  bool oursFirst = true;
  for (auto _ : state) {
    for (const CorpusMedia::Entry& entry : corpus.images) {
      int kind = entry.format == CA_IMAGE_PNG ? 0 : 1;
      size_t a = 0, b = 0;
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == oursFirst)
          a = LoadCold(entry, ours[kind]);
        else
          b = FloorOfMedia(entry, floor[kind]);
      }
      if (a == 0 || a != b) state.SkipWithError("media and libraries disagree");
      pixels += a;
      oursFirst = !oursFirst;
    }
  }
  double oursTotal = ours[0] + ours[1], floorTotal = floor[0] + floor[1];
  state.counters["images"] = (double)corpus.images.size();
  state.counters["not_floored"] = corpus.others;
  state.counters["Mpixels_per_s"] = oursTotal > 0 ? pixels / oursTotal / 1e6 : 0;
  state.counters["ours_vs_floor"] = floorTotal > 0 ? oursTotal / floorTotal : 0;
  state.counters["png_vs_floor"] = floor[0] > 0 ? ours[0] / floor[0] : 0;
  state.counters["jpeg_vs_floor"] = floor[1] > 0 ? ours[1] / floor[1] : 0;
}
BENCHMARK(BM_LoadImageWColdCache)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A request the cache answers: the lookup and the hand-back, per call, over
// the media the cache takes (those within its pixel limit).
void BM_LoadImageWCacheHit(benchmark::State& state) {
  CorpusMedia& corpus = Media();
  std::vector<const CorpusMedia::Entry*> cached;
  for (const CorpusMedia::Entry& entry : corpus.images) {
    int status = -1;
    const CCA_Dib* first = entry.media->LoadImageW(CCA_Size(), CCA_Rect(), status);
    const CCA_Dib* second = entry.media->LoadImageW(CCA_Size(), CCA_Rect(), status);
    if (first && first == second) cached.push_back(&entry);
    entry.media->CloseImage(second);
    entry.media->CloseImage(first);
  }
  if (cached.empty()) {
    state.SkipWithError("no image the cache takes");
    return;
  }
  size_t calls = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const CorpusMedia::Entry* entry : cached) {
      int status = -1;
      const CCA_Dib* dib = entry->media->LoadImageW(CCA_Size(), CCA_Rect(), status);
      benchmark::DoNotOptimize(dib);
      entry->media->CloseImage(dib);
    }
    seconds += SecondsBetween(t0, Clock::now());
    calls += cached.size();
  }
  state.counters["cached_images"] = (double)cached.size();
  state.counters["ns_per_hit"] = calls ? seconds / calls * 1e9 : 0;
  for (const CorpusMedia::Entry* entry : cached) entry->document->RemoveCachedImage(entry->media);
}
BENCHMARK(BM_LoadImageWCacheHit)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
