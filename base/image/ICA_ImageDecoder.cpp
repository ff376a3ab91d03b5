/*
 * Holds what the image decoders share: getting the encoded bytes out of a stream, checking the
 * size in the header, and choosing a decoder by format. Decode and ReadHeader load the bytes with
 * CA_ImageBytes and pass them to the virtual DecodeBytes and ReadHeaderBytes of the format. A
 * decoder calls AdmitHeader itself where it wants the size judged before decoding. Each step
 * reports through a status, and Decode uses the final one to decide whether a bitmap survives.
 */
#include "ofdkit/base/ICA_ImageDecoder.h"

#include <climits>

#include "base/image/CA_ImageInternal.h"
#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"

ICA_ImageDecoder::~ICA_ImageDecoder() = default;

namespace {

// The encoded bytes from the stream's position to its end: the stream's own
// memory when it holds its bytes, else a copy.
class CA_ImageBytes {
public:
  CA_ImageBytes() = default;
  ~CA_ImageBytes() { CA_FreeMemory(m_pOwned); }
  CA_ImageBytes(const CA_ImageBytes&) = delete;
  CA_ImageBytes& operator=(const CA_ImageBytes&) = delete;

  // A CA_ImageStatus: a short read leaves fewer bytes, which the decoder
  // then finds truncated.
  int Read(ICA_StreamReader* stream) {
    if (!stream) return CA_IMAGE_CORRUPT;
    int64_t size = stream->GetSize();
    int64_t position = stream->GetPosition();
    // After this test the difference lies between 0 and size, so the cast to unsigned is exact.
    if (size < 0 || position < 0 || position > size) return CA_IMAGE_CORRUPT;
    uint64_t length = (uint64_t)(size - position);
    if (length > kImageMaxEncodedBytes) return CA_IMAGE_TOO_LARGE;
    if (const uint8_t* data = stream->GetData()) {
      // Borrowed memory: m_pOwned stays null so the destructor does not free it, and the stream
      // must outlive this object.
      m_pData = data + position;
      m_Size = (size_t)length;
      return CA_IMAGE_DECODED;
    }
    m_pOwned = static_cast<uint8_t*>(CA_AllocMemory((size_t)length));
    if (!m_pOwned) return CA_IMAGE_TOO_LARGE;
    m_pData = m_pOwned;
    // A read at an explicit offset, taken from a position that is not advanced here.
    m_Size = stream->ReadBlockAt(m_pOwned, position, (size_t)length);
    return CA_IMAGE_DECODED;
  }

  const uint8_t* Data() const { return m_pData; }
  size_t Size() const { return m_Size; }

private:
  const uint8_t* m_pData = nullptr;
  size_t m_Size = 0;
  uint8_t* m_pOwned = nullptr;
};

}  // namespace

// Returns 1 with the size, or 0 with both dimensions at 0. It applies no size limit, so a size
// reported here may still be refused by Decode.
int CCA_ImageDecoderBase::ReadHeader(ICA_StreamReader* stream, int& width, int& height) {
  width = height = 0;
  CA_ImageBytes bytes;
  uint64_t w = 0, h = 0;
  if (bytes.Read(stream) != CA_IMAGE_DECODED || !ReadHeaderBytes(bytes.Data(), bytes.Size(), w, h)) return 0;
  // Formats deliver up to 64 bits; a width of 2147483648 would turn negative in an int.
  if (w > INT_MAX || h > INT_MAX) return 0;
  width = (int)w;
  height = (int)h;
  return 1;
}

// Writes status just on refusal: corrupt when no size can be read, too large when the size is over
// the limit.
bool CCA_ImageDecoderBase::AdmitHeader(const uint8_t* data, size_t size, int& status) {
  uint64_t width = 0, height = 0;
  if (!ReadHeaderBytes(data, size, width, height)) {
    status = CA_IMAGE_CORRUPT;
    return false;
  }
  if (!CA_ImageSizeAllowed(width, height)) {
    status = CA_IMAGE_TOO_LARGE;
    return false;
  }
  return true;
}

CCA_Dib* CCA_ImageDecoderBase::Decode(ICA_StreamReader* stream, int& status) {
  CA_ImageBytes bytes;
  status = bytes.Read(stream);
  if (status != CA_IMAGE_DECODED) return nullptr;
  // The bytes go away when this function returns, so a decoder must not leave the bitmap pointing
  // into them.
  CCA_Dib* dib = DecodeBytes(bytes.Data(), bytes.Size(), status);
  // Only corrupt data leaves a partial bitmap worth showing.
  if (dib && status != CA_IMAGE_DECODED && status != CA_IMAGE_CORRUPT) {
    delete dib;
    dib = nullptr;
  }
  return dib;
}

// On success the caller owns the decoder and status is left untouched, so the returned pointer is
// what tells success from failure.
CCA_ImageDecoderBase* CA_NewImageDecoder(int format, int& status) {
  CCA_ImageDecoderBase* decoder = nullptr;
  switch (format) {
    case CA_IMAGE_BMP: decoder = CA_NewBmpDecoder(); break;
    case CA_IMAGE_GIF: decoder = CA_NewGifDecoder(); break;
    case CA_IMAGE_JPEG: decoder = CA_NewJpegDecoder(); break;
    case CA_IMAGE_JPX: decoder = CA_NewJpxDecoder(); break;
    case CA_IMAGE_JBIG2:
#ifdef OFDKIT_WITH_JBIG2
      decoder = CA_NewJbig2Decoder();
      break;
#else
      status = CA_IMAGE_UNSUPPORTED;
      return nullptr;
#endif
    case CA_IMAGE_PNG: decoder = CA_NewPngDecoder(); break;
    case CA_IMAGE_TIFF: decoder = CA_NewTiffDecoder(); break;
    case CA_IMAGE_WEBP: decoder = CA_NewWebpDecoder(); break;
    case CA_IMAGE_ICO: decoder = CA_NewIcoDecoder(); break;
    default:
      status = CA_IMAGE_UNSUPPORTED;
      return nullptr;
  }
  if (!decoder) status = CA_IMAGE_TOO_LARGE;
  return decoder;
}

ICA_ImageDecoder* CCA_CodecFactory::CreateImageDecoder(int format) {
  // Needed for the call alone; callers of the factory just see null for a format that is not
  // available.
  int status = 0;
  return CA_NewImageDecoder(format, status);
}
