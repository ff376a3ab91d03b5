#ifndef OFDKIT_CONTENT_OFD_MEASUREPAIRS_H
#define OFDKIT_CONTENT_OFD_MEASUREPAIRS_H

#include "ofdkit/foundation/CCA_ArrayTemplate.h"
#include "ofdkit/foundation/OFD_NumberText.h"

// The numbers of a measure's list attribute, read literally: their writer
// never writes "g" runs, so a short text cannot stand for a million values.
inline CCA_ArrayTemplate<float> OFD_MeasureNumbers(const char* text) { return OFD_StringToArray(text, 0); }

// Copies the values as whole (x, y) pairs: an odd last value has no partner
// and is not kept. The target stays as it was when memory runs out.
inline void OFD_TakePairs(CCA_ArrayTemplate<float>& target, const CCA_ArrayTemplate<float>& values) {
  target.Copy(values);
  if (target.GetSize() % 2) target.SetSize(target.GetSize() - 1);
}

#endif
