#ifndef OFDKIT_CONTENT_OFD_MEASUREPAIRS_H
#define OFDKIT_CONTENT_OFD_MEASUREPAIRS_H

#include <cstring>

#include "foundation/OFD_TextScan.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/OFD_NumberText.h"

// The numbers of a measure's list attribute, read literally: their writer
// never writes "g" runs, so a short text cannot stand for a million values.
inline CCA_ArrayTemplate<float> OFD_MeasureNumbers(const char* text) { return OFD_StringToArray(text, 0); }

// Copies the values as whole (x, y) pairs: an odd last value has no partner
// and is not kept. False, the target as it was, when memory runs out.
inline bool OFD_TakePairs(CCA_ArrayTemplate<float>& target, const CCA_ArrayTemplate<float>& values) {
  const int pairs = values.GetSize() / 2;
  if (!target.SetSize(2 * pairs)) return false;
  if (pairs) std::memmove(target.GetData(), values.GetData(), sizeof(float) * 2 * size_t(pairs));
  return true;
}

// True when a list read from the text lost nothing to memory running out:
// only a text of blanks gives no numbers.
inline bool OFD_IsWholeList(const char* text, const CCA_ArrayTemplate<float>& values) {
  return values.GetSize() || !text || !*OFD_SkipBlanks(text);
}

// Reads the text's numbers literally, as OFD_MeasureNumbers does, straight
// into the target as whole pairs; a text of fewer than `minimumPairs` pairs
// leaves the target alone. False, the target as it was, when memory runs out.
inline bool OFD_ReadPairs(const char* text, CCA_ArrayTemplate<float>& target, int minimumPairs = 0) {
  // Lists of a few pairs, the usual ones, are read in one pass.
  constexpr int kShort = 32;
  float values[kShort];
  const char* p = text ? OFD_SkipBlanks(text) : "";
  int count = 0;
  for (; *p && count < kShort; ++count) {
    double value = 0;
    p = OFD_SkipBlanks(OFD_SkipToken(OFD_ScanDecimal(p, &value)));
    values[count] = OFD_ToFloat(value);
  }
  const char* rest = p;
  for (; *p; p = OFD_SkipBlanks(OFD_SkipToken(p))) ++count;
  const int pairs = count / 2;
  if (pairs < minimumPairs) return true;
  if (!target.SetSize(2 * pairs)) return false;
  const int first = 2 * pairs < kShort ? 2 * pairs : kShort;
  if (first) std::memcpy(target.GetData(), values, sizeof(float) * size_t(first));
  for (int i = first; i < 2 * pairs; ++i) {
    double value = 0;
    rest = OFD_SkipBlanks(OFD_SkipToken(OFD_ScanDecimal(rest, &value)));
    target[i] = OFD_ToFloat(value);
  }
  return true;
}

#endif
