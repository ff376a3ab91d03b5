#include "base/string/CA_NumberTrim.h"

#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

size_t CA_TrimMeanlessDigits(char* text, size_t size) {
  if (!std::memchr(text, '.', size)) {
    bool signedZero = false;
    for (size_t i = 0; i + 1 < size && !signedZero; ++i) signedZero = text[i] == '-' && text[i + 1] == '0';
    if (!signedZero) return size;
  }
  // The output never overtakes the input, so reading ahead is safe; the two
  // characters before a number are looked at as they were read, since the
  // output may have overwritten them.
  size_t out = 0;
  size_t i = 0;
  char last = ' ';
  char beforeLast = 0;
  auto take = [&](size_t index) {
    beforeLast = index > 0 ? last : 0;
    last = text[index];
  };
  while (i < size) {
    const char c = text[i];
    const bool startsNumber = IsDigit(c) || (c == '.' && i + 1 < size && IsDigit(text[i + 1]));
    if (!startsNumber) {
      take(i++);
      text[out++] = c;
      continue;
    }
    const char before = i > 0 ? last : ' ';
    const bool letter = (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') || before == '_';
    const bool exponent =
        (before == 'e' || before == 'E') && i > 1 && (IsDigit(beforeLast) || beforeLast == '.');
    if (letter && !exponent) {
      while (i < size && (IsDigit(text[i]) || text[i] == '.')) {
        text[out++] = text[i];
        take(i++);
      }
      continue;
    }
    const size_t begin = i;
    while (i < size && IsDigit(text[i])) take(i++);
    const size_t integerEnd = i;
    size_t fractionBegin = i;
    size_t keep = 0;
    bool point = false;
    if (i < size && text[i] == '.') {
      point = true;
      take(i++);
      fractionBegin = i;
      while (i < size && IsDigit(text[i])) take(i++);
      keep = i - fractionBegin;
      // An exponent follows the mantissa's digits: its zeros carry value.
      const bool mantissa = i < size && (text[i] == 'e' || text[i] == 'E');
      if (!mantissa)
        while (keep > 0 && text[fractionBegin + keep - 1] == '0') --keep;
    }
    bool zero = true;
    for (size_t k = begin; k < integerEnd && zero; ++k) zero = text[k] == '0';
    for (size_t k = 0; k < keep && zero; ++k) zero = text[fractionBegin + k] == '0';
    if (zero && out > 0 && text[out - 1] == '-') {
      const bool signStandsAlone = out == 1 || !(IsDigit(text[out - 2]) || text[out - 2] == '.');
      if (signStandsAlone) --out;
    }
    if (point && integerEnd == begin && keep == 0) {
      text[out++] = '0';
      continue;
    }
    // Copied forward: every source byte lies at or after its destination.
    for (size_t k = begin; k < integerEnd; ++k) text[out++] = text[k];
    if (keep > 0) {
      text[out++] = '.';
      for (size_t k = 0; k < keep; ++k) text[out++] = text[fractionBegin + k];
    }
  }
  return out;
}
