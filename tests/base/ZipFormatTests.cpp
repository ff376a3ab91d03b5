// The parser and the entry readers over crafted zips: the quirks real files
// have, and the lies hostile ones tell.
#include <gtest/gtest.h>

#include <thread>

#include "ZipTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "base/zip/CA_ZipInternal.h"

using namespace ziptest;

namespace {

RawZip ThreeEntries() {
  RawZip raw;
  raw.Add("OFD.xml", MakeXml(2000));
  raw.Add("Doc_0/", Bytes(), 0);
  raw.Add("Doc_0/Res/a.bin", MakeXml(1500, 2), 0);
  return raw;
}

void ExpectThreeEntriesRead(const ParsedZip& zip) {
  ASSERT_EQ(zip.Result(), 0);
  ASSERT_EQ(zip.Zip()->GetEntryCount(), 3);
  EXPECT_EQ(EntryData(zip.Entry("OFD.xml")), MakeXml(2000));
  EXPECT_EQ(EntryData(zip.Entry("Doc_0/Res/a.bin")), MakeXml(1500, 2));
  EXPECT_TRUE(zip.Entry("Doc_0/")->IsExcluded());
  EXPECT_EQ(zip.Entry("Doc_0/")->GetDataReader(), nullptr);
}

}  // namespace

