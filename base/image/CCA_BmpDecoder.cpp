/*
 * Decodes device-independent bitmaps, for BMP files and for icons, into a CCA_Dib of four-byte
 * pixels. DibInfo parses the header and channel masks, and its size and format must be accepted
 * before a bitmap is created. DibPalette then loads the colours, and DibReader writes either plain
 * rows or run-length data. Alpha is settled last, because only the finished pixels show whether
 * undeclared fourth bytes carried any. The BMP decoder at the end strips the file header and
 * passes the rest to the shared core.
 */
#include <cstring>

#include "base/image/CA_ImageInternal.h"

namespace {

enum DibCompression { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// One channel of a bit-field pixel, scaled to 8 bits.
struct DibChannel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  void Set(uint32_t m) {
    mask = m;
    shift = bits = 0;
    // Without this return the search for the lowest set bit would never find one. Zero bits then
    // mark the channel as not declared. A mask of 0x7C00 gives shift 10 and bits 5.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint8_t Get(uint32_t pixel) const {
    if (!bits) return 0;
    uint32_t value = (pixel & mask) >> shift;
    // Wider channels drop their low bits; narrower ones are stretched so that the largest value
    // becomes 255. In 5 bits, 31 gives 255 and 16 gives 131.
    if (bits >= 8) return (uint8_t)(value >> (bits - 8));
    return (uint8_t)(value * 255 / ((1u << bits) - 1));
  }
};

// What the info header says, with the declared height split into its sign
// (rows stored top-down) and size.
struct DibInfo {
  uint32_t headerSize = 0;
  uint64_t width = 0;
  uint64_t height = 0;
  bool topDown = false;
  uint32_t bpp = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  DibChannel channels[4];  // red, green, blue, alpha
  size_t paletteOffset = 0;
  size_t paletteEntry = 4;

  bool Read(const uint8_t* info, size_t size, bool icon) {
    if (size < 12) return false;
    headerSize = CA_Le32(info);
    // Held in 64 bits so that the most negative 32-bit height can be negated without overflow.
    int64_t h;
    if (headerSize == 12) {
      // This header stores unsigned 16-bit sizes, so its rows are never top-down, and its palette
      // entries have no fourth byte.
      width = CA_Le16(info + 4);
      h = CA_Le16(info + 6);
      bpp = CA_Le16(info + 10);
      paletteEntry = 3;
    } else if (headerSize >= 16 && headerSize <= 124 && size >= 16) {
      int32_t w = (int32_t)CA_Le32(info + 4);
      if (w < 0) return false;
      width = (uint64_t)w;
      h = (int32_t)CA_Le32(info + 8);
      bpp = CA_Le16(info + 14);
      // A field outside the declared header or the data keeps its default: plain RGB and a full
      // palette.
      if (headerSize >= 20 && size >= 20) compression = CA_Le32(info + 16);
      if (headerSize >= 36 && size >= 36) colorsUsed = CA_Le32(info + 32);
    } else {
      return false;
    }
    topDown = h < 0;
    height = (uint64_t)(h < 0 ? -h : h);
    // An icon declaring 64 rows has 32 rows of picture.
    if (icon) height /= 2;
    paletteOffset = headerSize;
    return ReadMasks(info, size);
  }

  // Masks sit in the larger headers, or right after a 40-byte header when the
  // compression says bit fields.
  bool ReadMasks(const uint8_t* info, size_t size) {
    bool fields = compression == kBitfields || compression == kAlphaBitfields;
    if (fields && headerSize == 40) {
      size_t count = compression == kAlphaBitfields ? 4 : 3;
      if (size < 40 + 4 * count) return false;
      for (size_t i = 0; i < count; ++i) channels[i].Set(CA_Le32(info + 40 + 4 * i));
      // The palette moves behind the masks: with three of them it starts at 40 + 12 = 52.
      paletteOffset += 4 * count;
    } else if (fields && headerSize >= 52 && size >= 52) {
      for (int i = 0; i < 3; ++i) channels[i].Set(CA_Le32(info + 40 + 4 * i));
      if (headerSize >= 56 && size >= 56) channels[3].Set(CA_Le32(info + 52));
    } else if (fields) {
      return false;
    } else if (bpp == 16) {
      // Without declared masks, 16-bit pixels hold five bits per channel and the top bit is
      // ignored.
      channels[0].Set(0x7C00);
      channels[1].Set(0x03E0);
      channels[2].Set(0x001F);
    } else if (bpp == 24 || bpp == 32) {
      // The alpha channel stays undeclared here, which makes ReadRow look at the fourth byte of
      // 32-bit pixels.
      channels[0].Set(0xFF0000);
      channels[1].Set(0x00FF00);
      channels[2].Set(0x0000FF);
    }
    return true;
  }

