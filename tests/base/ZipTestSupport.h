#ifndef OFDKIT_TESTS_BASE_ZIPTESTSUPPORT_H
#define OFDKIT_TESTS_BASE_ZIPTESTSUPPORT_H

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "support/TestSupport.h"
#include "support/ZipFixture.h"

namespace ziptest {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Appends v as n little-endian bytes.
inline void Put(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

inline uint32_t Crc(const Bytes& data) { return (uint32_t)crc32(0, data.data(), (uInt)data.size()); }

// Raw deflate through zlib, independent of the library's encoder.
inline Bytes Deflate(const Bytes& data) {
  std::string out = ofdkit_test::RawDeflate(std::string(data.begin(), data.end()));
  return Bytes(out.begin(), out.end());
}

inline Bytes Inflate(const Bytes& data) {
  std::string out = ofdkit_test::RawInflate(std::string(data.begin(), data.end()));
  return Bytes(out.begin(), out.end());
}

// XML-like text that compresses about as well as real content parts.
inline Bytes MakeXml(size_t size, uint32_t seed = 1) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">";
  uint32_t x = seed;
  while (text.size() < size) {
    x = x * 1103515245u + 12345u;
    text += "<ofd:TextObject ID=\"" + std::to_string(x % 100000) + "\" Boundary=\"" + std::to_string((x >> 8) % 210) +
            " " + std::to_string((x >> 4) % 297) + " 40 5\"><ofd:TextCode X=\"0\" Y=\"4\">" +
            std::to_string(x) + "</ofd:TextCode></ofd:TextObject>";
  }
  text.resize(size);
  return ToBytes(text);
}

// Builds zip files byte by byte, so tests can make every quirk and every lie
// that real and hostile files contain.
struct RawEntry {
  Bytes name;
  Bytes data;  // plain bytes
  int method = 8;
  uint16_t flags = 0;
  bool descriptor = false;      // sizes and CRC only after the data
  bool zip64 = false;           // sizes and offset in a ZIP64 extra field
  int64_t declaredLength = -1;  // a lie about the inflated size
  int64_t declaredCrc = -1;     // a lie about the CRC
  Bytes raw;                    // compressed bytes to use instead of compressing data
};

struct RawZip {
  std::vector<RawEntry> entries;
  Bytes prefix;
  Bytes comment;
  bool zip64End = false;

  RawEntry& Add(const std::string& name, const Bytes& data, int method = 8) {
    RawEntry e;
    e.name = ToBytes(name);
    e.data = data;
    e.method = method;
    entries.push_back(e);
    return entries.back();
  }

  Bytes Build() const {
    Bytes out = prefix;
    Bytes central;
    for (const RawEntry& e : entries) {
      Bytes body = !e.raw.empty() ? e.raw : e.method == 8 ? Deflate(e.data) : e.data;
      uint64_t length = e.declaredLength >= 0 ? (uint64_t)e.declaredLength : e.data.size();
      uint32_t crc = e.declaredCrc >= 0 ? (uint32_t)e.declaredCrc : Crc(e.data);
      uint16_t flags = e.flags | (e.descriptor ? 0x0008 : 0);
      uint64_t offset = out.size() - prefix.size();
      Bytes extra;
      if (e.zip64) {
        Put(extra, 1, 2);
        Put(extra, 24, 2);
        Put(extra, length, 8);
        Put(extra, body.size(), 8);
        Put(extra, offset, 8);
      }
      Put(out, 0x04034b50, 4);
      Put(out, e.zip64 ? 45 : 20, 2);
      Put(out, flags, 2);
      Put(out, (uint64_t)e.method, 2);
      Put(out, 0, 4);
      Put(out, e.descriptor ? 0 : crc, 4);
      Put(out, e.descriptor ? 0 : body.size(), 4);
      Put(out, e.descriptor ? 0 : length, 4);
      Put(out, e.name.size(), 2);
      Put(out, 0, 2);
      out.insert(out.end(), e.name.begin(), e.name.end());
      out.insert(out.end(), body.begin(), body.end());
      if (e.descriptor) {
        Put(out, 0x08074b50, 4);
        Put(out, crc, 4);
        Put(out, body.size(), 4);
        Put(out, length, 4);
      }
      Put(central, 0x02014b50, 4);
      Put(central, 0x0314, 2);
      Put(central, e.zip64 ? 45 : 20, 2);
      Put(central, flags, 2);
      Put(central, (uint64_t)e.method, 2);
      Put(central, 0, 4);
      Put(central, crc, 4);
      Put(central, e.zip64 ? 0xFFFFFFFF : body.size(), 4);
      Put(central, e.zip64 ? 0xFFFFFFFF : length, 4);
      Put(central, e.name.size(), 2);
      Put(central, extra.size(), 2);
      Put(central, 0, 2);
      Put(central, 0, 2);
      Put(central, 0, 2);
      Put(central, 0, 4);
      Put(central, e.zip64 ? 0xFFFFFFFF : offset, 4);
      central.insert(central.end(), e.name.begin(), e.name.end());
      central.insert(central.end(), extra.begin(), extra.end());
    }
    uint64_t centralOffset = out.size() - prefix.size();
    out.insert(out.end(), central.begin(), central.end());
    if (zip64End) {
      uint64_t recordOffset = out.size() - prefix.size();
      Put(out, 0x06064b50, 4);
      Put(out, 44, 8);
      Put(out, 45, 2);
      Put(out, 45, 2);
      Put(out, 0, 8);
      Put(out, entries.size(), 8);
      Put(out, entries.size(), 8);
      Put(out, central.size(), 8);
      Put(out, centralOffset, 8);
      Put(out, 0x07064b50, 4);
      Put(out, 0, 4);
      Put(out, recordOffset, 8);
      Put(out, 1, 4);
    }
    Put(out, 0x06054b50, 4);
    Put(out, 0, 4);
    Put(out, zip64End ? 0xFFFF : entries.size(), 2);
    Put(out, zip64End ? 0xFFFF : entries.size(), 2);
    Put(out, zip64End ? 0xFFFFFFFF : central.size(), 4);
    Put(out, zip64End ? 0xFFFFFFFF : centralOffset, 4);
    Put(out, comment.size(), 2);
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
  }
};

// A parsed zip over bytes the fixture keeps, released in order.
class ParsedZip {
public:
  explicit ParsedZip(const Bytes& bytes) : m_Bytes(bytes) {
    m_Stream = ICA_StreamReader::CreateMemoryStreamReader(m_Bytes.data(), m_Bytes.size());
    m_Parser = CCA_ZipFactory().CreateZipParser();
    m_Result = m_Parser->Parse(m_Stream);
  }
  ~ParsedZip() {
    m_Parser->Release();
    m_Stream->Release();
  }
  ParsedZip(const ParsedZip&) = delete;
  ParsedZip& operator=(const ParsedZip&) = delete;

