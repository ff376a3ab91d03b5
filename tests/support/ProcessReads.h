#ifndef OFDKIT_TESTS_SUPPORT_PROCESSREADS_H
#define OFDKIT_TESTS_SUPPORT_PROCESSREADS_H

#include <fstream>
#include <string>

namespace ofdkit_test {

// The read calls this process has made (the syscr count of /proc/self/io),
// reading it included; -1 where the count is not to be had. Header-only, so
// that benchmarks count with it too.
inline long ProcessReadCalls() {
  std::ifstream in("/proc/self/io");
  for (std::string key; in >> key;) {
    long value = 0;
    in >> value;
    if (key == "syscr:") return value;
  }
  return -1;
}

}  // namespace ofdkit_test

#endif
