// The zip layer against real files and independent tools: the corpus, Python's
// zipfile, Info-ZIP's zip and unzip.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ZipTestSupport.h"

using namespace ziptest;

namespace {

// Prints one line per member: name (hex of the stored bytes), CRC, size,
// compressed size, method, and a hash of the raw compressed bytes.
const char* kPythonListing = R"PY(
import sys, zipfile, struct, hashlib
with open(sys.argv[1], 'rb') as f:
    data = f.read()
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    name = i.filename.encode('utf-8') if i.flag_bits & 0x800 else i.orig_filename.encode('cp437')
    start = i.header_offset
    n, m = struct.unpack('<HH', data[start + 26:start + 30])
    raw = data[start + 30 + n + m:start + 30 + n + m + i.compress_size]
    print(name.hex(), i.CRC, i.file_size, i.compress_size, i.compress_type, hashlib.sha1(raw).hexdigest())
bad = z.testzip()
print('testzip', bad)
)PY";

// One row of Python's listing. The fields stand in the order the script prints them after the
// name, so the two must change together. rawHash is the SHA-1 of the compressed bytes, which tells
// a verbatim copy from a recompressed one even when both inflate to the same data.
struct Member {
  uint32_t crc;
  uint64_t size, compressedSize;
  int method;
  std::string rawHash;
};

// Gives two lowercase digits per byte, the form of Python's bytes.hex(), so that keys built on
// both sides compare equal: "a/" becomes "612f". The loop variable is unsigned because a byte such
// as 0xD6 in a signed char would be negative and index before the digit table.
std::string Hex(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Python's view of a zip: members by the hex of their stored name bytes.
std::map<std::string, Member> PythonListing(const std::string& path, std::string* testzip) {
  int status = 0;
  std::string output = RunPython(kPythonListing, path, &status);
  // An ASSERT cannot be used in a function that returns a value, so a failed script is recorded
  // here and its output is still parsed. If the script dies before its last line, testzip keeps
  // the caller's empty string and the later comparison with "None" fails too.
  EXPECT_EQ(status, 0) << output;
  std::map<std::string, Member> members;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    // The closing line is not a member. The word cannot clash with a name, since "t" is not a hex
    // digit. Python reports None when no member has a bad CRC, otherwise the name of the first bad
    // one.
    if (first == "testzip") {
      fields >> *testzip;
      continue;
    }
    Member m;
    fields >> m.crc >> m.size >> m.compressedSize >> m.method >> m.rawHash;
    // Two members with the same name collapse into one, the later winning, so the size of the map
    // equals the entry count just for zips without duplicate names.
    members[first] = m;
  }
  return members;
}

// Nothing here creates subdirectories, so name has to be a plain file name.
std::string TempFile(const std::string& name, const Bytes& bytes) {
  std::string path = ofdkit_test::MakeTempDir() + "/" + name;
  ofdkit_test::WriteFileBytes(path, bytes);
  return path;
}

}  // namespace

// Every corpus file parses, every entry agrees with Python's reading of it,
// and every file entry reads whole with its CRC checked.
TEST(ZipCorpusTest, EveryEntryReadsAndMatchesPython) {
  OFDKIT_REQUIRE_CORPUS();
  for (const std::string& path : ofdkit_test::CorpusFiles()) {
    SCOPED_TRACE(path);
    // ParsedZip copies the bytes before it opens a stream over them, so passing a temporary is
    // fine.
    ParsedZip zip(ofdkit_test::ReadFileBytes(path));
    ASSERT_EQ(zip.Result(), 0);
    std::string testzip;
    std::map<std::string, Member> python = PythonListing(path, &testzip);
    EXPECT_EQ(testzip, "None");
    // The loop below looks up the library's entries in Python's map but not the other way round.
    // Equal counts are what reveal a member that the library missed.
    ASSERT_EQ(zip.Zip()->GetEntryCount(), (int)python.size());
    int files = 0;
    __CA_POSITION* position = zip.Zip()->GetStartPosition();
    while (position) {
      CCA_String name;
      // This call fills in name and also has to move position on, as nothing else in the loop
      // does; a null position ends the walk.
      ICA_ZipEntry* entry = zip.Zip()->GetNextEntry(position, name);
      ASSERT_NE(entry, nullptr);
      SCOPED_TRACE(name.c_str());
      // The key is made from the name's bytes as the library reports them, while Python's key
      // holds the stored bytes. A name that the library converts from another encoding would
      // therefore not be found here.
      auto it = python.find(Hex(name.ToStdString()));
      ASSERT_NE(it, python.end());
      EXPECT_EQ(entry->GetCRC(), it->second.crc);
      EXPECT_EQ(entry->GetLength(), it->second.size);
      EXPECT_EQ(entry->GetCompressedLength(), it->second.compressedSize);
      EXPECT_EQ(entry->GetMethod(), it->second.method);
      bool directory = name[name.GetLength() - 1] == '/';
      EXPECT_EQ(entry->IsExcluded() != 0, directory);
      // Directories leave before the data check and before the counter, so files counts just the
      // entries whose data was read.
      if (directory) continue;
      bool ok = false;
      Bytes data = EntryData(entry, &ok);
      ASSERT_TRUE(ok);
      EXPECT_EQ(data.size(), it->second.size);
      // The CRC is computed afresh from the inflated bytes, so this checks the data itself,
      // whereas the earlier comparison checks the recorded value.
      EXPECT_EQ(Crc(data), it->second.crc);
      files++;
    }
    // Without this, a zip that held nothing but directories would pass without a single byte being
    // read.
    EXPECT_GT(files, 0);
  }
}