  int Result() const { return m_Result; }
  ICA_Zip* Zip() const { return m_Parser->GetZip(); }
  ICA_StreamReader* Stream() const { return m_Stream; }
  ICA_ZipEntry* Entry(const std::string& name) const { return Zip() ? Zip()->GetEntry(name.c_str()) : nullptr; }

private:
  Bytes m_Bytes;
  ICA_StreamReader* m_Stream;
  ICA_ZipParser* m_Parser;
  int m_Result;
};

// Reads a reader from its position to its end through ReadBlock; *ok tells
// whether every read gave what was asked.
inline Bytes ReadAll(ICA_StreamReader* reader, bool* ok = nullptr, size_t step = 65536) {
  Bytes out;
  bool complete = true;
  int64_t size = reader->GetSize() - reader->GetPosition();
  while ((int64_t)out.size() < size) {
    size_t want = std::min<size_t>(step, (size_t)(size - (int64_t)out.size()));
    size_t old = out.size();
    out.resize(old + want);
    size_t got = reader->ReadBlock(out.data() + old, want);
    out.resize(old + got);
    if (got != want) {
      complete = false;
      break;
    }
  }
  if (ok) *ok = complete;
  return out;
}

// The entry's whole data, or empty with *ok false when it cannot be read.
inline Bytes EntryData(ICA_ZipEntry* entry, bool* ok = nullptr) {
  ICA_StreamReader* reader = entry ? entry->GetDataReader() : nullptr;
  if (!reader) {
    if (ok) *ok = false;
    return Bytes();
  }
  const uint8_t* data = reader->GetData();
  Bytes out = data ? Bytes(data, data + reader->GetSize()) : Bytes();
  if (ok) *ok = data != nullptr;
  reader->Release();
  return out;
}

// A new entry holding the data in the method, for adding to a model.
inline ICA_ZipEntry* NewEntry(const std::string& name, const Bytes& data, int method = CA_ZIP_DEFLATE) {
  ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
  entry->SetName(name.c_str());
  entry->SetMethod(method);
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(data.data(), data.size());
  EXPECT_EQ(entry->SetData(reader, 0), 1);
  reader->Release();
  return entry;
}

// Writes a model to memory with WriteZip and Finish.
inline Bytes WriteModel(ICA_Zip* zip, ICA_StreamReader* source) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(writer);
  Bytes out;
  if (creator->WriteZip(zip, source, 0, 0) == 1 && creator->Finish() == 1)
    out.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  creator->Release();
  writer->Release();
  return out;
}

using ofdkit_test::ShellQuote;

// Runs a Python snippet with the given file as sys.argv[1]; returns its
// output, with the exit status in *status.
inline std::string RunPython(const std::string& script, const std::string& path, int* status) {
  return ofdkit_test::RunPython(script, {path}, status);
}

}  // namespace ziptest

#endif
