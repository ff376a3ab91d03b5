#include <cstdio>

// jpeglib.h first: it says which messages jerror.h declares.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "base/image/CA_ImageInternal.h"

namespace {

// Progressive files can repeat scans without end, each a pass over the whole
// image; real ones have a dozen or so.
constexpr int kMaxScans = 256;

struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
  bool pixelsLost;
};

void OnErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }
void OnOutput(j_common_ptr) {}

// Warnings that mean pixels are missing or wrong; the others (stray bytes
// between markers, unknown JFIF or Adobe versions, a bad ICC marker) leave the
// image whole.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  switch (errors->manager.msg_code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: errors->pixelsLost = true; break;
    default: break;
  }
}

void OnProgress(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

int StatusOfError(int code) {
  switch (code) {
    case JERR_EMPTY_IMAGE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: return CA_IMAGE_TOO_LARGE;
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED: return CA_IMAGE_UNSUPPORTED;
    default: return CA_IMAGE_CORRUPT;
  }
}

inline uint8_t Mul255(unsigned a, unsigned b) {
  unsigned t = a * b + 128;
  return (uint8_t)((t + (t >> 8)) >> 8);
}

// Files with an Adobe marker store CMYK inverted (0 is full ink).
void CmykRowToBgra(const uint8_t* cmyk, uint8_t* out, size_t width, bool inverted) {
  for (size_t x = 0; x < width; ++x, cmyk += 4, out += 4) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    CA_PutPixel(out, Mul255(c, k), Mul255(m, k), Mul255(y, k), 0xFF);
  }
}

// One decompression with its error and progress hooks. libjpeg's objects are
// plain C, so the jump back from an error skips no destructor; creation runs
// under the caller's jump, since it can fail too.
struct JpegSession {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  jpeg_progress_mgr progress{};

  JpegSession() {
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnErrorExit;
    errors.manager.output_message = OnOutput;
    errors.manager.emit_message = OnMessage;
  }
  ~JpegSession() { jpeg_destroy_decompress(&cinfo); }
  JpegSession(const JpegSession&) = delete;
  JpegSession& operator=(const JpegSession&) = delete;

  void Begin(const uint8_t* data, size_t size) {
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = OnProgress;
    cinfo.progress = &progress;
    // Set after creation, which reads a limit from the environment.
    cinfo.mem->max_memory_to_use = (long)kImageMaxWorkBytes;
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
  }
};

bool ReadJpegHeader(JpegSession& session, const uint8_t* data, size_t size) {
  if (setjmp(session.errors.jump)) return false;
  session.Begin(data, size);
  return true;
}

CCA_Dib* DecodeJpeg(JpegSession& session, const uint8_t* data, size_t size, int& status) {
  j_decompress_ptr cinfo = &session.cinfo;
  CCA_Dib* volatile dib = nullptr;
  if (setjmp(session.errors.jump)) {
    status = dib ? CA_IMAGE_CORRUPT : StatusOfError(session.errors.manager.msg_code);
    return dib;
  }
  session.Begin(data, size);
  if (!CA_ImageSizeAllowed(cinfo->image_width, cinfo->image_height)) {
    status = CA_IMAGE_TOO_LARGE;
    return nullptr;
  }
  bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(cinfo);
  dib = CCA_Dib::Create((int)cinfo->output_width, (int)cinfo->output_height);
  if (!dib) {
    status = CA_IMAGE_TOO_LARGE;
    return nullptr;
  }
  uint8_t* buffer = dib->GetBuffer();
  size_t pitch = (size_t)dib->GetPitch();
  JSAMPARRAY scratch = nullptr;
  if (cmyk) scratch = (*cinfo->mem->alloc_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE, cinfo->output_width * 4, 1);
  bool inverted = cinfo->saw_Adobe_marker;
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t* row = buffer + cinfo->output_scanline * pitch;
    if (cmyk) {
      if (jpeg_read_scanlines(cinfo, scratch, 1) != 1) break;
      CmykRowToBgra(scratch[0], row, cinfo->output_width, inverted);
      continue;
    }
    JSAMPROW rows[16];
    JDIMENSION count = cinfo->output_height - cinfo->output_scanline;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = row + i * pitch;
    if (jpeg_read_scanlines(cinfo, rows, count) == 0) break;
  }
  bool complete = cinfo->output_scanline == cinfo->output_height && !session.errors.pixelsLost;
  status = complete ? CA_IMAGE_DECODED : CA_IMAGE_CORRUPT;
  return dib;
}

class CCA_JpegDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_JPEG; }

  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    JpegSession session;
    if (!ReadJpegHeader(session, data, size)) return false;
    width = session.cinfo.image_width;
    height = session.cinfo.image_height;
    return true;
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    JpegSession session;
    return DecodeJpeg(session, data, size, status);
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewJpegDecoder() { return new CCA_JpegDecoder; }
