/*
 * Decodes the first page of a TIFF held in memory into a BGRA bitmap. TiffHeader finds the size
 * first, then libtiff opens the bytes through the callbacks on a TiffSource. DecodeFirstPage asks
 * TiffLayout whether the samples have a simple layout: if so, ReadStrips converts them row by row,
 * otherwise ReadRgba lets libtiff do the conversion. Both paths end with alpha that is not
 * premultiplied. The TIFF handle must stay open until the pixels are done, since the palette
 * pointers in TiffLayout belong to it.
 */
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "base/image/CA_ImageInternal.h"

namespace {

struct TiffSource {
  const uint8_t* data;
  size_t size;
  uint64_t at;
};

tmsize_t ReadTiff(thandle_t handle, void* out, tmsize_t length) {
  auto* source = static_cast<TiffSource*>(handle);
  // A seek may have put the position past the end, which reads as no bytes. The test also keeps
  // the subtraction below from wrapping.
  if (length <= 0 || source->at >= source->size) return 0;
  size_t count = std::min((size_t)length, source->size - (size_t)source->at);
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
  return (tmsize_t)count;
}

tmsize_t WriteTiff(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  uint64_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->size : 0;
  // The offset is unsigned, so a negative one arrives wrapped and the addition wraps it back:
  // position 100 with an offset of -20 gives 80. The result is not checked here; ReadTiff deals
  // with a position past the end.
  source->at = base + offset;
  return source->at;
}

// Nothing to release: the bytes belong to the caller and the source lives on the stack of
// DecodeBytes.
int CloseTiff(thandle_t) { return 0; }
toff_t SizeTiff(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

// The bytes are in memory already: libtiff reads them in place.
int MapTiff(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<TiffSource*>(handle);
  *base = const_cast<uint8_t*>(source->data);
  *size = source->size;
  return 1;
}
void UnmapTiff(thandle_t, void*, toff_t) {}

// Returning 1 tells libtiff that the message is handled, so it does not go on to the global
// handlers.
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenTiff(TiffSource& source) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  // Caps each single allocation inside libtiff, so a huge count in a damaged directory fails
  // instead of taking the memory.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, (tmsize_t)kImageMaxWorkBytes);
  TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
  TIFF* tiff = TIFFClientOpenExt("image", "r", &source, ReadTiff, WriteTiff, SeekTiff, CloseTiff, SizeTiff, MapTiff,
                                 UnmapTiff, options);
  // libtiff has copied the settings by now, so the options can go whether or not the open worked.
  TIFFOpenOptionsFree(options);
  return tiff;
}

// Reads the first directory's ImageWidth and ImageLength without libtiff, so
// a size is judged before libtiff allocates anything for the directory.
class TiffHeader {
public:
  TiffHeader(const uint8_t* data, size_t size) : m_pData(data), m_Size(size) {}

