#ifndef OFDKIT_FOUNDATION_OFD_TEXTCONVERSIONS_H
#define OFDKIT_FOUNDATION_OFD_TEXTCONVERSIONS_H

#include "ofdkit/base/CCA_String.h"
#include "ofdkit/foundation/CCA_ArrayTemplate.h"

class ICA_XMLNode;

// Small conversions of texts found in OFD parts.

// 1 when `version` is not below `minimum`. Both are read as integers split at
// '.'; a component missing from the shorter one counts as 0, so "1" is below
// "1.1" and "1.1.0" equals it. A version without any component gives 0.
OFDKIT_API int OFD_IsCorrectVersion(const char* minimum, const char* version);

// Replaces each escape "\0xHHHH" (one to four hexadecimal digits) by the
// character of that code, again over what a replacement forms, so "\0x005C"
// followed by "0x0041" gives "A". An escape without a digit after it is kept
// as text; one cut off right after the "x" ends the text.
OFDKIT_API CCA_WString OFD_ReplaceHexStr(CCA_WString text);

// The number of a signature ID: "s" and digits give the number from the first
// digit 1 to 9 on ("s007" is 7, "s0" is 0); other texts are read as a decimal
// integer. Saturates at the 32-bit range.
OFDKIT_API unsigned int OFD_StringSignID2DWORD(CCA_String text);

// The numbers of a page-reference list: numbers and ranges "a-b" (ascending
// or descending, both ends included) separated by commas, in text order:
// "1,3-5,9-7" gives 1 3 4 5 9 8 7. Ranges expand up to OFD_MAX_EXPANDED_VALUES
// values per call in all; a range that would pass that is cut short there.
OFDKIT_API CCA_ArrayTemplate<unsigned int> OFD_PageRefToIDArray(CCA_String text);
// As OFD_PageRefToIDArray, appending to target, with every value below 1
// taken as 1 (range ends included).
OFDKIT_API void OFD_IDArrayFromString(CCA_ArrayTemplate<unsigned int>& target, const CCA_String& text);

// The non-empty pieces of text between occurrences of separator: "a,,b,"
// split at "," gives "a" and "b". An empty separator gives the whole text as
// one piece.
OFDKIT_API CCA_ObjArrayTemplate<CCA_String> OFD_Split(const CCA_String& text, const CCA_String& separator);

// 1 for exactly "true", "false", "1" or "0".
OFDKIT_API int OFD_CheckBoolValidity(CCA_String text);

// Copies the source element's node type, text, attributes and, recursively,
// children (each a new element of the child's name) into target. Nothing
// happens when either is null; an element that cannot be made ends the copy
// of its parent's remaining children.
OFDKIT_API void OFD_CopyXMLNode(ICA_XMLNode* source, ICA_XMLNode* target);

// Inches to millimetres (x 25.4) and back.
OFDKIT_API float OFD_INCH2OFD(float inches);
OFDKIT_API float OFD_OFD2INCH(float millimetres);

#endif