  // Must pass before any pixel is read: ReadRow divides by the depth and handles just the depths
  // listed here.
  bool Supported() const {
    switch (compression) {
      case kRgb: return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
      case kRle8: return bpp == 8;
      case kRle4: return bpp == 4;
      case kBitfields:
      case kAlphaBitfields: return bpp == 16 || bpp == 32;
      default: return false;
    }
  }

  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which take 16
  // bytes.
  uint64_t Stride() const { return (width * bpp + 31) / 32 * 4; }

  // Entries the palette holds: as many as used, at most one per index.
  size_t PaletteCount() const {
    if (bpp > 8) return 0;
    // Zero or an excessive count means the full palette, so 300 colours at 8 bits become 256 and
    // the table cannot be overrun.
    return colorsUsed && colorsUsed < (1u << bpp) ? colorsUsed : (1u << bpp);
  }
};

// Palette entries past the stored ones read as opaque black.
struct DibPalette {
  uint32_t colors[256];

  void Read(const DibInfo& info, const uint8_t* data, size_t size) {
    uint8_t black[4];
    CA_PutPixel(black, 0, 0, 0, 0xFF);
    for (uint32_t& c : colors) std::memcpy(&c, black, 4);
    for (size_t i = 0; i < info.PaletteCount(); ++i) {
      size_t at = info.paletteOffset + i * info.paletteEntry;
      // Testing at first keeps the subtraction from wrapping. A palette cut short ends the loading
      // without an error.
      if (at > size || size - at < info.paletteEntry) break;
      uint8_t pixel[4];
      CA_PutPixel(pixel, data[at + 2], data[at + 1], data[at], 0xFF);
      std::memcpy(&colors[i], pixel, 4);
    }
  }
};

class DibReader {
public:
  // The header and palette are held by reference and must outlive the reader.
  DibReader(const DibInfo& info, const DibPalette& palette, CCA_Dib* dib)
      : m_Info(info), m_Palette(palette), m_pDib(dib) {}

  // Maps a stored row to its place in the bitmap: of 10 bottom-up rows, stored row 0 becomes row
  // 9. The row must be below the height, or the subtraction wraps.
  uint8_t* Row(uint64_t storedRow) const {
    uint64_t y = m_Info.topDown ? storedRow : m_Info.height - 1 - storedRow;
    return m_pDib->GetBuffer() + y * (size_t)m_pDib->GetPitch();
  }

  // Rows in stored order; false when the data ends before the last one.
  bool ReadRows(const uint8_t* pixels, size_t size) {
    uint64_t stride = m_Info.Stride();
    for (m_RowsRead = 0; m_RowsRead < m_Info.height; ++m_RowsRead) {
      // An incomplete row is not read at all, so m_RowsRead counts just the full rows that
      // MakeRowsOpaque may touch.
      if ((m_RowsRead + 1) * stride > size) return false;
      ReadRow(pixels + m_RowsRead * stride, Row(m_RowsRead));
    }
    return true;
  }

  // For 32-bit pixels whose fourth bytes turned out not to be alpha.
  void MakeRowsOpaque() const {
    for (uint64_t r = 0; r < m_RowsRead; ++r) {
      uint8_t* row = Row(r);
      for (uint64_t x = 0; x < m_Info.width; ++x) row[x * 4 + 3] = 0xFF;
    }
  }

