#ifndef OFDKIT_FOUNDATION_OFD_NUMBERTEXT_H
#define OFDKIT_FOUNDATION_OFD_NUMBERTEXT_H

#include "ofdkit/base/CCA_GRect.h"
#include "ofdkit/base/CCA_Matrix.h"
#include "ofdkit/base/CCA_String.h"

// Text forms of numbers, matrices, points and boxes as OFD parts store them.
// Writers print every number with the process-wide number format and then
// drop the digits that carry no value ("1.5000 2.0000" becomes "1.5 2"),
// always with a decimal point whatever the process locale. Readers take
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