TEST(ZipCorpusTest, NonAsciiNamesLookUp) {
  OFDKIT_REQUIRE_CORPUS();
  std::string path = ofdkit_test::CorpusDir() + "/c042.ofd";
  ParsedZip zip(ofdkit_test::ReadFileBytes(path));
  ASSERT_EQ(zip.Result(), 0);
  ICA_ZipEntry* entry = zip.Entry("Doc_0/Res/这是一个中文目录/数据文件.txt");
  ASSERT_NE(entry, nullptr);
  bool ok = false;
  // The returned bytes are dropped because an empty result could also mean an empty file; ok is
  // what tells a failed read apart.
  EntryData(entry, &ok);
  EXPECT_TRUE(ok);
  // A directory is found under its full name, trailing slash included.
  EXPECT_NE(zip.Entry("Doc_0/Res/这是一个中文目录/"), nullptr);
}

// A package opened from memory, with one entry replaced, one removed and one
// added, is written and reopened: the untouched entries keep their compressed
// bytes, method and CRC exactly (no recompression), as Python sees them.
TEST(ZipCorpusTest, RewriteKeepsUnchangedEntriesByteForByte) {
  OFDKIT_REQUIRE_CORPUS();
  for (const char* file : {"c007.ofd", "c017.ofd", "c026.ofd", "c042.ofd"}) {
    SCOPED_TRACE(file);
    std::string path = ofdkit_test::CorpusDir() + "/" + file;
    ParsedZip zip(ofdkit_test::ReadFileBytes(path));
    ASSERT_EQ(zip.Result(), 0);
    ICA_Zip* model = zip.Zip();
    // Both entries must exist beforehand: the first is dereferenced below, and the count
    // comparison after writing relies on the second really being removed.
    ASSERT_NE(model->GetEntry("OFD.xml"), nullptr);
    ASSERT_NE(model->GetEntry("Doc_0/Document.xml"), nullptr);

    Bytes replacement = ToBytes("<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"/>");
    ICA_StreamReader* data = ICA_StreamReader::CreateMemoryStreamReader(replacement.data(), replacement.size());
    ASSERT_EQ(model->GetEntry("OFD.xml")->SetData(data, 0), 1);
    data->Release();
    ASSERT_EQ(model->RemoveEntry("Doc_0/Document.xml"), 1);
    ICA_ZipEntry* added = CCA_ZipFactory().CreateZipEntry();
    added->SetName("Doc_0/Added/新.xml");
    added->SetMethod(CA_ZIP_DEFLATE);
    Bytes addedData = MakeXml(5000);
    data = ICA_StreamReader::CreateMemoryStreamReader(addedData.data(), addedData.size());
    ASSERT_EQ(added->SetData(data, 0), 1);
    data->Release();
    // The test does not release the added entry; once AddEntry has succeeded it is left to the
    // model.
    ASSERT_EQ(model->AddEntry(added), 1);

    // The original stream is passed as the source for entries that were not changed, so zip has to
    // stay alive until the write is done. An empty result means that WriteZip or Finish failed.
    Bytes written = WriteModel(model, zip.Stream());
    ASSERT_FALSE(written.empty());
    std::string outPath = TempFile("out.ofd", written);
    std::string testzip, ignored;
    // This lists the file on disk, which the edits to the model have not touched, so it is a true
    // picture of the state before.
    std::map<std::string, Member> before = PythonListing(path, &ignored);
    std::map<std::string, Member> after = PythonListing(outPath, &testzip);
    EXPECT_EQ(testzip, "None");
    // One entry went and one came, and the replaced one kept its name, so the counts balance.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.count(Hex("Doc_0/Document.xml")), 0u);
    for (const auto& [name, member] : before) {
      if (name == Hex("OFD.xml") || name == Hex("Doc_0/Document.xml")) continue;
      SCOPED_TRACE(name);
      auto it = after.find(name);
      ASSERT_NE(it, after.end());
      // This is the check that catches recompression: deflating again with other settings would
      // leave the CRC equal but change these bytes.
      EXPECT_EQ(it->second.rawHash, member.rawHash);
      EXPECT_EQ(it->second.method, member.method);
      EXPECT_EQ(it->second.crc, member.crc);
    }
    // If the entry were missing, the map would insert a zeroed Member with method 0, so the check
    // would still fail.
    EXPECT_EQ(after[Hex("OFD.xml")].method, 8);

    ParsedZip reopened(written);
    ASSERT_EQ(reopened.Result(), 0);
    EXPECT_EQ(EntryData(reopened.Entry("OFD.xml")), replacement);
    EXPECT_EQ(EntryData(reopened.Entry("Doc_0/Added/新.xml")), addedData);
    EXPECT_EQ(reopened.Entry("Doc_0/Document.xml"), nullptr);
  }
}

namespace {

// A model with the kinds of entries a package holds: deflated and stored
// parts, an empty part, a directory, a non-ASCII name.
struct SampleModel {
  // Expected contents by name, for comparison with what unzip extracts. The directory entry is
  // left out, as it has no bytes to compare.
  std::map<std::string, Bytes> files;
  // Created before the constructor body runs, so Add can use it there; the destructor releases it.
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();

  SampleModel() {
    // MakeXml cuts its text to exactly the size asked for, so these sizes reappear in the lines
    // expected from Python. Change both together.
    Add("OFD.xml", MakeXml(3000), CA_ZIP_DEFLATE);
    Add("Doc_0/Pages/Page_0/Content.xml", MakeXml(400000, 7), CA_ZIP_DEFLATE);
    Add("Doc_0/Res/image.png", MakeXml(20000, 3), CA_ZIP_STORED);
    Add("Doc_0/Res/empty.xml", Bytes(), CA_ZIP_DEFLATE);
    Add("Doc_0/Res/字体/宋体.ttf", MakeXml(7000, 9), CA_ZIP_DEFLATE);
    // Added without data or a method, and directly rather than through Add, which would list it in
    // files and give it a data reader.
    ICA_ZipEntry* dir = CCA_ZipFactory().CreateZipEntry();
    dir->SetName("Doc_0/Res/");
    zip->AddEntry(dir);
  }
  ~SampleModel() { zip->Release(); }

  void Add(const std::string& name, const Bytes& data, int method) {
    EXPECT_EQ(zip->AddEntry(NewEntry(name, data, method)), 1);
    files[name] = data;
  }
};

const char* kPythonCheckContents = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    print(i.filename, i.compress_type, i.flag_bits & 0x800, len(z.read(i)))
)PY";

}  // namespace

