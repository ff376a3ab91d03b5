#include "support/ZipFixture.h"

#include <zlib.h>

namespace ofdkit_test {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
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
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? out : std::string();
}

std::vector<uint8_t> MakeZip(const std::vector<ZipFixtureEntry>& entries) {
  std::vector<uint8_t> out, central;
  for (const ZipFixtureEntry& e : entries) {
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    std::string body = e.method == 8 ? RawDeflate(e.data) : e.data;
    uint32_t offset = uint32_t(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0x0800);
    Put16(out, uint32_t(e.method));
    Put32(out, 0);
    Put32(out, crc);
    Put32(out, uint32_t(body.size()));
    Put32(out, uint32_t(e.data.size()));
    Put16(out, uint32_t(e.name.size()));
    Put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), body.begin(), body.end());

    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0x0800);
    Put16(central, uint32_t(e.method));
    Put32(central, 0);
    Put32(central, crc);
    Put32(central, uint32_t(body.size()));
    Put32(central, uint32_t(e.data.size()));
    Put16(central, uint32_t(e.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, e.name.empty() || e.name.back() != '/' ? 0 : 0x10);
    Put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  uint32_t centralOffset = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(entries.size()));
  Put16(out, uint32_t(entries.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

std::string MakeOFDXml(int docBodies, const std::string& prefix, const std::string& uri) {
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
