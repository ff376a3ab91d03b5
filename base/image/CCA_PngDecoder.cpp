/*
 * Turns PNG bytes into a BGRA bitmap with libpng, which reads from memory through ReadData and
 * allocates through Allocate and Free. DecodeBytes checks the header, creates the libpng
 * structures and leaves the reading to Run. One PngSource serves the callbacks and Run: it holds
 * the read position and remembers whether an allocation failed. A libpng error jumps back into
 * Run, which returns the bitmap as far as it was filled.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "base/image/CA_ImageInternal.h"

namespace {

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  bool outOfMemory;
};

// The position never passes size, so the subtraction cannot wrap. png_error does not return, so a
// request past the end never reaches the copy.
void ReadData(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "truncated");
  std::memcpy(out, source->data + source->at, length);
  source->at += length;
}

// libpng requires that its error handler does not return; this lands at the setjmp in Run.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

png_voidp Allocate(png_structp png, png_alloc_size_t size) {
  void* block = CA_AllocMemory(size);
  // libpng reports a failed allocation through the same error jump as bad data, so the flag is
  // what lets Run tell the two apart.
  if (!block) static_cast<PngSource*>(png_get_mem_ptr(png))->outOfMemory = true;
  return block;
}
void Free(png_structp, png_voidp block) { CA_FreeMemory(block); }

// Colour types become 8-bit BGRA: palettes and low bit depths expand, grey
// spreads to three channels, transparency chunks become alpha, 16 bits drop
// their low byte. Gamma is left as stored.
void SetTransforms(png_structp png, png_infop info) {
  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR) && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    alpha = true;
  }
  if (bitDepth == 16) png_set_strip_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

class CCA_PngDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_PNG; }

  // The signature and the first chunk, which must be IHDR.
  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    // 24 bytes cover the 8-byte signature, the chunk's length and type (4 each), then width at 16
    // and height at 20.
    if (size < 24 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
      return false;
    width = CA_Be32(data + 16);
    height = CA_Be32(data + 20);
    return true;
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    if (!AdmitHeader(data, size, status)) return nullptr;
    // libpng keeps a pointer to this local for reading and for allocation, so it must live until
    // the structures are destroyed below.
    PngSource source{data, size, 0, false};
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning, &source, Allocate, Free);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_read_struct(&png, nullptr, nullptr);
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    CCA_Dib* dib = Run(png, info, source, status);
    png_destroy_read_struct(&png, &info, nullptr);
    return dib;
  }

private:
  // Kept apart from the setup so that nothing with a destructor lives across
  // the jump back from libpng's errors.
  static CCA_Dib* Run(png_structp png, png_infop info, PngSource& source, int& status) {
    // Volatile because it is assigned after setjmp: without it the value would be indeterminate
    // after the jump and the partial bitmap could be lost.
    CCA_Dib* volatile dib = nullptr;
    if (setjmp(png_jmpbuf(png))) {
      status = source.outOfMemory ? CA_IMAGE_TOO_LARGE : CA_IMAGE_CORRUPT;
      return dib;
    }
    // The size was checked against our own limit already.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_read_fn(png, &source, ReadData);
    png_read_info(png, info);
    SetTransforms(png, info);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // png_read_row writes a full row of this many bytes, so any layout other than 4 bytes a pixel
    // would not match the bitmap.
    if (png_get_rowbytes(png, info) != (size_t)width * 4) png_error(png, "unexpected row layout");
    dib = CCA_Dib::Create((int)width, (int)height);
    if (!dib) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    uint8_t* buffer = dib->GetBuffer();
    size_t pitch = (size_t)dib->GetPitch();
    // An interlaced image takes 7 passes over the same rows, each adding pixels to what the
    // earlier ones left there; any other image takes one.
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, buffer + y * pitch, nullptr);
    status = CA_IMAGE_DECODED;
    return dib;
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewPngDecoder() { return new CCA_PngDecoder; }
