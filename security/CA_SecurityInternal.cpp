#include "security/CA_SecurityInternal.h"

#include "ofdkit/foundation/OFD_LocationText.h"

CCA_String CA_AbsoluteLocation(const CCA_String& text) {
  return text.IsEmpty() ? CCA_String() : OFD_LocRelativeToFull("/", text.c_str());
}

CCA_String CA_RelativeLocation(const CCA_String& location) {
  return location.GetLength() > 0 && location[0] == '/' ? location.Mid(1) : location;
}