  bool Read(uint64_t& width, uint64_t& height) {
    if (m_Size < 8) return false;
    // The byte order must be known before the first call to Get, which depends on it.
    if (m_pData[0] == 'I' && m_pData[1] == 'I') m_bLittle = true;
    else if (m_pData[0] != 'M' || m_pData[1] != 'M') return false;
    uint64_t version = Get(2, 2), ifd = 0;
    size_t entrySize = 12, countSize = 2, valueSize = 4;
    // 42 marks a classic TIFF with 4-byte offsets. 43 marks BigTIFF, which must also state an
    // offset size of 8 followed by a zero; its entries, entry count and value fields are wider.
    if (version == 42) {
      ifd = Get(4, 4);
    } else if (version == 43 && Get(4, 2) == 8 && Get(6, 2) == 0 && m_Size >= 16) {
      ifd = Get(8, 8);
      entrySize = 20;
      countSize = 8;
      valueSize = 8;
    } else {
      return false;
    }
    // Comparing the bytes left, rather than ifd + countSize, cannot overflow for a huge offset.
    if (ifd > m_Size || m_Size - ifd < countSize) return false;
    uint64_t count = Get((size_t)ifd, countSize);
    bool haveWidth = false, haveHeight = false;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = ifd + countSize + i * entrySize;
      // The count comes from the data and may be enormous, but the first entry that does not fit
      // ends the loop, so the work is bounded by the size of the data.
      if (at > m_Size || m_Size - at < entrySize) return false;
      uint64_t tag = Get((size_t)at, 2), type = Get((size_t)at + 2, 2);
      // The value follows the tag (2), the type (2) and a count as wide as the value field: at + 8
      // in a classic entry, at + 12 in BigTIFF.
      size_t field = (size_t)at + 4 + valueSize;
      // A short value sits at the start of its field in either byte order, so just its own bytes
      // are read. UINT64_MAX stands for a type that cannot hold a size here.
      uint64_t value = type == TIFF_SHORT ? Get(field, 2) : type == TIFF_LONG ? Get(field, 4)
                       : type == TIFF_LONG8 && valueSize == 8 ? Get(field, 8) : UINT64_MAX;
      // With duplicate tags the last one counts, and if its type is unusable the dimension is
      // missing again.
      if (tag == TIFFTAG_IMAGEWIDTH) haveWidth = (width = value) != UINT64_MAX;
      if (tag == TIFFTAG_IMAGELENGTH) haveHeight = (height = value) != UINT64_MAX;
    }
    return haveWidth && haveHeight;
  }

private:
  // Assembles 1 to 8 bytes in the file's byte order: 2A 00 in a little-endian file and 00 2A in a
  // big-endian one both give 42. There is no bounds check, so Read has to prove the range first.
  uint64_t Get(size_t at, size_t bytes) const {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
      uint64_t byte = m_pData[at + i];
      value |= m_bLittle ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
    }
    return value;
  }

  const uint8_t* m_pData;
  size_t m_Size;
  bool m_bLittle = false;
};

// Divides the colour by alpha with rounding: value 64 at alpha 128 gives (16320 + 64) / 128 = 128.
// A colour larger than its alpha, such as 200 at 100, would give 510 and is held at 255. Alpha 0
// has no colour to recover and gives 0.
inline uint8_t Unpremultiply(unsigned value, unsigned alpha) {
  if (alpha == 0) return 0;
  unsigned v = (value * 255 + alpha / 2) / alpha;
  return (uint8_t)(v > 255 ? 255 : v);
}

// Works in place on 4-byte pixels with alpha last; the three colours are treated alike, so their
// order does not matter.
void UnpremultiplyPixels(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    unsigned a = pixels[3];
    if (a == 255) continue;
    pixels[0] = Unpremultiply(pixels[0], a);
    pixels[1] = Unpremultiply(pixels[1], a);
    pixels[2] = Unpremultiply(pixels[2], a);
  }
}

// The sample layouts read strip by strip here: 1, 2, 4 or 8-bit grey and
// palettes, 8-bit grey with alpha, 8-bit RGB with or without alpha, all
// unsigned, contiguous, in strips, top-left. Everything else goes through
// libtiff's RGBA reader.
struct TiffLayout {
  uint16_t photometric = 0;
  uint16_t bits = 0;
  uint16_t samples = 0;
  int alpha = 0;  // the sample index of alpha, or 0 for none
  bool associated = false;
  // Set by ReadMap for palette images; the arrays are libtiff's and are not freed here.
  uint16_t* map[3] = {nullptr, nullptr, nullptr};
  bool map16 = true;

