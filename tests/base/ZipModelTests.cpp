// The zip model, its entries' data operations and the creator's bookkeeping,
// as the package drives them.
#include <gtest/gtest.h>

#include <memory>

#include "ZipTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/CCA_CodecFactory.h"

using namespace ziptest;

namespace {

std::vector<std::string> Names(ICA_Zip* zip) {
  std::vector<std::string> names;
  __CA_POSITION* position = zip->GetStartPosition();
  while (position) {
    CCA_String name;
    ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
    EXPECT_EQ(entry->GetName(), name);
    names.push_back(name.ToStdString());
  }
  return names;
}

}  // namespace

TEST(ZipModelTest, AddReplaceRemoveAndOrder) {
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  EXPECT_EQ(zip->GetStartPosition(), nullptr);
  for (const char* name : {"c", "a", "b"}) EXPECT_EQ(zip->AddEntry(NewEntry(name, ToBytes(name))), 1);
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"c", "a", "b"}));

  // Same name replaces, in place.
  EXPECT_EQ(zip->AddEntry(NewEntry("a", ToBytes("new a"))), 1);
  EXPECT_EQ(zip->GetEntryCount(), 3);
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(ToString(EntryData(zip->GetEntry("a"))), "new a");

  EXPECT_EQ(zip->RemoveEntry("c"), 1);
  EXPECT_EQ(zip->RemoveEntry("c"), 0);
  EXPECT_EQ(zip->GetEntry("c"), nullptr);
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"a", "b"}));

  // Renaming an entry in the model moves its index entry (and replaces a
  // namesake); releasing it takes it out.
  zip->GetEntry("b")->SetName("a");
  EXPECT_EQ(Names(zip), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ToString(EntryData(zip->GetEntry("a"))), "b");
  zip->GetEntry("a")->Release();
  EXPECT_EQ(zip->GetEntryCount(), 0);

  ICA_ZipEntry* nameless = CCA_ZipFactory().CreateZipEntry();
  EXPECT_EQ(zip->AddEntry(nameless), 0);
  nameless->Release();
  EXPECT_EQ(zip->AddEntry(nullptr), 0);
  zip->Release();
}

TEST(ZipModelTest, ManyEntriesStayFindable) {
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  for (int i = 0; i < 5000; ++i) {
    ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
    entry->SetName(("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml").c_str());
    ASSERT_EQ(zip->AddEntry(entry), 1);
  }
  for (int i = 0; i < 5000; i += 2) zip->RemoveEntry(("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml").c_str());
  EXPECT_EQ(zip->GetEntryCount(), 2500);
  for (int i = 0; i < 5000; ++i)
    EXPECT_EQ(zip->GetEntry(("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml").c_str()) != nullptr, i % 2 == 1);
  zip->Release();
}

// Removing many at once keeps the others' order and their lookups, also when
// there is no memory for the marks and they go one at a time.
TEST(ZipModelTest, ManyRemovedAtOnce) {
  auto name = [](int i) { return "Doc_0/Res/image_" + std::to_string(i) + ".png"; };
  for (bool memory : {true, false}) {
    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    for (int i = 0; i < 300; ++i) ASSERT_EQ(zip->AddEntry(NewEntry(name(i).c_str(), ToBytes(name(i)))), 1);
    std::vector<std::string> doomed;
    for (int i = 0; i < 300; i += 3) doomed.push_back(name(i));
    doomed.push_back(name(3));
    doomed.push_back("Doc_0/Res/missing.png");
    std::vector<const char*> names;
    for (const std::string& text : doomed) names.push_back(text.c_str());
    names.push_back(nullptr);
    int removed = 0;
    {
      std::unique_ptr<CA_ScopedAllocationFailure> failing(memory ? nullptr : new CA_ScopedAllocationFailure(0));
      removed = zip->RemoveEntries(names.data(), int(names.size()));
    }
    EXPECT_EQ(removed, 100) << memory;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i)
      if (i % 3) expected.push_back(name(i));
    EXPECT_EQ(Names(zip), expected) << memory;
    for (int i = 0; i < 300; ++i) {
      ICA_ZipEntry* entry = zip->GetEntry(name(i).c_str());
      EXPECT_EQ(entry ? entry->GetName().ToStdString() : std::string(), i % 3 ? name(i) : std::string()) << i;
    }
    EXPECT_EQ(zip->RemoveEntries(names.data(), 0), 0);
    EXPECT_EQ(zip->RemoveEntries(nullptr, 3), 0);
    zip->Release();
  }
}

