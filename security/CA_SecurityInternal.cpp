#include "security/CA_SecurityInternal.h"

CCA_String CA_AbsoluteLocation(const CCA_String& text) {
  if (text.IsEmpty()) return CCA_String();
  CCA_String location = text;
  location.Replace("\\", "/");
  return location[0] == '/' ? location : CCA_String("/") + location;
}

CCA_String CA_RelativeLocation(const CCA_String& location) {
  return location.GetLength() > 0 && location[0] == '/' ? location.Mid(1) : location;
}
