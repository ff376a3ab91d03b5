#include "ofdkit/base/CA_Image.h"

#include <cstring>

#include "base/image/CA_ImageInternal.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace {

// The longest signature looked at: a seal container's three nested DER
// sequences with long lengths, then its "ES" marker.
constexpr size_t kSniffBytes = 32;

bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(data, signature, length) == 0;
}

// Skips one DER tag of the given kind and its length; false when it is not there.
bool SkipDerHeader(const uint8_t* data, size_t size, size_t& at, uint8_t tag) {
  if (at + 2 > size || data[at] != tag) return false;
  uint8_t first = data[at + 1];
  at += 2;
  if (first < 0x80) return true;
  size_t digits = first & 0x7F;
  if (digits == 0 || digits > 4 || at + digits > size) return false;
  at += digits;
  return true;
}

// A seal starts with its header: SEQUENCE { SEQUENCE { SEQUENCE { IA5String "ES" ...
bool IsSealContainer(const uint8_t* data, size_t size) {
  size_t at = 0;
  for (int i = 0; i < 3; ++i)
    if (!SkipDerHeader(data, size, at, 0x30)) return false;
  return at + 4 <= size && std::memcmp(data + at, "\x16\x02" "ES", 4) == 0;
}

// An icon directory: reserved 0, type 1, at least one entry, and entries that
// fit before the data.
bool IsIcon(const uint8_t* data, size_t size) {
  if (!StartsWith(data, size, "\0\0\1\0", 4) || size < 6) return false;
  unsigned count = data[4] | (unsigned)data[5] << 8;
  return count > 0 && (size < 22 || data[9] == 0 || data[9] == 0xFF);
}

// "BM" alone is common text; the info header size that follows must be one
// of the known ones.
bool IsBitmap(const uint8_t* data, size_t size) {
  if (!StartsWith(data, size, "BM", 2) || size < 18) return false;
  uint32_t header = data[14] | (uint32_t)data[15] << 8 | (uint32_t)data[16] << 16 | (uint32_t)data[17] << 24;
  return header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64 ||
         header == 108 || header == 124;
}

}  // namespace

int CA_SniffImageFormat(const uint8_t* data, size_t size) {
  if (!data) return CA_IMAGE_UNKNOWN;
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return CA_IMAGE_PNG;
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return CA_IMAGE_JPEG;
  if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return CA_IMAGE_GIF;
  if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4) || StartsWith(data, size, "II+\0", 4) ||
      StartsWith(data, size, "MM\0+", 4))
    return CA_IMAGE_TIFF;
  if (StartsWith(data, size, "\0\0\0\x0CjP  \r\n\x87\n", 12) || StartsWith(data, size, "\xFF\x4F\xFF\x51", 4))
    return CA_IMAGE_JPX;
  if (StartsWith(data, size, "\x97JB2\r\n\x1a\n", 8)) return CA_IMAGE_JBIG2;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return CA_IMAGE_WEBP;
  if (IsBitmap(data, size)) return CA_IMAGE_BMP;
  if (IsIcon(data, size)) return CA_IMAGE_ICO;
  if (IsSealContainer(data, size)) return CA_IMAGE_ESL;
  return CA_IMAGE_UNKNOWN;
}

int CA_GetImageFormat(ICA_StreamReader* stream) {
  if (!stream) return CA_IMAGE_UNKNOWN;
  uint8_t head[kSniffBytes];
  int64_t position = stream->GetPosition();
  if (position < 0) return CA_IMAGE_UNKNOWN;
  size_t got = stream->ReadBlockAt(head, position, sizeof head);
  return CA_SniffImageFormat(head, got);
}

CCA_Dib* CA_LoadBitmapFromStream(ICA_StreamReader* stream, int format, CCA_Size& size, const CCA_Rect& clip,
                                 int& status) {
  status = CA_IMAGE_CORRUPT;
  if (!stream) return nullptr;
  if (format == CA_IMAGE_UNKNOWN) format = CA_GetImageFormat(stream);
  CCA_ImageDecoderBase* decoder = CA_NewImageDecoder(format, status);
  if (!decoder) return nullptr;
  CCA_Dib* dib = decoder->Decode(stream, status);
  decoder->Release();
  if (dib) size = CCA_Size(dib->GetWidth(), dib->GetHeight());
  return dib;
}
