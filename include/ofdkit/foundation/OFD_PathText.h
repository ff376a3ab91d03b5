#ifndef OFDKIT_FOUNDATION_OFD_PATHTEXT_H
#define OFDKIT_FOUNDATION_OFD_PATHTEXT_H

#include "ofdkit/base/CCA_Path.h"
#include "ofdkit/base/CCA_String.h"

class ICA_XMLNode;

// Abbreviated path data: "S x y" starts a figure, "M x y" moves, "L x y"
// draws a line, "Q" a quadratic and "B" a cubic curve by their points, "A rx
// ry angle large sweep x y" an arc (angle in degrees), "C" closes the figure.
// Numbers use the process-wide number format (OFD_SetPrecision) and each
// command ends with a blank: a closed triangle is "M 0 0 L 10 0 L 10 10 C ".
// A segment whose points the path lacks at its end is not written.
OFDKIT_API CCA_String OFD_PathToString(const CCA_Path& path);
// Appends the figures of abbreviated path data to the path; characters that
// are no command letter are skipped. A "Q" or "B" cut off by the end of the
// text becomes the shorter curve or line its points allow; any other command
// cut off adds nothing. 0 for a null or blank text, else 1.
OFDKIT_API int OFD_StringToPath(const char* text, CCA_Path& path);

#endif
