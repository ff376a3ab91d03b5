/*
 * Builds small test images in memory and pairs them with the pixels a decoder has to return. A
 * computed picture or index pattern is packed into a format's sample layout, run through an
 * encoder library or written out byte by byte, and returned as a fixture of name, format, file
 * bytes and expected BGRA pixels. Library writers that work through callbacks append to a local
 * buffer, which has to outlive the encoder's close or finish call. Load and SamePixels are the
 * checking side: one runs the decoder, the other reports the first differing pixel. The functions
 * at the end make files whose headers declare a chosen size while the data behind them stays small
 * and fixed.
 */
#include "ImageFixtures.h"

#include <gif_lib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "ofdkit/base/CA_Image.h"

namespace image_test {

ReaderPtr MemoryReader(const Bytes& bytes) {
  return ReaderPtr(ICA_StreamReader::CreateMemoryStreamReader(bytes.data(), bytes.size()));
}

// Arguments come in RGBA order but are stored as BGRA, the order of the decoded bitmaps: Set(x, y,
// 1, 2, 3, 4) stores 3, 2, 1, 4.
void Pixels::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* p = At(x, y);
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

// A null bitmap gives a default Pixels, so callers that need a picture check the pointer or the
// status first.
Pixels PixelsOf(const CCA_Dib* dib) {
  Pixels pixels;
  if (!dib) return pixels;
  pixels = Pixels(dib->GetWidth(), dib->GetHeight());
  // Rows are copied one at a time because the pitch may exceed width * 4; any padding is dropped.
  // The bitmap must hold 4 bytes per pixel.
  for (int y = 0; y < dib->GetHeight(); ++y)
    std::memcpy(pixels.At(0, y), dib->GetBuffer() + (size_t)y * dib->GetPitch(), (size_t)dib->GetWidth() * 4);
  return pixels;
}

// The tests pass 0 as the format to let the decoder recognise the file, or the fixture's own
// format to force it. The returned Decoded owns the bitmap and carries the status that the call
// filled in.
Decoded Load(const Bytes& file, int format) {
  Decoded decoded;
  ReaderPtr reader = MemoryReader(file);
  decoded.dib.reset(CA_LoadBitmapFromStream(reader.get(), format, decoded.size, CCA_Rect(), decoded.status));
  return decoded;
}

// Compares the bytes both pictures have and ignores their sizes, so an empty picture gives 0
// against anything. Use SamePixels where the dimensions matter.
int MaxDifference(const Pixels& a, const Pixels& b) {
  int worst = 0;
  for (size_t i = 0; i < a.bgra.size() && i < b.bgra.size(); ++i) worst = std::max(worst, std::abs(a.bgra[i] - b.bgra[i]));
  return worst;
}

::testing::AssertionResult SamePixels(const Pixels& actual, const Pixels& expected, int tolerance) {
  // The sizes are compared first because the loops below index both pictures with the expected
  // dimensions.
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width << " x " << actual.height << ", expected "
                                         << expected.width << " x " << expected.height;
  // Stops at the first bad channel in reading order. The tolerance is inclusive: at 6, a
  // difference of 6 passes and 7 fails. At 255 no channel can fail, which leaves a pure size
  // check.
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < 4; ++c)
        if (std::abs(actual.At(x, y)[c] - expected.At(x, y)[c]) > tolerance)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") channel " << "BGRA"[c] << " is " << (int)actual.At(x, y)[c]
                 << ", expected " << (int)expected.At(x, y)[c];
  return ::testing::AssertionSuccess();
}

// Red rises from left to right, green from top to bottom, and blue alternates between 30 and 200
// in 4 x 4 blocks. Swapped channels, flipped rows or shifted columns therefore change the pixels.
// For width 23, column 11 has red 11 * 255 / 22 = 127.
Pixels MakePicture(int width, int height, bool alpha) {
  Pixels p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The max keeps a picture one pixel wide from dividing by zero; its single column gets red
      // 0.
      auto r = (uint8_t)(x * 255 / std::max(1, width - 1));
      auto g = (uint8_t)(y * 255 / std::max(1, height - 1));
      auto b = (uint8_t)(((x / 4 + y / 4) % 2) ? 200 : 30);
      uint8_t a = 255;
      // The first column is fully transparent and the last opaque, whatever the formula gives;
      // between them (1, 1) gets 7 + 13 = 20. Transparent pixels keep their colour, so a lossless
      // format has to carry colour under zero alpha too.
      if (alpha) a = x == 0 ? 0 : x == width - 1 ? 255 : (uint8_t)((x * 7 + y * 13) % 256);
      p.Set(x, y, r, g, b, a);
    }
  return p;
}

// Bits above the low 16 are dropped: 0x12345 is written as 45 23.
void PutLe16(Bytes& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
// Negative numbers cast to uint32_t come out in two's complement, which top-down bitmap heights
// rely on: -6 becomes FA FF FF FF.
void PutLe32(Bytes& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
// High byte first, as PNG and JPEG 2000 headers need it: 0x1234 is written as 12 34.
void PutBe16(Bytes& out, uint32_t v) {
  out.push_back((uint8_t)(v >> 8));
  out.push_back((uint8_t)v);
}
void PutBe32(Bytes& out, uint32_t v) {
  PutBe16(out, v >> 16);
  PutBe16(out, v & 0xFFFF);
}

namespace {

// ---- PNG, through libpng's writer.

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  // The I/O pointer is the Bytes object that EncodePng registered with png_set_write_fn.
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Filled by position, so the order of the fields matters to the callers. An empty palette or
// transparency leaves out the PLTE or tRNS chunk. transparency holds one alpha per palette index
// and may be shorter than the palette.
struct PngLayout {
  int width;
  int height;
  int colorType;
  int bitDepth;
  bool interlace = false;
  std::vector<png_color> palette{};
  Bytes transparency{};
};

// Rows must already be packed as PNG stores them: 16-bit samples high byte first, small samples
// from the high bits down. They are taken by value because libpng wants pointers to mutable data.
Bytes EncodePng(const PngLayout& layout, std::vector<Bytes> rows) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. Aborting stops the run at the broken fixture
  // instead of handing a truncated file to a decoder test.
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &out, AppendPng, nullptr);
  // Many small IDAT chunks, as large files have, so that a cut file still
  // holds whole chunks.
  png_set_compression_buffer_size(png, 64);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
               layout.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette goes in before the transparency, whose entries are alphas for palette indexes.
  if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), (int)layout.palette.size());
  if (!layout.transparency.empty())
    png_set_tRNS(png, info, layout.transparency.data(), (int)layout.transparency.size(), nullptr);
  // png_set_rows stores the pointers and not the pixels, so both this vector and rows have to live
  // until png_write_png returns.
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Reorders BGRA into RGB or RGBA. Without alpha the picture itself is still the expected result,
// so it must be opaque already.
ImageFixture PngOfPicture(const std::string& name, const Pixels& picture, bool alpha, bool interlace) {
  PngLayout layout{picture.width, picture.height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8, interlace};
  std::vector<Bytes> rows;
  for (int y = 0; y < picture.height; ++y) {
    Bytes row;
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      row.insert(row.end(), {p[2], p[1], p[0]});
      if (alpha) row.push_back(p[3]);
    }
    rows.push_back(row);
  }
  return {name, CA_IMAGE_PNG, EncodePng(layout, rows), picture};
}

// Rows of rowBytes zero bytes (or growing, for 0) filled pixel by pixel:
// put writes a pixel into its row and sets the colour it must decode to.
template <typename Put>
ImageFixture PngFrom(const std::string& name, const PngLayout& layout, size_t rowBytes, Put put) {
  Pixels expected(layout.width, layout.height);
  std::vector<Bytes> rows;
  // put receives both the file row and the expected picture, so the stored bytes and the colour
  // they stand for come from the same calculation. With a nonzero rowBytes the row starts zeroed,
  // which lets put OR partial bytes into it.
  for (int y = 0; y < layout.height; ++y) {
    Bytes row(rowBytes);
    for (int x = 0; x < layout.width; ++x) put(row, x, y, expected);
    rows.push_back(row);
  }
  return {name, CA_IMAGE_PNG, EncodePng(layout, rows), expected};
}

