#ifndef OFDKIT_FOUNDATION_OFD_NUMBERTEXT_H
#define OFDKIT_FOUNDATION_OFD_NUMBERTEXT_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Matrix.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

// Text forms of numbers, number lists, matrices, points, boxes and colour
// components as OFD parts store them.
// Writers print every number with the process-wide number format and then
// drop the digits that carry no value ("1.5000 2.0000" becomes "1.5 2"),
// always with a decimal point whatever the process locale; NaN is written as
// 0 and an infinity as the largest float of its sign. Readers take
// decimal numbers separated by white space; a token that is not a number
// reads as 0.

// Sets the number format shared by every writer (default "%.4f"). The text is
// copied. It must hold exactly one conversion of a double: '%', optional flags
// from "-+ #0", a width and a precision of at most two digits each, and one of
// f F e E g G; "%%" may appear and so may other characters, up to 31 in all.
// Any other text (null included) leaves the current format in force. Safe to
// call while other threads write numbers: each writer call uses one format
// throughout.
OFDKIT_API void OFD_SetPrecision(const char* format);

// The most values one call adds by expanding runs ("g 3 1") and ranges
// ("1-5") from a text, all of them together: a run or range that would pass it
// is cut short there, and later ones add nothing. It keeps a short text from
// asking for gigabytes ("g 2000000000 1"); real lists are far shorter.
constexpr int OFD_MAX_EXPANDED_VALUES = 1 << 20;

// The numbers joined by single blanks. With compress, a run of consecutive
// numbers whose texts are equal is written "g <count> <number>" (so values
// that differ below the precision share a run): 1 1 1 2.5 gives "g 3 1 2.5".
OFDKIT_API CCA_String OFD_ArrayToString(const CCA_ArrayTemplate<float>& values, int compress);
// The numbers of a blank-separated text. With expand, a token beginning with
// 'g' makes the next token a count and the one after it the value repeated;
// without, it reads as 0. A count is truncated and saturated, below 1 adds
// nothing, and is bounded by OFD_MAX_EXPANDED_VALUES.
OFDKIT_API CCA_ArrayTemplate<float> OFD_StringToArray(const char* text, int expand);

// Numbers between runs of one separator character ("1,2,,3" with ','). Only
// that character separates: with ' ', "1\t2" gives just 1. IDs drop their
// fraction and saturate at 0 and 2^32 - 1; ints are decimal with a sign and
// saturate at the int range.
OFDKIT_API CCA_ArrayTemplate<unsigned int> OFD_StringToIDArray(const char* text, char separator);
OFDKIT_API CCA_ArrayTemplate<int> OFD_StringToIntArray(const char* text, char separator);
// Decimal numbers joined by single blanks, not trimmed.
OFDKIT_API CCA_String OFD_IDArrayToString(const CCA_ArrayTemplate<unsigned int>& ids);
OFDKIT_API CCA_String OFD_IntArrayToString(const CCA_ArrayTemplate<int>& values);

// Colour components in decimal joined by single blanks.
OFDKIT_API CCA_String OFD_ColorComponentsToString(const CCA_ArrayTemplate<unsigned char>& components);
// Appends one byte per blank-separated value, decimal or hexadecimal after
// '#'. Depths 1, 2, 4 and 16 are scaled to 0..255 (255 * value / (2^depth -
// 1)); any depth other than 1, 2, 4, 8 or 16 counts as 8. Returns 0 for an
// empty text and for a value outside 0 .. 2^depth - 1 (the bytes appended
// before it stay), else 1.
OFDKIT_API int OFD_StringToColorComponents(const char* text, CCA_ArrayTemplate<unsigned char>& components,
                                           int bitsPerComponent);

// "a b c d e f".
OFDKIT_API CCA_String OFD_MatrixToString(const CCA_Matrix& matrix);
// Leading '[' and trailing ']' are dropped; exactly six numbers give the
// matrix, anything else the unit matrix.
OFDKIT_API CCA_Matrix OFD_StringToMatrix(const char* text);

// "x y".
OFDKIT_API CCA_String OFD_PointToString(const CCA_GPoint& point);
// The first two numbers; a missing one is 0.
OFDKIT_API CCA_GPoint OFD_StringToPoint(const char* text);

// "x y width height".
OFDKIT_API CCA_String OFD_RectToString(const CCA_GRect& rect);
// Up to four numbers x y width height; a missing y, width or height leaves
// top, right or bottom at 0 ("10 20" gives 10 20 0 0).
OFDKIT_API CCA_GRect OFD_StringToRect(const char* text);

#endif