// An entry moved into another model leaves the first.
TEST(ZipModelTest, EntryMovesBetweenModels) {
  ICA_Zip* first = CCA_ZipFactory().CreateZip();
  ICA_Zip* second = CCA_ZipFactory().CreateZip();
  ICA_ZipEntry* entry = NewEntry("x.xml", ToBytes("x"));
  first->AddEntry(entry);
  EXPECT_EQ(second->AddEntry(entry), 1);
  EXPECT_EQ(first->GetEntryCount(), 0);
  EXPECT_EQ(second->GetEntry("x.xml"), entry);
  first->Release();
  second->Release();
}

// SetData takes a copy of the bytes from the reader's position on and puts
// the position back; the caller releases its reader at once.
TEST(ZipEntryTest, SetDataCopiesFromThePosition) {
  for (int method : {CA_ZIP_DEFLATE, CA_ZIP_STORED}) {
    SCOPED_TRACE(method);
    Bytes* bytes = new Bytes(ToBytes("HEADER<part>content</part>"));
    ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(bytes->data(), bytes->size());
    reader->SetPosition(6);
    ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
    entry->SetName("p.xml");
    entry->SetMethod(method);
    ASSERT_EQ(entry->SetData(reader, 0), 1);
    EXPECT_EQ(reader->GetPosition(), 6);
    reader->Release();
    std::fill(bytes->begin(), bytes->end(), 0);
    delete bytes;
    EXPECT_EQ(entry->GetLength(), 20u);
    EXPECT_EQ(entry->GetCRC(), Crc(ToBytes("<part>content</part>")));
    EXPECT_EQ(ToString(EntryData(entry)), "<part>content</part>");
    ASSERT_NE(entry->GetDataStream(), nullptr);
    EXPECT_EQ((uint64_t)entry->GetDataStream()->GetSize(), entry->GetCompressedLength());
    entry->Release();
  }
  ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
  EXPECT_EQ(entry->SetData(nullptr, 0), 0);
  entry->SetMethod(12);
  Bytes data = ToBytes("x");
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(data.data(), data.size());
  EXPECT_EQ(entry->SetData(reader, 0), 0);
  reader->Release();
  entry->Release();
}