ImageFixture PngGreyAlpha() {
  return PngFrom("png-grey-alpha", {21, 9, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 0,
                 [](Bytes& row, int x, int y, Pixels& expected) {
                   // Neither value wraps over 21 x 9 pixels: the far corner (20, 8) has grey 248
                   // and alpha 35.
                   auto grey = (uint8_t)(x * 12 + y), alpha = (uint8_t)(255 - x * 11);
                   row.insert(row.end(), {grey, alpha});
                   expected.Set(x, y, grey, grey, grey, alpha);
                 });
}

// Packs 4-bit indexes two to a byte, so 17 pixels take 9 bytes and the last low nibble stays 0.
ImageFixture PngPaletteTransparency() {
  PngLayout layout{17, 6, PNG_COLOR_TYPE_PALETTE, 4};
  for (int i = 0; i < 16; ++i) layout.palette.push_back({(png_byte)(i * 16), (png_byte)(255 - i * 8), (png_byte)(i * 5)});
  // Five alphas for sixteen colours: indexes from 5 up have no entry and must decode as opaque.
  layout.transparency = {0, 64, 128, 192, 250};
  return PngFrom("png-palette-trns", layout, 9, [&layout](Bytes& row, int x, int y, Pixels& expected) {
    int index = (x + 3 * y) % 16;
    // The left pixel of a pair goes into the high nibble: indexes 3 and 4 share the byte 0x34.
    row[x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
    uint8_t a = index < (int)layout.transparency.size() ? layout.transparency[index] : 255;
    expected.Set(x, y, layout.palette[index].red, layout.palette[index].green, layout.palette[index].blue, a);
  });
}

// 16 bits: the high byte counts.
ImageFixture PngGrey16() {
  return PngFrom("png-grey16", {11, 7, PNG_COLOR_TYPE_GRAY, 16}, 0, [](Bytes& row, int x, int y, Pixels& expected) {
    // Stored high byte first. At (10, 6) the value is 59990 + 462 = 60452, or 0xEC24, so the
    // decoded grey must be 0xEC = 236.
    uint32_t v = (uint32_t)(x * 5999 + y * 77) & 0xFFFF;
    row.insert(row.end(), {(uint8_t)(v >> 8), (uint8_t)v});
    expected.Set(x, y, (uint8_t)(v >> 8), (uint8_t)(v >> 8), (uint8_t)(v >> 8));
  });
}

ImageFixture PngGrey1() {
  // Thirteen one-bit pixels take 2 bytes. The leftmost pixel sits in the top bit, so x = 9 sets
  // 0x40 in the second byte, and a set bit must decode to 255 rather than 1.
  return PngFrom("png-grey1", {13, 5, PNG_COLOR_TYPE_GRAY, 1}, 2, [](Bytes& row, int x, int y, Pixels& expected) {
    bool on = ((x ^ y) & 1) != 0;
    if (on) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
    uint8_t v = on ? 255 : 0;
    expected.Set(x, y, v, v, v);
  });
}

// ---- GIF, through giflib's writer.

int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
  // giflib compares the returned count with the one it asked for and treats a difference as a
  // write error, hence the full length.
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct GifFrame {
  int left, top, width, height;
  bool interlace;
  int transparent;  // -1 for none
  // Empty means the frame uses the global colours.
  std::vector<GifColorType> localColours;
  std::vector<Bytes> rows;  // palette indexes, top to bottom
};

// rows in a frame stay in top-to-bottom order even for interlaced frames; the reordering happens
// here.
Bytes EncodeGif(int screenWidth, int screenHeight, const std::vector<GifColorType>& colours,
                const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  // Selects GIF89a, the version that defines the graphics control extension used for transparency.
  EGifSetGifVersion(gif, true);
  // giflib accepts only colour counts that are powers of two and returns null for others; the
  // palettes here have 16 entries.
  ColorMapObject* global = GifMakeMapObject((int)colours.size(), colours.data());
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
  for (const GifFrame& frame : frames) {
    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    if (frame.transparent >= 0) {
      GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, frame.transparent};
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    ColorMapObject* local = frame.localColours.empty()
                                ? nullptr
                                : GifMakeMapObject((int)frame.localColours.size(), frame.localColours.data());
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlace, local);
    std::vector<int> order;
    // giflib writes lines in the order it is given them, so the four interlace passes are laid out
    // here: rows 0, 8, 16 and so on, then from 4 by 8, from 2 by 4, and from 1 by 2. For 27 rows
    // the passes hold 4, 3, 7 and 13 lines, which add up to 27.
    if (frame.interlace) {
      for (int start : {0, 4, 2, 1})
        for (int y = start; y < frame.height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
          order.push_back(y);
    } else {
      for (int y = 0; y < frame.height; ++y) order.push_back(y);
    }
    for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(frame.rows[y].data()), frame.width);
    // giflib works on its own copy of the map, so this one can go at once; freeing null does
    // nothing.
    GifFreeMapObject(local);
  }
  // Closing writes the GIF trailer through AppendGif, so out is complete only after this call.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return out;
}

// The seed changes only the green channel, so a decoder that takes the wrong one of two palettes
// gives visibly different greens. Values wrap at 256: seed 200 at i = 7 gives 263, stored as 7.
std::vector<GifColorType> GifPalette(int seed) {
  std::vector<GifColorType> colours;
  for (int i = 0; i < 16; ++i)
    colours.push_back({(GifByteType)(i * 17), (GifByteType)(seed + i * 9), (GifByteType)(255 - i * 13)});
  return colours;
}

// Index bands 3 pixels wide and 2 high, moved on by shift: (7, 5) with shift 5 has index 2 + 2 + 5
// = 9. The frame starts without interlacing, transparency or local colours; callers set these
// fields afterwards.
GifFrame PatternFrame(int left, int top, int width, int height, int shift) {
  GifFrame frame{left, top, width, height, false, -1, {}, {}};
  for (int y = 0; y < height; ++y) {
    Bytes row;
    for (int x = 0; x < width; ++x) row.push_back((uint8_t)((x / 3 + y / 2 + shift) % 16));
    frame.rows.push_back(row);
  }
  return frame;
}

// The frame drawn onto a transparent canvas.
void DrawFrame(Pixels& canvas, const GifFrame& frame, const std::vector<GifColorType>& colours) {
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      int index = frame.rows[y][x];
      // Transparent pixels leave the canvas as it was. An index read from a byte cannot equal -1,
      // so frames without transparency draw completely.
      if (index == frame.transparent) continue;
      const GifColorType& c = colours[index];
      canvas.Set(frame.left + x, frame.top + y, c.Red, c.Green, c.Blue);
    }
}

// ---- TIFF, through libtiff's writer into memory.

struct TiffMemory {
  // The whole file so far, and in at the position of the next read or write. The position may lie
  // past the end after a seek or skip; the next write then fills the gap with zeroes. The JPEG
  // 2000 encoder uses this buffer too.
  Bytes data;
  uint64_t at = 0;
};

