/*
 * Formats 1.5 as "1.5000", trims it and returns 1 unless "1.5" remains.
 */
#include <cstdio>

#include "ofdkit/ofdkit.h"

int main() {
  CCA_String text;
  text.Format("%.4f", 1.5);
  text.TrimMeanlessDigits();
  if (text != "1.5") return 1;
  std::printf("ofdkit %s\n", OFDKIT_GetVersion());
  return 0;
}
