#ifndef OFDKIT_FOUNDATION_OFD_PATHTEXTINTERNAL_H
#define OFDKIT_FOUNDATION_OFD_PATHTEXTINTERNAL_H

#include "ofdkit/base/CCA_Path.h"
#include "ofdkit/base/ICA_XMLNode.h"

// The Region OFD_RegionToXMLNode gives, made in place as the last child of
// parent, so that it builds where the parent's tree does. Nothing is appended
// when the path gives no Area or an element cannot be made (then null).
ICA_XMLNode* OFD_AppendRegion(ICA_XMLNode* parent, const CCA_Path& path);

#endif
