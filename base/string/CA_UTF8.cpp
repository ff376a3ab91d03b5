/*
 * Converts between UTF-8 bytes and wide text, one code point at a time. The decoder checks each
 * sequence as it goes and stops at the first bad one. The encoder rejects no unit but substitutes
 * U+FFFD, and walks the text twice, to measure and then to write.
 */
#include "base/string/CA_UTF8.h"

#include <climits>
#include <cstdint>
#include <cstring>

bool CA_DecodeUTF8(const char* text, size_t size, std::wstring* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
    // Validation alone skips ASCII eight bytes at a time: zip entry names and
    // most XML text are nothing else.
    if (!out) {
      uint64_t word;
      // The mask tests the top bit of eight bytes at once, and memcpy allows any alignment.
      while (size - i >= sizeof word && (std::memcpy(&word, s + i, sizeof word), (word & 0x8080808080808080ull) == 0))
        i += sizeof word;
      if (i >= size) break;
    }
    uint32_t c = s[i];
    if (c < 0x80) {
      if (out) out->push_back((wchar_t)c);
      ++i;
      continue;
    }
    size_t extra;
    uint32_t minimum;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      c &= 0x1F;
      minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      c &= 0x0F;
      minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      c &= 0x07;
      minimum = 0x10000;
    } else {
      return false;
    }
    // With two bytes left, a lead byte that needs two more fails here, before anything past the
    // end is read.
    if (extra >= size - i) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    // C0 80 yields 0, below the minimum 0x80, so the overlong form is refused.
    if (c < minimum || !CA_IsScalarValue(c)) return false;
    if (out) out->push_back((wchar_t)c);
    i += extra + 1;
  }
  return true;
}

namespace {

// Both passes of CA_EncodeUTF8 decode through here, so the measured size matches what is written.
// i ends on the last unit used; the caller's loop steps past it.
uint32_t EncodedScalar(const wchar_t* text, size_t n, size_t& i) {
  uint32_t cp = CA_TakeCodePoint(text, n, i);
  return CA_IsScalarValue(cp) ? cp : 0xFFFD;
}

}  // namespace

CCA_String CA_EncodeUTF8(const wchar_t* text, size_t n) {
  // Measured first, so that the text is written once into its own buffer.
  size_t bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t cp = EncodedScalar(text, n, i);
    bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }
  CCA_String out;
  if (bytes == 0 || bytes > size_t(INT_MAX)) return out;
  char* q = out.GetBuffer(int(bytes));
  if (!q) return CCA_String();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t cp = EncodedScalar(text, n, i);
    if (cp < 0x80) {
      *q++ = char(cp);
    } else if (cp < 0x800) {
      *q++ = char(0xC0 | (cp >> 6));
      *q++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *q++ = char(0xE0 | (cp >> 12));
      *q++ = char(0x80 | ((cp >> 6) & 0x3F));
      *q++ = char(0x80 | (cp & 0x3F));
    } else {
      *q++ = char(0xF0 | (cp >> 18));
      *q++ = char(0x80 | ((cp >> 12) & 0x3F));
      *q++ = char(0x80 | ((cp >> 6) & 0x3F));
      *q++ = char(0x80 | (cp & 0x3F));
    }
  }
  out.ReleaseBuffer(int(bytes));
  return out;
}
