#ifndef OFDKIT_TESTS_SUPPORT_PACKAGEFIXTURE_H
#define OFDKIT_TESTS_SUPPORT_PACKAGEFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "ofdkit/package/COFD_Package.h"
#include "support/ZipFixture.h"

class ICA_StreamReader;

namespace ofdkit_test {

// A reader over its own copy of the bytes.
ICA_StreamReader* MakeReader(const std::string& bytes);
// Every byte of the reader; releases it. Empty for null.
std::string ReadAndRelease(ICA_StreamReader* reader);
// Reads a part and releases the reader.
std::string ReadPart(COFD_Package& package, const char* location, int decrypt = 1);
// Writes a part from a fresh reader (released after the call).
CCA_String WritePart(COFD_Package& package, const char* location, const std::string& data,
                     COFD_Document* document = nullptr, int versioned = 0);

// The package as a save to memory writes it; empty when saving failed.
std::vector<uint8_t> SavedBytes(COFD_Package& package);

// A package opened from a zip held by the fixture (the bytes outlive the package).
struct OpenedPackage {
  std::vector<uint8_t> bytes;
  std::unique_ptr<COFD_Package> package{new COFD_Package};
  int result = 1;

  explicit OpenedPackage(const std::vector<ZipFixtureEntry>& entries);
  COFD_Package* operator->() { return package.get(); }
  COFD_Package& operator*() { return *package; }
  std::string Read(const char* location, int decrypt = 1) { return ReadPart(*package, location, decrypt); }
  CCA_String Write(const char* location, const std::string& data, COFD_Document* document = nullptr,
                   int versioned = 0) {
    return WritePart(*package, location, data, document, versioned);
  }
};

}  // namespace ofdkit_test

#endif
