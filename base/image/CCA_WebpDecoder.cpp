/*
 * Decodes a still WebP image into a BGRA bitmap with libwebp. DecodeBytes reads the features,
 * turns away animations and sizes over the limits, creates the bitmap and points libwebp's output
 * at its buffer, so no pixels are copied afterwards. The libwebp result is then mapped to an image
 * status, and the bitmap is returned with it even on failure.
 */
#include <webp/decode.h>

#include "base/image/CA_ImageInternal.h"

namespace {

class CCA_WebpDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_WEBP; }

  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return false;
    width = (uint64_t)features.width;
    height = (uint64_t)features.height;
    return true;
  }

  // Decoded straight into the bitmap. Animations are not read.
  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) {
      status = CA_IMAGE_CORRUPT;
      return nullptr;
    }
    if (config.input.has_animation) {
      status = CA_IMAGE_UNSUPPORTED;
      return nullptr;
    }
    uint64_t width = (uint64_t)config.input.width, height = (uint64_t)config.input.height;
    // Lossless images are decoded through a full-size buffer of their own.
    bool lossless = config.input.format == 2;
    // The product is 64-bit and is formed once the size has passed the limit. A lossless image of
    // 1000 by 1000 needs 4,000,000 bytes of work memory.
    if (!CA_ImageSizeAllowed(width, height) || (lossless && width * height * 4 > kImageMaxWorkBytes)) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    CCA_Dib* dib = CCA_Dib::Create((int)width, (int)height);
    if (!dib) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    config.output.colorspace = MODE_BGRA;
    // Marks the pixels as not libwebp's own, so WebPFreeDecBuffer below leaves them alone and the
    // bitmap stays their owner.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = dib->GetBuffer();
    config.output.u.RGBA.stride = dib->GetPitch();
    // libwebp checks the stride and height against this size before it writes.
    config.output.u.RGBA.size = (size_t)dib->GetPitch() * (size_t)dib->GetHeight();
    VP8StatusCode result = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    switch (result) {
      case VP8_STATUS_OK: status = CA_IMAGE_DECODED; break;
      case VP8_STATUS_OUT_OF_MEMORY: status = CA_IMAGE_TOO_LARGE; break;
      case VP8_STATUS_UNSUPPORTED_FEATURE: status = CA_IMAGE_UNSUPPORTED; break;
      // Truncated data ends up here too, with the bitmap holding what was decoded up to that
      // point.
      default: status = CA_IMAGE_CORRUPT; break;
    }
    return dib;
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewWebpDecoder() { return new CCA_WebpDecoder; }
