// ZIP64 for entry sizes and offsets past 4 GiB, without 4 GiB of memory or
// disk: the source is a virtual stream whose big entry is all zeros, and the
// output is a sparse file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "ZipTestSupport.h"
#include "support/HostStreams.h"

using namespace ziptest;

namespace {

// Just past what 32 bits hold, so cutting it to 32 bits would give 4096 rather than a value near
// the real one.
constexpr uint64_t kHuge = (1ull << 32) + 4096;

// A zip of a 4 GiB + 4 KiB stored entry of zeros and a small deflated entry
// behind it, with the ZIP64 fields that needs: head bytes, the zeros, tail bytes.
class VirtualZip : public ofdkit_test::CursorStreamReader {
public:
  VirtualZip() {
    Bytes name = ToBytes("huge.bin");
    Put(m_Head, 0x04034b50, 4);
    Put(m_Head, 45, 2);
    Put(m_Head, 0, 2);
    Put(m_Head, 0, 2);
    Put(m_Head, 0, 4);
    Put(m_Head, HugeCrc(), 4);
    // Both 32-bit sizes carry the marker 0xFFFFFFFF, which sends a reader to the ZIP64 extra for
    // the real values.
    Put(m_Head, 0xFFFFFFFF, 4);
    Put(m_Head, 0xFFFFFFFF, 4);
    Put(m_Head, name.size(), 2);
    // The extra is 20 bytes: a 2-byte id, a 2-byte length of 16, and two 8-byte sizes. These are
    // equal because the entry is stored.
    Put(m_Head, 20, 2);
    m_Head.insert(m_Head.end(), name.begin(), name.end());
    Put(m_Head, 1, 2);
    Put(m_Head, 16, 2);
    Put(m_Head, kHuge, 8);
    Put(m_Head, kHuge, 8);

    // The head is 30 + 8 + 20 = 58 bytes, so the small entry starts at 58 + 4294971392 =
    // 4294971450, which needs a 64-bit offset in its central record.
    uint64_t smallOffset = m_Head.size() + kHuge;
    Bytes smallName = ToBytes("small.xml");
    Bytes small = Deflate(ToBytes("<small/>"));
    Put(m_Tail, 0x04034b50, 4);
    Put(m_Tail, 20, 2);
    Put(m_Tail, 0, 2);
    Put(m_Tail, 8, 2);
    Put(m_Tail, 0, 4);
    Put(m_Tail, Crc(ToBytes("<small/>")), 4);
    Put(m_Tail, small.size(), 4);
    Put(m_Tail, 8, 4);
    Put(m_Tail, smallName.size(), 2);
    Put(m_Tail, 0, 2);
    m_Tail.insert(m_Tail.end(), smallName.begin(), smallName.end());
    m_Tail.insert(m_Tail.end(), small.begin(), small.end());

    // The tail begins at smallOffset in the virtual stream, so any tail index becomes a stream
    // offset by adding smallOffset. Both values must be taken before the first central record is
    // appended.
    uint64_t centralOffset = smallOffset + m_Tail.size();
    size_t centralStart = m_Tail.size();
    Put(m_Tail, 0x02014b50, 4);
    Put(m_Tail, 0x0314, 2);
    Put(m_Tail, 45, 2);
    Put(m_Tail, 0, 2);
    Put(m_Tail, 0, 2);
    Put(m_Tail, 0, 4);
    Put(m_Tail, HugeCrc(), 4);
    Put(m_Tail, 0xFFFFFFFF, 4);
    Put(m_Tail, 0xFFFFFFFF, 4);
    Put(m_Tail, name.size(), 2);
    Put(m_Tail, 20, 2);
    Put(m_Tail, 0, 6);
    Put(m_Tail, 0, 4);
    // The local offset is 0 and fits its 32-bit field, so this record's extra holds the two sizes
    // and no offset.
    Put(m_Tail, 0, 4);
    m_Tail.insert(m_Tail.end(), name.begin(), name.end());
    Put(m_Tail, 1, 2);
    Put(m_Tail, 16, 2);
    Put(m_Tail, kHuge, 8);
    Put(m_Tail, kHuge, 8);
    Put(m_Tail, 0x02014b50, 4);
    Put(m_Tail, 0x0314, 2);
    Put(m_Tail, 45, 2);
    Put(m_Tail, 0, 2);
    Put(m_Tail, 8, 2);
    Put(m_Tail, 0, 4);
    Put(m_Tail, Crc(ToBytes("<small/>")), 4);
    Put(m_Tail, small.size(), 4);
    Put(m_Tail, 8, 4);
    Put(m_Tail, smallName.size(), 2);
    // Only the offset is marked 0xFFFFFFFF here, so the extra holds that one value: 4 header bytes
    // + 8 = 12. A ZIP64 extra lists just the fields whose 32-bit form is marked.
    Put(m_Tail, 12, 2);
    Put(m_Tail, 0, 6);
    Put(m_Tail, 0, 4);
    Put(m_Tail, 0xFFFFFFFF, 4);
    m_Tail.insert(m_Tail.end(), smallName.begin(), smallName.end());
    Put(m_Tail, 1, 2);
    Put(m_Tail, 8, 2);
    Put(m_Tail, smallOffset, 8);
    uint64_t centralSize = m_Tail.size() - centralStart;

    uint64_t recordOffset = smallOffset + m_Tail.size();
    Put(m_Tail, 0x06064b50, 4);
    // The record's own size leaves out its signature and this field: 56 - 12 = 44.
    Put(m_Tail, 44, 8);
    Put(m_Tail, 45, 2);
    Put(m_Tail, 45, 2);
    Put(m_Tail, 0, 8);
    Put(m_Tail, 2, 8);
    Put(m_Tail, 2, 8);
    Put(m_Tail, centralSize, 8);
    Put(m_Tail, centralOffset, 8);
    Put(m_Tail, 0x07064b50, 4);
    Put(m_Tail, 0, 4);
    // The locator must stand directly before the classic end record, since a reader finds it by
    // stepping back from there.
    Put(m_Tail, recordOffset, 8);
    Put(m_Tail, 1, 4);
    Put(m_Tail, 0x06054b50, 4);
    Put(m_Tail, 0, 4);
    Put(m_Tail, 2, 2);
    Put(m_Tail, 2, 2);
    Put(m_Tail, centralSize, 4);
    // The counts and the central size fit the classic record; only the directory's offset lies
    // past 4 GiB and defers to the ZIP64 record.
    Put(m_Tail, 0xFFFFFFFF, 4);
    Put(m_Tail, 0, 2);
  }

