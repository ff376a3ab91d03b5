// The abbreviated path reader on arbitrary text, and the path and Region
// writers on what it read; without arcs, writing the path and reading that
// back must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/foundation/OFD_PathText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CCA_Path path;
  OFD_StringToPath(text.c_str(), path);
  // Each command letter adds at most the four points of an arc.
  if ((size_t)path.GetPointCount() > 4 * text.size()) __builtin_trap();
  if (ICA_XMLNode* region = OFD_RegionToXMLNode(path)) {
    CCA_Path figures;
    if (!OFD_XMLNodeToRegion(region, figures)) __builtin_trap();
    region->Release();
  }
  CCA_String written = OFD_PathToString(path);
  // Arcs convert their angle on each pass, which may round differently.
  if (std::strchr(written.c_str(), 'A')) return 0;
  CCA_Path again;
  OFD_StringToPath(written.c_str(), again);
  CCA_String rewritten = OFD_PathToString(again);
  if (std::strcmp(written.c_str(), rewritten.c_str()) != 0) __builtin_trap();
  return 0;
}
