#include "ofdkit/base/CCA_CodecFactory.h"

#include "base/zip/CA_Flate.h"
#include "ofdkit/base/CCA_Object.h"

ICA_Encoder::~ICA_Encoder() = default;
ICA_Decoder::~ICA_Decoder() = default;

namespace {

// Hands the result to the caller's buffer: taken over whole when that is
// empty, so the common case copies nothing.
bool HandOver(CA_ZipBuffer& result, CCA_BinaryBuf& out) {
  if (!out.IsEmpty()) return out.AppendBlock(result.Data(), result.Size());
  size_t size = result.Size();
  out.Attach(result.Detach(), size);
  return true;
}

class CCA_FlateEncoder final : public ICA_Encoder, public CCA_Object {
public:
  void Release() override { delete this; }
  int Encode(const uint8_t* data, size_t size, CCA_BinaryBuf& out) override {
    if (!data && size) return 0;
    CA_ZipBuffer compressed;
    return CA_FlateCompress(data, size, compressed) && HandOver(compressed, out);
  }
};

// Without a bound from the caller, the output is held to what deflate can
// honestly give for the input (and at most 1 GiB).
class CCA_FlateDecoder final : public ICA_Decoder, public CCA_Object {
public:
  void Release() override { delete this; }
  int Decode(const uint8_t* data, size_t size, CCA_BinaryBuf& out, size_t maxSize) override {
    if (!data && size) return 0;
    if (maxSize == 0) maxSize = (size_t)CA_FlateInflatedBound(size);
    CA_ZipBuffer plain;
    return CA_FlateInflate(data, size, maxSize, plain) && HandOver(plain, out);
  }
};

}  // namespace

ICA_Encoder* CCA_CodecFactory::CreateFlateEncoder(int method) {
  return method == 8 ? new CCA_FlateEncoder : nullptr;
}

ICA_Decoder* CCA_CodecFactory::CreateFlateDecoder(int method) {
  return method == 8 ? new CCA_FlateDecoder : nullptr;
}
