#include "base/string/CA_UTF8.h"

#include <cstdint>

bool CA_DecodeUTF8(const char* text, size_t size, std::wstring* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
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
    if (extra >= size - i) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (c < minimum || !CA_IsScalarValue(c)) return false;
    if (out) out->push_back((wchar_t)c);
    i += extra + 1;
  }
  return true;
}
