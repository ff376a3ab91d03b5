/*
 * Writes small zip archives byte by byte and reads archives back without the library's own zip
 * code. MakeZip places each local header and body in turn while gathering the central directory
 * beside them, then appends that directory and the end record. RawZipEntries goes the other way,
 * from the end record through the directory to each entry's still compressed bytes.
 */
#include "support/ZipFixture.h"

#include <zlib.h>

#include "support/TestSupport.h"

namespace ofdkit_test {

namespace {

// Zip numbers are little-endian: 0x0800 is written as 00 08.
void Put16(std::string& out, uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The run of fields both headers share, from the flags to the extra length.
void PutHeaderFields(std::string& out, const ZipRecord& record) {
  // Bit 11 marks the name as UTF-8.
  Put16(out, 0x0800);
  Put16(out, uint32_t(record.method));
  // Time and date stay zero, so equal input gives equal bytes.
  Put32(out, 0);
  Put32(out, record.crc);
  Put32(out, record.compressedSize);
  Put32(out, record.length);
  Put16(out, uint32_t(record.name.size()));
  Put16(out, 0);
}

// Neither getter checks bounds; callers must make sure the bytes exist.
uint32_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

}  // namespace

// Compares the compressed bytes themselves, so the same content deflated differently is unequal.
// The name is left to the map key.
bool operator==(const RawZipEntry& a, const RawZipEntry& b) {
  return a.method == b.method && a.crc == b.crc && a.length == b.length && a.compressed == b.compressed;
}

std::map<std::string, RawZipEntry> RawZipEntries(const std::vector<uint8_t>& zip) {
  std::map<std::string, RawZipEntry> entries;
  if (zip.size() < 22) return entries;
  // The end record takes 22 bytes plus an optional comment, so the search starts at the last place
  // it fits and steps back to its signature.
  size_t end = zip.size() - 22;
  while (Get32(zip, end) != 0x06054b50) {
    if (end == 0) return entries;
    --end;
  }
  size_t count = Get16(zip, end + 10);
  size_t at = Get32(zip, end + 16);
  for (size_t i = 0; i < count; ++i) {
    // A broken directory drops the entries already gathered, so a caller never sees a partial map.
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
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data start is worked out from them.
    size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    if (data + compressedSize > zip.size()) return {};
    entry.compressed.assign(zip.begin() + long(data), zip.begin() + long(data + compressedSize));
    // With duplicate names the later directory record wins.
    entries[name] = entry;
    at += 46 + nameSize + extraSize + commentSize;
  }
  return entries;
}

std::map<std::string, RawZipEntry> RawZipEntriesOfFile(const std::string& path) {
  return RawZipEntries(ReadFileBytes(path));
}

void PutLocalHeader(std::string& out, const ZipRecord& record) {
  Put32(out, 0x04034b50);
  Put16(out, 20);
  PutHeaderFields(out, record);
  out += record.name;
}

void PutCentralHeader(std::string& out, const ZipRecord& record, uint32_t localOffset) {
  Put32(out, 0x02014b50);
  Put16(out, 20);
  Put16(out, 20);
  PutHeaderFields(out, record);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  // A name ending in a slash is a folder and gets the directory attribute.
  Put32(out, record.name.empty() || record.name.back() != '/' ? 0 : 0x10);
  Put32(out, localOffset);
  out += record.name;
}

void PutEndRecord(std::string& out, uint32_t entryCount, uint32_t centralSize, uint32_t centralOffset) {
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, entryCount);
  Put16(out, entryCount);
  Put32(out, centralSize);
  Put32(out, centralOffset);
  Put16(out, 0);
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without the zlib header and checksum, as zip
  // entries need.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The output is sized for the worst case, so one Z_FINISH call can complete the stream.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string RawInflate(const std::string& data) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out;
  char chunk[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  int status = Z_OK;
  // Truncated input ends the loop too, since inflate reports an error once it can make no
  // progress.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  // An empty result can therefore mean a failure or a stream of no bytes.
  return status == Z_STREAM_END ? out : std::string();
}

std::vector<uint8_t> MakeZip(const std::vector<ZipFixtureEntry>& entries) {
  std::string out, central;
  for (const ZipFixtureEntry& e : entries) {
    // Any method but 8 leaves the data as it is, though the headers still carry the given number.
    std::string body = e.method == 8 ? RawDeflate(e.data) : e.data;
    ZipRecord record{e.name, e.method,
                     uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))),
                     uint32_t(body.size()), uint32_t(e.data.size())};
    // Must come before the local header is appended, while the size of out is still this entry's
    // offset. After a first stored entry named "a" with 3 bytes, the second starts at 30 + 1 + 3 =
    // 34.
    PutCentralHeader(central, record, uint32_t(out.size()));
    PutLocalHeader(out, record);
    out += body;
  }
  uint32_t centralOffset = uint32_t(out.size());
  out += central;
  PutEndRecord(out, uint32_t(entries.size()), uint32_t(central.size()), centralOffset);
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::string MakeOFDXml(int docBodies, const std::string& prefix, const std::string& uri) {
  // An empty prefix makes the namespace the default one, giving OFD with xmlns; the prefix ofd
  // gives ofd:OFD with xmlns:ofd.
  std::string p = prefix.empty() ? "" : prefix + ":";
  std::string xmlns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "OFD " + xmlns + "=\"" + uri +
                    "\" DocType=\"OFD\" Version=\"1.0\">";
  for (int i = 0; i < docBodies; ++i)
    xml += "<" + p + "DocBody><" + p + "DocRoot>Doc_" + std::to_string(i) + "/Document.xml</" + p + "DocRoot></" +
           p + "DocBody>";
  return xml + "</" + p + "OFD>";
}

}  // namespace ofdkit_test
