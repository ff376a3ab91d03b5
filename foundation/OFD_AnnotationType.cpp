/*
 * Converts annotation type codes to names and back through one table, whose index is the code.
 */
#include "ofdkit/foundation/OFD_AnnotationType.h"

#include <cstring>

namespace {

// Indexed by code; null where a kind has no name.
constexpr const char* kAnnotationTypeNames[] = {
    "UnKnown",   "Link",    "Path", "Highlight", "Stamp",  "Watermark", "Underline", "Strikeout", "Squiggly",
    "PreSeal",   "Seal",    nullptr, "Pencil",   "Form",   "Caret",     "Mask",      "FreeText",
};
constexpr int kAnnotationTypeCount = (int)(sizeof kAnnotationTypeNames / sizeof kAnnotationTypeNames[0]);

}  // namespace

// Empty for a code outside the table and for 11, which has no name.
CCA_String OFD_AnnotationTypeToString(OFD_AnnotationType type) {
  int code = (int)type;
  if (code < 0 || code >= kAnnotationTypeCount || !kAnnotationTypeNames[code]) return CCA_String();
  return CCA_String(kAnnotationTypeNames[code]);
}

OFD_AnnotationType OFD_StringToAnnotationType(const char* name) {
  if (!name) return OFD_ANNOTTYPE_UNKNOWN;
  // The match is exact and case-sensitive, so Stamp gives 4 and stamp gives OFD_ANNOTTYPE_UNKNOWN.
  // The null slot must be skipped, as strcmp cannot take it.
  for (int code = 0; code < kAnnotationTypeCount; ++code)
    if (kAnnotationTypeNames[code] && std::strcmp(kAnnotationTypeNames[code], name) == 0)
      return (OFD_AnnotationType)code;
  return OFD_ANNOTTYPE_UNKNOWN;
}