// The layouts real files use all open and read.
TEST(ZipFormatTest, QuirksOfRealFilesOpen) {
  struct Case {
    const char* what;
    void (*shape)(RawZip&);
  } cases[] = {
      {"plain", [](RawZip&) {}},
      {"zip comment", [](RawZip& z) { z.comment = ToBytes("a comment"); }},
      {"comment holding an end-record signature",
       [](RawZip& z) { z.comment = ToBytes(std::string("xx PK\x05\x06 yy", 11) + std::string(30, 'z')); }},
      {"bytes before the zip", [](RawZip& z) { z.prefix = Bytes(777, 0x5A); }},
      {"data descriptors",
       [](RawZip& z) {
         for (RawEntry& e : z.entries) e.descriptor = true;
       }},
      {"ZIP64 records",
       [](RawZip& z) {
         z.zip64End = true;
         for (RawEntry& e : z.entries) e.zip64 = true;
       }},
      {"ZIP64 with bytes before the zip",
       [](RawZip& z) {
         z.zip64End = true;
         z.prefix = Bytes(100, 1);
         for (RawEntry& e : z.entries) e.zip64 = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawZip raw = ThreeEntries();
    c.shape(raw);
    ParsedZip zip(raw.Build());
    ExpectThreeEntriesRead(zip);
  }
}

TEST(ZipFormatTest, NotAZipFails) {
  const Bytes inputs[] = {
      Bytes(),
      ToBytes("PK\x05\x06"),
      Bytes(21, 0),
      ToBytes(std::string(4000, 'x')),
  };
  for (const Bytes& input : inputs) {
    ParsedZip zip(input);
    EXPECT_NE(zip.Result(), 0);
    EXPECT_EQ(zip.Zip(), nullptr);
  }
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  EXPECT_NE(parser->Parse(nullptr), 0);
  parser->Release();
}

// Cutting a zip anywhere loses its end record: parsing fails cleanly (and
// ASan sees no stray read).
TEST(ZipFormatTest, TruncatedZipsFail) {
  RawZip raw = ThreeEntries();
  raw.Add("Doc_0/c.xml", MakeXml(30000, 4));
  Bytes whole = raw.Build();
  for (size_t cut = 0; cut < whole.size(); cut += 37) {
    ParsedZip zip(Bytes(whole.begin(), whole.begin() + (long)cut));
    EXPECT_NE(zip.Result(), 0) << cut;
  }
}

// Central records that point outside the stream or at a header that does not
// match leave their entry excluded; the rest of the zip still reads.
TEST(ZipFormatTest, EntriesWithBadLocationsAreExcluded) {
  Bytes good = ThreeEntries().Build();
  // Offsets of the central records' fields, found from the end record.
  size_t end = good.size() - 22;
  size_t central = good[end + 16] | (good[end + 17] << 8) | (good[end + 18] << 16) | ((size_t)good[end + 19] << 24);
  struct Patch {
    const char* what;
    size_t field;  // in the first central record
    uint32_t value;
  } patches[] = {
      {"compressed size past the end", 20, 0x7FFFFFF0},
      {"local offset past the end", 42, 0x7FFFFFF0},
      {"local offset at another header", 42, 10},
      {"method differs from the local header", 10, 0},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    Bytes bytes = good;
    for (int i = 0; i < (p.field == 10 ? 2 : 4); ++i) bytes[central + p.field + i] = (uint8_t)(p.value >> (8 * i));
    ParsedZip zip(bytes);
    ASSERT_EQ(zip.Result(), 0);
    EXPECT_TRUE(zip.Entry("OFD.xml")->IsExcluded());
    EXPECT_EQ(zip.Entry("OFD.xml")->GetDataReader(), nullptr);
    EXPECT_EQ(EntryData(zip.Entry("Doc_0/Res/a.bin")), MakeXml(1500, 2));
  }
}

// A ZIP64 extra may give a local-header offset near the top of the 64-bit range:
// the header's end must be checked without overflowing.
TEST(ZipFormatTest, HugeZip64LocalOffsetIsExcluded) {
  const Bytes bytes = {
      0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7e, 0x65,
      0xe7, 0x7c, 0x31, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x4f, 0x46,
      0x44, 0x2e, 0x78, 0x6d, 0x6c, 0xb3, 0xc9, 0x4f, 0x4b, 0xb1, 0xf2, 0x77, 0x73, 0x51, 0xa8, 0xc8,
      0xcd, 0xc9, 0x2b, 0xb6, 0x02, 0xf2, 0x6c, 0x95, 0x32, 0x4a, 0x4a, 0x0a, 0xac, 0xf4, 0xf5, 0xcb,
      0xcb, 0xcb, 0xf5, 0x80, 0xfc, 0xe2, 0x82, 0xd4, 0x64, 0xbd, 0xfc, 0xa2, 0x74, 0x7d, 0x23, 0x03,
      0x43, 0x33, 0x25, 0x7d, 0x3b, 0x00, 0x50, 0x4b, 0x01, 0x02, 0x2d, 0x00, 0x2d, 0x00, 0x00, 0x00,
      0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7e, 0x65, 0xe7, 0x7c, 0x31, 0x00, 0x00, 0x00, 0x32, 0x00,
      0x00, 0x00, 0x07, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0xff, 0xff, 0xff, 0xff, 0x4f, 0x46, 0x44, 0x2e, 0x78, 0x6d, 0x6c, 0x01, 0x00, 0x08, 0x00, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01,
      0x00, 0x01, 0x00, 0x41, 0x00, 0x00, 0x00, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  ParsedZip zip(bytes);
  ASSERT_EQ(zip.Result(), 0);
  ASSERT_NE(zip.Entry("OFD.xml"), nullptr);
  EXPECT_TRUE(zip.Entry("OFD.xml")->IsExcluded());
  EXPECT_EQ(zip.Entry("OFD.xml")->GetDataReader(), nullptr);
}

// A zip bomb is refused without a large allocation: a small entry that
// declares a huge size is excluded, and one that inflates past its declared
// size fails the read.
TEST(ZipFormatTest, BombsAreRefused) {
  Bytes zeros(4 << 20, 0);
  RawZip raw;
  raw.Add("declares-huge", zeros).declaredLength = 0xFFFFFFF0;
  raw.Add("inflates-past", zeros).declaredLength = 4096;
  raw.Add("stored-lies", ToBytes("abc"), 0).declaredLength = 1 << 30;
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);
  EXPECT_TRUE(zip.Entry("declares-huge")->IsExcluded());
  EXPECT_EQ(zip.Entry("declares-huge")->GetDataReader(), nullptr);
  EXPECT_TRUE(zip.Entry("stored-lies")->IsExcluded());

  ICA_ZipEntry* past = zip.Entry("inflates-past");
  EXPECT_FALSE(past->IsExcluded());
  ICA_StreamReader* reader = past->GetDataReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetSize(), 4096);
  EXPECT_EQ(reader->GetData(), nullptr);
  uint8_t buffer[4096];
  EXPECT_EQ(reader->ReadBlockAt(buffer, 0, sizeof buffer), 0u);
  reader->Release();

  // Read in steps too, which goes through the streaming inflater.
  RawZip big;
  big.Add("big-past", zeros).declaredLength = 2 << 20;
  ParsedZip bigZip(big.Build());
  reader = bigZip.Entry("big-past")->GetDataReader();
  ASSERT_NE(reader, nullptr);
  bool ok = true;
  Bytes got = ReadAll(reader, &ok, 4096);
  EXPECT_FALSE(ok);
  EXPECT_LT(got.size(), (size_t)(2 << 20));
  reader->Release();
}

TEST(ZipFormatTest, ShortOrCorruptDataFailsTheRead) {
  Bytes xml = MakeXml(50000);
  Bytes deflated = Deflate(xml);
  RawZip raw;
  raw.Add("short", xml).declaredLength = 60000;
  raw.Add("bad-crc", xml).declaredCrc = 12345;
  raw.Add("stored-bad-crc", xml, 0).declaredCrc = 12345;
  RawEntry& cut = raw.Add("cut-stream", xml);
  cut.raw = Bytes(deflated.begin(), deflated.begin() + (long)deflated.size() / 2);
  RawEntry& garbage = raw.Add("garbage", xml);
  garbage.raw = Bytes(deflated.size(), 0xFF);
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);
  for (const char* name : {"short", "bad-crc", "stored-bad-crc", "cut-stream", "garbage"}) {
    SCOPED_TRACE(name);
    bool ok = true;
    EntryData(zip.Entry(name), &ok);
    EXPECT_FALSE(ok);
  }
}

