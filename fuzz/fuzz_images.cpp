// Decodes the input as an image: once with the format sniffed, then with
// every built-in decoder forced on it, each reading the header first. The
// results must keep the loader's promises (a status in range, a bitmap for
// success, a size record that matches, no more pixels than the limit).
#include <cstdlib>

#include "ofdkit/base/CA_Image.h"
#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/CCA_Dib.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace {

// Declared images larger than this are only header-read, to keep runs fast;
// the size checks themselves run on every input.
constexpr int64_t kDecodeLimit = int64_t(1) << 22;

void Check(const CCA_Dib* dib, int status) {
  if (status < CA_IMAGE_DECODED || status > CA_IMAGE_TOO_LARGE) std::abort();
  if (status == CA_IMAGE_DECODED && !dib) std::abort();
  if (dib && (status == CA_IMAGE_UNSUPPORTED || status == CA_IMAGE_TOO_LARGE)) std::abort();
  if (!dib) return;
  if (dib->GetWidth() <= 0 || dib->GetHeight() <= 0 || dib->GetPitch() != dib->GetWidth() * 4 ||
      (int64_t)dib->GetWidth() * dib->GetHeight() > CCA_Dib::kMaxPixels)
    std::abort();
  // Every byte must be readable.
  const uint8_t* pixels = dib->GetBuffer();
  volatile uint8_t sink = pixels[0] ^ pixels[(size_t)dib->GetPitch() * dib->GetHeight() - 1];
  (void)sink;
}

// Whether the decoder's header declares an image small enough to decode here.
bool SmallEnough(ICA_ImageDecoder* decoder, ICA_StreamReader* stream) {
  int width = 0, height = 0;
  if (!decoder->ReadHeader(stream, width, height)) return true;
  if (width < 0 || height < 0) std::abort();
  return (int64_t)width * height <= kDecodeLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(data, size);
  if (!stream) return 0;
  CCA_CodecFactory factory;
  int sniffed = CA_GetImageFormat(stream);
  if (stream->GetPosition() != 0) std::abort();
  ICA_ImageDecoder* sniffedDecoder = factory.CreateImageDecoder(sniffed);
  if (!sniffedDecoder || SmallEnough(sniffedDecoder, stream)) {
    CCA_Size size(-1, -1);
    int status = -1;
    CCA_Dib* dib = CA_LoadBitmapFromStream(stream, sniffed, size, CCA_Rect(), status);
    Check(dib, status);
    if (dib && (size.width != dib->GetWidth() || size.height != dib->GetHeight())) std::abort();
    delete dib;
  }
  if (sniffedDecoder) sniffedDecoder->Release();
  for (int format = CA_IMAGE_BMP; format <= CA_IMAGE_ESL; ++format) {
    ICA_ImageDecoder* decoder = factory.CreateImageDecoder(format);
    if (!decoder) continue;
    if (decoder->GetFormat() != format) std::abort();
    if (SmallEnough(decoder, stream)) {
      int status = -1;
      CCA_Dib* dib = decoder->Decode(stream, status);
      Check(dib, status);
      delete dib;
    }
    decoder->Release();
  }
  if (stream->GetPosition() != 0) std::abort();
  stream->Release();
  return 0;
}
