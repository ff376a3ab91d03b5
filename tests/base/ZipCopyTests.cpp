// Writing a parsed zip back out: every entry whose bytes are there is copied
// as its central record describes it, whatever its local header says; an
// entry whose bytes are missing, or a source that changed since it was
// parsed, makes the write fail before anything is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "ZipTestSupport.h"
#include "support/HostStreams.h"

using namespace ziptest;
using ofdkit_test::RawZipEntries;
using ofdkit_test::RawZipEntry;

namespace {

uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

// Where the records of a zip without comment or prefix stand.
struct Layout {
  size_t central = 0;
  std::vector<size_t> records;  // central records, in order
  std::vector<size_t> locals;   // their local headers
};

Layout LayoutOf(const Bytes& zip) {
  Layout layout;
  size_t end = zip.size() - 22;
  layout.central = Get32(zip, end + 16);
  for (size_t at = layout.central; at < end; at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32)) {
    layout.records.push_back(at);
    layout.locals.push_back(Get32(zip, at + 42));
  }
  return layout;
}

RawZip Sample() {
  RawZip raw;
  raw.Add("OFD.xml", MakeXml(2000));
  raw.Add("Doc_0/Attachs/a.bin", MakeXml(1500, 2), 0);
  raw.Add("Doc_0/", Bytes(), 0);
  return raw;
}

// Writes the model with a fresh creator; the output, empty when WriteZip
// failed, and whether any byte reached the writer.
Bytes Write(ICA_Zip* zip, ICA_StreamReader* source, bool* touched = nullptr) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(writer);
  Bytes out;
  bool written = creator->WriteZip(zip, source, 0, 0) == 1;
  if (touched) *touched = writer->GetSize() > 0;
  if (written && creator->Finish() == 1) out.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  creator->Release();
  writer->Release();
  return out;
}

}  // namespace