  // True when ConvertRow can handle the samples. After false the fields may be half filled, and
  // DecodeFirstPage does not use them.
  bool Read(TIFF* tiff) {
    uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT ||
        orientation != ORIENTATION_TOPLEFT)
      return false;
    int colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    // Makes the extra samples account exactly for what follows the colours, so the alpha index set
    // below lies inside each pixel.
    if (samples < colours || samples - colours != extraCount) return false;
    // An unspecified extra sample counts as premultiplied alpha on colour
    // images, as libtiff's own reader takes it.
    if (extraCount > 0 && (extra[0] != EXTRASAMPLE_UNSPECIFIED || samples > 3)) {
      // Alpha is the first sample after the colours: index 3 for RGB, 1 for grey. Grey with one
      // unspecified extra has just 2 samples, so it stays opaque and ConvertRow steps over the
      // extra.
      alpha = colours;
      associated = extra[0] != EXTRASAMPLE_UNASSALPHA;
    }
    switch (photometric) {
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_MINISWHITE:
        // Below 8 bits one sample is required, because the unpacking in ConvertRow takes every
        // group of bits as a pixel.
        return bits == 8 || (samples == 1 && (bits == 1 || bits == 2 || bits == 4));
      case PHOTOMETRIC_PALETTE:
        // ReadMap comes last because it goes through 1 << bits entries and needs the depth to be
        // checked first.
        return samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) && ReadMap(tiff);
      case PHOTOMETRIC_RGB: return bits == 8;
      default: return false;
    }
  }

  bool ReadMap(TIFF* tiff) {
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &map[0], &map[1], &map[2])) return false;
    // Old writers stored 8-bit maps; libtiff's reader tells them the same way.
    map16 = false;
    // One entry of 256 or more proves a 16-bit map and stops both loops. If there is none, the
    // values are used as they are.
    for (int c = 0; c < 3 && !map16; ++c)
      for (unsigned i = 0; i < (1u << bits); ++i)
        if (map[c][i] >= 256) map16 = true;
    return true;
  }

  void ConvertRow(const uint8_t* in, uint8_t* out, uint32_t width) const {
    if (photometric == PHOTOMETRIC_RGB) {
      for (uint32_t x = 0; x < width; ++x, in += samples, out += 4)
        CA_PutPixel(out, in[0], in[1], in[2], alpha ? in[alpha] : 0xFF);
      return;
    }
    unsigned maxValue = (1u << bits) - 1;
    // At 2 bits a sample, a byte holds 4 pixels and the largest value is 3.
    unsigned perByte = 8 / bits;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      unsigned value;
      uint8_t a = 0xFF;
      if (bits == 8) {
        value = in[(size_t)x * samples];
        if (alpha) a = in[(size_t)x * samples + alpha];
      } else {
        // The leftmost pixel is in the high bits. For 2 bits and x = 5, the byte is in[1], x % 4
        // is 1 and the shift is 8 - 2 * 2 = 4, which selects the second pair from the top.
        unsigned shift = 8 - bits * (x % perByte + 1);
        value = (in[x / perByte] >> shift) & maxValue;
      }
      if (photometric == PHOTOMETRIC_PALETTE) {
        uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) rgb[c] = (uint8_t)(map16 ? map[c][value] >> 8 : map[c][value]);
        CA_PutPixel(out, rgb[0], rgb[1], rgb[2], 0xFF);
        continue;
      }
      // Stretches the range to 0..255: a 2-bit value of 2 becomes 2 * 255 / 3 = 170, and 8-bit
      // values stay as they are.
      uint8_t grey = (uint8_t)(value * 255 / maxValue);
      if (photometric == PHOTOMETRIC_MINISWHITE) grey = (uint8_t)(255 - grey);
      CA_PutPixel(out, grey, grey, grey, a);
    }
  }
};