  void ReadRow(const uint8_t* in, uint8_t* out) {
    uint32_t bpp = m_Info.bpp;
    if (bpp <= 8) {
      unsigned perByte = 8 / bpp, mask = (1u << bpp) - 1;
      for (uint64_t x = 0; x < m_Info.width; ++x) {
        // The leftmost pixel sits in the highest bits: at 4 bits per pixel, x = 0 shifts by 4 and
        // x = 1 by 0.
        unsigned shift = 8 - bpp * (unsigned)(x % perByte + 1);
        std::memcpy(out + x * 4, &m_Palette.colors[(in[x / perByte] >> shift) & mask], 4);
      }
      return;
    }
    size_t bytes = bpp / 8;
    for (uint64_t x = 0; x < m_Info.width; ++x, in += bytes, out += 4) {
      uint32_t pixel = bytes == 2   ? CA_Le16(in)
                       : bytes == 3 ? (in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16)
                                    : CA_Le32(in);
      uint8_t alpha = m_Info.channels[3].bits ? m_Info.channels[3].Get(pixel) : 0xFF;
      // The fourth byte is taken as alpha for now, while m_bSawAlpha records whether it was ever
      // nonzero. The caller decides after the last row.
      if (bytes == 4 && !m_Info.channels[3].bits) {
        alpha = in[3];
        m_bSawAlpha |= alpha != 0;
      }
      CA_PutPixel(out, m_Info.channels[0].Get(pixel), m_Info.channels[1].Get(pixel), m_Info.channels[2].Get(pixel),
                  alpha);
    }
  }

  // Run-length data: runs and literal runs of palette indexes, with escapes
  // for line ends, the end and jumps; skipped pixels stay transparent. False
  // when the data ends before the end code.
  bool ReadRuns(const uint8_t* data, size_t size) {
    bool four = m_Info.compression == kRle4;
    uint64_t x = 0, y = 0;
    size_t at = 0;
    while (at + 2 <= size) {
      unsigned count = data[at], code = data[at + 1];
      at += 2;
      if (count) {
        // A 4-bit run alternates between the two halves of its byte: count 5 with code 0x12 writes
        // 1, 2, 1, 2, 1.
        for (unsigned i = 0; i < count; ++i)
          Put(x++, y, four ? (i & 1 ? code & 0x0F : code >> 4) : code);
        continue;
      }
      if (code == 0) {
        x = 0;
        ++y;
      } else if (code == 1) {
        return true;
      } else if (code == 2) {
        if (at + 2 > size) return false;
        // The jump is relative to the current position and moves only forward in stored rows.
        x += data[at];
        y += data[at + 1];
        at += 2;
      } else {
        // Literal runs are padded to an even length: five 4-bit indexes fill 3 bytes and advance
        // by 4.
        size_t bytes = four ? (code + 1) / 2 : code;
        if (at + bytes > size) return false;
        for (unsigned i = 0; i < code; ++i)
          Put(x++, y, four ? (i & 1 ? data[at + i / 2] & 0x0F : data[at + i / 2] >> 4) : data[at + i]);
        at += (bytes + 1) & ~size_t(1);
      }
      // Once past the last row nothing more can be drawn, so this counts as complete even without
      // an end code.
      if (y >= m_Info.height) return true;
    }
    return false;
  }

  // 32-bit pixels without a declared alpha channel whose fourth bytes are all
  // zero never meant them as alpha.
  bool SawAlpha() const { return m_bSawAlpha; }

private:
  void Put(uint64_t x, uint64_t y, unsigned index) {
    // Runs and jumps may leave the bitmap; such pixels are dropped here instead of wrapping to the
    // next row.
    if (x < m_Info.width && y < m_Info.height) std::memcpy(Row(y) + x * 4, &m_Palette.colors[index], 4);
  }

  const DibInfo& m_Info;
  const DibPalette& m_Palette;
  CCA_Dib* m_pDib;
  uint64_t m_RowsRead = 0;
  bool m_bSawAlpha = false;
};

// An icon's 1-bit mask follows its pixels, bottom-up: set bits are transparent.
bool ApplyIconMask(const DibInfo& info, const uint8_t* mask, size_t size, CCA_Dib* dib) {
  uint64_t stride = (info.width + 31) / 32 * 4;
  // A mask that is too short is not applied even in part.
  if (size < stride * info.height) return false;
  for (uint64_t r = 0; r < info.height; ++r) {
    const uint8_t* bits = mask + r * stride;
    uint64_t y = info.topDown ? r : info.height - 1 - r;
    uint8_t* row = dib->GetBuffer() + y * (size_t)dib->GetPitch();
    for (uint64_t x = 0; x < info.width; ++x)
      if ((bits[x / 8] >> (7 - x % 8)) & 1) std::memset(row + x * 4, 0, 4);
  }
  return true;
}

}  // namespace

