#ifndef OFDKIT_FOUNDATION_OFD_ANNOTATIONTYPE_H
#define OFDKIT_FOUNDATION_OFD_ANNOTATIONTYPE_H

#include "ofdkit/base/CCA_String.h"

// Annotation kinds by their stored code.
enum OFD_AnnotationType : int {
  OFD_ANNOTTYPE_UNKNOWN = 0,
  OFD_ANNOTTYPE_LINK = 1,
  OFD_ANNOTTYPE_PATH = 2,
  OFD_ANNOTTYPE_HIGHLIGHT = 3,
  OFD_ANNOTTYPE_STAMP = 4,
  OFD_ANNOTTYPE_WATERMARK = 5,
  OFD_ANNOTTYPE_UNDERLINE = 6,
  OFD_ANNOTTYPE_STRIKEOUT = 7,
  OFD_ANNOTTYPE_SQUIGGLY = 8,
  OFD_ANNOTTYPE_PRESEAL = 9,
  OFD_ANNOTTYPE_SEAL = 10,
  OFD_ANNOTTYPE_SIGNATUREPEN = 11,
  OFD_ANNOTTYPE_PENCIL = 12,
  OFD_ANNOTTYPE_FORM = 13,
  OFD_ANNOTTYPE_CARET = 14,
  OFD_ANNOTTYPE_MASK = 15,
  OFD_ANNOTTYPE_FREETEXT = 16,
};

// The kind's name ("UnKnown", "Link", ... "FreeText"); the signature-pen kind
// (11) and codes outside 0..16 have none and give an empty text.
OFDKIT_API CCA_String OFD_AnnotationTypeToString(OFD_AnnotationType type);
// The code whose name matches exactly, with regard to case; any other text,
// empty or null included, gives OFD_ANNOTTYPE_UNKNOWN.
OFDKIT_API OFD_AnnotationType OFD_StringToAnnotationType(const char* name);

#endif
