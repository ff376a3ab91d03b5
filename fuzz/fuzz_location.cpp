// Location, version and escape conversions on arbitrary text: the first line
// is the base directory, the rest the location.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/foundation/OFD_TextConversions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string base = input.substr(0, newline);
  std::string location = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  CCA_String full = OFD_LocRelativeToFull(base.c_str(), location.c_str());
  // Resolving only ever joins, folds and removes.
  if ((size_t)full.GetLength() > base.size() + location.size() + 1) __builtin_trap();
  OFD_LocFullToRelative(base.c_str(), location.c_str());
  OFD_LocFullToRelative(base.c_str(), full.c_str());
  OFD_GetFileDir(location.c_str());
  OFD_MakeRevisionLoc(location.c_str(), (unsigned int)size);
  OFD_MakeRevisionLoc(location.c_str(), 0);
  OFD_IsCorrectVersion(base.c_str(), location.c_str());
  OFD_StringSignID2DWORD(CCA_String(location.c_str()));

  std::wstring wide;
  for (unsigned char c : input) wide += (wchar_t)c;
  CCA_WString replaced = OFD_ReplaceHexStr(CCA_WString(wide.c_str(), (int)wide.size()));
  if ((size_t)replaced.GetLength() > wide.size()) __builtin_trap();
  return 0;
}