// A name stored in GB18030 without the UTF-8 flag is found by its UTF-8
// name; stored bytes that are valid UTF-8 stand as they are.
TEST(ZipFormatTest, NamesDecodeForLookup) {
  RawZip raw;
  raw.Add("\xD6\xD0\xCE\xC4/\xCA\xFD\xBE\xDD.xml", ToBytes("<gb/>"));
  raw.Add("UTF8无标志.xml", ToBytes("<u/>"));
  raw.Add("flagged/标志.xml", ToBytes("<f/>")).flags = 0x0800;
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);
  EXPECT_EQ(ToString(EntryData(zip.Entry("中文/数据.xml"))), "<gb/>");
  EXPECT_EQ(ToString(EntryData(zip.Entry("UTF8无标志.xml"))), "<u/>");
  EXPECT_EQ(ToString(EntryData(zip.Entry("flagged/标志.xml"))), "<f/>");
  EXPECT_EQ(zip.Entry("\xD6\xD0\xCE\xC4/\xCA\xFD\xBE\xDD.xml"), nullptr);
}

// Duplicate names: the last central record wins, in the place of the first.
TEST(ZipFormatTest, LastDuplicateWins) {
  RawZip raw;
  raw.Add("a.xml", ToBytes("first"));
  raw.Add("b.xml", ToBytes("b"));
  raw.Add("a.xml", ToBytes("second"));
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);
  EXPECT_EQ(zip.Zip()->GetEntryCount(), 2);
  EXPECT_EQ(ToString(EntryData(zip.Entry("a.xml"))), "second");
  __CA_POSITION* position = zip.Zip()->GetStartPosition();
  CCA_String name;
  zip.Zip()->GetNextEntry(position, name);
  EXPECT_STREQ(name.c_str(), "a.xml");
}

