// Decoding every image of the corpus through CA_LoadBitmapFromStream, beside
// the floor: the same bytes decoded by libpng and libjpeg directly into a
// fresh BGRA buffer of the same layout, in the same run.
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

size_t FloorPng(const std::vector<uint8_t>& bytes) {
  PngInput input{bytes.data(), bytes.size(), 0};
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

size_t FloorJpeg(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), (unsigned long)bytes.size());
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

size_t Floor(const Image& image) { return image.format == CA_IMAGE_PNG ? FloorPng(image.bytes) : FloorJpeg(image.bytes); }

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

}  // namespace

BENCHMARK_MAIN();
