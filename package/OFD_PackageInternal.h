#ifndef OFDKIT_PACKAGE_OFD_PACKAGEINTERNAL_H
#define OFDKIT_PACKAGE_OFD_PACKAGEINTERNAL_H

#include "ofdkit/base/CCA_Context.h"

// What the package's source files share: the factories of the calling
// thread's context.

inline CCA_ZipFactory* ZipFactory() { return CCA_Context::Get()->GetZipFactory(); }

inline CCA_XMLFactory* XMLFactory() { return CCA_Context::Get()->GetXMLFactory(); }

#endif
