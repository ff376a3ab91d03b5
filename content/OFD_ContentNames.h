#ifndef OFDKIT_CONTENT_OFD_CONTENTNAMES_H
#define OFDKIT_CONTENT_OFD_CONTENTNAMES_H

#include <cstring>

#include "foundation/OFD_NameTable.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/content/COFD_Page.h"

// The z-order texts of a layer's Type and of a template reference's ZOrder.
// Each reader has its own default for a text the table lacks.
inline constexpr OFD_NameEntry<OFD_ZOrderType> kOFDZOrderNames[] = {
    {"Background", OFD_ZORDER_BACKGROUND},
    {"Body", OFD_ZORDER_BODY},
    {"Foreground", OFD_ZORDER_FOREGROUND},
};

// The ZOrder text of a template: Background for any value but Body and
// Foreground.
inline const char* OFD_ZOrderName(int zOrder) {
  const char* name = OFD_NameOfValue(kOFDZOrderNames, zOrder);
  return name ? name : "Background";
}

// The Join and Cap texts of page objects. A text the tables lack reads as
// the first kind, whose text is written where a draw parameter below says
// otherwise.
inline constexpr OFD_NameEntry<OFD_LineJoinType> kOFDLineJoinNames[] = {
    {"Miter", OFD_LINEJOIN_MITER},
    {"Round", OFD_LINEJOIN_ROUND},
    {"Bevel", OFD_LINEJOIN_BEVEL},
};
inline constexpr OFD_NameEntry<OFD_LineCapType> kOFDLineCapNames[] = {
    {"Butt", OFD_LINECAP_BUTT},
    {"Round", OFD_LINECAP_ROUND},
    {"Square", OFD_LINECAP_SQUARE},
};

// The index of the name among the first `count` of the names (a list that
// may end early with null), -1 when it is not there.
inline int OFD_IndexOfName(const char* name, const char* const* names, int count) {
  for (int i = 0; i < count && names[i]; ++i)
    if (*names[i] == *name && std::strcmp(names[i], name) == 0) return i;
  return -1;
}

#endif
