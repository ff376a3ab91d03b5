#ifndef OFDKIT_TESTS_SUPPORT_ZIPFIXTURE_H
#define OFDKIT_TESTS_SUPPORT_ZIPFIXTURE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ofdkit_test {

constexpr char kOFDNamespace[] = "http://www.ofdspec.org/2016";

struct ZipFixtureEntry {
  std::string name;
  std::string data;
  // 0 stored, 8 deflate.
  int method = 8;
};

// A zip archive written with zlib alone, independent of the library's zip
// layer: local headers, central directory, end record. Names are written as
// given (a name ending in "/" is a directory entry).
std::vector<uint8_t> MakeZip(const std::vector<ZipFixtureEntry>& entries);

// What the local and central headers of one entry say.
struct ZipRecord {
  std::string name;
  int method = 8;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t length = 0;
};
// The records MakeZip writes, appended to out, for tests that build an
// archive piece by piece (one too large to hold, say). Names are flagged UTF-8.
void PutLocalHeader(std::string& out, const ZipRecord& record);
void PutCentralHeader(std::string& out, const ZipRecord& record, uint32_t localOffset);
void PutEndRecord(std::string& out, uint32_t entryCount, uint32_t centralSize, uint32_t centralOffset);

// One entry as a zip file stores it, read from the central directory and
// the local header without the library's zip layer.
struct RawZipEntry {
  int method = 0;
  uint32_t crc = 0;
  uint32_t length = 0;
  std::string compressed;
};
bool operator==(const RawZipEntry& a, const RawZipEntry& b);

// Entries by name; empty when the bytes hold no readable central directory.
std::map<std::string, RawZipEntry> RawZipEntries(const std::vector<uint8_t>& zip);
std::map<std::string, RawZipEntry> RawZipEntriesOfFile(const std::string& path);

// Raw deflate (no zlib wrapper) and its inverse, through zlib.
std::string RawDeflate(const std::string& data);
// Empty on error.
std::string RawInflate(const std::string& data);

// A minimal OFD.xml with the given number of DocBody elements.
std::string MakeOFDXml(int docBodies, const std::string& prefix = "ofd", const std::string& uri = kOFDNamespace);

}  // namespace ofdkit_test

#endif
