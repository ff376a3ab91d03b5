// Built only with OFDKIT_WITH_JBIG2: the decoding library's licence would
// bind the whole product.
#ifdef OFDKIT_WITH_JBIG2

#include <cstddef>
#include <cstdint>
#include <cstring>

// jbig2.h relies on the integer types being declared.
#include <jbig2.h>

#include "base/image/CA_ImageInternal.h"

namespace {

// Keeps the library's memory within the working budget: every block carries
// its size in front, so frees can be counted back.
struct Jbig2Budget {
  // Must stay the first member: the library passes back a pointer to it, which BudgetOf casts to
  // the whole struct.
  Jbig2Allocator allocator;
  uint64_t used = 0;
  bool refused = false;
};

// More than the size itself needs, so that the pointer handed out keeps the block's alignment up
// to 16 bytes.
constexpr size_t kBlockHeader = 16;

Jbig2Budget* BudgetOf(Jbig2Allocator* allocator) { return reinterpret_cast<Jbig2Budget*>(allocator); }

void* AllocateJbig2(Jbig2Allocator* allocator, size_t size) {
  Jbig2Budget* budget = BudgetOf(allocator);
  // The amount used never exceeds the limit, so the subtraction cannot wrap, and a huge size is
  // turned away before the header is added to it.
  if (size > kImageMaxWorkBytes - budget->used) {
    budget->refused = true;
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(CA_AllocMemory(size + kBlockHeader));
  if (!block) {
    budget->refused = true;
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return block + kBlockHeader;
}

void FreeJbig2(Jbig2Allocator* allocator, void* p) {
  if (!p) return;
  uint8_t* block = static_cast<uint8_t*>(p) - kBlockHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  BudgetOf(allocator)->used -= size;
  CA_FreeMemory(block);
}

void* ReallocateJbig2(Jbig2Allocator* allocator, void* p, size_t size) {
  if (!p) return AllocateJbig2(allocator, size);
  size_t old;
  std::memcpy(&old, static_cast<uint8_t*>(p) - kBlockHeader, sizeof old);
  // Old and new block both count against the budget during the copy; if the new one is refused,
  // the old stays valid, as realloc callers expect.
  void* grown = AllocateJbig2(allocator, size);
  if (!grown) return nullptr;
  std::memcpy(grown, p, old < size ? old : size);
  FreeJbig2(allocator, p);
  return grown;
}

void OnJbig2Message(void* data, const char*, Jbig2Severity severity, uint32_t) {
  if (severity == JBIG2_SEVERITY_FATAL) *static_cast<bool*>(data) = true;
}

bool HasFileHeader(const uint8_t* data, size_t size) {
  return size >= 8 && std::memcmp(data, "\x97JB2\r\n\x1a\n", 8) == 0;
}

// The first page; set bits are black, clear ones white, both opaque.
class CCA_Jbig2Decoder final : public CCA_ImageDecoderBase {
public:
  int GetFormat() const override { return CA_IMAGE_JBIG2; }

  // The first page information segment's width and height (0 for a height
  // that stripes leave open).
  bool ReadHeaderBytes(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) override {
    size_t at = 0;
    bool sequential = true;
    if (HasFileHeader(data, size)) {
      if (size < 9) return false;
      sequential = data[8] & 1;
      // Bit 1 set means the page count is unknown and its four bytes are left out, so segments
      // start at 9 instead of 13.
      at = (data[8] & 2) ? 9 : 13;
    }
    while (at + 6 <= size) {
      uint32_t number = CA_Be32(data + at);
      uint8_t flags = data[at + 4];
      at += 5;
      uint64_t referred = data[at] >> 5;
      if (referred == 7) {
        if (at + 4 > size) return false;
        referred = CA_Be32(data + at) & 0x1FFFFFFF;
        // The long form has a 4-byte count, then one retention bit per referred segment plus one,
        // rounded up to bytes: 9 references take 4 + 17 / 8 = 6 bytes.
        at += 4 + (size_t)(referred + 8) / 8;
      } else {
        at += 1;
      }
      size_t numberBytes = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
      // References are as wide as this segment's own number requires: segment 300 with two
      // references and a 1-byte page association skips 2 * 2 + 1 = 5 bytes.
      uint64_t skip = referred * numberBytes + ((flags & 0x40) ? 4 : 1);
      if (at > size || skip + 4 > size - at) return false;
      at += (size_t)skip;
      uint32_t length = CA_Be32(data + at);
      at += 4;
      if ((flags & 0x3F) == 48) {
        if (at + 8 > size) return false;
        width = CA_Be32(data + at);
        uint32_t h = CA_Be32(data + at + 4);
        height = h == 0xFFFFFFFF ? 0 : h;
        return true;
      }
      // In sequential order each segment's data follows its header; otherwise the headers stand
      // together and the data comes after them, so nothing is skipped.
      if (sequential) {
        if (length > size - at) return false;
        at += length;
      }
    }
    return false;
  }

  CCA_Dib* DecodeBytes(const uint8_t* data, size_t size, int& status) override {
    uint64_t width = 0, height = 0;
    // An open height passes here, and so does a header that cannot be parsed; the size of the
    // finished page is checked again below.
    if (ReadHeaderBytes(data, size, width, height) && (width == 0 || (height && !CA_ImageSizeAllowed(width, height)))) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    Jbig2Budget budget;
    budget.allocator = {AllocateJbig2, FreeJbig2, ReallocateJbig2};
    bool fatal = false;
    Jbig2Options options = HasFileHeader(data, size) ? (Jbig2Options)0 : JBIG2_OPTIONS_EMBEDDED;
    Jbig2Ctx* context = jbig2_ctx_new(&budget.allocator, options, nullptr, OnJbig2Message, &fatal);
    if (!context) {
      status = CA_IMAGE_TOO_LARGE;
      return nullptr;
    }
    bool fed = jbig2_data_in(context, data, size) >= 0;
    // Closes a page whose data ended without an end-of-page segment, so that it can still be
    // fetched.
    jbig2_complete_page(context);
    Jbig2Image* page = jbig2_page_out(context);
    CCA_Dib* dib = nullptr;
    status = budget.refused ? CA_IMAGE_TOO_LARGE : CA_IMAGE_CORRUPT;
    if (page && CA_ImageSizeAllowed(page->width, page->height)) {
      dib = CCA_Dib::Create((int)page->width, (int)page->height);
      if (dib) {
        Convert(page, dib);
        status = fed && !fatal ? CA_IMAGE_DECODED : CA_IMAGE_CORRUPT;
      } else {
        status = CA_IMAGE_TOO_LARGE;
      }
    } else if (page) {
      status = CA_IMAGE_TOO_LARGE;
    }
    // The pixels have been copied by now, and the page has to go back before its context is freed.
    if (page) jbig2_release_page(context, page);
    jbig2_ctx_free(context);
    return dib;
  }

private:
  static void Convert(const Jbig2Image* page, CCA_Dib* dib) {
    uint8_t black[4], white[4];
    CA_PutPixel(black, 0, 0, 0, 0xFF);
    CA_PutPixel(white, 0xFF, 0xFF, 0xFF, 0xFF);
    for (uint32_t y = 0; y < page->height; ++y) {
      const uint8_t* bits = page->data + (size_t)y * page->stride;
      uint8_t* out = dib->GetBuffer() + (size_t)y * (size_t)dib->GetPitch();
      // The leftmost pixel is the top bit: x = 10 reads byte 1, bit 5.
      for (uint32_t x = 0; x < page->width; ++x)
        std::memcpy(out + (size_t)x * 4, (bits[x / 8] >> (7 - x % 8)) & 1 ? black : white, 4);
    }
  }
};

}  // namespace

CCA_ImageDecoderBase* CA_NewJbig2Decoder() { return new CCA_Jbig2Decoder; }

#endif
