#ifndef OFDKIT_BASE_STRING_CA_UTF8_H
#define OFDKIT_BASE_STRING_CA_UTF8_H

#include <cstddef>
#include <string>

// Strict UTF-8 decoding: overlong forms, surrogates, values past U+10FFFF and
// truncated sequences are invalid. Appends the code points to out unless it is
// null (validation only); false at the first invalid byte.
bool CA_DecodeUTF8(const char* text, size_t size, std::wstring* out);

#endif