TEST(ZipFormatTest, UnsupportedEntriesAreExcludedButCopied) {
  RawZip raw;
  raw.Add("encrypted", ToBytes("secret")).flags = 0x0001;
  raw.Add("bzip2", ToBytes("data"), 12).raw = ToBytes("not really bzip2");
  raw.Add("plain", ToBytes("plain"));
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);
  EXPECT_TRUE(zip.Entry("encrypted")->IsExcluded());
  EXPECT_TRUE(zip.Entry("bzip2")->IsExcluded());
  EXPECT_EQ(zip.Entry("bzip2")->GetDataReader(), nullptr);
  EXPECT_FALSE(zip.Entry("plain")->IsExcluded());

  ParsedZip again(WriteModel(zip.Zip(), zip.Stream()));
  ASSERT_EQ(again.Result(), 0);
  EXPECT_EQ(again.Zip()->GetEntryCount(), 3);
  EXPECT_EQ(again.Entry("bzip2")->GetMethod(), 12);
  EXPECT_EQ(again.Entry("bzip2")->GetCompressedLength(), 16u);
  EXPECT_TRUE(again.Entry("encrypted")->IsExcluded());
  EXPECT_EQ(ToString(EntryData(again.Entry("plain"))), "plain");
}

// Reading the first 100 KB of a 10 MB part inflates about that much, not the
// whole part; reading on to the end gives it all, checked.
TEST(ZipFormatTest, PrefixReadsInflateOnlyAPrefix) {
  Bytes xml = MakeXml(10 << 20);
  RawZip raw;
  raw.Add("Content.xml", xml);
  raw.Add("Bad.xml", xml).declaredCrc = 7;
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);

  ICA_StreamReader* reader = zip.Entry("Content.xml")->GetDataReader();
  ASSERT_NE(reader, nullptr);
  CCA_ZipEntryReader* lazy = dynamic_cast<CCA_ZipEntryReader*>(reader);
  ASSERT_NE(lazy, nullptr);
  EXPECT_EQ(lazy->GetAvailableSize(), 0u);
  Bytes prefix(102400);
  ASSERT_EQ(reader->ReadBlock(prefix.data(), prefix.size()), prefix.size());
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), xml.begin()));
  EXPECT_GE(lazy->GetAvailableSize(), prefix.size());
  EXPECT_LE(lazy->GetAvailableSize(), 2 * prefix.size());
  bool ok = false;
  Bytes rest = ReadAll(reader, &ok);
  EXPECT_TRUE(ok);
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  EXPECT_EQ(prefix, xml);
  ASSERT_NE(reader->GetData(), nullptr);
  reader->Release();

  // The CRC is checked when the end is reached: the prefix reads, the last
  // bytes do not.
  reader = zip.Entry("Bad.xml")->GetDataReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ReadBlock(prefix.data(), 102400), 102400u);
  EXPECT_EQ(reader->ReadBlockAt(prefix.data(), (int64_t)xml.size() - 10, 10), 0u);
  EXPECT_EQ(reader->GetData(), nullptr);
  reader->Release();
}