// libtiff may read back what it has written, for example to link a further directory, so a writer
// needs this callback too. Reads are cut at the end: with 10 bytes of data and the position at 8,
// a request for 4 returns 2. At or past the end it returns 0.
tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  size_t n = std::min((size_t)size, m->at < m->data.size() ? m->data.size() - (size_t)m->at : 0);
  std::memcpy(buffer, m->data.data() + m->at, n);
  m->at += n;
  return (tmsize_t)n;
}
// Overwrites in place and grows the buffer only when the write passes its end, so patching an
// earlier offset does not cut off the later data: 4 bytes written at 8 of 10 make the size 12.
tmsize_t TiffWrite(thandle_t h, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (m->data.size() < m->at + size) m->data.resize(m->at + size);
  std::memcpy(m->data.data() + m->at, buffer, (size_t)size);
  m->at += size;
  return size;
}
// toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back to the
// intended position. The new position may lie past the end.
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  m->at = (whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->data.size() : 0) + offset;
  return m->at;
}
// Nothing to release: the buffer belongs to EncodeTiff, which returns its bytes after closing.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->data.size(); }
// Returning 0 refuses memory mapping, so libtiff goes through TiffRead and the unmap callback has
// nothing to do.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// Callers fill this by position, so a new field belongs at the end or every initialiser has to
// follow. Width, height, samples and bits must agree with the rows given to EncodeTiff.
struct TiffLayout {
  int width, height;
  uint16_t samples, bits, photometric;
  uint16_t compression = COMPRESSION_NONE;
  uint32_t rowsPerStrip = 0;  // 0: tiled 16 x 16
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t extra = 0;  // EXTRASAMPLE_* of the one extra sample, or 0 for none
  uint16_t predictor = 0;
  std::vector<uint16_t> colourMap{};  // red, green then blue, 1 << bits each
};

// Writes one directory per page; page rows hold contiguous samples.
Bytes EncodeTiff(const TiffLayout& layout, const std::vector<std::vector<Bytes>>& pages) {
  TiffMemory memory;
  TIFF* tiff = TIFFClientOpen("fixture", "w", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                              TiffUnmap);
  for (const std::vector<Bytes>& rows : pages) {
    // Tags belong to one directory, so they are set again for every page.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar);
    // The predictor tag is known to libtiff only once a compression that supports it has been
    // chosen, so it has to come after TIFFTAG_COMPRESSION.
    if (layout.predictor) TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.extra) {
      uint16_t extra[1] = {layout.extra};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!layout.colourMap.empty()) {
      // libtiff takes the three channels as separate arrays: a map of 48 entries splits into red
      // at 0, green at 16 and blue at 32.
      size_t n = layout.colourMap.size() / 3;
      TIFFSetField(tiff, TIFFTAG_COLORMAP, layout.colourMap.data(), layout.colourMap.data() + n,
                   layout.colourMap.data() + 2 * n);
    }
    if (layout.rowsPerStrip) {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
      // Separate planes are written one whole plane after the other.
      int planes = layout.planar == PLANARCONFIG_CONTIG ? 1 : layout.samples;
      for (int s = 0; s < planes; ++s)
        for (int y = 0; y < layout.height; ++y) {
          // TIFFWriteScanline takes a mutable buffer, so the row goes in as a copy and the
          // caller's page stays unchanged.
          Bytes line = rows[y];
          if (planes > 1) {
            line.clear();
            // Picks one sample out of each pixel: with 3 samples and s = 1 these are bytes 1, 4, 7
            // and so on. This works on whole bytes, so separate planes need 8-bit samples.
            for (int x = 0; x < layout.width; ++x) line.push_back(rows[y][(size_t)x * layout.samples + s]);
          }
          TIFFWriteScanline(tiff, line.data(), y, (uint16_t)s);
        }
    } else {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
      // Bytes per pixel. The tiled path copies whole pixels, so samples * bits must be a multiple
      // of 8.
      size_t pixel = (size_t)layout.samples * layout.bits / 8;
      Bytes tile(16 * 16 * pixel);
      for (int ty = 0; ty < layout.height; ty += 16)
        for (int tx = 0; tx < layout.width; tx += 16) {
          // Tiles keep their full 16 x 16 size at the right and bottom edges. Clearing stops an
          // edge tile from carrying pixels of the one before: for 40 x 35 the last column of tiles
          // has 8 used columns and the last row 3 used lines.
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = ty; y < std::min(ty + 16, layout.height); ++y)
            for (int x = tx; x < std::min(tx + 16, layout.width); ++x)
              std::memcpy(&tile[((size_t)(y - ty) * 16 + (x - tx)) * pixel], &rows[y][(size_t)x * pixel], pixel);
          TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
        }
    }
    // Ends this page's directory and starts an empty one for the next round.
    TIFFWriteDirectory(tiff);
  }
  // Closing flushes what libtiff still holds, so memory.data is read only afterwards.
  TIFFClose(tiff);
  return memory.data;
}

// samples selects the layout: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA. Grey is the red channel and
// not a weighted sum, so the expected picture for 1 or 2 samples must come from GreyOf.
std::vector<Bytes> RowsOf(const Pixels& picture, int samples) {
  std::vector<Bytes> rows;
  for (int y = 0; y < picture.height; ++y) {
    Bytes row;
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      if (samples == 1 || samples == 2) row.push_back(p[2]);
      if (samples >= 3) row.insert(row.end(), {p[2], p[1], p[0]});
      if (samples == 2 || samples == 4) row.push_back(p[3]);
    }
    rows.push_back(row);
  }
  return rows;
}

// Copies red into the three colour channels, matching the grey samples that RowsOf writes.
Pixels GreyOf(const Pixels& picture, bool keepAlpha) {
  Pixels grey(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      grey.Set(x, y, p[2], p[2], p[2], keepAlpha ? p[3] : 255);
    }
  return grey;
}

ImageFixture TiffAssociatedAlpha() {
  // Premultiplied values that divide back exactly.
  const int w = 9, h = 4;
  Pixels expected(w, h);
  std::vector<Bytes> rows;
  for (int y = 0; y < h; ++y) {
    Bytes row;
    for (int x = 0; x < w; ++x) {
      // The colours are 0 or 255 and alpha is 255, 85 or 0, so no rounding occurs: 255 * 85 / 255
      // stores 85, and 85 * 255 / 85 gives 255 again.
      uint8_t a = (uint8_t)(x % 3 == 0 ? 255 : x % 3 == 1 ? 85 : 0);
      bool red = (x + y) % 2 == 0;
      uint8_t r = red ? 255 : 0, b = red ? 0 : 255;
      row.insert(row.end(), {(uint8_t)(r * a / 255), 0, (uint8_t)(b * a / 255), a});
      // Multiplying by alpha 0 wipes out the colour, so nothing but transparent black can be
      // expected there.
      if (a) expected.Set(x, y, r, 0, b, a);
      else expected.Set(x, y, 0, 0, 0, 0);
    }
    rows.push_back(row);
  }
  TiffLayout layout{w, h, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 2, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA};
  return {"tiff-rgba-associated", CA_IMAGE_TIFF, EncodeTiff(layout, {rows}), expected};
}

ImageFixture TiffBilevel() {
  const int w = 21, h = 6;
  Pixels expected(w, h);
  std::vector<Bytes> rows;
  for (int y = 0; y < h; ++y) {
    // 21 pixels round up to 3 bytes, with the leftmost pixel in the top bit: (3, 1) is set, since
    // 6 % 3 is 0, and ORs 0x10 into the first byte.
    Bytes row((w + 7) / 8);
    for (int x = 0; x < w; ++x) {
      bool set = (x * y + x) % 3 == 0;
      if (set) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
      uint8_t v = set ? 0 : 255;  // min-is-white: a set bit is black
      expected.Set(x, y, v, v, v);
    }
    rows.push_back(row);
  }
  // Six rows at 4 per strip make a full strip and a short one of 2 rows.
  TiffLayout layout{w, h, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 4};
  return {"tiff-bilevel-miniswhite", CA_IMAGE_TIFF, EncodeTiff(layout, {rows}), expected};
}