// Strip by strip into the bitmap; a strip that cannot be read ends the image.
int ReadStrips(TIFF* tiff, const TiffLayout& layout, CCA_Dib* dib) {
  uint32_t width = (uint32_t)dib->GetWidth(), height = (uint32_t)dib->GetHeight();
  uint32_t rowsPerStrip = height;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // A file with a single strip may leave the tag out or give a huge number. The clamp sizes the
  // buffer by real rows, and a value of 0 would otherwise keep the loop from advancing.
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  uint64_t lineBytes = ((uint64_t)width * layout.samples * layout.bits + 7) / 8;
  uint64_t stripBytes = lineBytes * rowsPerStrip;
  // Tested in 64 bits, before the cast to size_t for the allocation.
  if (stripBytes > kImageMaxWorkBytes) return CA_IMAGE_TOO_LARGE;
  auto* strip = static_cast<uint8_t*>(CA_AllocMemory((size_t)stripBytes));
  if (!strip) return CA_IMAGE_TOO_LARGE;
  int status = CA_IMAGE_DECODED;
  for (uint32_t y = 0; y < height && status == CA_IMAGE_DECODED; y += rowsPerStrip) {
    // The last strip may be shorter: 100 rows in strips of 32 leave 4 for it.
    uint32_t rows = std::min(rowsPerStrip, height - y);
    tmsize_t got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, 0), strip, (tmsize_t)(lineBytes * rows));
    // An error gives a negative count and a damaged strip may give a short one. Just the complete
    // rows are converted, and the corrupt status then ends the loop with the rows above kept.
    uint64_t whole = got > 0 ? (uint64_t)got / lineBytes : 0;
    if (whole < rows) {
      rows = (uint32_t)whole;
      status = CA_IMAGE_CORRUPT;
    }
    for (uint32_t r = 0; r < rows; ++r)
      layout.ConvertRow(strip + r * lineBytes, dib->GetBuffer() + (size_t)(y + r) * dib->GetPitch(), width);
  }
  CA_FreeMemory(strip);
  // Treats the bitmap as one run of pixels, which relies on rows of exactly width * 4 bytes.
  if (status == CA_IMAGE_DECODED && layout.associated)
    UnpremultiplyPixels(dib->GetBuffer(), (size_t)width * height);
  return status;
}

// libtiff's RGBA reader gives R, G, B, A bytes with alpha premultiplied.
int ReadRgba(TIFF* tiff, CCA_Dib* dib) {
  // libtiff expects room for 1024 characters here.
  char message[1024];
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image, tiff, 0, message)) return CA_IMAGE_UNSUPPORTED;
  // Has to be set between Begin and Get, as Get flips rows according to it.
  image.req_orientation = ORIENTATION_TOPLEFT;
  uint8_t* pixels = dib->GetBuffer();
  int ok = TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(pixels), (uint32_t)dib->GetWidth(),
                            (uint32_t)dib->GetHeight());
  bool premultiplied = image.alpha != 0;
  TIFFRGBAImageEnd(&image);
  size_t count = (size_t)dib->GetWidth() * (size_t)dib->GetHeight();
  // Done even when Get failed, so that the rows it did deliver have the bitmap's B, G, R, A order.
  for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
  if (premultiplied) UnpremultiplyPixels(pixels, count);
  return ok ? CA_IMAGE_DECODED : CA_IMAGE_CORRUPT;
}

class CCA_TiffDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_TIFF; }

  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    return TiffHeader(data, size).Read(width, height);
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    // The size is judged by TiffHeader at this point, before libtiff sees the bytes.
    if (!AdmitHeader(data, size, status)) return nullptr;
    TiffSource source{data, size, 0};
    TIFF* tiff = OpenTiff(source);
    if (!tiff) {
      status = CA_IMAGE_CORRUPT;
      return nullptr;
    }
    CCA_Dib* dib = DecodeFirstPage(tiff, status);
    TIFFClose(tiff);
    return dib;
  }

private:
  static CCA_Dib* DecodeFirstPage(TIFF* tiff, int& status) {
    // The size is checked again because the bitmap is made from libtiff's own reading of the tags.
    // A tag it does not find leaves the dimension at 0.
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!CA_ImageSizeAllowed(width, height)) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    TiffLayout layout;
    bool strips = layout.Read(tiff);
    char message[1024];
    // Asked before the bitmap is allocated, so an image that neither path can read costs no pixel
    // memory.
    if (!strips && !TIFFRGBAImageOK(tiff, message)) {
      status = CA_IMAGE_UNSUPPORTED;
      return nullptr;
    }
    CCA_Dib* dib = CCA_Dib::Create((int)width, (int)height);
    if (!dib) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    // The bitmap is returned whatever the status; CCA_ImageDecoderBase::Decode decides whether to
    // keep it.
    status = strips ? ReadStrips(tiff, layout, dib) : ReadRgba(tiff, dib);
    return dib;
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewTiffDecoder() { return new CCA_TiffDecoder; }
