#ifndef OFDKIT_TESTS_PACKAGE_SAVETESTSUPPORT_H
#define OFDKIT_TESTS_PACKAGE_SAVETESTSUPPORT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/ZipFixture.h"

class COFD_Package;

namespace ofdkit_test {

// Exit status of `unzip -tq` on the file.
int UnzipTest(const std::string& path, std::string* output = nullptr);

// Writes a zip of the entries to dir/name and returns its path.
std::string WritePackageFile(const std::string& dir, const std::string& name,
                             const std::vector<ZipFixtureEntry>& entries);
// Names of the entries of the package's zip model that are not excluded, in
// the model's order.
std::vector<std::string> ReadableNames(COFD_Package& package);

// Names in the folder (no "." or "..").
std::vector<std::string> FolderNames(const std::string& dir);

// The texts sent to the package's log hook while the capture lives.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& Texts() const { return s_texts; }
  void Clear() { s_texts.clear(); }

private:
  static void Hook(const char* text);
  static std::vector<std::string> s_texts;
};

}  // namespace ofdkit_test

#endif