ImageFixture TiffPalette4() {
  const int w = 10, h = 5;
  TiffLayout layout{w, h, 1, 4, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 5};
  layout.colourMap.resize(48);
  // TIFF colour maps hold 16-bit values, of which the high byte is expected back. Entry 1 is 4369,
  // 61535 and 20000, which decode to 17, 240 and 78.
  for (int i = 0; i < 16; ++i) {
    layout.colourMap[i] = (uint16_t)(i * 4369);
    layout.colourMap[16 + i] = (uint16_t)(65535 - i * 4000);
    layout.colourMap[32 + i] = (uint16_t)((i % 4) * 20000);
  }
  Pixels expected(w, h);
  std::vector<Bytes> rows;
  for (int y = 0; y < h; ++y) {
    Bytes row((w + 1) / 2);
    for (int x = 0; x < w; ++x) {
      int index = (x * 3 + y) % 16;
      row[x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
      expected.Set(x, y, (uint8_t)(layout.colourMap[index] >> 8), (uint8_t)(layout.colourMap[16 + index] >> 8),
                   (uint8_t)(layout.colourMap[32 + index] >> 8));
    }
    rows.push_back(row);
  }
  return {"tiff-palette4", CA_IMAGE_TIFF, EncodeTiff(layout, {rows}), expected};
}

// ---- BMP and ICO, written byte by byte.

struct DibLayout {
  // The fixtures use 12 (core header), 40 (info header) and 124 (V5 header). 12 selects another
  // field layout in DibHeader; sizes above 40 carry the masks inside the header.
  uint32_t headerSize = 40;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t bpp = 24;
  uint32_t compression = 0;
  // 0 stands for the full palette of the depth, 1 << bpp entries; a shorter palette has to give
  // its count here.
  uint32_t colorsUsed = 0;
  // In the order red, green, blue, alpha.
  uint32_t masks[4] = {0, 0, 0, 0};
  bool masksAfterHeader = false;  // 40-byte header with bit fields
  std::vector<uint32_t> palette;  // 0x00RRGGBB
};

// Info header, masks and palette; the pixel bytes follow.
Bytes DibHeader(const DibLayout& layout) {
  Bytes out;
  PutLe32(out, layout.headerSize);
  // The core header has 16-bit dimensions and no fields for compression or colour count, so those
  // settings have no effect with it.
  if (layout.headerSize == 12) {
    PutLe16(out, (uint32_t)layout.width);
    PutLe16(out, (uint32_t)layout.height);
    PutLe16(out, 1);
    PutLe16(out, layout.bpp);
  } else {
    PutLe32(out, (uint32_t)layout.width);
    PutLe32(out, (uint32_t)layout.height);
    PutLe16(out, 1);
    PutLe16(out, layout.bpp);
    PutLe32(out, layout.compression);
    PutLe32(out, 0);
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, layout.colorsUsed);
    PutLe32(out, 0);
    if (layout.headerSize > 40)
      for (uint32_t m : layout.masks) PutLe32(out, m);
    // Pads the larger headers with zeroes: for 124 the fields and masks fill 56 bytes and 68
    // follow. A 40-byte header is already complete, so its size does not change.
    out.resize(layout.headerSize, 0);
    // With a 40-byte header the masks lie between header and palette: three of them, or four with
    // compression 6, which adds alpha.
    if (layout.masksAfterHeader)
      for (int i = 0; i < (layout.compression == 6 ? 4 : 3); ++i) PutLe32(out, layout.masks[i]);
  }
  // Palette entries are stored blue, green, red, then a zero byte that the core header's
  // three-byte entries lack.
  for (uint32_t colour : layout.palette) {
    out.insert(out.end(), {(uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16)});
    if (layout.headerSize != 12) out.push_back(0);
  }
  return out;
}

