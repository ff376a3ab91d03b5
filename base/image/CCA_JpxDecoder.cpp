/*
 * Decodes JPEG 2000, raw or in a JP2 file, through OpenJPEG and converts the samples to 8-bit
 * BGRA. The image size is first read by hand from the SIZ segment and admitted before the library
 * sees the data; the library's own header must then give the same size, and its planes must fit
 * the working budget, before the tiles are decoded. JpxConverter then maps the component planes to
 * pixels. The stream reads the caller's bytes through a JpxSource on the stack, so the stream is
 * destroyed before DecodeBytes returns.
 */
#include <openjpeg.h>

#include <algorithm>
#include <cstring>

#include "base/image/CA_ImageInternal.h"

namespace {

struct JpxSource {
  const uint8_t* data;
  size_t size;
  size_t at;
};

OPJ_SIZE_T ReadJpx(void* buffer, OPJ_SIZE_T length, void* user) {
  auto* source = static_cast<JpxSource*>(user);
  size_t count = std::min((size_t)length, source->size - source->at);
  // OpenJPEG takes -1, not 0, as the end of the stream.
  if (count == 0) return (OPJ_SIZE_T)-1;
  std::memcpy(buffer, source->data + source->at, count);
  source->at += count;
  return count;
}

OPJ_OFF_T SkipJpx(OPJ_OFF_T length, void* user) {
  auto* source = static_cast<JpxSource*>(user);
  if (length < 0) return -1;
  size_t count = std::min((size_t)length, source->size - source->at);
  source->at += count;
  return (OPJ_OFF_T)count;
}

OPJ_BOOL SeekJpx(OPJ_OFF_T position, void* user) {
  auto* source = static_cast<JpxSource*>(user);
  if (position < 0 || (uint64_t)position > source->size) return OPJ_FALSE;
  source->at = (size_t)position;
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// The codestream's image and tile geometry from its SIZ segment, found in a
// JP2 file through its top-level boxes; read before OpenJPEG allocates the
// tile tables that the segment sizes.
struct JpxHeader {
  uint64_t width = 0;
  uint64_t height = 0;
  bool jp2 = false;

  bool Read(const uint8_t* data, size_t size) {
    size_t at = 0;
    if (size >= 12 && std::memcmp(data, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0) {
      jp2 = true;
      if (!FindCodestream(data, size, at)) return false;
    }
    const uint8_t* siz = data + at;
    // The 42 bytes cover the two markers and SIZ up to its component count; the position never
    // passes size, so the subtraction cannot wrap.
    if (size - at < 42 || CA_Be16(siz) != 0xFF4F || CA_Be16(siz + 2) != 0xFF51) return false;
    uint32_t x1 = CA_Be32(siz + 8), y1 = CA_Be32(siz + 12), x0 = CA_Be32(siz + 16), y0 = CA_Be32(siz + 20);
    if (x0 > x1 || y0 > y1) return false;
    width = x1 - x0;
    height = y1 - y0;
    return true;
  }

  static bool FindCodestream(const uint8_t* data, size_t size, size_t& at) {
    while (size - at >= 8) {
      uint64_t length = CA_Be32(data + at);
      size_t header = 8;
      // A length of 1 means a 64-bit length follows the type, and 0 means the box runs to the end
      // of the file.
      if (length == 1) {
        if (size - at < 16) return false;
        length = (uint64_t)CA_Be32(data + at + 8) << 32 | CA_Be32(data + at + 12);
        header = 16;
      } else if (length == 0) {
        length = size - at;
      }
      if (std::memcmp(data + at + 4, "jp2c", 4) == 0) {
        at += header;
        return true;
      }
      // A length below the header size would stall the walk or land inside the header, and one
      // past the end would push the position beyond size.
      if (length < header || length > size - at) return false;
      at += (size_t)length;
    }
    return false;
  }
};

// Samples scaled to 8 bits, signed ones shifted to unsigned.
struct JpxChannel {
  const opj_image_comp_t* comp = nullptr;
  int shift = 0;
  int64_t offset = 0;
  int64_t maxValue = 255;

  void Set(const opj_image_comp_t* c) {
    comp = c;
    int precision = std::max(1, std::min((int)c->prec, 31));
    // Signed 8-bit samples get 128 added, so -128 becomes 0 and 127 becomes 255.
    offset = c->sgnd ? int64_t(1) << (precision - 1) : 0;
    shift = precision > 8 ? precision - 8 : 0;
    maxValue = (int64_t(1) << std::min(precision, 8)) - 1;
  }
  uint8_t At(size_t index) const {
    int64_t v = (((int64_t)comp->data[index] + offset) >> shift);
    v = std::max<int64_t>(0, std::min(v, maxValue));
    // Fewer than 8 bits are stretched to the full range: 8 of 15 gives 8 * 255 / 15 = 136. Deeper
    // samples were shifted instead, 4095 at 12 bits becoming 255.
    return (uint8_t)(maxValue == 255 ? v : v * 255 / maxValue);
  }
};

inline uint8_t Clamp255(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

class JpxConverter {
public:
  JpxConverter(const opj_image_t* image, CCA_Dib* dib) : m_pImage(image), m_pDib(dib) {}

  bool Convert() {
    unsigned count = m_pImage->numcomps;
    if (count == 0) return false;
    unsigned used = std::min(count, 4u);
    for (unsigned c = 0; c < used; ++c) {
      const opj_image_comp_t& comp = m_pImage->comps[c];
      // Index divides by dx and dy and clamps to w - 1 and h - 1, so zeros must be turned away
      // here.
      if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0) return false;
      m_Channels[c].Set(&comp);
    }
    bool colour = count >= 3;
    bool cmyk = m_pImage->color_space == OPJ_CLRSPC_CMYK && count >= 4;
    bool ycc = m_pImage->color_space == OPJ_CLRSPC_SYCC && colour;
    // Alpha is the second of two components or the fourth of a colour image; CMYK uses its fourth
    // for black and comes out opaque.
    int alpha = cmyk ? -1 : colour ? (count >= 4 ? 3 : -1) : (count >= 2 ? 1 : -1);
    uint32_t width = (uint32_t)m_pDib->GetWidth(), height = (uint32_t)m_pDib->GetHeight();
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* out = m_pDib->GetBuffer() + (size_t)y * (size_t)m_pDib->GetPitch();
      for (uint32_t x = 0; x < width; ++x, out += 4) {
        uint8_t s[4] = {0, 0, 0, 0xFF};
        for (unsigned c = 0; c < used; ++c) s[c] = m_Channels[c].At(Index(m_pImage->comps[c], x, y));
        uint8_t a = alpha >= 0 ? s[alpha] : 0xFF;
        if (!colour) {
          CA_PutPixel(out, s[0], s[0], s[0], a);
        } else if (cmyk) {
          // 255 is full ink: no cyan and 55 of black give red 255 * 200 / 255 = 200.
          unsigned k = 255 - s[3];
          CA_PutPixel(out, (uint8_t)((255 - s[0]) * k / 255), (uint8_t)((255 - s[1]) * k / 255),
                      (uint8_t)((255 - s[2]) * k / 255), 0xFF);
        } else if (ycc) {
          // The factors are scaled by 65536, and 32768 rounds to nearest: cr = 100 adds (9188100 +
          // 32768) >> 16 = 140 to red, which can pass 255, hence the clamp.
          int yv = s[0], cb = s[1] - 128, cr = s[2] - 128;
          CA_PutPixel(out, Clamp255(yv + ((91881 * cr + 32768) >> 16)),
                      Clamp255(yv - ((22554 * cb + 46802 * cr + 32768) >> 16)),
                      Clamp255(yv + ((116130 * cb + 32768) >> 16)), a);
        } else {
          CA_PutPixel(out, s[0], s[1], s[2], a);
        }
      }
    }
    return true;
  }

private:
  // The sample of a possibly subsampled component that covers the pixel.
  size_t Index(const opj_image_comp_t& comp, uint32_t x, uint32_t y) const {
    // Positions are taken on the reference grid: with dx = 2 and no offsets, pixels 6 and 7 share
    // sample 3.
    uint64_t cx = ((uint64_t)m_pImage->x0 + x) / comp.dx, cy = ((uint64_t)m_pImage->y0 + y) / comp.dy;
    // Rounding down can land before the first sample: image x0 = 1 and dx = 2 give cx = 0 against
    // a comp.x0 of 1, so 0 is used.
    cx = cx > comp.x0 ? cx - comp.x0 : 0;
    cy = cy > comp.y0 ? cy - comp.y0 : 0;
    if (cx >= comp.w) cx = comp.w - 1;
    if (cy >= comp.h) cy = comp.h - 1;
    return (size_t)(cy * comp.w + cx);
  }

  const opj_image_t* m_pImage;
  CCA_Dib* m_pDib;
  JpxChannel m_Channels[4];
};

// OpenJPEG decodes every component into a full plane of 32-bit samples, and a
// palette can turn one component into three.
uint64_t WorkBytes(const opj_image_t* image, uint64_t width, uint64_t height) {
  uint64_t planes = 0;
  for (unsigned c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    uint64_t dx = comp.dx ? comp.dx : 1, dy = comp.dy ? comp.dy : 1;
    // Rounds up, so a 5 pixel side at dx = 2 counts 3 samples. A 1000x1000 image with two of its
    // three components halved both ways needs 1,500,000 samples, or 6,000,000 bytes.
    planes += ((width + dx - 1) / dx) * ((height + dy - 1) / dy);
  }
  if (image->numcomps < 3) planes *= 3;
  return planes * 4;
}

class CCA_JpxDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_JPX; }

  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    JpxHeader header;
    if (!header.Read(data, size)) return false;
    width = header.width;
    height = header.height;
    return true;
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    if (!AdmitHeader(data, size, status)) return nullptr;
    JpxHeader header;
    // Parsed again for the JP2 flag, which picks the codec, and for the size that Decode compares.
    header.Read(data, size);
    JpxSource source{data, size, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(header.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    CCA_Dib* dib = nullptr;
    status = CA_IMAGE_TOO_LARGE;
    if (stream && codec) {
      opj_stream_set_read_function(stream, ReadJpx);
      opj_stream_set_skip_function(stream, SkipJpx);
      opj_stream_set_seek_function(stream, SeekJpx);
      opj_stream_set_user_data(stream, &source, nullptr);
      opj_stream_set_user_data_length(stream, size);
      dib = Decode(codec, stream, header, status);
    }
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
    return dib;
  }

private:
  static CCA_Dib* Decode(opj_codec_t* codec, opj_stream_t* stream, const JpxHeader& header, int& status) {
    opj_set_error_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Threads only when asked for: OpenJPEG would otherwise take a count
    // from the environment. Strict mode makes truncation an error.
    if (!opj_setup_decoder(codec, &parameters) || !opj_codec_set_threads(codec, 0) ||
        !opj_decoder_set_strict_mode(codec, OPJ_TRUE)) {
      status = CA_IMAGE_CORRUPT;
      return nullptr;
    }
    opj_image_t* image = nullptr;
    status = CA_IMAGE_CORRUPT;
    if (!opj_read_header(stream, codec, &image) || !image) return nullptr;
    CCA_Dib* dib = nullptr;
    uint64_t width = (uint64_t)image->x1 - image->x0, height = (uint64_t)image->y1 - image->y0;
    // Admission rested on the hand-read size, so a library header that differs would get past that
    // limit.
    if (image->x1 < image->x0 || image->y1 < image->y0 || width != header.width || height != header.height) {
      status = CA_IMAGE_CORRUPT;
    } else if (WorkBytes(image, width, height) > kImageMaxWorkBytes) {
      status = CA_IMAGE_TOO_LARGE;
    } else if (opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
      // Made only after decoding succeeds, so a truncated file yields no partial bitmap here.
      dib = CCA_Dib::Create((int)width, (int)height);
      status = CA_IMAGE_TOO_LARGE;
      if (dib && JpxConverter(image, dib).Convert()) {
        status = CA_IMAGE_DECODED;
      } else if (dib) {
        delete dib;
        dib = nullptr;
        status = CA_IMAGE_CORRUPT;
      }
    }
    opj_image_destroy(image);
    return dib;
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewJpxDecoder() { return new CCA_JpxDecoder; }
