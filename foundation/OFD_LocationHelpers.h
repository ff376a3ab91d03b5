#ifndef OFDKIT_FOUNDATION_OFD_LOCATIONHELPERS_H
#define OFDKIT_FOUNDATION_OFD_LOCATIONHELPERS_H

#include "ofdkit/base/CCA_String.h"

// Locations that a part writes without their leading "/" and reads back
// against the package root (the encryption list does so). An empty text stays
// empty.
CCA_String OFD_RootedLocation(const CCA_String& text);
CCA_String OFD_UnrootedLocation(const CCA_String& location);

#endif