// Zips the creator writes pass two independent readers.
TEST(ZipCreatorToolsTest, OutputPassesUnzipAndPython) {
  SampleModel sample;
  // No source stream is needed, as no entry here comes from a parsed zip.
  Bytes written = WriteModel(sample.zip, nullptr);
  ASSERT_FALSE(written.empty());
  std::string path = TempFile("made.zip", written);

  std::string output;
  EXPECT_EQ(ofdkit_test::RunCommand("unzip -t " + ShellQuote(path) + " 2>&1", &output), 0) << output;
  EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;

  int status = 0;
  output = RunPython(kPythonCheckContents, path, &status);
  ASSERT_EQ(status, 0) << output;
  // The columns are name, method, UTF-8 name flag and inflated size: deflated, flag clear, 3000
  // bytes.
  EXPECT_NE(output.find("OFD.xml 8 0 3000\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Doc_0/Res/image.png 0 0 20000\n"), std::string::npos) << output;
  // Just the name is checked, which leaves open the method used for an empty part.
  EXPECT_NE(output.find("Doc_0/Res/empty.xml"), std::string::npos) << output;
  // 2048 is 0x800, the flag that marks a UTF-8 name. It is expected here and not on the ASCII
  // names above.
  EXPECT_NE(output.find("Doc_0/Res/字体/宋体.ttf 8 2048 7000\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Doc_0/Res/ 0 0 0\n"), std::string::npos) << output;

  // unzip extracts the same bytes.
  std::string dir = ofdkit_test::MakeTempDir();
  // The shell changes directory before unzip opens the archive, so path has to be absolute.
  ASSERT_EQ(ofdkit_test::RunCommand("cd " + ShellQuote(dir) + " && unzip -q " + ShellQuote(path) + " 2>&1", &output), 0)
      << output;
  for (const auto& [name, data] : sample.files) EXPECT_EQ(ofdkit_test::ReadFileBytes(dir + "/" + name), data) << name;
}

