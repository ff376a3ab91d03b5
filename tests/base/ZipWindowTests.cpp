// Opening a zip from a stream that is not in memory (a file, a host stream):
// the local headers are checked from a few large reads; for a file, the
// small entries' data read with them is served from memory afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "ZipTestSupport.h"
#include "support/HostStreams.h"
#include "support/ProcessReads.h"
#include "support/TestSupport.h"

using namespace ziptest;

namespace {

// A host stream that counts its reads.
class CountingStream final : public ofdkit_test::BytesStreamReader {
public:
  explicit CountingStream(const Bytes& bytes) : BytesStreamReader(ToString(bytes)) {}
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    ++m_Reads;
    return BytesStreamReader::ReadBlockAt(buffer, offset, size);
  }
  int Reads() const { return m_Reads; }

private:
  std::atomic<int> m_Reads{0};
};

std::string PageName(int i) { return "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml"; }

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

RawZip FourHundredPages() {
  RawZip raw;
  for (int i = 0; i < 400; ++i) raw.Add(PageName(i), MakeXml(3000, i));
  return raw;
}

// A host stream is read for the headers in a few large reads, then once for
// each entry read.
TEST(ZipWindowTest, FourHundredEntriesOpenFromAHostStreamWithAHandfulOfReads) {
  StreamedZip zip(FourHundredPages().Build());
  ASSERT_EQ(zip.result, 0);
  EXPECT_LE(zip.stream->Reads(), 5) << "open";
  int atOpen = zip.stream->Reads();
  for (int i = 0; i < 400; ++i) {
    ICA_ZipEntry* entry = zip.parser->GetZip()->GetEntry(PageName(i).c_str());
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->IsExcluded());
    ASSERT_EQ(EntryData(entry), MakeXml(3000, i)) << i;
  }
  EXPECT_EQ(zip.stream->Reads(), atOpen + 400);
}

// A file, whose every read is a system call, keeps what it read at open: the
// small entries' data comes from memory.
TEST(ZipWindowTest, FourHundredEntriesOfAFileReadWithoutFurtherReadCalls) {
  if (ofdkit_test::ProcessReadCalls() < 0) GTEST_SKIP() << "no read counts in /proc/self/io";
  std::string path = ofdkit_test::MakeTempDir() + "/pages.zip";
  Bytes bytes = FourHundredPages().Build();
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(path, bytes));
  long counting = -ofdkit_test::ProcessReadCalls();
  counting += ofdkit_test::ProcessReadCalls();
  long before = ofdkit_test::ProcessReadCalls();
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str());
  ASSERT_TRUE(stream);
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  ASSERT_EQ(parser->Parse(stream), 0);
  EXPECT_LE(ofdkit_test::ProcessReadCalls() - before - counting, 5) << "open";
  before = ofdkit_test::ProcessReadCalls();
  for (int i = 0; i < 400; ++i) {
    ICA_ZipEntry* entry = parser->GetZip()->GetEntry(PageName(i).c_str());
    ASSERT_TRUE(entry);
    ASSERT_EQ(EntryData(entry), MakeXml(3000, i)) << i;
  }
  EXPECT_EQ(ofdkit_test::ProcessReadCalls() - before - counting, 0);
  parser->Release();
  stream->Release();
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

// An entry's reader keeps the bytes it reads from alive: a file's reader
// outlives the model, the parser and the stream.
TEST(ZipWindowTest, ReadersOutliveTheModelAndTheStream) {
  RawZip raw;
  raw.Add("a.xml", MakeXml(5000, 1));
  raw.Add("b.bin", MakeXml(4000, 2), 0);
  std::string path = ofdkit_test::MakeTempDir() + "/two.zip";
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(path, raw.Build()));
  ICA_StreamReader* readers[2];
  {
    ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str());
    ASSERT_TRUE(stream);
    ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
    ASSERT_EQ(parser->Parse(stream), 0);
    readers[0] = parser->GetZip()->GetEntry("a.xml")->GetDataReader();
    readers[1] = parser->GetZip()->GetEntry("b.bin")->GetDataReader();
    parser->Release();
    stream->Release();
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
