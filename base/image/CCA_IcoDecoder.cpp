/*
 * Picks one picture from an icon or cursor directory and hands its bytes to another decoder. Both
 * the size query and the decode run IconEntry::Find afresh, so they settle on the same entry. The
 * size reported is the directory's, not one read from the picture itself.
 */
#include <algorithm>
#include <cstring>

#include "base/image/CA_ImageInternal.h"

namespace {

constexpr size_t kDirectory = 6;
constexpr size_t kEntry = 16;


// The directory entry of the largest picture (then the deepest); its bytes,
// cut to what the file holds, go to the PNG or bitmap decoder.
struct IconEntry {
  uint64_t width = 0;
  uint64_t height = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;

  bool Find(const uint8_t* file, size_t fileSize) {
    if (fileSize < kDirectory || CA_Le16(file) != 0 || (CA_Le16(file + 2) != 1 && CA_Le16(file + 2) != 2)) return false;
    size_t count = CA_Le16(file + 4);
    uint64_t bestArea = 0;
    uint32_t bestDepth = 0;
    bool found = false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* entry = file + kDirectory + i * kEntry;
      // A directory cut short ends the search, but an entry already found still counts.
      if (kDirectory + (i + 1) * kEntry > fileSize) break;
      // A side is one byte, so 0 stands for 256.
      uint64_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
      uint32_t depth = CA_Le16(entry + 6);
      uint32_t length = CA_Le32(entry + 8), offset = CA_Le32(entry + 12);
      // A later entry wins with a larger area, or with equal area and greater depth: 32x32 at 32
      // bits replaces 32x32 at 8, while an exact tie keeps the earlier one.
      if (found && (w * h < bestArea || (w * h == bestArea && depth <= bestDepth))) continue;
      found = true;
      bestArea = w * h;
      bestDepth = depth;
      width = w;
      height = h;
      // An entry whose bytes the file has lost is still the one to show.
      data = offset < fileSize ? file + offset : nullptr;
      // With 100 bytes left and a stated length of 500, the size becomes 100.
      size = offset < fileSize ? std::min<size_t>(length, fileSize - offset) : 0;
    }
    return found;
  }
};

class CCA_IcoDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_ICO; }

  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    IconEntry entry;
    if (!entry.Find(data, size)) return false;
    width = entry.width;
    height = entry.height;
    return true;
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    IconEntry entry;
    if (!entry.Find(data, size)) {
      status = CA_IMAGE_CORRUPT;
      return nullptr;
    }
    if (CA_SniffImageFormat(entry.data, entry.size) != CA_IMAGE_PNG)
      return CA_DecodeDibBody(entry.data, entry.size, 0, true, status);
    CCA_ImageDecoderBase* png = CA_NewPngDecoder();
    if (!png) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    CCA_Dib* dib = png->DecodeBytes(entry.data, entry.size, status);
    png->Release();
    return dib;
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewIcoDecoder() { return new CCA_IcoDecoder; }
