/*
 * Gives the save tests an outside view of a package: the verdict of the unzip tool, the entries in
 * the zip model, the names in a folder and the texts logged. Captured texts go to one static list,
 * because the log hook is a plain function without an object. Creating a capture empties that list
 * and installs the hook, and destroying it sets the hook to null, so two captures must not
 * overlap.
 */
#include "SaveTestSupport.h"

#include <dirent.h>

#include <algorithm>

#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace ofdkit_test {

int UnzipTest(const std::string& path, std::string* output) {
  return RunCommand("unzip -tq " + ShellQuote(path) + " 2>&1", output);
}

std::string WritePackageFile(const std::string& dir, const std::string& name,
                             const std::vector<ZipFixtureEntry>& entries) {
  std::string path = dir + "/" + name;
  WriteFileBytes(path, MakeZip(entries));
  return path;
}

std::vector<std::string> ReadableNames(COFD_Package& package) {
  std::vector<std::string> names;
  ICA_Zip* zip = package.GetZip();
  // GetNextEntry moves the position on, and a null position ends the loop. A package without a zip
  // gives an empty list.
  for (__CA_POSITION* position = zip ? zip->GetStartPosition() : nullptr; position;) {
    CCA_String name;
    ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
    if (entry && !entry->IsExcluded()) names.push_back(name.ToStdString());
  }
  return names;
}

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* folder = ::opendir(dir.c_str())) {
    while (dirent* item = ::readdir(folder)) {
      std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
  }
  // readdir promises no order, so the names are sorted to be comparable with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> LogCapture::s_texts;

LogCapture::LogCapture() {
  s_texts.clear();
  COFD_Package::SetQVLog(&LogCapture::Hook);
}

LogCapture::~LogCapture() { COFD_Package::SetQVLog(nullptr); }

void LogCapture::Hook(const char* text) { s_texts.push_back(text ? text : ""); }

}  // namespace ofdkit_test