// Raw data in the method's form: with its length and CRC, or deflated bytes
// of unknown length (decrypted parts), whose length is learnt on inflating.
TEST(ZipEntryTest, SetRawData) {
  Bytes xml = MakeXml(70000);
  Bytes deflated = Deflate(xml);
  ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
  entry->SetMethod(CA_ZIP_DEFLATE);
  ASSERT_EQ(entry->SetRawData(deflated.data(), deflated.size(), Crc(xml), xml.size()), 1);
  EXPECT_EQ(entry->GetLength(), xml.size());
  EXPECT_EQ(entry->GetCompressedLength(), deflated.size());
  EXPECT_EQ(EntryData(entry), xml);

  ASSERT_EQ(entry->SetRawData(deflated.data(), deflated.size(), 0, 0), 1);
  EXPECT_EQ(EntryData(entry), xml);
  EXPECT_EQ(entry->GetLength(), xml.size());
  EXPECT_EQ(entry->GetCRC(), Crc(xml));

  // A wrong CRC fails the read; an impossible length is refused outright.
  ASSERT_EQ(entry->SetRawData(deflated.data(), deflated.size(), Crc(xml) ^ 1, xml.size()), 1);
  bool ok = true;
  EntryData(entry, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(entry->SetRawData(deflated.data(), 10, 0, 1ull << 40), 0);

  // Null releases what the entry holds.
  ASSERT_NE(entry->GetDataStream(), nullptr);
  EXPECT_EQ(entry->SetRawData(nullptr, 0, 0, 0), 1);
  EXPECT_EQ(entry->GetDataStream(), nullptr);
  EXPECT_EQ(entry->GetLength(), 0u);
  entry->Release();

  entry = CCA_ZipFactory().CreateZipEntry();
  entry->SetMethod(CA_ZIP_STORED);
  EXPECT_EQ(entry->SetRawData(xml.data(), xml.size(), 0, 5), 0);
  ASSERT_EQ(entry->SetRawData(xml.data(), xml.size(), 0, 0), 1);
  EXPECT_EQ(entry->GetCRC(), Crc(xml));
  EXPECT_EQ(EntryData(entry), xml);
  entry->Release();
}

// Parsed entries keep their data in the source until replaced; releasing the
// replacement goes back to the source.
TEST(ZipEntryTest, ParsedEntryDataStream) {
  RawZip raw;
  raw.Add("a.xml", ToBytes("<a/>"));
  ParsedZip zip(raw.Build());
  ICA_ZipEntry* entry = zip.Entry("a.xml");
  EXPECT_EQ(entry->GetDataStream(), nullptr);
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader((const uint8_t*)"<b/>", 4);
  entry->SetData(reader, 0);
  reader->Release();
  EXPECT_NE(entry->GetDataStream(), nullptr);
  EXPECT_EQ(ToString(EntryData(entry)), "<b/>");
  entry->SetRawData(nullptr, 0, 0, 0);
  EXPECT_EQ(entry->GetDataStream(), nullptr);
  EXPECT_EQ(ToString(EntryData(entry)), "<a/>");
}

// New-package mode: entries written one by one and then released are not
// written again by WriteZip; an entry given new data after its write is
// written again, and the later copy wins on reading. Nothing is written after
// Finish.
TEST(ZipCreatorTest, WriteEntryThenWriteZip) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(writer);
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  zip->AddEntry(NewEntry("OFD.xml", ToBytes("<ofd/>")));
  ICA_ZipEntry* page = NewEntry("Doc_0/Pages/Page_0/Content.xml", MakeXml(10000));
  zip->AddEntry(page);
  ICA_ZipEntry* doc = NewEntry("Doc_0/Document.xml", ToBytes("<doc1/>"));
  zip->AddEntry(doc);

  ASSERT_EQ(creator->WriteEntry(page), 1);
  page->SetRawData(nullptr, 0, 0, 0);
  ASSERT_EQ(creator->WriteEntry(doc), 1);
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader((const uint8_t*)"<doc2/>", 7);
  doc->SetData(reader, 0);
  reader->Release();
  ASSERT_EQ(creator->WriteZip(zip, nullptr, 0, 0), 1);
  ASSERT_EQ(creator->Finish(), 1);
  EXPECT_EQ(creator->Finish(), 0);
  EXPECT_EQ(creator->WriteEntry(doc), 0);
  EXPECT_EQ(creator->WriteZip(zip, nullptr, 0, 0), 0);

  Bytes written(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  creator->Release();
  writer->Release();
  zip->Release();

  std::string path = ofdkit_test::MakeTempDir() + "/new.ofd";
  ofdkit_test::WriteFileBytes(path, written);
  int status = 0;
  std::string output = RunPython("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).namelist())\n", path, &status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(output,
            "['Doc_0/Pages/Page_0/Content.xml', 'Doc_0/Document.xml', 'OFD.xml', 'Doc_0/Document.xml']\n");
  ParsedZip reopened(written);
  ASSERT_EQ(reopened.Result(), 0);
  EXPECT_EQ(ToString(EntryData(reopened.Entry("Doc_0/Document.xml"))), "<doc2/>");
  EXPECT_EQ(EntryData(reopened.Entry("Doc_0/Pages/Page_0/Content.xml")), MakeXml(10000));
}

// Changing the method of a parsed entry recompresses it on writing; renaming
// one writes the new name with the UTF-8 flag.
TEST(ZipCreatorTest, MethodChangeAndRename) {
  RawZip raw;
  raw.Add("stored.xml", MakeXml(5000), 0);
  raw.Add("old.xml", MakeXml(4000, 2));
  ParsedZip zip(raw.Build());
  zip.Entry("stored.xml")->SetMethod(CA_ZIP_DEFLATE);
  zip.Entry("old.xml")->SetName("新.xml");
  ParsedZip again(WriteModel(zip.Zip(), zip.Stream()));
  ASSERT_EQ(again.Result(), 0);
  EXPECT_EQ(again.Entry("stored.xml")->GetMethod(), CA_ZIP_DEFLATE);
  EXPECT_LT(again.Entry("stored.xml")->GetCompressedLength(), 5000u);
  EXPECT_EQ(EntryData(again.Entry("stored.xml")), MakeXml(5000));
  EXPECT_EQ(EntryData(again.Entry("新.xml")), MakeXml(4000, 2));
}

// A writer that fails makes every later step fail.
TEST(ZipCreatorTest, WriteFailuresAreReported) {
  struct FailingWriter : ICA_StreamWriter {
    int64_t size = 0;
    int budget;
    explicit FailingWriter(int writes) : budget(writes) {}
    void Release() override {}
    bool WriteBlock(const void*, size_t n) override {
      if (budget-- <= 0) return false;
      size += (int64_t)n;
      return true;
    }
    int64_t GetSize() override { return size; }
    bool Flush() override { return true; }
  };
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  zip->AddEntry(NewEntry("a.xml", MakeXml(1000)));
  zip->AddEntry(NewEntry("b.xml", MakeXml(1000)));
  for (int writes = 0; writes < 8; ++writes) {
    FailingWriter writer(writes);
    ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(&writer);
    int result = creator->WriteZip(zip, nullptr, 0, 0) && creator->Finish();
    EXPECT_EQ(result, 0) << writes;
    creator->Release();
  }
  EXPECT_EQ(CCA_ZipFactory().CreateZipCreator(nullptr), nullptr);
  zip->Release();
}

// The flate codec is raw deflate both ways, readable by zlib without a wrapper.
TEST(FlateCodecTest, RawDeflateRoundTrip) {
  CCA_CodecFactory codecs;
  EXPECT_EQ(codecs.CreateFlateEncoder(0), nullptr);
  EXPECT_EQ(codecs.CreateFlateDecoder(12), nullptr);
  ICA_Encoder* encoder = codecs.CreateFlateEncoder(8);
  ICA_Decoder* decoder = codecs.CreateFlateDecoder(8);
  for (size_t size : {0u, 1u, 1000u, 300000u}) {
    SCOPED_TRACE(size);
    Bytes xml = MakeXml(size);
    CCA_BinaryBuf compressed;
    ASSERT_TRUE(compressed.AppendBlock("kept", 4));
    ASSERT_EQ(encoder->Encode(xml.data(), xml.size(), compressed), 1);
    Bytes stream(compressed.GetBuffer() + 4, compressed.GetBuffer() + compressed.GetSize());
    EXPECT_EQ(Inflate(stream), xml);
    CCA_BinaryBuf plain;
    ASSERT_EQ(decoder->Decode(stream.data(), stream.size(), plain), 1);
    EXPECT_EQ(Bytes(plain.GetBuffer(), plain.GetBuffer() + plain.GetSize()), xml);
  }
  Bytes zeros(1 << 20, 0);
  Bytes bomb = Deflate(zeros);
  CCA_BinaryBuf out;
  EXPECT_EQ(decoder->Decode(bomb.data(), bomb.size(), out, 1000), 0);
  EXPECT_EQ(decoder->Decode(bomb.data(), bomb.size() / 2, out), 0);
  EXPECT_EQ(out.GetSize(), 0u);
  ASSERT_EQ(decoder->Decode(bomb.data(), bomb.size(), out, zeros.size()), 1);
  EXPECT_EQ(out.GetSize(), zeros.size());
  encoder->Release();
  decoder->Release();
}
