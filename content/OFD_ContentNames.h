#ifndef OFDKIT_CONTENT_OFD_CONTENTNAMES_H
#define OFDKIT_CONTENT_OFD_CONTENTNAMES_H

#include "foundation/OFD_NameTable.h"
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

#endif
