#ifndef OFDKIT_TESTS_SECURITY_ENCRYPTFIXTURE_H
#define OFDKIT_TESTS_SECURITY_ENCRYPTFIXTURE_H

#include <string>
#include <vector>

#include "ofdkit/security/COFD_OECPlugin.h"
#include "support/PackageFixture.h"

namespace encrypt_test {

// A plug-in that XORs every byte with a key, counting its calls. It can be
// told to fail at the size query (1) or at the fill (2), and to claim more
// output than the buffer it was given.
class XorPlugin : public COFD_OECPlugin {
public:
  unsigned char key = 0x5A;
  int encryptCalls = 0;
  int decryptCalls = 0;
  int failEncryptAt = 0;
  int failDecryptAt = 0;
  int failCode = 5;
  int overclaim = 0;

  int Encrypt(void* context, const unsigned char* input, int length, unsigned char* output, int& outLength) override {
    ++encryptCalls;
    return Run(failEncryptAt, input, length, output, outLength);
  }
  int Decrypt(void* context, const unsigned char* input, int length, unsigned char* output, int& outLength) override {
    ++decryptCalls;
    return Run(failDecryptAt, input, length, output, outLength);
  }
  int Calls() const { return encryptCalls + decryptCalls; }

private:
  int Run(int failAt, const unsigned char* input, int length, unsigned char* output, int& outLength) {
    if (failAt == (output ? 2 : 1)) return failCode;
    if (output) {
      for (int i = 0; i < length; ++i) output[i] = input[i] ^ key;
      outLength = length + overclaim;
    } else {
      outLength = length;
    }
    return 0;
  }
};

std::string Xor(const std::string& data, unsigned char key = 0x5A);
// The stored form of a part: deflated, then XORed.
std::string Sealed(const std::string& plain);
// Undoes Sealed; empty when the bytes do not inflate.
std::string Unsealed(const std::string& stored);

extern const char kContentLocation[];
extern const char kStoredLocation[];
extern const char kContent[];

// EncryptList.xml with one section, given the Entries children (may be empty)
// and the section's attributes and ExtendedData text.
std::string ListXml(const std::string& entries, const std::string& extendedData = "Doc_0_Sec_0/ExtendedData.xml",
                    const std::string& encryptAttributes = " Type=\"BlockEncrypt\"");

// A package with OFD.xml, Document.xml, one listed encrypted content part and
// the section's extended data, plus any further entries.
std::vector<ofdkit_test::ZipFixtureEntry> EncryptedPackage(const std::string& listXml,
                                                            std::vector<ofdkit_test::ZipFixtureEntry> more = {});
// The list of that package: one entry for the content part.
std::string ContentListXml();
std::vector<ofdkit_test::ZipFixtureEntry> EncryptedPackage();

}  // namespace encrypt_test

#endif