// Reports the declared size without judging it: zero or huge sizes and unsupported compressions
// still return true.
bool CA_ReadDibHeader(const uint8_t* info, size_t size, bool icon, uint64_t& width, uint64_t& height) {
  DibInfo header;
  if (!header.Read(info, size, icon)) return false;
  width = header.width;
  height = header.height;
  return true;
}

CCA_Dib* CA_DecodeDibBody(const uint8_t* info, size_t size, size_t pixelOffset, bool icon, int& status) {
  DibInfo header;
  if (!header.Read(info, size, icon)) {
    status = CA_IMAGE_CORRUPT;
    return nullptr;
  }
  // Checked before Create, so a refused size costs no pixel memory.
  if (!CA_ImageSizeAllowed(header.width, header.height)) {
    status = CA_IMAGE_TOO_LARGE;
    return nullptr;
  }
  if (!header.Supported()) {
    status = CA_IMAGE_UNSUPPORTED;
    return nullptr;
  }
  bool runs = header.compression == kRle8 || header.compression == kRle4;
  if (runs && header.topDown) {
    status = CA_IMAGE_CORRUPT;
    return nullptr;
  }
  CCA_Dib* dib = CCA_Dib::Create((int)header.width, (int)header.height);
  if (!dib) {
    status = CA_IMAGE_TOO_LARGE;
    return nullptr;
  }
  DibPalette palette;
  palette.Read(header, info, size);
  // Pixels said to start inside the headers start after the palette.
  if (pixelOffset < header.paletteOffset) pixelOffset = header.paletteOffset + header.PaletteCount() * header.paletteEntry;
  // The clamp keeps the subtraction below from wrapping. With no bytes left, reading fails and the
  // status becomes CA_IMAGE_CORRUPT.
  if (pixelOffset > size) pixelOffset = size;
  const uint8_t* pixels = info + pixelOffset;
  size_t available = size - pixelOffset;
  DibReader reader(header, palette, dib);
  bool complete = runs ? reader.ReadRuns(pixels, available) : reader.ReadRows(pixels, available);
  bool guessedAlpha = header.bpp == 32 && !header.channels[3].bits;
  if (icon && complete && !runs && (header.bpp < 32 || !reader.SawAlpha())) {
    uint64_t pixelBytes = header.Stride() * header.height;
    // Opacity comes before the mask; the other way round it would make the masked pixels visible
    // again.
    if (guessedAlpha) reader.MakeRowsOpaque();
    // Complete rows guarantee that available is at least pixelBytes, so the difference cannot
    // wrap.
    complete = ApplyIconMask(header, pixels + pixelBytes, available - pixelBytes, dib);
  } else if (guessedAlpha && !reader.SawAlpha()) {
    reader.MakeRowsOpaque();
  }
  // Truncated data still returns the bitmap with what was read, so a non-null result alone does
  // not mean success.
  status = complete ? CA_IMAGE_DECODED : CA_IMAGE_CORRUPT;
  return dib;
}

namespace {

constexpr size_t kFileHeader = 14;

class CCA_BmpDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_BMP; }

  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    if (size < kFileHeader || data[0] != 'B' || data[1] != 'M') return false;
    return CA_ReadDibHeader(data + kFileHeader, size - kFileHeader, false, width, height);
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    if (size < kFileHeader || data[0] != 'B' || data[1] != 'M') {
      status = CA_IMAGE_CORRUPT;
      return nullptr;
    }
    uint32_t offset = CA_Le32(data + 10);
    // The stored offset counts from the start of the file, the core's from the info header: 54
    // becomes 40. Smaller values become 0, which selects the position after the palette.
    size_t pixelOffset = offset > kFileHeader ? offset - kFileHeader : 0;
    return CA_DecodeDibBody(data + kFileHeader, size - kFileHeader, pixelOffset, false, status);
  }
};

}  // namespace

// The caller owns the decoder and ends its life with Release.
CCA_ImageDecoderBase* CA_NewBmpDecoder() { return new CCA_BmpDecoder; }