// Zips made by Info-ZIP (including streamed input, which uses data
// descriptors) and by Python read back with the right contents.
TEST(ZipCreatorToolsTest, ReadsZipsMadeByOtherTools) {
  std::string dir = ofdkit_test::MakeTempDir();
  Bytes big = MakeXml(300000, 5);
  Bytes small = ToBytes("<a/>");
  ofdkit_test::WriteFileBytes(dir + "/big.xml", big);
  ofdkit_test::RunCommand("mkdir -p " + ShellQuote(dir + "/sub"));
  ofdkit_test::WriteFileBytes(dir + "/sub/small.xml", small);
  std::string output;
  // Makes three archives from the same input: a recursive one with a directory entry, an
  // uncompressed one, and one fed through a pipe. The && chain stops at the first command that
  // fails.
  ASSERT_EQ(ofdkit_test::RunCommand("cd " + ShellQuote(dir) + " && zip -q -r info.zip big.xml sub && zip -q -0 stored.zip big.xml" +
                                        " && cat big.xml | zip -q piped.zip - 2>&1",
                                    &output),
            0)
      << output;
  {
    ParsedZip zip(ofdkit_test::ReadFileBytes(dir + "/info.zip"));
    ASSERT_EQ(zip.Result(), 0);
    EXPECT_EQ(EntryData(zip.Entry("big.xml")), big);
    EXPECT_EQ(EntryData(zip.Entry("sub/small.xml")), small);
    ASSERT_NE(zip.Entry("sub/"), nullptr);
    EXPECT_TRUE(zip.Entry("sub/")->IsExcluded());
  }
  {
    ParsedZip zip(ofdkit_test::ReadFileBytes(dir + "/stored.zip"));
    ASSERT_EQ(zip.Result(), 0);
    EXPECT_EQ(zip.Entry("big.xml")->GetMethod(), CA_ZIP_STORED);
    EXPECT_EQ(EntryData(zip.Entry("big.xml")), big);
  }
  {
    ParsedZip zip(ofdkit_test::ReadFileBytes(dir + "/piped.zip"));
    ASSERT_EQ(zip.Result(), 0);
    // Input read from standard input has no file name, so zip calls the member "-".
    EXPECT_EQ(EntryData(zip.Entry("-")), big);
  }

  // Python: an unseekable output forces data descriptors; force_zip64 puts
  // ZIP64 extras in the local headers; a comment ends the file.
  const char* script = R"PY(
import sys, zipfile, io
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(sys.argv[1], 'wb') as f:
    with zipfile.ZipFile(Unseekable(f), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('streamed.xml', b'<s>' * 5000)
        z.writestr('stored.bin', b'\x00\x01' * 300, compress_type=zipfile.ZIP_STORED)
        with z.open('forced.xml', 'w', force_zip64=True) as e:
            e.write(b'<f/>' * 1000)
        z.comment = b'made by python PK\x05\x06 with a fake record'
)PY";
  int status = 0;
  output = RunPython(script, dir + "/python.zip", &status);
  ASSERT_EQ(status, 0) << output;
  ParsedZip zip(ofdkit_test::ReadFileBytes(dir + "/python.zip"));
  // The comment holds the signature of an end record, and a search backwards from the end of the
  // file meets it before the real one. Parsing succeeds only if that false match is passed over.
  ASSERT_EQ(zip.Result(), 0);
  std::string streamed, forced;
  for (int i = 0; i < 5000; ++i) streamed += "<s>";
  for (int i = 0; i < 1000; ++i) forced += "<f/>";
  EXPECT_EQ(ToString(EntryData(zip.Entry("streamed.xml"))), streamed);
  // Two bytes written 300 times.
  EXPECT_EQ(EntryData(zip.Entry("stored.bin")).size(), 600u);
  EXPECT_EQ(ToString(EntryData(zip.Entry("forced.xml"))), forced);
}

