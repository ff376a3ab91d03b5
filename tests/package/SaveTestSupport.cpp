#include "SaveTestSupport.h"

#include <dirent.h>

#include <algorithm>

#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace ofdkit_test {

namespace {

uint32_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

}  // namespace

bool operator==(const RawZipEntry& a, const RawZipEntry& b) {
  return a.method == b.method && a.crc == b.crc && a.length == b.length && a.compressed == b.compressed;
}

std::map<std::string, RawZipEntry> RawZipEntries(const std::vector<uint8_t>& zip) {
  std::map<std::string, RawZipEntry> entries;
  if (zip.size() < 22) return entries;
  size_t end = zip.size() - 22;
  while (Get32(zip, end) != 0x06054b50) {
    if (end == 0) return entries;
    --end;
  }
  size_t count = Get16(zip, end + 10);
  size_t at = Get32(zip, end + 16);
  for (size_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || Get32(zip, at) != 0x02014b50) return {};
    RawZipEntry entry;
    entry.method = int(Get16(zip, at + 10));
    entry.crc = Get32(zip, at + 16);
    uint32_t compressedSize = Get32(zip, at + 20);
    entry.length = Get32(zip, at + 24);
    size_t nameSize = Get16(zip, at + 28);
    size_t extraSize = Get16(zip, at + 30);
    size_t commentSize = Get16(zip, at + 32);
    size_t local = Get32(zip, at + 42);
    std::string name(zip.begin() + long(at + 46), zip.begin() + long(at + 46 + nameSize));
    if (local + 30 > zip.size()) return {};
    size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    if (data + compressedSize > zip.size()) return {};
    entry.compressed.assign(zip.begin() + long(data), zip.begin() + long(data + compressedSize));
    entries[name] = entry;
    at += 46 + nameSize + extraSize + commentSize;
  }
  return entries;
}

std::map<std::string, RawZipEntry> RawZipEntriesOfFile(const std::string& path) {
  return RawZipEntries(ReadFileBytes(path));
}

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
