#ifndef OFDKIT_TESTS_SUPPORT_TESTMD5_H
#define OFDKIT_TESTS_SUPPORT_TESTMD5_H

// The host's MD5 digest hook as the tests and benchmarks stand in for it:
// OpenSSL's MD5 as 32 lower-case hex digits. Header-only, for the benchmark
// programs too.
#include <openssl/evp.h>

#include "ofdkit/base/CCA_String.h"

namespace ofdkit_test {

inline CCA_String TestMD5(unsigned char* data, int size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (size < 0 || !EVP_Digest(data, size_t(size), digest, &length, EVP_md5(), nullptr)) return CCA_String();
  static const char kHex[] = "0123456789abcdef";
  char text[2 * EVP_MAX_MD_SIZE + 1];
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  text[2 * length] = '\0';
  return CCA_String(text);
}

}  // namespace ofdkit_test

#endif