  // Hashes one 1 MiB block of zeros and combines its CRC 4096 times, then hashes the remaining
  // 4096 bytes, instead of running over 4 GiB. The static keeps the result for later calls.
  static uint32_t HugeCrc() {
    static const uint32_t crc = [] {
      Bytes zeros(1 << 20, 0);
      uLong block = crc32(0, zeros.data(), (uInt)zeros.size());
      uLong all = 0;
      for (uint64_t i = 0; i < (kHuge >> 20); ++i) all = crc32_combine(all, block, (z_off_t)zeros.size());
      return (uint32_t)crc32(all, zeros.data(), (uInt)(kHuge & 0xFFFFF));
    }();
    return crc;
  }

  // The test owns this object on its stack, so a release must not delete it.
  void Release() override {}
  int64_t GetSize() override { return (int64_t)(m_Head.size() + kHuge + m_Tail.size()); }
  // Serves a read piece by piece, each clipped to the region it starts in: 100 bytes at offset 0
  // are 58 from the head and 42 zeros. A read at the end comes back short, and a negative offset
  // turns into a huge unsigned one and reads nothing.
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t at = (uint64_t)offset, zerosEnd = m_Head.size() + kHuge;
    size_t done = 0;
    while (done < size && at < (uint64_t)GetSize()) {
      size_t n;
      if (at < m_Head.size()) {
        n = std::min<size_t>(size - done, m_Head.size() - at);
        std::memcpy(out + done, m_Head.data() + at, n);
      } else if (at < zerosEnd) {
        n = (size_t)std::min<uint64_t>(size - done, zerosEnd - at);
        std::memset(out + done, 0, n);
      } else {
        n = std::min<size_t>(size - done, m_Tail.size() - (at - zerosEnd));
        std::memcpy(out + done, m_Tail.data() + (at - zerosEnd), n);
      }
      done += n;
      at += n;
    }
    return done;
  }

private:
  Bytes m_Head, m_Tail;
};

