// The number-list, matrix, box and colour readers on arbitrary text, and the
// list writer on what they read. The first byte picks a separator and a bit
// depth; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ofdkit/foundation/OFD_NumberText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char separators[] = {' ', ',', '.', '-'};
  const int depths[] = {1, 2, 4, 8, 16, 3};
  const char separator = separators[data[0] % 4];
  const int depth = depths[data[0] / 4 % 6];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  CCA_ArrayTemplate<float> expanded = OFD_StringToArray(text.c_str(), 1);
  if (expanded.GetSize() > OFD_MAX_EXPANDED_VALUES + (int)text.size()) __builtin_trap();
  CCA_ArrayTemplate<float> plain = OFD_StringToArray(text.c_str(), 0);
  if (plain.GetSize() > (int)text.size()) __builtin_trap();
  OFD_ArrayToString(plain, 0);
  OFD_ArrayToString(plain, 1);

  CCA_ArrayTemplate<unsigned int> ids = OFD_StringToIDArray(text.c_str(), separator);
  OFD_IDArrayToString(ids);
  CCA_ArrayTemplate<int> ints = OFD_StringToIntArray(text.c_str(), separator);
  OFD_IntArrayToString(ints);

  OFD_StringToMatrix(text.c_str());
  OFD_StringToRect(text.c_str());
  OFD_StringToPoint(text.c_str());
  CCA_ArrayTemplate<unsigned char> components;
  OFD_StringToColorComponents(text.c_str(), components, depth);
  OFD_ColorComponentsToString(components);
  return 0;
}
