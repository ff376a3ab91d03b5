#ifndef OFDKIT_BASE_STRING_CA_NUMBERTRIM_H
#define OFDKIT_BASE_STRING_CA_NUMBERTRIM_H

#include <cstddef>

// Drops, in place, the zeros that end each fraction of a text and a point
// left bare ("1.5000 2.000" becomes "1.5 2"), and the sign of a number that
// is zero ("-0" becomes "0"). Digits glued to a name ("F10.0") stay whole, and
// so do the zeros of a mantissa before an exponent. Returns the new length;
// the text is never longer than before and is not terminated.
size_t CA_TrimMeanlessDigits(char* text, size_t size);

#endif
