/*
 * Checks the stream readers and writers over files and memory, plus minimal classes that implement
 * the two interfaces themselves. Pattern makes reproducible content, and ExpectReaderBehaviour
 * runs one sequence of reads and seeks over it, so file and memory readers are held to the same
 * contract. StreamTest adds a temporary folder for tests that touch the disk; MemoryStreamTest
 * needs none. Streams are mostly held in release pointers, and several tests rely on the moment of
 * release to close a file or free a block.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/core/CA_ReleasePtr.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "support/TestSupport.h"

namespace {

// Multiplying by the odd number 131 gives 256 different bytes in a row, and the shifted term
// changes each following run. Bytes 0, 1 and 2 are 0, 131 and 6, while byte 256 is 1 instead of 0
// again, so a read displaced by a block of 256 is noticed. The sequence repeats after 65536 bytes.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = (uint8_t)(i * 131 + (i >> 8));
  return bytes;
}

using ReaderPtr = CA_ReleasePtr<ICA_StreamReader>;
using WriterPtr = CA_ReleasePtr<ICA_StreamWriter>;

// The behaviour every reader shares, checked over the given content.
void ExpectReaderBehaviour(ICA_StreamReader* reader, const std::vector<uint8_t>& content) {
  // Expects a fresh reader at position 0 and at least 600 bytes of content, since 100 bytes are
  // read from offset 500. A null reader ends the helper here, before it is used. The reader is
  // left at the end of its content.
  ASSERT_NE(reader, nullptr);
  int64_t size = (int64_t)content.size();
  EXPECT_EQ(reader->GetSize(), size);
  EXPECT_EQ(reader->GetPosition(), 0);

  std::vector<uint8_t> head(10);
  EXPECT_EQ(reader->ReadBlock(head.data(), head.size()), 10u);
  EXPECT_EQ(std::memcmp(head.data(), content.data(), 10), 0);
  EXPECT_EQ(reader->GetPosition(), 10);

  // A positional read leaves the position alone.
  std::vector<uint8_t> middle(100);
  EXPECT_EQ(reader->ReadBlockAt(middle.data(), 500, middle.size()), 100u);
  EXPECT_EQ(std::memcmp(middle.data(), content.data() + 500, 100), 0);
  EXPECT_EQ(reader->GetPosition(), 10);

  // Reads are cut at the end.
  std::vector<uint8_t> tail(64);
  EXPECT_EQ(reader->ReadBlockAt(tail.data(), size - 5, tail.size()), 5u);
  EXPECT_EQ(std::memcmp(tail.data(), content.data() + size - 5, 5), 0);
  EXPECT_EQ(reader->ReadBlockAt(tail.data(), size, 1), 0u);
  EXPECT_EQ(reader->ReadBlockAt(tail.data(), -1, 1), 0u);
  // With an offset this large, adding the length would overflow int64_t; the read must simply
  // return 0.
  EXPECT_EQ(reader->ReadBlockAt(tail.data(), INT64_MAX, 1), 0u);

  // Three bytes remain, so a request for 64 returns 3 and moves the position by 3, not by 64. The
  // next read returns 0.
  EXPECT_TRUE(reader->SetPosition(size - 3));
  EXPECT_EQ(reader->ReadBlock(tail.data(), tail.size()), 3u);
  EXPECT_EQ(reader->GetPosition(), size);
  EXPECT_EQ(reader->ReadBlock(tail.data(), tail.size()), 0u);
  EXPECT_TRUE(reader->SetPosition(size));
  // The end itself is a valid position, one past it is not. A refused move leaves the position
  // where it was, which the check below confirms.
  EXPECT_FALSE(reader->SetPosition(size + 1));
  EXPECT_FALSE(reader->SetPosition(-1));
  EXPECT_EQ(reader->GetPosition(), size);

  EXPECT_TRUE(reader->SetPosition(0));
  // Ten spare bytes let the read ask for more than exists, so the returned count shows where the
  // reader stopped.
  std::vector<uint8_t> all(content.size() + 10);
  EXPECT_EQ(reader->ReadBlock(all.data(), all.size()), content.size());
  all.resize(content.size());
  EXPECT_EQ(all, content);
}

// GoogleTest builds a new fixture object for each test, and SetUp gives it its own folder, so file
// names may repeat between tests.
class StreamTest : public ::testing::Test {
protected:
  void SetUp() override { dir_ = ofdkit_test::MakeTempDir(); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(StreamTest, FileReaderReadsInPlace) {
  std::vector<uint8_t> content = Pattern(5000);
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("data.bin"), content));
  ReaderPtr reader(ICA_StreamReader::CreateFileStreamReader(Path("data.bin").c_str()));
  ExpectReaderBehaviour(reader.get(), content);
  // A file reader offers no pointer to its bytes; callers must be ready for null and use the read
  // calls.
  EXPECT_EQ(reader->GetData(), nullptr);
}

TEST_F(StreamTest, FileReaderRefusesWhatIsNotAReadableFile) {
  EXPECT_EQ(ICA_StreamReader::CreateFileStreamReader(Path("missing.bin").c_str()), nullptr);
  EXPECT_EQ(ICA_StreamReader::CreateFileStreamReader(dir_.c_str()), nullptr);
  EXPECT_EQ(ICA_StreamReader::CreateFileStreamReader(""), nullptr);
  // The casts choose between the narrow and wide overloads; a bare nullptr would be ambiguous.
  EXPECT_EQ(ICA_StreamReader::CreateFileStreamReader(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(ICA_StreamReader::CreateFileStreamReader(static_cast<const wchar_t*>(nullptr)), nullptr);
  // An unpaired surrogate is not valid text, and creation must end in null like the other cases.
  const wchar_t lone[] = {L'a', 0xD800, 0};
  EXPECT_EQ(ICA_StreamReader::CreateFileStreamReader(lone), nullptr);
}

TEST_F(StreamTest, FileReaderOfEmptyFile) {
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("empty.bin"), {}));
  ReaderPtr reader(ICA_StreamReader::CreateFileStreamReader(Path("empty.bin").c_str()));
  ASSERT_NE(reader, nullptr);
  uint8_t byte;
  EXPECT_EQ(reader->GetSize(), 0);
  EXPECT_EQ(reader->ReadBlock(&byte, 1), 0u);
  // In an empty file position 0 is both start and end, so moving there succeeds while 1 is already
  // out of range.
  EXPECT_TRUE(reader->SetPosition(0));
  EXPECT_FALSE(reader->SetPosition(1));
}

TEST_F(StreamTest, WidePathsReachNonAsciiNames) {
  // The same file name is spelled twice, as wide characters and as UTF-8 bytes. Writing through
  // one and reading through the other proves that both reach one file.
  std::wstring wideName = CCA_StringConverter::local_to_unicode(dir_.c_str()).ToStdWString() + L"/\x6587\x6863.ofd";
  std::string narrowName = Path("\xE6\x96\x87\xE6\xA1\xA3.ofd");
  {
    // No Flush is called: the writer is released at the closing brace, and that must put the four
    // bytes into the file before it is read below.
    WriterPtr writer(ICA_StreamWriter::CreateFileStreamWriter(wideName.c_str()));
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->WriteBlock("wide", 4));
    EXPECT_EQ(writer->GetFilePath(), wideName.c_str());
  }
  EXPECT_EQ(ofdkit_test::ReadFileBytes(narrowName), std::vector<uint8_t>({'w', 'i', 'd', 'e'}));
  ReaderPtr reader(ICA_StreamReader::CreateFileStreamReader(wideName.c_str()));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetSize(), 4);
}

TEST_F(StreamTest, FileReaderPositionalReadsFromManyThreads) {
  std::vector<uint8_t> content = Pattern(1 << 20);
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("big.bin"), content));
  ReaderPtr reader(ICA_StreamReader::CreateFileStreamReader(Path("big.bin").c_str()));
  ASSERT_NE(reader, nullptr);
  // Threads count mismatches here instead of asserting, and the total is checked once they have
  // all been joined.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // The reader is shared, but each thread owns its buffer, so a wrong byte points to
      // interference inside the reader.
      std::vector<uint8_t> chunk(4093);
      for (int i = 0; i < 300; ++i) {
        // The modulo keeps the whole chunk inside the file: 1048576 - 4093 = 1044483. For t = 0
        // and i = 10 the product 1047290 wraps to offset 2807.
        int64_t offset = ((int64_t)(t * 7919 + i * 104729)) % (int64_t)(content.size() - chunk.size());
        size_t got = reader->ReadBlockAt(chunk.data(), offset, chunk.size());
        if (got != chunk.size() || std::memcmp(chunk.data(), content.data() + offset, got) != 0) ++mismatches;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // The shared position is still 0 after 2400 positional reads.
  EXPECT_EQ(reader->GetPosition(), 0);
}

TEST(MemoryStreamTest, ReaderOverCallerBytesDoesNotCopy) {
  std::vector<uint8_t> content = Pattern(2000);
  ReaderPtr reader(ICA_StreamReader::CreateMemoryStreamReader(content.data(), content.size()));
  ExpectReaderBehaviour(reader.get(), content);
  EXPECT_EQ(reader->GetData(), content.data());
  // Changing the caller's byte must show through the reader, which proves that it looks at the
  // original storage. The caller therefore has to keep the bytes alive; here content is declared
  // before the reader and destroyed after it.
  content[0] ^= 0xFF;
  uint8_t first;
  EXPECT_EQ(reader->ReadBlockAt(&first, 0, 1), 1u);
  EXPECT_EQ(first, content[0]);
}

TEST(MemoryStreamTest, ReaderTakesOverAnAllocatedBlock) {
  std::vector<uint8_t> content = Pattern(3000);
  // The block comes from the library's allocator because the reader will be the one to free it.
  // Passing true below hands it over, and the test must not free it itself.
  auto* block = static_cast<uint8_t*>(CA_AllocMemory(content.size()));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, content.data(), content.size());
  // The sanitizer build reports the block as leaked or freed twice if the
  // reader does not free it exactly once.
  ReaderPtr reader(ICA_StreamReader::CreateMemoryStreamReader(block, content.size(), true));
  ExpectReaderBehaviour(reader.get(), content);
  EXPECT_EQ(reader->GetData(), block);
}

TEST(MemoryStreamTest, EmptyAndInvalidReaders) {
  // Null is accepted when the size is 0, but refused with a size of 10 further down, where there
  // would be nothing to read.
  ReaderPtr empty(ICA_StreamReader::CreateMemoryStreamReader(nullptr, 0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0);
  EXPECT_NE(empty->GetData(), nullptr) << "a memory reader always holds its bytes in memory";
  uint8_t byte;
  EXPECT_EQ(empty->ReadBlock(&byte, 1), 0u);
  EXPECT_EQ(ICA_StreamReader::CreateMemoryStreamReader(nullptr, 10), nullptr);
}

TEST_F(StreamTest, FileWriterCreatesTruncatesAndFlushes) {
  std::string path = Path("out.bin");
  // Older, longer content is put in place first, so that leftovers would be visible after the file
  // is opened for writing.
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(path, Pattern(10000)));
  WriterPtr writer(ICA_StreamWriter::CreateFileStreamWriter(path.c_str(), 0));
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->GetBuffer(), nullptr);
  EXPECT_EQ(writer->GetFilePath(), CCA_StringConverter::local_to_unicode(path.c_str()));
  // Truncation happens on creation, before anything is written.
  EXPECT_EQ(ofdkit_test::ReadFileBytes(path).size(), 0u) << "option 0 truncates";
  std::vector<uint8_t> content = Pattern(70000);
  // Two writes of very different size, 1000 and 69000 bytes, must join without a gap.
  EXPECT_TRUE(writer->WriteBlock(content.data(), 1000));
  EXPECT_TRUE(writer->WriteBlock(content.data() + 1000, content.size() - 1000));
  EXPECT_TRUE(writer->WriteBlock(nullptr, 0));
  // Null is acceptable for zero bytes only. The refused call must not count towards the size,
  // which stays 70000.
  EXPECT_FALSE(writer->WriteBlock(nullptr, 1));
  EXPECT_EQ(writer->GetSize(), 70000);
  EXPECT_TRUE(writer->Flush());
  // Flushed bytes are in the file while the writer is still open.
  EXPECT_EQ(ofdkit_test::ReadFileBytes(path), content);
  writer.reset();
  EXPECT_EQ(ofdkit_test::ReadFileBytes(path), content);
}

// A missing parent folder is not created, and an existing folder cannot be opened as a file.
TEST_F(StreamTest, FileWriterFailsWhereNoFileCanBeMade) {
  EXPECT_EQ(ICA_StreamWriter::CreateFileStreamWriter(Path("no/such/dir/out.bin").c_str()), nullptr);
  EXPECT_EQ(ICA_StreamWriter::CreateFileStreamWriter(dir_.c_str()), nullptr);
  EXPECT_EQ(ICA_StreamWriter::CreateFileStreamWriter(""), nullptr);
  EXPECT_EQ(ICA_StreamWriter::CreateFileStreamWriter(static_cast<const wchar_t*>(nullptr)), nullptr);
}

// On Linux /dev/full opens normally but answers writes with "no space left", which gives a write
// error without filling a disk.
TEST_F(StreamTest, FileWriterReportsAFullDevice) {
  struct stat info;
  if (stat("/dev/full", &info) != 0) GTEST_SKIP() << "/dev/full is not available";
  WriterPtr writer(ICA_StreamWriter::CreateFileStreamWriter("/dev/full"));
  ASSERT_NE(writer, nullptr);
  std::vector<uint8_t> content = Pattern(1 << 16);
  // Buffered writes may seem to succeed; the failure must show by the flush.
  bool written = writer->WriteBlock(content.data(), content.size());
  bool flushed = writer->Flush();
  // Either call may report the error, depending on buffering, but they must not both succeed.
  EXPECT_FALSE(written && flushed);
  // The error sticks: a later Flush with nothing new to write must still fail.
  EXPECT_FALSE(writer->Flush());
}

TEST(MemoryStreamTest, WriterGrowsAndExposesItsBytes) {
  WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter());
  ASSERT_NE(writer, nullptr);
  EXPECT_NE(writer->GetBuffer(), nullptr) << "callers tell memory writers by their buffer";
  EXPECT_EQ(writer->GetSize(), 0);
  EXPECT_TRUE(writer->GetFilePath().IsEmpty());
  std::vector<uint8_t> content = Pattern(100000);
  // Chunks of 999 do not divide 100000, so the last write carries the remaining 100 bytes. The
  // many small writes force the buffer to grow while its earlier content has to be kept.
  for (size_t at = 0; at < content.size(); at += 999)
    ASSERT_TRUE(writer->WriteBlock(content.data() + at, std::min<size_t>(999, content.size() - at)));
  EXPECT_TRUE(writer->Flush());
  ASSERT_EQ(writer->GetSize(), (int64_t)content.size());
  EXPECT_EQ(std::memcmp(writer->GetBuffer(), content.data(), content.size()), 0);
}

TEST(MemoryStreamTest, WriterCopiesItsOwnBytesAcrossGrowth) {
  // Starting with room for 4 bytes, five doublings take the size from 4 to 128, which is the 32
  // copies of "abcd" built below. Releasing the old block before copying from it would corrupt the
  // result.
  WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter(4));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->WriteBlock("abcd", 4));
  // Each write needs a larger block; its source is the block being replaced.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(writer->WriteBlock(writer->GetBuffer(), (size_t)writer->GetSize()));
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "abcd";
  ASSERT_EQ(writer->GetSize(), (int64_t)expected.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(writer->GetBuffer()), expected.size()), expected);
}

TEST(MemoryStreamTest, WriterKeepsItsBytesWhenGrowthFails) {
  // Room for 16 bytes is reserved: 10 and then 2 more fit without an allocation, while another
  // 1000 do not.
  WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter(16));
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->WriteBlock("0123456789", 10));
  std::vector<uint8_t> big = Pattern(1000);
  {
    CA_ScopedAllocationFailure fail(0);
    EXPECT_TRUE(writer->WriteBlock("ab", 2)) << "fits in the reserved capacity";
    EXPECT_FALSE(writer->WriteBlock(big.data(), big.size()));
    // The initial reservation is made on creation, so its failure gives a null writer rather than
    // one that fails later.
    EXPECT_EQ(ICA_StreamWriter::CreateMemoryStreamWriter(4194304), nullptr);
  }
  EXPECT_EQ(writer->GetSize(), 12);
  EXPECT_EQ(std::memcmp(writer->GetBuffer(), "0123456789ab", 12), 0);
  // A failed write does not disable the writer. The same block is accepted once memory is
  // available, giving 12 + 1000 bytes.
  EXPECT_TRUE(writer->WriteBlock(big.data(), big.size()));
  EXPECT_EQ(writer->GetSize(), 1012);
}

// Hosts implement the interfaces too: their classes must link against the
// library's destructors and inherit the defaults of the optional slots.
class HostReader : public ICA_StreamReader {
public:
  // The object deletes itself, so it must be created with new and not used after Release.
  void Release() override { delete this; }
  int64_t GetSize() override { return 0; }
  int64_t GetPosition() override { return 0; }
  bool SetPosition(int64_t) override { return true; }
  size_t ReadBlock(void*, size_t) override { return 0; }
  size_t ReadBlockAt(void*, int64_t, size_t) override { return 0; }
};

// GetBuffer and GetFilePath are left out on purpose; the test below expects null and an empty path
// from the base class.
class HostWriter : public ICA_StreamWriter {
public:
  void Release() override { delete this; }
  bool WriteBlock(const void*, size_t) override { return true; }
  int64_t GetSize() override { return 0; }
  bool Flush() override { return true; }
};

TEST(HostStreamTest, HostClassesInheritTheOptionalSlots) {
  // Held through base pointers, so the calls below go through the virtual interface as the
  // library's own calls would.
  ICA_StreamReader* reader = new HostReader;
  ICA_StreamWriter* writer = new HostWriter;
  EXPECT_EQ(reader->GetData(), nullptr);
  EXPECT_EQ(writer->GetBuffer(), nullptr);
  EXPECT_TRUE(writer->GetFilePath().IsEmpty());
  reader->Release();
  writer->Release();
}

}  // namespace
