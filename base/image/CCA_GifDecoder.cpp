/*
 * Turns the first image of a GIF into a bitmap with the help of giflib. DecodeBytes opens a giflib
 * handle over the caller's bytes, read through a cursor on the stack, and DecodeFirstFrame walks
 * the records up to the first image descriptor, remembering the transparent index set on the way.
 * DecodeFrame then sizes the canvas, builds the palette and copies rows. Records after that image
 * are not read, and the handle is closed once the bitmap stands on its own.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "base/image/CA_ImageInternal.h"

namespace {

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int ReadGif(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  // A negative length counts as 0, and a request past the end gets only the bytes left, so giflib
  // sees a short read and fails that call.
  size_t count = std::min((size_t)(length > 0 ? length : 0), source->size - source->at);
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
  return (int)count;
}

// The palette as BGRA words; the transparent index (-1 for none) stays 0 and
// indexes past the palette read as opaque black.
void MakePalette(const ColorMapObject* map, int transparent, uint32_t palette[256]) {
  for (int i = 0; i < 256; ++i) {
    uint8_t pixel[4];
    if (i < map->ColorCount) {
      const GifColorType& c = map->Colors[i];
      CA_PutPixel(pixel, c.Red, c.Green, c.Blue, 0xFF);
    } else {
      CA_PutPixel(pixel, 0, 0, 0, 0xFF);
    }
    std::memcpy(&palette[i], pixel, 4);
  }
  // A zero word marks a pixel to skip when the frame is drawn; opaque black has alpha 0xFF and so
  // is not zero.
  if (transparent >= 0 && transparent < 256) palette[transparent] = 0;
}

// The transparent index of a graphic control extension, else -1.
int TransparentIndex(const GifByteType* block) {
  if (block && block[0] >= 4 && (block[1] & 1)) return block[4];
  return -1;
}

class CCA_GifDecoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_GIF; }

  // The logical screen's size.
  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    if (size < 10 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
    // Little-endian: bytes 0x40 0x01 give 320.
    width = data[6] | (unsigned)data[7] << 8;
    height = data[8] | (unsigned)data[9] << 8;
    return true;
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    if (!AdmitHeader(data, size, status)) return nullptr;
    GifSource source{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGif, &error);
    if (!gif) {
      status = CA_IMAGE_CORRUPT;
      return nullptr;
    }
    CCA_Dib* dib = DecodeFirstFrame(gif, status);
    DGifCloseFile(gif, &error);
    return dib;
  }

private:
  static CCA_Dib* DecodeFirstFrame(GifFileType* gif, int& status) {
    // Set first so that the early returns below, and those in DecodeFrame, report corrupt data
    // unless they choose another status.
    status = CA_IMAGE_CORRUPT;
    int transparent = -1;
    GifRecordType record;
    while (DGifGetRecordType(gif, &record) == GIF_OK) {
      if (record == IMAGE_DESC_RECORD_TYPE) return DecodeFrame(gif, transparent, status);
      if (record == TERMINATE_RECORD_TYPE) return nullptr;
      if (record != EXTENSION_RECORD_TYPE) continue;
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return nullptr;
      if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block);
      // The remaining sub-blocks have to be read until giflib returns a null block, or the next
      // record type would be taken from extension data.
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return nullptr;
    }
    return nullptr;
  }

  // The frame drawn onto a transparent canvas of the screen's size, grown
  // when the frame reaches past it.
  static CCA_Dib* DecodeFrame(GifFileType* gif, int transparent, int& status) {
    if (DGifGetImageDesc(gif) != GIF_OK) return nullptr;
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0) return nullptr;
    // A 100 pixel wide screen with a 20 pixel frame at 90 gives a canvas 110 wide, so the row
    // writes below stay inside it.
    uint64_t width = std::max<uint64_t>((uint64_t)gif->SWidth, (uint64_t)frame.Left + (uint64_t)frame.Width);
    uint64_t height = std::max<uint64_t>((uint64_t)gif->SHeight, (uint64_t)frame.Top + (uint64_t)frame.Height);
    if (!CA_ImageSizeAllowed(width, height)) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    auto* line = static_cast<GifPixelType*>(CA_AllocMemory((size_t)frame.Width));
    CCA_Dib* dib = line ? CCA_Dib::Create((int)width, (int)height) : nullptr;
    if (!dib) {
      CA_FreeMemory(line);
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    uint32_t palette[256];
    MakePalette(map, transparent, palette);
    // Interlaced frames store every 8th row from 0, every 8th from 4, every
    // 4th from 2, then every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1};
    // With 10 rows the passes draw 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9, each row
    // once.
    static const int kStep[4] = {8, 8, 4, 2};
    int passes = frame.Interlace ? 4 : 1;
    bool complete = true;
    for (int pass = 0; pass < passes && complete; ++pass) {
      int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        if (DGifGetLine(gif, line, frame.Width) != GIF_OK) {
          // The rows drawn so far are kept; the caller gets this partial bitmap together with the
          // corrupt status.
          complete = false;
          break;
        }
        uint8_t* row = dib->GetBuffer() + (size_t)(frame.Top + y) * (size_t)dib->GetPitch() + (size_t)frame.Left * 4;
        for (int x = 0; x < frame.Width; ++x)
          if (uint32_t pixel = palette[line[x]]) std::memcpy(row + (size_t)x * 4, &pixel, 4);
      }
    }
    CA_FreeMemory(line);
    status = complete ? CA_IMAGE_DECODED : CA_IMAGE_CORRUPT;
    return dib;
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewGifDecoder() { return new CCA_GifDecoder; }