// Writes runs of zeros as holes.
class SparseFileWriter : public ICA_StreamWriter {
public:
  // O_TRUNC matters: skipped ranges read as zeros only if no older content lies under them.
  explicit SparseFileWriter(const std::string& path) : m_Fd(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644)) {}
  ~SparseFileWriter() override { ::close(m_Fd); }
  void Release() override {}
  bool WriteBlock(const void* data, size_t size) override {
    static const Bytes zeros(1 << 20, 0);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The size test comes first to keep memcmp inside the 1 MiB of zeros; a larger block is
    // written out even if it is all zeros.
    bool allZero = size <= zeros.size() && std::memcmp(p, zeros.data(), size) == 0;
    bool ok = allZero ? ::lseek(m_Fd, (off_t)size, SEEK_CUR) >= 0 : ::write(m_Fd, p, size) == (ssize_t)size;
    m_Size += (int64_t)size;
    return ok;
  }
  int64_t GetSize() override { return m_Size; }
  // Seeking past the end does not lengthen a file, so a hole at the very end exists only once the
  // length is set here.
  bool Flush() override { return ::ftruncate(m_Fd, (off_t)m_Size) == 0; }

private:
  int m_Fd;
  int64_t m_Size = 0;
};

}  // namespace

TEST(ZipLargeTest, SizesAndOffsetsPast4GiB) {
  VirtualZip source;
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  ASSERT_EQ(parser->Parse(&source), 0);
  ICA_Zip* zip = parser->GetZip();
  ASSERT_EQ(zip->GetEntryCount(), 2);
  ICA_ZipEntry* huge = zip->GetEntry("huge.bin");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->GetLength(), kHuge);
  EXPECT_FALSE(huge->IsExcluded());
  EXPECT_EQ(ToString(EntryData(zip->GetEntry("small.xml"))), "<small/>");

  // Copy both and add a new entry, which lands past 4 GiB too.
  ICA_ZipEntry* added = CCA_ZipFactory().CreateZipEntry();
  added->SetName("new.xml");
  ICA_StreamReader* data = ICA_StreamReader::CreateMemoryStreamReader((const uint8_t*)"<new/>", 6);
  ASSERT_EQ(added->SetData(data, 0), 1);
  data->Release();
  zip->AddEntry(added);
  std::string path = ofdkit_test::MakeTempDir() + "/large.zip";
  {
    // The scope closes the file before it is opened again for reading.
    SparseFileWriter writer(path);
    ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(&writer);
    // The source is passed again because the parsed entries' data still lies there, and the parser
    // that holds the model is released only after writing.
    ASSERT_EQ(creator->WriteZip(zip, &source, 0, 0), 1);
    ASSERT_EQ(creator->Finish(), 1);
    creator->Release();
  }
  parser->Release();

  ICA_StreamReader* file = ICA_StreamReader::CreateFileStreamReader(path.c_str());
  ASSERT_NE(file, nullptr);
  parser = CCA_ZipFactory().CreateZipParser();
  ASSERT_EQ(parser->Parse(file), 0);
  EXPECT_EQ(parser->GetZip()->GetEntry("huge.bin")->GetLength(), kHuge);
  // The big entry is checked by its recorded length and CRC; its 4 GiB of zeros are not read back.
  EXPECT_EQ(parser->GetZip()->GetEntry("huge.bin")->GetCRC(), VirtualZip::HugeCrc());
  EXPECT_EQ(ToString(EntryData(parser->GetZip()->GetEntry("small.xml"))), "<small/>");
  EXPECT_EQ(ToString(EntryData(parser->GetZip()->GetEntry("new.xml"))), "<new/>");
  parser->Release();
  file->Release();

  // Python's zipfile reads the output as an independent check, so a mistake shared by the creator
  // and the parser would still show.
  const char* script = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, i.file_size, i.header_offset > 0xFFFFFFFF)
print(z.read('small.xml').decode(), z.read('new.xml').decode())
)PY";
  int status = 0;
  std::string output = RunPython(script, path, &status);
  ASSERT_EQ(status, 0) << output;
  // The big entry starts at offset 0, hence False; the two behind it start past 4 GiB.
  EXPECT_EQ(output, "huge.bin 4294971392 False\nsmall.xml 8 True\nnew.xml 6 True\n<small/> <new/>\n");
  ::unlink(path.c_str());
}
