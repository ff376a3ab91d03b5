#ifndef OFDKIT_FOUNDATION_OFD_PATHTEXT_H
#define OFDKIT_FOUNDATION_OFD_PATHTEXT_H

#include "ofdkit/base/CCA_Path.h"
#include "ofdkit/base/CCA_String.h"

class ICA_XMLNode;

// Abbreviated path data: "S x y" starts a figure, "M x y" moves, "L x y"
// draws a line, "Q" a quadratic and "B" a cubic curve by their points, "A rx
// ry angle large sweep x y" an arc (angle in degrees), "C" closes the figure.
// Numbers use the process-wide number format (OFD_SetPrecision; NaN written
// as 0, infinities as the largest float of their sign) and each
// command ends with a blank: a closed triangle is "M 0 0 L 10 0 L 10 10 C ".
// A segment whose points the path lacks at its end is not written.
OFDKIT_API CCA_String OFD_PathToString(const CCA_Path& path);
// Appends the figures of abbreviated path data to the path; characters that
// are no command letter are skipped. A "Q" or "B" cut off by the end of the
// text becomes the shorter curve or line its points allow; any other command
// cut off adds nothing. 0 for a null or blank text and when memory ran out
// for a segment (the segments before it stay), else 1.
OFDKIT_API int OFD_StringToPath(const char* text, CCA_Path& path);

// Regions: a "Region" element holds one "Area" per figure, each with a Start
// point and Line, QuadraticBezier, CubicBezier and Arc children (Arc angles in
// degrees). A new, detached Region (prefix "ofd") that the caller appends;
// moves and figure starts begin a new Area and closing points end one, so no
// Move or Close element is written, and empty Areas are left out. Null when
// an element cannot be made.
OFDKIT_API ICA_XMLNode* OFD_RegionToXMLNode(const CCA_Path& path);
// Appends one closed figure per Area that has children (Move and Close
// children are read too). An Arc with a zero radius, or none, becomes a line
// to its end. 0 when the node is null or not a Region, else 1.
OFDKIT_API int OFD_XMLNodeToRegion(ICA_XMLNode* region, CCA_Path& path);

#endif