// Past 65535 entries the counts live only in the ZIP64 end records, both in
// what Python writes and in what the creator writes.
TEST(ZipCreatorToolsTest, Zip64EntryCounts) {
  std::string dir = ofdkit_test::MakeTempDir();
  const char* script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for i in range(70000):
        z.writestr('e/%d' % i, b'%d' % i)
)PY";
  int status = 0;
  std::string output = RunPython(script, dir + "/many.zip", &status);
  ASSERT_EQ(status, 0) << output;
  ParsedZip zip(ofdkit_test::ReadFileBytes(dir + "/many.zip"));
  ASSERT_EQ(zip.Result(), 0);
  // The count field of the classic end record has 16 bits. Cut to that width, 70000 would read as
  // 4464.
  ASSERT_EQ(zip.Zip()->GetEntryCount(), 70000);
  // Each member holds its own number, so the last and first ones show that the offsets are right
  // at both ends of the directory.
  EXPECT_EQ(ToString(EntryData(zip.Entry("e/69999"))), "69999");
  EXPECT_EQ(ToString(EntryData(zip.Entry("e/0"))), "0");

  Bytes written = WriteModel(zip.Zip(), zip.Stream());
  ASSERT_FALSE(written.empty());
  std::string path = TempFile("again.zip", written);
  const char* check = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
print(len(names), z.read('e/12345').decode(), z.read('e/69999').decode())
)PY";
  output = RunPython(check, path, &status);
  ASSERT_EQ(status, 0) << output;
  // Python checks the count and two members of the rewritten zip, one of them from the middle;
  // unzip then tests them all.
  EXPECT_EQ(output, "70000 12345 69999\n");
  EXPECT_EQ(ofdkit_test::RunCommand("unzip -tqq " + ShellQuote(path) + " 2>&1", &output), 0) << output;
  ParsedZip reopened(written);
  ASSERT_EQ(reopened.Result(), 0);
  EXPECT_EQ(reopened.Zip()->GetEntryCount(), 70000);
}

// Entries copied from a parsed zip keep their stored name bytes and flag:
// a GB18030 name stays GB18030 for other readers.
TEST(ZipCreatorToolsTest, CopiedNamesKeepTheirBytes) {
  RawZip raw;
  std::string gbName = "\xD6\xD0\xCE\xC4/\xCA\xFD\xBE\xDD.xml";  // 中文/数据.xml in GB18030
  // The entry's flags stay 0, so nothing in the zip marks the name as UTF-8.
  raw.Add(gbName, ToBytes("<gb/>"));
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);
  // The lookup uses the readable name, so the parser must have decoded the stored bytes.
  ASSERT_NE(zip.Entry("中文/数据.xml"), nullptr);
  Bytes written = WriteModel(zip.Zip(), zip.Stream());
  std::string testzip;
  std::map<std::string, Member> members = PythonListing(TempFile("gb.zip", written), &testzip);
  EXPECT_EQ(testzip, "None");
  // With the UTF-8 flag clear, Python's listing gives back the stored bytes. Had the writer
  // converted the name, its first character would be E4 B8 AD instead of D6 D0 and this key would
  // be missing.
  EXPECT_EQ(members.count(Hex(gbName)), 1u);
}

// New entries are dated when made (or given data); copied ones keep the date
// of their record (here none, as RawZip writes zeros).
TEST(ZipCreatorToolsTest, NewEntriesAreDatedNowCopiedOnesKeepTheirDate) {
  RawZip raw;
  raw.Add("old.xml", ToBytes("<old/>"));
  ParsedZip zip(raw.Build());
  ASSERT_EQ(zip.Result(), 0);
  // This entry is given no data, so its date can come just from its creation; new.xml below covers
  // an entry with data.
  ICA_ZipEntry* empty = CCA_ZipFactory().CreateZipEntry();
  empty->SetName("empty/");
  ASSERT_EQ(zip.Zip()->AddEntry(empty), 1);
  ASSERT_EQ(zip.Zip()->AddEntry(NewEntry("new.xml", ToBytes("<new/>"))), 1);
  Bytes written = WriteModel(zip.Zip(), zip.Stream());
  ASSERT_FALSE(written.empty());
  const char* script = R"PY(
import sys, zipfile, datetime
now = datetime.datetime.now()
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    made = datetime.datetime(*i.date_time) if i.date_time[1] else None
    print(i.filename, 'none' if made is None else 'now' if abs((now - made).total_seconds()) < 3600 else made)
)PY";
  int status = 0;
  std::string output = RunPython(script, TempFile("dated.zip", written), &status);
  ASSERT_EQ(status, 0) << output;
  // A zero date has month 0, which the script prints as none. Anything within an hour of Python's
  // local time counts as now, which leaves room for slow runs. The exact text also fixes the
  // order: the parsed entry first, then the added ones in the order they were added.
  EXPECT_EQ(output, "old.xml none\nempty/ now\nnew.xml now\n");
}