// Each damage hits the first entry (OFD.xml); the others stay sound.
TEST(ZipCopyTest, DamagedEntriesAreCopiedOrRefusedWhole) {
  struct Case {
    const char* what;
    std::function<void(Bytes&, const Layout&)> damage;
    bool missing;
  } cases[] = {
      {"local name differs in one byte", [](Bytes& b, const Layout& l) { b[l.locals[0] + 30] ^= 0x20; }, false},
      {"local method differs", [](Bytes& b, const Layout& l) { b[l.locals[0] + 8] = 0; }, false},
      {"local header names the next entry", [](Bytes& b, const Layout& l) { Set32(b, l.records[0] + 42, (uint32_t)l.locals[1]); },
       false},
      {"local offset past the end", [](Bytes& b, const Layout& l) { Set32(b, l.records[0] + 42, 0x7FFFFFF0); }, true},
      {"compressed size past the end", [](Bytes& b, const Layout& l) { Set32(b, l.records[0] + 20, 0x7FFFFFF0); },
       true},
      {"no local header where the record points", [](Bytes& b, const Layout& l) { Set32(b, l.records[0] + 42, 10); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = Sample().Build();
    c.damage(bytes, LayoutOf(bytes));
    ParsedZip zip(bytes);
    ASSERT_EQ(zip.Result(), 0);
    ICA_ZipEntry* damaged = zip.Entry("OFD.xml");
    ASSERT_NE(damaged, nullptr);
    EXPECT_TRUE(damaged->IsExcluded());
    EXPECT_EQ(damaged->GetDataReader(), nullptr);
    EXPECT_EQ(damaged->IsDataMissing(), c.missing ? 1 : 0);
    EXPECT_EQ(zip.Entry("Doc_0/Attachs/a.bin")->IsDataMissing(), 0);

    bool touched = true;
    Bytes written = Write(zip.Zip(), zip.Stream(), &touched);
    std::map<std::string, RawZipEntry> before = RawZipEntries(bytes);
    if (!c.missing) {
      // Every central entry, with its name, method, CRC and compressed bytes.
      ASSERT_FALSE(written.empty());
      EXPECT_EQ(RawZipEntries(written), before);
      ParsedZip again(written);
      ASSERT_EQ(again.Result(), 0);
      EXPECT_EQ(EntryData(again.Entry("Doc_0/Attachs/a.bin")), MakeXml(1500, 2));
      continue;
    }
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(touched) << "bytes were written before the write failed";
    // Once the entry is replaced, or removed, the rest is copied.
    ICA_StreamReader* data = ICA_StreamReader::CreateMemoryStreamReader((const uint8_t*)"<new/>", 6);
    ASSERT_EQ(damaged->SetData(data, 0), 1);
    data->Release();
    EXPECT_EQ(damaged->IsDataMissing(), 0);
    written = Write(zip.Zip(), zip.Stream());
    ASSERT_FALSE(written.empty());
    ParsedZip replaced(written);
    EXPECT_EQ(ToString(EntryData(replaced.Entry("OFD.xml"))), "<new/>");
    ASSERT_EQ(zip.Zip()->RemoveEntry("OFD.xml"), 1);
    written = Write(zip.Zip(), zip.Stream());
    std::map<std::string, RawZipEntry> sound = RawZipEntries(Sample().Build());
    sound.erase("OFD.xml");
    EXPECT_EQ(RawZipEntries(written), sound);
  }
}

// An entry without bytes has nothing to lose: one whose local header is
// missing is written from its central record alone.
TEST(ZipCopyTest, EmptyEntryWithoutLocalHeaderIsWritten) {
  Bytes bytes = Sample().Build();
  Layout layout = LayoutOf(bytes);
  Set32(bytes, layout.records[2] + 42, 0x7FFFFFF0);
  ParsedZip zip(bytes);
  ASSERT_EQ(zip.Result(), 0);
  EXPECT_EQ(zip.Entry("Doc_0/")->IsDataMissing(), 0);
  Bytes written = Write(zip.Zip(), zip.Stream());
  ASSERT_FALSE(written.empty());
  std::map<std::string, RawZipEntry> after = RawZipEntries(written);
  ASSERT_EQ(after.count("Doc_0/"), 1u);
  EXPECT_TRUE(after["Doc_0/"].compressed.empty());
  EXPECT_EQ(after.size(), 3u);
}

// A nameless entry is no part, but it is kept, read and copied like any.
TEST(ZipCopyTest, NamelessEntryIsKept) {
  RawZip raw;
  raw.Add("", ToBytes("no name"), 0);
  raw.Add("a.xml", ToBytes("<a/>"));
  Bytes bytes = raw.Build();
  ParsedZip zip(bytes);
  ASSERT_EQ(zip.Result(), 0);
  EXPECT_EQ(zip.Zip()->GetEntryCount(), 2);
  ASSERT_NE(zip.Entry(""), nullptr);
  EXPECT_EQ(ToString(EntryData(zip.Entry(""))), "no name");
  Bytes written = Write(zip.Zip(), zip.Stream());
  EXPECT_EQ(RawZipEntries(written), RawZipEntries(bytes));
  EXPECT_EQ(RawZipEntries(written).count(""), 1u);
}

namespace {

// A reader over bytes the test keeps and may change; the first read at the
// trigger offset runs the hook once.
class ChangingStream : public ofdkit_test::CursorStreamReader {
public:
  ChangingStream(Bytes& bytes, int64_t trigger, std::function<void()> hook)
      : m_Bytes(bytes), m_Trigger(trigger), m_Hook(std::move(hook)) {}
  void Release() override { delete this; }
  int64_t GetSize() override { return (int64_t)m_Bytes.size(); }
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    if (offset < 0 || (uint64_t)offset >= m_Bytes.size()) return 0;
    if (offset == m_Trigger && m_Hook) {
      std::function<void()> hook = std::move(m_Hook);
      m_Hook = nullptr;
      hook();
    }
    size_t n = std::min(size, m_Bytes.size() - (size_t)offset);
    std::memcpy(buffer, m_Bytes.data() + offset, n);
    return n;
  }

private:
  Bytes& m_Bytes;
  int64_t m_Trigger;
  std::function<void()> m_Hook;
};

// Rewrites a file in place: same inode, the given bytes.
void Overwrite(const std::string& path, const Bytes& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  ::close(fd);
}

// Moves the file's modification time a minute on, as a later write would.
void Touch(const std::string& path) {
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  struct timespec times[2] = {info.st_atim, info.st_mtim};
  times[1].tv_sec += 60;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// A file that another program rewrote since it was parsed is not copied from:
// its bytes would no longer match the records read at parsing.
TEST(ZipCopyTest, SourceRewrittenSinceParsingIsNotCopied) {
  Bytes original = Sample().Build();
  RawZip otherRaw = Sample();
  otherRaw.entries[1].data.back() ^= 1;  // same size, another CRC
  Bytes other = otherRaw.Build();
  ASSERT_EQ(other.size(), original.size());
  size_t dataByte = LayoutOf(original).locals[1] + 30 + 19 + 100;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"unchanged", [](const std::string&) {}},
      {"another zip of the same size", [&](const std::string& path) { Overwrite(path, other); }},
      {"a data byte changed, the directory kept",
       [&](const std::string& path) {
         Bytes changed = original;
         changed[dataByte] ^= 1;
         Overwrite(path, changed);
         Touch(path);
       }},
      {"truncated", [&](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 100), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = ofdkit_test::MakeTempDir() + "/a.zip";
    ofdkit_test::WriteFileBytes(path, original);
    ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str());
    ASSERT_NE(stream, nullptr);
    ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
    ASSERT_EQ(parser->Parse(stream), 0);
    c.change(path);
    bool unchanged = std::string(c.what) == "unchanged";
    bool touched = true;
    Bytes written = Write(parser->GetZip(), stream, &touched);
    EXPECT_EQ(written.empty(), !unchanged);
    EXPECT_EQ(touched, unchanged);
    ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
    ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(writer);
    EXPECT_EQ(creator->WriteEntry(parser->GetZip()->GetEntry("OFD.xml")), unchanged ? 1 : 0);
    creator->Release();
    writer->Release();
    parser->Release();
    stream->Release();
  }
}

// The same holds for bytes in memory, and for a source that changes while it
// is being copied: the write fails and the creator takes nothing more.
TEST(ZipCopyTest, SourceChangedInMemoryOrWhileCopiedFails) {
  Bytes bytes = Sample().Build();
  Layout layout = LayoutOf(bytes);
  size_t central = layout.central;
  {
    ICA_StreamReader* stream = new ChangingStream(bytes, -1, nullptr);
    ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
    ASSERT_EQ(parser->Parse(stream), 0);
    bytes[central + 16] ^= 1;  // a CRC in the first central record
    bool touched = true;
    EXPECT_TRUE(Write(parser->GetZip(), stream, &touched).empty());
    EXPECT_FALSE(touched);
    bytes[central + 16] ^= 1;
    EXPECT_FALSE(Write(parser->GetZip(), stream).empty());
    parser->Release();
    stream->Release();
  }
  // The change comes with the copy of the attachment's data.
  int64_t attachmentData = (int64_t)layout.locals[1] + 30 + 19;
  ICA_StreamReader* stream = new ChangingStream(bytes, attachmentData, [&] { bytes[central + 16] ^= 1; });
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  ASSERT_EQ(parser->Parse(stream), 0);
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(writer);
  EXPECT_EQ(creator->WriteZip(parser->GetZip(), stream, 0, 0), 0);
  EXPECT_EQ(creator->Finish(), 0);
  creator->Release();
  writer->Release();
  parser->Release();
  stream->Release();
}