// Entries small enough to fit in one pass still inflate only what a partial
// read asks for: a 200 KB entry read 100 KB at a time, and one whose CRC is
// wrong, whose prefix reads while its whole content does not.
TEST(ZipFormatTest, PartialReadsOfSmallEntriesInflateAPrefix) {
  Bytes xml = MakeXml(200 << 10);
  RawZip raw;
  raw.Add("Content.xml", xml);
  raw.Add("Bad.xml", xml).declaredCrc = 7;
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);

  ICA_StreamReader* reader = zip.Entry("Content.xml")->GetDataReader();
  ASSERT_NE(reader, nullptr);
  CCA_ZipEntryReader* lazy = dynamic_cast<CCA_ZipEntryReader*>(reader);
  ASSERT_NE(lazy, nullptr);
  Bytes read(xml.size());
  const size_t block = 100 << 10;
  ASSERT_EQ(reader->ReadBlock(read.data(), block), block);
  EXPECT_EQ(lazy->GetAvailableSize(), block);
  ASSERT_EQ(reader->ReadBlock(read.data() + block, block), xml.size() - block);
  EXPECT_EQ(lazy->GetAvailableSize(), xml.size());
  EXPECT_EQ(read, xml);
  ASSERT_NE(reader->GetData(), nullptr);
  reader->Release();

  reader = zip.Entry("Bad.xml")->GetDataReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ReadBlockAt(read.data(), 0, block), block);
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + block, xml.begin()));
  EXPECT_EQ(reader->ReadBlockAt(read.data(), 0, xml.size()), 0u);
  EXPECT_EQ(reader->GetData(), nullptr);
  reader->Release();

  // Asking for all of it from the start checks it at once.
  reader = zip.Entry("Bad.xml")->GetDataReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ReadBlock(read.data(), xml.size()), 0u);
  reader->Release();
  reader = zip.Entry("Content.xml")->GetDataReader();
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(reader->ReadBlock(read.data(), xml.size() + 10), xml.size());
  EXPECT_EQ(read, xml);
  reader->Release();
}

// Readers own their bytes: they outlive the model, the parser and the source.
TEST(ZipFormatTest, ReadersOutliveTheirSource) {
  Bytes bytes = ThreeEntries().Build();
  Bytes* copy = new Bytes(bytes);
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(copy->data(), copy->size());
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  ASSERT_EQ(parser->Parse(stream), 0);
  ICA_StreamReader* deflated = parser->GetZip()->GetEntry("OFD.xml")->GetDataReader();
  ICA_StreamReader* stored = parser->GetZip()->GetEntry("Doc_0/Res/a.bin")->GetDataReader();
  parser->Release();
  stream->Release();
  std::fill(copy->begin(), copy->end(), 0);
  delete copy;
  bool ok = false;
  EXPECT_EQ(ReadAll(deflated, &ok, 100), MakeXml(2000));
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadAll(stored, &ok), MakeXml(1500, 2));
  deflated->Release();
  stored->Release();
}

// Entries of one zip read from several threads at once, from a file.
TEST(ZipFormatTest, ParallelReadsFromOneFile) {
  RawZip raw;
  for (int i = 0; i < 8; ++i) raw.Add("part" + std::to_string(i) + ".xml", MakeXml(300000, (uint32_t)i));
  std::string path = ofdkit_test::MakeTempDir() + "/parallel.zip";
  ofdkit_test::WriteFileBytes(path, raw.Build());
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str());
  ASSERT_NE(stream, nullptr);
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  ASSERT_EQ(parser->Parse(stream), 0);
  ICA_Zip* zip = parser->GetZip();
  std::vector<int> good(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        int i = (t + round) % 8;
        if (EntryData(zip->GetEntry(("part" + std::to_string(i) + ".xml").c_str())) == MakeXml(300000, (uint32_t)i))
          good[t]++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : good) EXPECT_EQ(count, 4);
  parser->Release();
  stream->Release();
}

// Running out of memory anywhere in parsing or reading gives a failure, never
// a crash or a wrong result.
TEST(ZipFormatTest, AllocationFailuresFailCleanly) {
  Bytes bytes = ThreeEntries().Build();
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(bytes.data(), bytes.size());
  bool succeeded = false;
  long budget = 0;
  for (; budget < 200 && !succeeded; ++budget) {
    ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
    if (!parser) continue;
    int result;
    Bytes data;
    bool ok = false;
    {
      CA_ScopedAllocationFailure failing(budget);
      result = parser->Parse(stream);
      if (result == 0) data = EntryData(parser->GetZip()->GetEntry("OFD.xml"), &ok);
    }
    if (result == 0 && ok) {
      EXPECT_EQ(data, MakeXml(2000));
      succeeded = true;
    }
    parser->Release();
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(budget, 3);
  stream->Release();
}
