// Opening a zip from a stream that is not in memory (a file, a host stream):
// the local headers are checked from a few large reads, and the small
// entries' data read with them is served from memory afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "ZipTestSupport.h"
#include "support/HostStreams.h"

using namespace ziptest;

namespace {

// A stream over bytes that counts its reads and, like a file, does not hand
// out its content in place.
class CountingStream final : public ofdkit_test::CursorStreamReader {
public:
  explicit CountingStream(const Bytes& bytes) : m_Bytes(bytes) {}
  void Release() override { delete this; }
  int64_t GetSize() override { return (int64_t)m_Bytes.size(); }
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    ++m_Reads;
    if (offset < 0 || (uint64_t)offset >= m_Bytes.size()) return 0;
    size_t n = std::min(size, m_Bytes.size() - (size_t)offset);
    std::memcpy(buffer, m_Bytes.data() + offset, n);
    return n;
  }
  int Reads() const { return m_Reads; }

private:
  Bytes m_Bytes;
  std::atomic<int> m_Reads{0};
};

struct StreamedZip {
  explicit StreamedZip(const Bytes& bytes) : stream(new CountingStream(bytes)) {
    parser = CCA_ZipFactory().CreateZipParser();
    result = parser->Parse(stream);
  }
  ~StreamedZip() {
    parser->Release();
    stream->Release();
  }
  CountingStream* stream;
  ICA_ZipParser* parser;
  int result;
};

TEST(ZipWindowTest, FourHundredSmallEntriesOpenAndReadWithAHandfulOfReads) {
  RawZip raw;
  for (int i = 0; i < 400; ++i) raw.Add("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", MakeXml(3000, i));
  StreamedZip zip(raw.Build());
  ASSERT_EQ(zip.result, 0);
  EXPECT_LE(zip.stream->Reads(), 5) << "open";
  int atOpen = zip.stream->Reads();
  for (int i = 0; i < 400; ++i) {
    ICA_ZipEntry* entry = zip.parser->GetZip()->GetEntry(("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml").c_str());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->IsExcluded());
    ASSERT_EQ(EntryData(entry), MakeXml(3000, i)) << i;
  }
  EXPECT_EQ(zip.stream->Reads(), atOpen) << "the entries' data came with the headers";
}

// Entries whose data is large are not read at open: their headers are, apart
// from the small ones around them, and their data comes from the stream when
// asked for, checked as ever.
TEST(ZipWindowTest, LargeEntriesAreReadWhenAskedFor) {
  RawZip raw;
  Bytes noise;
  uint32_t x = 7;
  for (int i = 0; i < 300000; ++i) noise.push_back((uint8_t)((x = x * 1103515245u + 12345u) >> 24));
  for (int i = 0; i < 6; ++i) {
    raw.Add("small_" + std::to_string(i) + ".xml", MakeXml(2000, i));
    raw.Add("large_" + std::to_string(i) + ".bin", noise, i % 2 ? 0 : 8);
  }
  raw.entries[5].declaredCrc = 1;  // a large entry whose CRC lies
  StreamedZip zip(raw.Build());
  ASSERT_EQ(zip.result, 0);
  EXPECT_LE(zip.stream->Reads(), 10);
  for (int i = 0; i < 6; ++i) {
    ICA_ZipEntry* small = zip.parser->GetZip()->GetEntry(("small_" + std::to_string(i) + ".xml").c_str());
    ICA_ZipEntry* large = zip.parser->GetZip()->GetEntry(("large_" + std::to_string(i) + ".bin").c_str());
    ASSERT_TRUE(small && large);
    EXPECT_EQ(EntryData(small), MakeXml(2000, i));
    int before = zip.stream->Reads();
    ICA_StreamReader* reader = large->GetDataReader();
    EXPECT_GT(zip.stream->Reads(), before) << i;
    const uint8_t* data = reader ? reader->GetData() : nullptr;
    if (i == 2) {
      EXPECT_EQ(data, nullptr) << "the lying CRC is caught";
    } else {
      ASSERT_TRUE(data) << i;
      EXPECT_EQ(Bytes(data, data + noise.size()), noise) << i;
    }
    if (reader) reader->Release();
  }
}

// An entry's reader keeps the bytes it reads from alive: it outlives the
// model, the parser and the stream.
TEST(ZipWindowTest, ReadersOutliveTheModelAndTheStream) {
  RawZip raw;
  raw.Add("a.xml", MakeXml(5000, 1));
  raw.Add("b.bin", MakeXml(4000, 2), 0);
  ICA_StreamReader* readers[2];
  {
    StreamedZip zip(raw.Build());
    ASSERT_EQ(zip.result, 0);
    readers[0] = zip.parser->GetZip()->GetEntry("a.xml")->GetDataReader();
    readers[1] = zip.parser->GetZip()->GetEntry("b.bin")->GetDataReader();
    ASSERT_TRUE(readers[0] && readers[1]);
  }
  EXPECT_EQ(Bytes(readers[0]->GetData(), readers[0]->GetData() + 5000), MakeXml(5000, 1));
  EXPECT_EQ(Bytes(readers[1]->GetData(), readers[1]->GetData() + 4000), MakeXml(4000, 2));
  for (ICA_StreamReader* reader : readers) reader->Release();
}

// A zip of no entries is its end record: it parses, in memory or not.
TEST(ZipWindowTest, AnEndRecordAloneIsAnEmptyZip) {
  Bytes end;
  Put(end, 0x06054b50, 4);
  end.resize(22, 0);
  StreamedZip streamed(end);
  EXPECT_EQ(streamed.result, 0);
  EXPECT_EQ(streamed.parser->GetZip()->GetEntryCount(), 0);
  ParsedZip inMemory(end);
  EXPECT_EQ(inMemory.Result(), 0);
  EXPECT_EQ(inMemory.Zip()->GetEntryCount(), 0);
}

}  // namespace
