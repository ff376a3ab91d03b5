#ifndef OFDKIT_BASE_STRING_CA_UTF8_H
#define OFDKIT_BASE_STRING_CA_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "ofdkit/base/CCA_String.h"

// Strict UTF-8 decoding: overlong forms, surrogates, values past U+10FFFF and
// truncated sequences are invalid. Appends the code points to out unless it is
// null (validation only); false at the first invalid byte.
bool CA_DecodeUTF8(const char* text, size_t size, std::wstring* out);

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
inline bool CA_IsScalarValue(uint32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// The code point at text[i] of n units. Wide text may carry UTF-16 pairs: a
// pair is combined and i moves onto its second half; anything else, a lone
// surrogate included, comes back as it stands.
inline uint32_t CA_TakeCodePoint(const wchar_t* text, size_t n, size_t& i) {
  uint32_t c = (uint32_t)text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
    uint32_t low = (uint32_t)text[i + 1];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return c;
}

// The UTF-8 form of n wide units, a unit that is no scalar value written as
// U+FFFD; made in one allocation, empty when memory runs out.
CCA_String CA_EncodeUTF8(const wchar_t* text, size_t n);

#endif
