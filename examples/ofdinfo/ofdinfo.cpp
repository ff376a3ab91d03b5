// Prints what the library knows about an OFD package.
#include <cstdio>

#include "ofdkit/ofdkit.h"

int main(int argc, char** argv) {
  std::printf("ofdkit %s\n", OFDKIT_GetVersion());
  return 0;
}