// Puts the 14-byte file header in front, with the total size and the offset of the pixels. For 13
// x 7 at 24 bits the pixels start at 14 + 40 = 54, and 7 rows of 40 bytes bring the file to 334.
Bytes BmpFile(const DibLayout& layout, const Bytes& pixels) {
  Bytes dib = DibHeader(layout);
  Bytes out = {'B', 'M'};
  PutLe32(out, (uint32_t)(14 + dib.size() + pixels.size()));
  PutLe32(out, 0);
  PutLe32(out, (uint32_t)(14 + dib.size()));
  out.insert(out.end(), dib.begin(), dib.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Rows in file order (bottom-up unless the height is negative), each padded
// to 4 bytes; pack turns one pixel into its bytes.
template <typename Pack>
Bytes DibRows(const Pixels& picture, bool topDown, size_t bitsPerPixel, Pack pack) {
  // Rounds the bits up to whole 32-bit words: 13 pixels at 24 bits are 312 bits, so 10 words or 40
  // bytes, of which 39 are used.
  size_t stride = ((size_t)picture.width * bitsPerPixel + 31) / 32 * 4;
  Bytes out;
  for (int i = 0; i < picture.height; ++i) {
    int y = topDown ? i : picture.height - 1 - i;
    Bytes row(stride, 0);
    for (int x = 0; x < picture.width; ++x) pack(row, x, picture.At(x, y));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Stretches a field of the given width to 0..255, rounding down: 5-bit 31 gives 255, and 16 gives
// 4080 / 31 = 131. Expected pixels are built with it, so the decoder has to round the same way.
uint8_t Scale(uint32_t value, int bits) { return (uint8_t)(value * 255 / ((1u << bits) - 1)); }

// The red factor 37 is odd, so up to 256 entries differ from one another and a wrong index shows
// as a wrong colour. Entry 3 has red 111, green 222 and blue 15: 0x6FDE0F.
std::vector<uint32_t> BmpPalette(int count) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < count; ++i) palette.push_back((uint32_t)((i * 37 % 256) << 16 | (255 - i * 11 % 256) << 8 | (i * 5 % 256)));
  return palette;
}

void SetFromPalette(Pixels& pixels, int x, int y, uint32_t colour) {
  pixels.Set(x, y, (uint8_t)(colour >> 16), (uint8_t)(colour >> 8), (uint8_t)colour);
}

// An indexed picture and the file rows for it.
Pixels IndexedPicture(int w, int h, const std::vector<uint32_t>& palette, std::vector<int>& indexes) {
  Pixels pixels(w, h);
  // Indexes are kept in picture order, top row first; IndexRows puts them into file order.
  indexes.assign((size_t)w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int index = (x * 5 + y * 3) % (int)palette.size();
      indexes[(size_t)y * w + x] = index;
      SetFromPalette(pixels, x, y, palette[index]);
    }
  return pixels;
}

// The counterpart of DibRows for palette indexes of 1, 4 or 8 bits, with the same padding and row
// order. topDown must agree with the sign of the header's height.
Bytes IndexRows(int w, int h, bool topDown, int bpp, const std::vector<int>& indexes) {
  size_t stride = ((size_t)w * bpp + 31) / 32 * 4;
  Bytes out;
  for (int i = 0; i < h; ++i) {
    int y = topDown ? i : h - 1 - i;
    Bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      int perByte = 8 / bpp;
      // The first pixel goes into the highest bits. At 4 bits the shifts are 4 and 0, at 1 bit
      // they run from 7 down to 0, and at 8 bits the shift is 0.
      row[x / perByte] |= (uint8_t)(indexes[(size_t)y * w + x] << (8 - bpp * (x % perByte + 1)));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Run-length data over a four-colour palette.
DibLayout RunLayout(int width, int height, uint16_t bpp) {
  // Compression 1 is the 8-bit run-length form and 2 the 4-bit one. Only four colours are written,
  // so colorsUsed has to say so; 0 would announce 256 or 16.
  DibLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bpp = bpp;
  layout.compression = bpp == 8 ? 1 : 2;
  layout.palette = BmpPalette(4);
  layout.colorsUsed = 4;
  return layout;
}

ImageFixture BmpRle8() {
  // 4 x 4: the bottom row from a run and a single pixel; the next from a
  // literal run (one pixel left out); a jump skips the third row and the
  // start of the top one.
  DibLayout layout = RunLayout(4, 4, 8);
  // Traced: 3,1 and 1,2 give 1 1 1 2, and 0,0 ends the row. 0,3 announces three literal indexes 2
  // 3 1, followed by a padding byte because literals fill an even count. After 0,0 the escape 0,2
  // moves one right and one up, 2,3 writes two pixels of index 3, and 0,1 ends the picture.
  Bytes runs = {3, 1, 1, 2, 0, 0, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 2, 3, 0, 1};
  Pixels expected(4, 4);
  // storedRow counts from the bottom, as the file does: row 0 lands on y = 3. Pixels without a put
  // keep what the new picture starts with.
  auto put = [&](int x, int storedRow, int index) { SetFromPalette(expected, x, 3 - storedRow, layout.palette[index]); };
  put(0, 0, 1), put(1, 0, 1), put(2, 0, 1), put(3, 0, 2);
  put(0, 1, 2), put(1, 1, 3), put(2, 1, 1);
  put(1, 3, 3), put(2, 3, 3);
  return {"bmp-rle8", CA_IMAGE_BMP, BmpFile(layout, runs), expected};
}

ImageFixture BmpRle4() {
  DibLayout layout = RunLayout(4, 2, 4);
  // 4,0x12 alternates the two nibbles into 1 2 1 2. The literal run of three takes 3 1 2 from 0x31
  // 0x20 and leaves the last nibble unused; two bytes are already an even count, so no padding
  // follows. The top row's last pixel is not written.
  Bytes runs = {4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1};
  Pixels expected(4, 2);
  int bottom[4] = {1, 2, 1, 2}, top[3] = {3, 1, 2};
  for (int x = 0; x < 4; ++x) SetFromPalette(expected, x, 1, layout.palette[bottom[x]]);
  for (int x = 0; x < 3; ++x) SetFromPalette(expected, x, 0, layout.palette[top[x]]);
  return {"bmp-rle4", CA_IMAGE_BMP, BmpFile(layout, runs), expected};
}

// 16-bit pixels: 5-6-5 through bit fields, or the 5-5-5 assumed without them.
ImageFixture Bmp16(bool fields) {
  const int w = 11, h = 5, greenBits = fields ? 6 : 5;
  DibLayout layout;
  layout.width = w;
  layout.height = h;
  layout.bpp = 16;
  if (fields) {
    layout.compression = 3;
    layout.masksAfterHeader = true;
    uint32_t masks[4] = {0xF800, 0x07E0, 0x001F, 0};
    std::memcpy(layout.masks, masks, sizeof masks);
  }
  Pixels expected(w, h);
  Bytes rows;
  for (int i = 0; i < h; ++i) {
    int y = h - 1 - i;
    // 11 pixels take 22 bytes, padded to 24.
    Bytes row(24, 0);
    for (int x = 0; x < w; ++x) {
      uint32_t r = (uint32_t)(x * 3 % 32), g = (uint32_t)(y * 13 % (1 << greenBits)), b = (uint32_t)((x + y) % 32);
      // Red lies above green, and green's width decides how far. With 5-6-5 at (1, 1) the fields
      // 3, 13 and 2 give 6144 + 416 + 2 = 0x19A2, stored as A2 19. With 5-5-5 the top bit stays 0.
      uint32_t v = r << (5 + greenBits) | g << 5 | b;
      row[x * 2] = (uint8_t)v;
      row[x * 2 + 1] = (uint8_t)(v >> 8);
      expected.Set(x, y, Scale(r, 5), Scale(g, greenBits), Scale(b, 5));
    }
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return {fields ? "bmp-16-565" : "bmp-16-555", CA_IMAGE_BMP, BmpFile(layout, rows), expected};
}

// ---- JPEG 2000, through OpenJPEG's encoder.

OPJ_SIZE_T AppendJpx(void* buffer, OPJ_SIZE_T size, void* user) {
  // Borrows the TIFF memory buffer and its write callback, which already overwrites and grows as
  // needed.
  auto* out = static_cast<TiffMemory*>(user);
  TiffWrite(out, buffer, (tmsize_t)size);
  return size;
}
// A skip may leave the position past the end; the next write fills the gap with zeroes.
OPJ_OFF_T SkipJpxOut(OPJ_OFF_T size, void* user) {
  static_cast<TiffMemory*>(user)->at += (uint64_t)size;
  return size;
}
// The encoder goes back to fill in lengths it learns late, such as that of the JP2 codestream box.
OPJ_BOOL SeekJpxOut(OPJ_OFF_T position, void* user) {
  static_cast<TiffMemory*>(user)->at = (uint64_t)position;
  return OPJ_TRUE;
}

// Lossless (reversible 5/3 wavelet, one layer without a rate).
Bytes EncodeJpx(const Pixels& picture, int components, int precision, bool jp2) {
  std::vector<opj_image_cmptparm_t> parameters(components);
  for (opj_image_cmptparm_t& p : parameters) {
    std::memset(&p, 0, sizeof p);
    // A step of 1 in both directions gives every component the full resolution, so one index
    // serves them all in the loop below.
    p.dx = p.dy = 1;
    p.w = (OPJ_UINT32)picture.width;
    p.h = (OPJ_UINT32)picture.height;
    p.prec = (OPJ_UINT32)precision;
  }
  opj_image_t* image = opj_image_create((OPJ_UINT32)components, parameters.data(),
                                        components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  // opj_image_create sets up the components but not the image area, which has to be given here.
  image->x1 = (OPJ_UINT32)picture.width;
  image->y1 = (OPJ_UINT32)picture.height;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      size_t i = (size_t)y * picture.width + x;
      int samples[4] = {p[2], p[1], p[0], p[3]};
      // With two components the second is alpha, not green.
      if (components <= 2) samples[1] = p[3];
      // For 12 bits the first component gets the 8-bit value on top and x in the low four bits:
      // 200 at x = 5 becomes 3205, and 3205 >> 4 is 200 again.
      for (int c = 0; c < components; ++c)
        image->comps[c].data[i] = precision == 12 && c == 0 ? (samples[c] << 4 | (x & 15)) : samples[c];
    }
  // In a JP2 file the encoder records the alpha channel in a box. A raw codestream has no boxes,
  // so the j2k-grey-alpha fixture expects the decoder to take a second component as alpha.
  if (components == 4) image->comps[3].alpha = 1;
  if (components == 2) image->comps[1].alpha = 1;
  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  // Three resolutions mean two wavelet steps: 40 x 36 is reduced to 20 x 18 and then 10 x 9.
  settings.numresolution = 3;
  settings.tcp_numlayers = 1;
  settings.tcp_rates[0] = 0;
  settings.cp_disto_alloc = 1;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &settings, image);
  TiffMemory out;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_write_function(stream, AppendJpx);
  opj_stream_set_skip_function(stream, SkipJpxOut);
  opj_stream_set_seek_function(stream, SeekJpxOut);
  // No free function is given, because out is a local that this function owns and returns.
  opj_stream_set_user_data(stream, &out, nullptr);
  // A failed step skips the later ones; the objects are still released before the result is
  // checked.
  bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) std::abort();
  return out.data;
}

// ---- JPEG, through libjpeg's encoder.

Bytes EncodeJpeg(JpegKind kind, int width, int height, const Bytes& samples, int components) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The standard handler ends the process on a fatal error, so no failed result has to be handled
  // below.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  // Starting from null makes jpeg_mem_dest allocate the buffer with malloc, which is why it is
  // released with free at the end.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = (JDIMENSION)width;
  cinfo.image_height = (JDIMENSION)height;
  cinfo.input_components = components;
  // Has to be set before jpeg_set_defaults, which derives the file's colour space from it.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  if (kind == JpegKind::Progressive) jpeg_simple_progression(&cinfo);
  if (kind == JpegKind::CmykAdobe || kind == JpegKind::CmykPlain) jpeg_set_colorspace(&cinfo, JCS_CMYK);
  if (kind == JpegKind::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  // jpeg_set_colorspace turns the Adobe marker on for CMYK and sets the sampling factors, so both
  // the marker and the factors are changed after that call.
  if (kind == JpegKind::CmykPlain) cinfo.write_Adobe_marker = FALSE;
  // Full-resolution chroma keeps the lossy result close to the source.
  for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&samples[(size_t)cinfo.next_scanline * width * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress; the bytes are copied out before the
  // buffer is freed.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace

// 37 x 29 is no multiple of 8 in either direction, so the interlaced file's Adam7 passes end in
// partial blocks.
std::vector<ImageFixture> PngFixtures() {
  return {PngOfPicture("png-rgba", MakePicture(23, 19, true), true, false),
          PngOfPicture("png-rgb", MakePicture(30, 8, false), false, false),
          PngOfPicture("png-interlaced", MakePicture(37, 29, true), true, true),
          PngGreyAlpha(),
          PngPaletteTransparency(),
          PngGrey16(),
          PngGrey1()};
}

std::vector<ImageFixture> GifFixtures() {
  std::vector<ImageFixture> fixtures;
  std::vector<GifColorType> colours = GifPalette(40);
  {
    GifFrame frame = PatternFrame(0, 0, 40, 30, 0);
    frame.transparent = 3;
    Pixels expected(40, 30);
    DrawFrame(expected, frame, colours);
    fixtures.push_back({"gif-transparent", CA_IMAGE_GIF, EncodeGif(40, 30, colours, {frame}), expected});
  }
  {
    GifFrame frame = PatternFrame(0, 0, 33, 27, 5);
    frame.interlace = true;
    Pixels expected(33, 27);
    DrawFrame(expected, frame, colours);
    fixtures.push_back({"gif-interlaced", CA_IMAGE_GIF, EncodeGif(33, 27, colours, {frame}), expected});
  }
  {
    // A smaller first frame with its own colours, and a second one that must
    // not show.
    GifFrame first = PatternFrame(5, 4, 10, 8, 2);
    first.localColours = GifPalette(200);
    GifFrame second = PatternFrame(0, 0, 30, 20, 7);
    // giflib's writer loses a frame's colour map when the next frame has
    // none; the global colours given again keep it freed.
    second.localColours = colours;
    // The canvas has the screen's size and not the frame's: the first frame covers columns 5 to 14
    // and rows 4 to 11, and the rest stays undrawn.
    Pixels expected(30, 20);
    DrawFrame(expected, first, first.localColours);
    fixtures.push_back({"gif-offset-local-two-frames", CA_IMAGE_GIF, EncodeGif(30, 20, colours, {first, second}),
                        expected});
  }
  return fixtures;
}

std::vector<ImageFixture> TiffFixtures() {
  std::vector<ImageFixture> fixtures;
  Pixels rgb = MakePicture(23, 17, false), rgba = MakePicture(19, 13, true), big = MakePicture(40, 35, false);
  // The picture supplies the file's samples and expected the result. The layout's width, height
  // and sample count must match the picture, since EncodeTiff indexes the rows by them.
  auto add = [&](const std::string& name, const TiffLayout& layout, const Pixels& picture, int samples,
                 const Pixels& expected) {
    fixtures.push_back({name, CA_IMAGE_TIFF, EncodeTiff(layout, {RowsOf(picture, samples)}), expected});
  };
  add("tiff-rgb-strips", {23, 17, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 3}, rgb, 3, rgb);
  // The closing 2 is the horizontal predictor, which stores differences between neighbouring
  // pixels. Thirteen rows at 5 per strip make strips of 5, 5 and 3.
  add("tiff-rgba-deflate-predictor",
      {19, 13, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 5, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA, 2},
      rgba, 4, rgba);
  add("tiff-grey-lzw", {23, 17, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 4}, rgb, 1, GreyOf(rgb, false));
  add("tiff-grey-alpha",
      {19, 13, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 13, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA}, rgba,
      2, GreyOf(rgba, true));
  add("tiff-tiled-rgb", {40, 35, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0}, big, 3, big);
  // Six rows per strip split each 17-row plane into 3 strips, 9 in the whole file.
  add("tiff-planar-rgb", {23, 17, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 6, PLANARCONFIG_SEPARATE}, rgb, 3, rgb);
  fixtures.push_back(TiffAssociatedAlpha());
  fixtures.push_back(TiffBilevel());
  fixtures.push_back(TiffPalette4());
  // Two pages: the first one is the image.
  TiffLayout two{23, 17, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, 17};
  fixtures.push_back({"tiff-two-pages", CA_IMAGE_TIFF,
                      EncodeTiff(two, {RowsOf(rgb, 3), RowsOf(MakePicture(23, 17, true), 3)}), rgb});
  return fixtures;
}

std::vector<ImageFixture> BmpFixtures() {
  std::vector<ImageFixture> fixtures;
  Pixels odd = MakePicture(13, 7, false), alpha = MakePicture(9, 6, true);
  // The same 24-bit rows behind the usual info header and the oldest one.
  Bytes rows24 = DibRows(odd, false, 24, [](Bytes& row, int x, const uint8_t* p) { std::memcpy(&row[x * 3], p, 3); });
  for (uint32_t headerSize : {40u, 12u}) {
    DibLayout layout;
    layout.headerSize = headerSize;
    layout.width = 13;
    layout.height = 7;
    fixtures.push_back({headerSize == 40 ? "bmp-24-bottom-up" : "bmp-core-24", CA_IMAGE_BMP, BmpFile(layout, rows24), odd});
  }
  {
    DibLayout layout;
    layout.width = 9;
    layout.height = 6;
    layout.bpp = 32;
    // File pixels without masks are stored blue, green, red, alpha, the same order as Pixels, so
    // they are copied as they stand.
    Bytes rows = DibRows(alpha, false, 32, [](Bytes& row, int x, const uint8_t* p) { std::memcpy(&row[x * 4], p, 4); });
    fixtures.push_back({"bmp-32-alpha", CA_IMAGE_BMP, BmpFile(layout, rows), alpha});
    Pixels opaque = alpha;
    for (size_t i = 3; i < opaque.bgra.size(); i += 4) opaque.bgra[i] = 255;
    // Copies only the colour and leaves the fourth byte 0 in every pixel. A decoder must take such
    // a file as opaque, not as fully transparent.
    Bytes zeroAlpha =
        DibRows(alpha, false, 32, [](Bytes& row, int x, const uint8_t* p) { std::memcpy(&row[x * 4], p, 3); });
    fixtures.push_back({"bmp-32-unused-alpha", CA_IMAGE_BMP, BmpFile(layout, zeroAlpha), opaque});
  }
  {
    // Masks in an unusual order: red in the low byte.
    DibLayout layout;
    layout.headerSize = 124;
    layout.width = 9;
    // The negative height and the true passed to DibRows belong together; changing just one would
    // flip the picture.
    layout.height = -6;
    layout.bpp = 32;
    layout.compression = 3;
    uint32_t masks[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    std::memcpy(layout.masks, masks, sizeof masks);
    Bytes rows = DibRows(alpha, true, 32, [](Bytes& row, int x, const uint8_t* p) {
      // With these masks a pixel's bytes run red, green, blue, alpha, so red and blue change
      // places against Pixels.
      uint8_t bytes[4] = {p[2], p[1], p[0], p[3]};
      std::memcpy(&row[x * 4], bytes, 4);
    });
    fixtures.push_back({"bmp-v5-bitfields-top-down", CA_IMAGE_BMP, BmpFile(layout, rows), alpha});
  }
  fixtures.push_back(Bmp16(true));
  fixtures.push_back(Bmp16(false));
  for (int bpp : {1, 4, 8}) {
    DibLayout layout;
    layout.width = 19;
    // The 8-bit file is stored top-down, and the same condition on bpp is handed to IndexRows
    // below.
    layout.height = bpp == 8 ? -5 : 5;
    layout.bpp = (uint16_t)bpp;
    // The 8-bit file has 20 colours and says so in colorsUsed. The other depths have full palettes
    // of 2 and 16 entries, for which 0 is enough.
    layout.palette = BmpPalette(bpp == 8 ? 20 : 1 << bpp);
    layout.colorsUsed = bpp == 8 ? 20 : 0;
    std::vector<int> indexes;
    Pixels expected = IndexedPicture(19, 5, layout.palette, indexes);
    fixtures.push_back({"bmp-" + std::to_string(bpp) + "-palette", CA_IMAGE_BMP,
                        BmpFile(layout, IndexRows(19, 5, bpp == 8, bpp, indexes)), expected});
  }
  fixtures.push_back(BmpRle8());
  fixtures.push_back(BmpRle4());
  return fixtures;
}

std::vector<ImageFixture> IcoFixtures() {
  std::vector<ImageFixture> fixtures;
  // Entries as (width, height, depth, bytes); the directory points at each.
  auto icon = [](const std::vector<std::tuple<int, int, int, Bytes>>& entries) {
    Bytes out;
    PutLe16(out, 0);
    PutLe16(out, 1);
    PutLe16(out, (uint32_t)entries.size());
    // The first image follows the 6-byte header and the 16-byte entries: with two entries it
    // starts at 38. The offsets add up in the order in which the images are appended below.
    uint32_t offset = (uint32_t)(6 + 16 * entries.size());
    for (const auto& [w, h, depth, bytes] : entries) {
      // Width and height have one byte each; 256 would be stored as 0, which is how the format
      // writes it.
      out.insert(out.end(), {(uint8_t)w, (uint8_t)h, 0, 0});
      PutLe16(out, 1);
      PutLe16(out, (uint32_t)depth);
      PutLe32(out, (uint32_t)bytes.size());
      PutLe32(out, offset);
      offset += (uint32_t)bytes.size();
    }
    for (const auto& entry : entries) out.insert(out.end(), std::get<3>(entry).begin(), std::get<3>(entry).end());
    return out;
  };
  // Uses only the picture's dimensions; the colours come from pixelRows, which must be bottom-up.
  // masked is in picture order and needs at least width * height entries.
  auto iconDib = [](const Pixels& picture, int bpp, const std::vector<uint32_t>& palette, const Bytes& pixelRows,
                    const std::vector<bool>& masked) {
    DibLayout layout;
    layout.width = picture.width;
    // An icon's header counts the colour rows and the mask rows together, so the height is
    // doubled.
    layout.height = picture.height * 2;
    layout.bpp = (uint16_t)bpp;
    layout.palette = palette;
    Bytes out = DibHeader(layout);
    out.insert(out.end(), pixelRows.begin(), pixelRows.end());
    // Mask rows have one bit per pixel and are padded to 4 bytes: 10 pixels take 4 bytes. A set
    // bit makes the pixel transparent.
    size_t stride = ((size_t)picture.width + 31) / 32 * 4;
    for (int i = 0; i < picture.height; ++i) {
      int y = picture.height - 1 - i;
      Bytes row(stride, 0);
      for (int x = 0; x < picture.width; ++x)
        if (masked[(size_t)y * picture.width + x]) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  };
  {
    Pixels small = MakePicture(16, 16, true), large = MakePicture(32, 32, true);
    auto pack = [](Bytes& row, int x, const uint8_t* p) { std::memcpy(&row[x * 4], p, 4); };
    // Sized for the large icon; the small one reads only its first 256 entries.
    std::vector<bool> none(32 * 32, false);
    Bytes smallDib = iconDib(small, 32, {}, DibRows(small, false, 32, pack), none);
    Bytes largeDib = iconDib(large, 32, {}, DibRows(large, false, 32, pack), none);
    fixtures.push_back(
        {"ico-32-largest-entry", CA_IMAGE_ICO, icon({{16, 16, 32, smallDib}, {32, 32, 32, largeDib}}), large});
  }
  {
    std::vector<uint32_t> palette = BmpPalette(256);
    std::vector<int> indexes;
    Pixels expected = IndexedPicture(10, 6, palette, indexes);
    std::vector<bool> masked(60);
    // Masked pixels must come back as transparent black, although the file still has a palette
    // colour under them: the indexes were taken before these pixels were cleared.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x)
        if ((masked[(size_t)y * 10 + x] = (x + y) % 4 == 0)) expected.Set(x, y, 0, 0, 0, 0);
    Bytes dib = iconDib(expected, 8, palette, IndexRows(10, 6, false, 8, indexes), masked);
    fixtures.push_back({"ico-8-and-mask", CA_IMAGE_ICO, icon({{10, 6, 8, dib}}), expected});
  }
  {
    // This entry holds a whole PNG file in place of a bitmap header and rows, so alpha comes from
    // the PNG and there is no mask.
    ImageFixture png = PngOfPicture("inner", MakePicture(24, 20, true), true, false);
    fixtures.push_back({"ico-png", CA_IMAGE_ICO, icon({{24, 20, 32, png.file}}), png.expected});
  }
  return fixtures;
}

std::vector<ImageFixture> JpxFixtures() {
  Pixels rgb = MakePicture(40, 36, false), rgba = MakePicture(40, 36, true);
  // Both grey pictures are made with GreyOf, so the red channel that EncodeJpx writes as the first
  // component equals the expected grey.
  Pixels grey = GreyOf(rgb, false), greyAlpha = GreyOf(rgba, true);
  return {{"jp2-rgb", CA_IMAGE_JPX, EncodeJpx(rgb, 3, 8, true), rgb},
          {"jp2-rgba", CA_IMAGE_JPX, EncodeJpx(rgba, 4, 8, true), rgba},
          {"j2k-grey", CA_IMAGE_JPX, EncodeJpx(grey, 1, 8, false), grey},
          {"j2k-grey-alpha", CA_IMAGE_JPX, EncodeJpx(greyAlpha, 2, 8, false), greyAlpha},
          // 12-bit samples: the top 8 bits count.
          {"j2k-grey12", CA_IMAGE_JPX, EncodeJpx(grey, 1, 12, false), grey}};
}

std::vector<ImageFixture> WebpLosslessFixtures() {
  std::vector<ImageFixture> fixtures;
  for (bool alpha : {false, true}) {
    Pixels picture = MakePicture(31, 22, alpha);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    // Without this the encoder may change the colour of fully transparent pixels, and the
    // picture's first column has alpha 0 when alpha is on.
    config.exact = 1;
    WebPPicture input;
    WebPPictureInit(&input);
    // Has to be set before the import, which would otherwise convert the picture to YUV and lose
    // exactness.
    input.use_argb = 1;
    input.width = picture.width;
    input.height = picture.height;
    WebPPictureImportBGRA(&input, picture.bgra.data(), picture.width * 4);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    input.writer = WebPMemoryWrite;
    input.custom_ptr = &writer;
    if (!WebPEncode(&config, &input)) std::abort();
    // Copies the bytes out before the writer's memory is cleared.
    fixtures.push_back({alpha ? "webp-lossless-alpha" : "webp-lossless", CA_IMAGE_WEBP,
                        Bytes(writer.mem, writer.mem + writer.size), picture});
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&input);
  }
  return fixtures;
}

// expected is the source picture, which lossy coding does not reproduce exactly. Tests compare
// against DecodeWithLibwebp for equality and against this only for closeness.
ImageFixture WebpLossyFixture() {
  Pixels picture = MakePicture(64, 48, false);
  uint8_t* output = nullptr;
  size_t size = WebPEncodeBGRA(picture.bgra.data(), picture.width, picture.height, picture.width * 4, 95, &output);
  ImageFixture fixture{"webp-lossy", CA_IMAGE_WEBP, Bytes(output, output + size), picture};
  WebPFree(output);
  return fixture;
}

// The groups share one signature, so a further format joins the lossless test by adding its
// function to this list.
std::vector<ImageFixture> LosslessFixtures() {
  std::vector<ImageFixture> all;
  for (auto group : {PngFixtures, GifFixtures, TiffFixtures, BmpFixtures, IcoFixtures, JpxFixtures,
                     WebpLosslessFixtures}) {
    std::vector<ImageFixture> fixtures = group();
    all.insert(all.end(), fixtures.begin(), fixtures.end());
  }
  return all;
}

// Gives ink amounts, where 0 is no ink, in the order C, M, Y, K. Black is x * 4 and wraps from x =
// 64 on: column 63 has 252 and column 64 has 0 again.
Bytes CmykSamples(const Pixels& picture) {
  Bytes samples;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      // Ink: cyan from the red gradient, magenta from the green one, a flat
      // yellow, and black that grows to the right.
      samples.insert(samples.end(), {(uint8_t)(255 - p[2]), (uint8_t)(255 - p[1]), 60, (uint8_t)(x * 4)});
    }
  return samples;
}

ImageFixture JpegFixture(JpegKind kind, int width, int height) {
  Pixels picture = MakePicture(width, height, false);
  bool cmyk = kind == JpegKind::CmykAdobe || kind == JpegKind::CmykPlain || kind == JpegKind::Ycck;
  if (!cmyk) {
    bool grey = kind == JpegKind::Grey;
    // A grey file expects the grey version, which is also what its samples are taken from.
    Pixels expected = grey ? GreyOf(picture, false) : picture;
    Bytes samples;
    for (const Bytes& row : RowsOf(expected, grey ? 1 : 3)) samples.insert(samples.end(), row.begin(), row.end());
    return {"jpeg", CA_IMAGE_JPEG, EncodeJpeg(kind, width, height, samples, grey ? 1 : 3), expected};
  }
  Bytes ink = CmykSamples(picture);
  Pixels expected(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* k = &ink[((size_t)y * width + x) * 4];
      // Each colour is what its ink and the black both let through: cyan 55 with black 100 gives
      // red 200 * 155 / 255 = 121.6, rounded to 122.
      auto channel = [&](int c) { return (uint8_t)std::lround((255 - k[c]) * (255 - k[3]) / 255.0); };
      expected.Set(x, y, channel(0), channel(1), channel(2));
    }
  // Files with an Adobe marker store the complement of the ink.
  Bytes stored = ink;
  // A yellow of 60 is thus stored as 195 in the Adobe and YCCK files and as 60 in the plain one;
  // the expected pixels are the same for all three.
  if (kind != JpegKind::CmykPlain)
    for (uint8_t& v : stored) v = (uint8_t)(255 - v);
  return {"jpeg-cmyk", CA_IMAGE_JPEG, EncodeJpeg(kind, width, height, stored, 4), expected};
}

// When decoding fails nothing is copied and the picture keeps its initial content.
Pixels DecodeWithLibwebp(const Bytes& file) {
  int width = 0, height = 0;
  uint8_t* decoded = WebPDecodeBGRA(file.data(), file.size(), &width, &height);
  Pixels pixels(width, height);
  if (decoded) std::memcpy(pixels.bgra.data(), decoded, pixels.bgra.size());
  WebPFree(decoded);
  return pixels;
}

Pixels DecodeWithLibjpeg(const Bytes& file) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
  jpeg_read_header(&cinfo, TRUE);
  // An extension of libjpeg-turbo that writes BGRA with alpha 255, so rows go straight into
  // Pixels. It must be set after jpeg_read_header, which resets the default, and before
  // decompression starts. There is no conversion from CMYK to it, so this function is for RGB and
  // grey files.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  Pixels pixels((int)cinfo.output_width, (int)cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.At(0, (int)cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

Bytes PngDeclaring(uint32_t width, uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&out](const char* type, const Bytes& data) {
    PutBe32(out, (uint32_t)data.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the chunk's type and data but not its length, so it starts at the type.
    PutBe32(out, (uint32_t)crc32(0, &out[start], (uInt)(out.size() - start)));
  };
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  // Bit depth 8, colour type 6 (RGBA), then the default compression and filter methods and no
  // interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  // These nine bytes stay the same whatever size the header declares.
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  chunk("IEND", {});
  return out;
}

Bytes TiffDeclaring(uint32_t width, uint32_t height) {
  Bytes out = {'I', 'I', 42, 0};
  PutLe32(out, 8);
  const int entries = 9;
  PutLe16(out, entries);
  // The strip data follows the directory: 8 for the file header, 2 for the count, 9 * 12 for the
  // entries and 4 for the next-directory link make 122. It shifts with the number of entries.
  uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
  // Every entry has one value, stored in the entry itself. In little-endian order a SHORT fills
  // the first two bytes and leaves zeroes after it, so PutLe32 serves both types.
  auto entry = [&out](uint16_t tag, uint16_t type, uint32_t value) {
    PutLe16(out, tag);
    PutLe16(out, type);
    PutLe32(out, 1);
    PutLe32(out, value);
  };
  // Tags are written in ascending order, as TIFF requires.
  entry(256, TIFF_LONG, width);
  entry(257, TIFF_LONG, height);
  entry(258, TIFF_SHORT, 8);
  entry(259, TIFF_SHORT, 1);
  entry(262, TIFF_SHORT, 1);
  entry(273, TIFF_LONG, dataOffset);
  entry(277, TIFF_SHORT, 1);
  // One strip spans the whole declared height, yet its byte count below stays 16.
  entry(278, TIFF_LONG, height);
  entry(279, TIFF_LONG, 16);
  PutLe32(out, 0);
  out.resize(out.size() + 16, 0x80);
  return out;
}

Bytes JpegDeclaring(uint32_t width, uint32_t height) {
  Bytes file = JpegFixture(JpegKind::Rgb, 16, 16).file;
  // Finds the baseline frame header, marker FF C0. After the marker come a 2-byte length and a
  // precision byte, then the height at i + 5 and the width at i + 7, high byte first. Only the low
  // 16 bits of a size fit: 65536 would be stored as 0. The bound keeps the writes inside the file.
  for (size_t i = 2; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = (uint8_t)(height >> 8);
      file[i + 6] = (uint8_t)height;
      file[i + 7] = (uint8_t)(width >> 8);
      file[i + 8] = (uint8_t)width;
      break;
    }
  return file;
}

Bytes GifDeclaring(uint32_t width, uint32_t height) {
  Bytes file = GifFixtures()[0].file;
  // Bytes 6 to 9 are the logical screen size, low byte first and 16 bits each. The frame inside
  // keeps its own 40 x 30.
  file[6] = (uint8_t)width;
  file[7] = (uint8_t)(width >> 8);
  file[8] = (uint8_t)height;
  file[9] = (uint8_t)(height >> 8);
  return file;
}

// Sets the size in a 24-bit info header over 64 bytes of pixels; a negative height declares a
// top-down file.
Bytes BmpDeclaring(int32_t width, int32_t height) {
  DibLayout layout;
  layout.width = width;
  layout.height = height;
  return BmpFile(layout, Bytes(64, 0x55));
}

Bytes JpxDeclaring(uint32_t width, uint32_t height) {
  Bytes out;
  PutBe16(out, 0xFF4F);
  PutBe16(out, 0xFF51);
  // Length of the size segment, counting itself: 38 fixed bytes plus 3 for the one component.
  PutBe16(out, 41);
  PutBe16(out, 0);
  PutBe32(out, width);
  PutBe32(out, height);
  PutBe32(out, 0);
  PutBe32(out, 0);
  // The tile size equals the image size, so the file declares a single tile.
  PutBe32(out, width);
  PutBe32(out, height);
  PutBe32(out, 0);
  PutBe32(out, 0);
  PutBe16(out, 1);
  // The component's precision is stored less one, so 7 means 8 unsigned bits; the two ones are its
  // sampling steps. The stream ends here, without tile data.
  out.insert(out.end(), {7, 1, 1});
  return out;
}

Bytes IcoDeclaring(int32_t width, int32_t height) {
  DibLayout layout;
  layout.width = width;
  // Doubled for the mask as in iconDib, so height must stay within half the int32_t range.
  layout.height = height * 2;
  Bytes dib = DibHeader(layout);
  dib.resize(dib.size() + 64, 0x55);
  Bytes out;
  PutLe16(out, 0);
  PutLe16(out, 1);
  PutLe16(out, 1);
  // The directory's size bytes are left 0, so the declared size is found in the bitmap header.
  out.insert(out.end(), {0, 0, 0, 0});
  PutLe16(out, 1);
  PutLe16(out, 24);
  PutLe32(out, (uint32_t)dib.size());
  // The 6-byte header and one 16-byte entry come before the bitmap.
  PutLe32(out, 22);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

}  // namespace image_test
