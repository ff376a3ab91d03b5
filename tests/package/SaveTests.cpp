// Saving a package: in place, to another file, to streams; the modified
// state, the log trace, the refusals and the failures that must leave the
// package file as it was.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/SaveTestSupport.h"
#include "support/HostStreams.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using namespace ofdkit_test;

namespace {

const char kDocumentXml[] =
    "<?xml version=\"1.0\"?><ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData>"
    "<ofd:MaxUnitID>1</ofd:MaxUnitID></ofd:CommonData><ofd:Pages/></ofd:Document>";

std::vector<ZipFixtureEntry> SampleEntries() {
  std::string image(3000, '\0');
  // Gives varied bytes that are the same on every run: byte 1 is 7919 >> 3 = 989, of which the low
  // eight bits, 221, are kept. Tests can therefore call SampleEntries() again to get the expected
  // content.
  for (size_t i = 0; i < image.size(); ++i) image[i] = char((i * 7919) >> 3);
  // The order is relied on: several tests take the image as element 2.
  return {{"OFD.xml", MakeOFDXml(1)},
          {"Doc_0/Document.xml", kDocumentXml},
          {"Doc_0/Res/image.bin", image, 0},
          {"Doc_0/Pages/Page_0/Content.xml", std::string(2000, 'c') + "<ofd:Page/>"}};
}

CCA_WString Wide(const std::string& path) { return CCA_WString::FromUTF8(path.c_str()); }

// A package file in a fresh folder, opened.
struct SavedPackage {
  // The members are initialised in the order they are declared, and each step needs the earlier
  // ones: the folder, the file in it, the copy of its bytes, then the package opened on it. Moving
  // a member breaks this.
  std::string dir = MakeTempDir();
  std::string path = WritePackageFile(dir, "a.ofd", SampleEntries());
  std::vector<uint8_t> original = ReadFileBytes(path);
  COFD_Package package;
  // Holds the load result, 0 for success. A member initialiser cannot end the test, so tests check
  // this before they use the package.
  int opened = package.LoadFromFile(path.c_str(), "", 0);
};

// Compares the raw records, so an entry that was unpacked and deflated again is noticed even if
// its content is the same. The ASSERT inside ends only this helper, not the calling test.
void ExpectUntouchedEntriesKept(const std::vector<uint8_t>& before, const std::string& after,
                                const std::vector<std::string>& untouched) {
  std::map<std::string, RawZipEntry> old = RawZipEntries(before);
  std::map<std::string, RawZipEntry> saved = RawZipEntriesOfFile(after);
  for (const std::string& name : untouched) {
    // The count has to come first: operator[] on a map inserts an empty record for a missing name,
    // and two empty records would compare as equal.
    ASSERT_EQ(saved.count(name), 1u) << name;
    EXPECT_TRUE(saved[name] == old[name]) << name << ": method, CRC or compressed bytes changed";
  }
}

}  // namespace

TEST(Save, RoundTripInPlace) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  // Opening alone does not mark the package as modified; the write below does, and a successful
  // save clears the mark again.
  EXPECT_EQ(saved.package.IsModified(), 0);
  ASSERT_EQ(WritePart(saved.package, "/Doc_0/New.xml", "<new/>"), "/Doc_0/New.xml");
  EXPECT_EQ(saved.package.IsModified(), 1);
  ASSERT_EQ(saved.package.Save(), 1);
  EXPECT_EQ(saved.package.IsModified(), 0);
  EXPECT_EQ(ReadPart(saved.package, "/Doc_0/New.xml"), "<new/>");

  // A second package opened on the path shows what is on disk. The first one could still answer
  // from what it holds in memory.
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(saved.path.c_str(), "", 0), 0);
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>");
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/Res/image.bin"), SampleEntries()[2].data);
  ExpectUntouchedEntriesKept(saved.original, saved.path,
                             {"OFD.xml", "Doc_0/Document.xml", "Doc_0/Res/image.bin", "Doc_0/Pages/Page_0/Content.xml"});
  // unzip checks the archive independently of the library that wrote it; status 0 means it found
  // no error.
  EXPECT_EQ(UnzipTest(saved.path), 0);
  // Nothing is left beside the package file.
  EXPECT_EQ(FolderNames(saved.dir), std::vector<std::string>{"a.ofd"});
}

// After a save the open package has to read from the new file. The first save drops one part and
// adds another, so entry positions remembered from the old file would no longer fit, and the
// second save would copy wrong bytes.
TEST(Save, LaterReadsComeFromTheWrittenFile) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  saved.package.RemoveStream(nullptr, "/Doc_0/Pages/Page_0/Content.xml", 0);
  ASSERT_EQ(saved.package.Save(), 1);
  // A second save copies what the first one wrote.
  WritePart(saved.package, "/Doc_0/Second.xml", "<second/>");
  ASSERT_EQ(saved.package.Save(), 1);
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(saved.path.c_str(), "", 0), 0);
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>");
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/Second.xml"), "<second/>");
  EXPECT_EQ(fresh.ExistStream("/Doc_0/Pages/Page_0/Content.xml"), 0);
  // This part was never touched, so it was copied by both saves and shows that the second one
  // found it at the right place.
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/Document.xml"), kDocumentXml);
}

TEST(Save, RuntimePartsAreNotSaved) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  WritePart(saved.package, "Runtime/Doc_0/x.xml", "<x/>");
  // An ordinary part is written as well, so the save has a real change to store and the missing
  // runtime part is not just the result of an idle save.
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  ASSERT_EQ(saved.package.Save(), 1);
  EXPECT_EQ(RawZipEntriesOfFile(saved.path).count("Runtime/Doc_0/x.xml"), 0u);
}

TEST(Save, SixLogTextsOfAnInMemorySave) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  // The capture starts after the write, so the list holds just what Save logs. The texts are
  // compared letter by letter, spelling and spacing included, and changing one in the package
  // means changing it here.
  LogCapture log;
  ASSERT_EQ(saved.package.Save(), 1);
  const std::vector<std::string>& texts = log.Texts();
  // Stops the test on another count, because the lines below index the list up to 5.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "COFD_Package::Save() begin");
  EXPECT_EQ(texts[1], "COFD_Package::Save() before SaveToStrem");
  EXPECT_EQ(texts[2], "COFD_Package::Save() after SaveToStrem");
  // The size comes from the file after the save. The write text and the reload text both have to
  // quote it, so the reloaded stream is as long as what was written.
  std::string size = std::to_string(ReadFileBytes(saved.path).size());
  EXPECT_EQ(texts[3], "COFD_Package::Save()-WriteZip::pFileStreamWriter m_wsFilePath =" + saved.path +
                          ",pStreamWriter size=" + size);
  EXPECT_EQ(texts[4], "COFD_Package::Save()-Reload package:: m_pStreamReader m_wsFilePath=" + saved.path +
                          ",m_pStreamReadersize=" + size);
  EXPECT_EQ(texts[5], "COFD_Package::Save() end");
}

// Three ways of opening a package that Save must turn down. Each refusal comes after the first log
// text and before anything is written, and the package keeps its change and its modified mark.
TEST(Save, Refusals) {
  std::vector<uint8_t> zip = MakeZip(SampleEntries());
  std::string bytes(zip.begin(), zip.end());
  std::string dir = MakeTempDir();
  std::string path = WritePackageFile(dir, "a.ofd", SampleEntries());
  struct Case {
    const char* name;
    std::function<int(COFD_Package&)> open;
  };
  // Loaded with 0 as the second argument, the stream stays with the caller. It is released after
  // the loop, when each package that read from it has been destroyed.
  ICA_StreamReader* callerStream = MakeReader(bytes);
  const Case cases[] = {
      {"caller-owned stream", [&](COFD_Package& p) { return p.LoadFromStream(callerStream, 0); }},
      {"read-only", [&](COFD_Package& p) {
         int result = p.LoadFromFile(path.c_str(), "", 0);
         // Set after loading, so that the load result can still be handed back to the check in the
         // loop.
         p.SetReadOnly(1);
         return result;
       }},
      {"no file path", [&](COFD_Package& p) { return p.LoadFromBuffer(zip.data(), unsigned(zip.size()), ""); }},
  };
  for (const Case& c : cases) {
    COFD_Package package;
    ASSERT_EQ(c.open(package), 0) << c.name;
    WritePart(package, "/Doc_0/New.xml", "<new/>");
    // A new capture for each case empties the shared list, so texts from an earlier case are not
    // counted again.
    LogCapture log;
    EXPECT_EQ(package.Save(), 0) << c.name;
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"COFD_Package::Save() begin"}) << c.name;
    EXPECT_EQ(package.IsModified(), 1) << c.name;
    EXPECT_EQ(ReadPart(package, "/Doc_0/New.xml"), "<new/>") << c.name;
  }
  callerStream->Release();
  // Both byte sequences were built from the same entries, so this comparison shows that the
  // refused save left the read-only package's file alone.
  EXPECT_EQ(ReadFileBytes(path), zip);
}

// SaveAs moves the package to the new path: the path, the modified state and later saves all
// follow the new file, and the old one keeps its bytes.
TEST(SaveAs, LeavesTheOldFileAndContinuesOnTheNewOne) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  std::string other = saved.dir + "/b.ofd";
  ASSERT_EQ(saved.package.SaveAs(Wide(other)), 1);
  EXPECT_EQ(ReadFileBytes(saved.path), saved.original);
  EXPECT_EQ(saved.package.GetFilePath(), Wide(other));
  EXPECT_EQ(saved.package.IsModified(), 0);
  ExpectUntouchedEntriesKept(saved.original, other, {"OFD.xml", "Doc_0/Res/image.bin"});
  EXPECT_EQ(UnzipTest(other), 0);

  // The old file can go: the package reads from the new one, and saves there.
  ASSERT_EQ(::unlink(saved.path.c_str()), 0);
  EXPECT_EQ(ReadPart(saved.package, "/Doc_0/Res/image.bin"), SampleEntries()[2].data);
  WritePart(saved.package, "/Doc_0/Later.xml", "<later/>");
  // With a.ofd gone, this save has to find its unchanged entries in b.ofd and write back there.
  // The access check at the end shows that it did not create a.ofd again.
  ASSERT_EQ(saved.package.Save(), 1);
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(other.c_str(), "", 0), 0);
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/Later.xml"), "<later/>");
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>");
  EXPECT_EQ(::access(saved.path.c_str(), F_OK), -1);
}

TEST(SaveAs, OtherSpellingsOfTheOwnFileSaveInPlace) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. The symbolic link
    // case also creates its link when called, so it has to run after the package file exists.
    std::string (*spell)(const std::string& dir);
  };
  const Case cases[] = {
      {"same text", [](const std::string& dir) { return dir + "/a.ofd"; }},
      {"dot segment", [](const std::string& dir) { return dir + "/./a.ofd"; }},
      {"parent segment", [](const std::string& dir) { return dir + "/sub/../a.ofd"; }},
      {"symbolic link", [](const std::string& dir) {
         EXPECT_EQ(::symlink((dir + "/a.ofd").c_str(), (dir + "/link.ofd").c_str()), 0);
         return dir + "/link.ofd";
       }},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder and package, so a link or a changed path from one case cannot
    // affect the next.
    SavedPackage saved;
    ASSERT_EQ(saved.opened, 0) << c.name;
    ::mkdir((saved.dir + "/sub").c_str(), 0755);
    // The spelling is made after the "sub" folder, because the system resolves "sub/.." through
    // the real folder and the path would fail without it.
    std::string spelling = c.spell(saved.dir);
    WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
    ASSERT_EQ(saved.package.SaveAs(Wide(spelling)), 1) << c.name;
    // The package keeps the path it was opened with; the other spelling is not taken over as the
    // new file path.
    EXPECT_EQ(saved.package.GetFilePath(), Wide(saved.path)) << c.name;
    EXPECT_EQ(UnzipTest(saved.path), 0) << c.name;
    COFD_Package fresh;
    ASSERT_EQ(fresh.LoadFromFile(spelling.c_str(), "", 0), 0) << c.name;
    EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>") << c.name;
    EXPECT_EQ(ReadPart(fresh, "/Doc_0/Res/image.bin"), SampleEntries()[2].data) << c.name;
    struct stat info;
    if (std::string(c.name) == "symbolic link") {
      // lstat looks at the link itself, where stat would follow it. A save that moved a new file
      // onto the link's name would show up here as a regular file.
      ASSERT_EQ(::lstat(spelling.c_str(), &info), 0);
      EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    }
  }
}

// Another name of the same file is a target like any other: the package is
// written at that name, and the file under its first name keeps its bytes.
TEST(SaveAs, ToAHardLinkOfTheOwnFileWritesAtTheLink) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  std::string link = saved.dir + "/hard.ofd";
  ASSERT_EQ(::link(saved.path.c_str(), link.c_str()), 0);
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  ASSERT_EQ(saved.package.SaveAs(Wide(link)), 1);
  EXPECT_EQ(saved.package.GetFilePath(), Wide(link));
  // Both names share one file at first. The old name can keep its bytes only if the save puts a
  // new file under the link's name instead of writing into the shared one.
  EXPECT_EQ(ReadFileBytes(saved.path), saved.original);
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(link.c_str(), "", 0), 0);
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>");
  ExpectUntouchedEntriesKept(saved.original, link, {"OFD.xml", "Doc_0/Res/image.bin"});
}

// The package has no changes here, and SaveAs still writes it. The link has to survive while the
// file behind it is replaced and keeps its permissions.
TEST(SaveAs, ThroughALinkTheFileItPointsAtIsReplaced) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  std::string target = saved.dir + "/target.ofd";
  std::string link = saved.dir + "/link.ofd";
  // The old content is not a zip, so the target is replaced without having to be a package itself.
  WriteFileBytes(target, {'o', 'l', 'd'});
  ::chmod(target.c_str(), 0640);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(saved.package.SaveAs(Wide(link)), 1);
  struct stat info;
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  // stat is used on the target for its mode: 0640 was set above and has to come through the
  // replacement.
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(UnzipTest(target), 0);
}

TEST(SaveToFile, ModifiedFlagOfTheTwoForms) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  // The narrow form writes a copy and leaves the package marked as modified, while the wide form
  // below clears the mark on success. Code that relies on IsModified has to know which form was
  // called.
  ASSERT_EQ(saved.package.SaveToFile((saved.dir + "/narrow.ofd").c_str()), 1);
  EXPECT_EQ(saved.package.IsModified(), 1);
  // A failed wide save leaves the flag: the changes are still unsaved.
  EXPECT_EQ(saved.package.SaveToFile(Wide(saved.dir + "/missing/wide.ofd").c_str()), 0);
  EXPECT_EQ(saved.package.IsModified(), 1);
  // The temporary wide string lives until the end of the full expression, so its c_str() stays
  // valid for the whole call.
  ASSERT_EQ(saved.package.SaveToFile(Wide(saved.dir + "/wide.ofd").c_str()), 1);
  EXPECT_EQ(saved.package.IsModified(), 0);
  // The cast selects the narrow form, since a bare null would fit both pointer types. Null and an
  // empty path both return 0.
  EXPECT_EQ(saved.package.SaveToFile(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(saved.package.SaveToFile(""), 0);
  for (const char* name : {"/narrow.ofd", "/wide.ofd"}) {
    COFD_Package fresh;
    ASSERT_EQ(fresh.LoadFromFile((saved.dir + name).c_str(), "", 0), 0) << name;
    EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>") << name;
  }
  // The package stays on its own file.
  EXPECT_EQ(ReadFileBytes(saved.path), saved.original);
}

TEST(SaveToFile, OwnFileIsReplacedWholeNotTruncatedWhileCopied) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  // Source and target are the same file here, and unchanged entries are copied out of it during
  // the save. Opening it for writing straight away would cut off the bytes still to be copied.
  ASSERT_EQ(saved.package.SaveToFile(saved.path.c_str()), 1);
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(saved.path.c_str(), "", 0), 0);
  // The image is an unchanged entry whose bytes had to come from the replaced file, so it would be
  // the one to suffer.
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/Res/image.bin"), SampleEntries()[2].data);
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>");
}

// Another program rewrote the open file in place (same file, same size): its
// bytes are no longer those the package parsed, and copying them would write
// entries that fail their CRC. The save refuses, and the file keeps what the
// other program wrote.
TEST(SaveFaults, SourceRewrittenInPlaceIsNotSavedOver) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  std::vector<ZipFixtureEntry> entries = SampleEntries();
  // Flips a single bit of the image, which changes its content and CRC but not its length.
  entries[2].data[100] ^= 1;
  std::vector<uint8_t> theirs = MakeZip(entries);
  // Equal lengths are needed so that the write below covers the old file exactly, and so that the
  // size alone cannot give the change away.
  ASSERT_EQ(theirs.size(), saved.original.size());
  WritePart(saved.package, "/Doc_0/New.xml", "<new/>");
  {
    // "r+b" writes into the existing file without emptying it or creating another, so the open
    // package still refers to the same file.
    std::FILE* file = std::fopen(saved.path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(theirs.data(), 1, theirs.size(), file), theirs.size());
    // Closing flushes the buffered bytes, so the save that follows meets the rewritten content.
    std::fclose(file);
  }
  EXPECT_EQ(saved.package.Save(), 0);
  EXPECT_EQ(ReadFileBytes(saved.path), theirs);
  // A new target does not help, since the entries would still be copied from the changed source.
  // The folder check shows that no b.ofd was left behind.
  EXPECT_EQ(saved.package.SaveAs(Wide(saved.dir + "/b.ofd")), 0);
  EXPECT_EQ(FolderNames(saved.dir), std::vector<std::string>{"a.ofd"});
  EXPECT_EQ(saved.package.IsModified(), 1);
}

namespace {

// A host writer that takes the first `limit` bytes and fails after.
class FailingWriter : public ICA_StreamWriter {
public:
  explicit FailingWriter(int64_t limit) : m_Limit(limit) {}
  // Deletes the object, so it suits heap instances alone. The tests put their writers on the stack
  // and rely on SaveToStream not releasing the writer it is given.
  void Release() override { delete this; }
  // A block is taken whole or not at all. With a limit of 10, a block of 4 bytes is accepted and a
  // following one of 8 is refused, leaving the size at 4. A later block of 6 would be accepted
  // again, so the saving code has to remember the first failure.
  bool WriteBlock(const void* data, size_t size) override {
    if (m_Size + int64_t(size) > m_Limit) return false;
    m_Bytes.append(static_cast<const char*>(data), size);
    m_Size += int64_t(size);
    return true;
  }
  int64_t GetSize() override { return m_Size; }
  bool Flush() override { return true; }
  std::string m_Bytes;

private:
  int64_t m_Limit;
  int64_t m_Size = 0;
};

}  // namespace

TEST(SaveToStream, AWriterThatFailsIsNeverASuccess) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  // This limit is never reached, so the run gives the full length of the output, from which the
  // failing limits are derived.
  FailingWriter whole(INT64_MAX);
  ASSERT_EQ(saved.package.SaveToStream(&whole), 1);
  EXPECT_EQ(RawZipEntries(std::vector<uint8_t>(whole.m_Bytes.begin(), whole.m_Bytes.end())).size(), 4u);
  int64_t size = whole.GetSize();
  // Failing in the first header, in an entry, in the central directory, in the end record.
  for (int64_t limit : {int64_t(0), int64_t(10), size / 2, size - 30, size - 1}) {
    FailingWriter writer(limit);
    EXPECT_EQ(saved.package.SaveToStream(&writer), 0) << limit;
  }
  EXPECT_EQ(saved.package.SaveToStream(nullptr), 0);
}

namespace {

// Runs the body in a child process without the privileges that pass over
// file permissions; its exit status is the result (77: no such user).
int RunUnprivileged(const std::function<int()>& body) {
  // A process that gives up its privileges cannot take them back, so this happens in a child.
  // Failed expectations in the child would not reach the parent; the exit status is the one thing
  // that comes back, and a child killed by a signal gives -1.
  pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first because setgid needs the privilege that setuid gives away. When
    // the tests run as an ordinary user, nothing is changed and the body runs as that user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SaveFaults, ReadOnlyFolderLeavesTheFileAndReturnsZero) {
  std::string dir = MakeTempDir();
  std::string path = WritePackageFile(dir, "a.ofd", SampleEntries());
  std::vector<uint8_t> original = ReadFileBytes(path);
  // The folder and the package file are writable by nobody but the folder's
  // entries can still be read; the file itself stays writable to its owner.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // Without write permission on the folder, no file can be created, renamed or removed in it, so a
  // save can neither make a temporary file there nor put a new one in place.
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  // Each step returns its own code, from 10 for the load to 15 for SaveAs, so the status in the
  // parent names the step that went wrong.
  int status = RunUnprivileged([&] {
    COFD_Package package;
    if (package.LoadFromFile(path.c_str(), "", 0) != 0) return 10;
    WritePart(package, "/Doc_0/New.xml", "<new/>");
    // The file itself can be written by this user. A save that fell back to writing into it
    // directly would return 1 here or change the bytes compared at the end.
    if (package.Save() != 0) return 11;
    // The package is still open on its file, with its changes.
    if (ReadPart(package, "/Doc_0/New.xml") != "<new/>") return 12;
    if (ReadPart(package, "/Doc_0/Res/image.bin") != SampleEntries()[2].data) return 13;
    if (package.IsModified() != 1) return 14;
    if (package.SaveAs(Wide(dir + "/b.ofd")) != 0) return 15;
    return 0;
  });
  ::chmod(dir.c_str(), 0755);
  // GTEST_SKIP leaves the test at once, which is why the folder's permissions are restored before
  // the status is looked at.
  if (status == 77) GTEST_SKIP() << "no unprivileged user to run the save as";
  if (status == 10) GTEST_SKIP() << "the test folder cannot be read without privileges";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes(path), original);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"a.ofd"});
}

namespace {

// File writes beyond `limit` bytes fail (EFBIG) while the scope lives.
struct ScopedFileSizeLimit {
  rlimit old{};
  // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it makes the write
  // return an error instead, which is the failure the save has to handle.
  explicit ScopedFileSizeLimit(rlim_t limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit now = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    now.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &now);
  }
  ~ScopedFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

}  // namespace

// Simulates a disk that stops taking bytes at different points. Save and SaveAs must both return 0
// and leave the file, the folder, the path and the modified mark as they were.
TEST(SaveFaults, WritesFailingAfterNBytesLeaveTheFileAndReturnZero) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  WritePart(saved.package, "/Doc_0/New.xml", std::string(5000, 'n'));
  // A trial save to a stream gives the length of the output, from which the limits are chosen. It
  // does not reset the package, which still has its change to save afterwards.
  FailingWriter probe(INT64_MAX);
  ASSERT_EQ(saved.package.SaveToStream(&probe), 1);
  rlim_t size = rlim_t(probe.GetSize());
  // The limits run from a failure at the first byte to one where just the last byte is refused.
  // The same package is used for each, so a failed save must also leave it fit for the next
  // attempt.
  for (rlim_t limit : {rlim_t(0), rlim_t(100), size / 2, size - 1}) {
    {
      // The limit applies to the whole process, so the block ends it before the checks and any
      // other file output.
      ScopedFileSizeLimit fault(limit);
      EXPECT_EQ(saved.package.Save(), 0) << limit;
      EXPECT_EQ(saved.package.SaveAs(Wide(saved.dir + "/b.ofd")), 0) << limit;
    }
    EXPECT_EQ(ReadFileBytes(saved.path), saved.original) << limit;
    // Shows that neither b.ofd nor a temporary file is left after the failed attempts.
    EXPECT_EQ(FolderNames(saved.dir), std::vector<std::string>{"a.ofd"}) << limit;
    EXPECT_EQ(saved.package.IsModified(), 1) << limit;
    EXPECT_EQ(saved.package.GetFilePath(), Wide(saved.path)) << limit;
  }
  // Once the disk takes the bytes again the same package saves.
  ASSERT_EQ(saved.package.Save(), 1);
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(saved.path.c_str(), "", 0), 0);
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), std::string(5000, 'n'));
}

namespace {

// A zip larger than the in-memory limit without holding it: OFD.xml and a
// stored entry of zeros, generated as they are read.
class LargeZipStream : public CursorStreamReader {
public:
  // 300 << 20 is 314,572,800 bytes, or 300 MiB, of which none is stored in the object.
  static const uint32_t kZeros = 300u << 20;

  // Builds just the parts of the archive that are not zeros. The head is the first local header,
  // the deflated OFD.xml and the second local header; the tail is the central directory and the
  // end record. The zeros are imagined between the two.
  LargeZipStream() {
    std::string ofd = MakeOFDXml(1);
    std::string deflated = RawDeflate(ofd);
    ZipRecord ofdRecord{"OFD.xml", 8, Crc(0, ofd), uint32_t(deflated.size()), uint32_t(ofd.size())};
    ZipRecord zeros{"big.bin", 0, 0, kZeros, kZeros};
    std::string chunk(1 << 20, '\0');
    // The checksum is chained over one block of 1 MiB, 300 times, with each result passed into the
    // next call. This gives the CRC of the whole entry without holding it in memory.
    for (uint32_t i = 0; i < kZeros >> 20; ++i) zeros.crc = Crc(zeros.crc, chunk);
    PutLocalHeader(m_Head, ofdRecord);
    m_Head += deflated;
    // Taken before the second header is appended, because the central directory needs the position
    // where that header starts.
    uint32_t bigOffset = uint32_t(m_Head.size());
    PutLocalHeader(m_Head, zeros);
    PutCentralHeader(m_Tail, ofdRecord, 0);
    PutCentralHeader(m_Tail, zeros, bigOffset);
    // The tail holds just the two central records at this point, so its length is the directory's
    // size. The directory starts after the head and the zeros, which gives its offset.
    PutEndRecord(m_Tail, 2, uint32_t(m_Tail.size()), uint32_t(m_Head.size()) + kZeros);
  }
  void Release() override { delete this; }
  int64_t GetSize() override { return int64_t(m_Head.size()) + kZeros + int64_t(m_Tail.size()); }
  // One request can cross from the head into the zeros and on into the tail. At the end of the
  // archive the count returned is smaller than requested, and it is 0 for an offset at or past the
  // end.
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    int64_t head = int64_t(m_Head.size()), tailStart = head + kZeros;
    while (done < size && offset < GetSize()) {
      if (offset < head) {
        out[done] = uint8_t(m_Head[size_t(offset)]);
      } else if (offset < tailStart) {
        // Takes the smaller of what is still requested and what is left of the zeros: with 100
        // bytes wanted and 10 zeros left, 10 are filled here and the next round goes on in the
        // tail.
        size_t n = size_t(std::min<int64_t>(int64_t(size - done), tailStart - offset));
        std::memset(out + done, 0, n);
        done += n;
        offset += int64_t(n);
        // The counters have already moved by n, so the single steps at the end of the loop must be
        // skipped.
        continue;
      } else {
        out[done] = uint8_t(m_Tail[size_t(offset - tailStart)]);
      }
      ++done;
      ++offset;
    }
    return done;
  }

private:
  static uint32_t Crc(uint32_t crc, const std::string& data) {
    return uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  }

  std::string m_Head, m_Tail;
};

}  // namespace

TEST(Save, LargeSourceGoesThroughATemporaryFile) {
  std::string dir = MakeTempDir();
  std::string path = dir + "/large.ofd";
  COFD_Package package;
  // The 1 hands the stream over to the package, so the test does not release it. A stream kept by
  // the caller would make Save refuse.
  ASSERT_EQ(package.LoadFromStream(new LargeZipStream, 1), 0);
  package.SetFilePath(Wide(path));
  // The big entry goes, so that the written file is small; the source was not.
  package.RemoveStream(nullptr, "/big.bin", 0);
  // The stream has no file of its own. The path set above gives Save its destination, and the file
  // does not exist until the save creates it.
  WritePart(package, "/Doc_0/New.xml", "<new/>");
  LogCapture log;
  ASSERT_EQ(package.Save(), 1);
  const std::vector<std::string>& texts = log.Texts();
  ASSERT_EQ(texts.size(), 6u);
  // rfind with position 0 tests whether the text starts with this prefix. The temporary file is a
  // hidden one beside the target, and its name goes on after the last dot, so the full text cannot
  // be compared.
  EXPECT_EQ(texts[3].rfind("COFD_Package::Save()-CopyFile::tmpFile =" + dir + "/.large.ofd.", 0), 0u) << texts[3];
  EXPECT_NE(texts[3].find(",m_wsFilePath=" + path), std::string::npos) << texts[3];
  // "WriteZip::" appears in the log of a save that goes through memory, so its absence confirms
  // the other route.
  for (const std::string& text : texts) EXPECT_EQ(text.find("WriteZip::"), std::string::npos) << text;
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"large.ofd"});
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(path.c_str(), "", 0), 0);
  EXPECT_EQ(ReadPart(fresh, "/Doc_0/New.xml"), "<new/>");
  EXPECT_EQ(fresh.ExistStream("/big.bin"), 0);
}

namespace {

// The using declaration makes the inherited function public here, so the test can call it without
// a change to the class.
struct ExposedPackage : COFD_Package {
  using COFD_Package::_GetZipSize;
};

}  // namespace

TEST(Save, HeldDataIsCountedCompressed) {
  std::vector<uint8_t> zip = MakeZip(SampleEntries());
  ExposedPackage package;
  ASSERT_EQ(package.LoadFromBuffer(zip.data(), unsigned(zip.size()), ""), 0);
  // The entries just loaded count as nothing; the figure covers data the package holds for parts
  // written since.
  EXPECT_EQ(package._GetZipSize(), 0u);
  WritePart(package, "/a.xml", std::string(100000, 'a'));
  ICA_ZipEntry* entry = package.GetZip()->GetEntry("a.xml");
  ASSERT_NE(entry, nullptr);
  // With one part written, the total equals that entry's compressed length. A run of 100000 equal
  // letters deflates to far less, so counting the plain size would fail the next check.
  EXPECT_EQ(package._GetZipSize(), entry->GetCompressedLength());
  EXPECT_LT(package._GetZipSize(), 100000u);
}

TEST(Save, FlushTidiesTheFirstDocInfoAndKeepsTheChangeUnsaved) {
  // The first DocInfo mixes empty elements in both spellings, <a></a> and <a/>, with two that have
  // text. The second body has an empty title as well, to show how far the tidying reaches.
  std::string ofd =
      "<?xml version=\"1.0\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" DocType=\"OFD\" Version=\"1.0\">"
      "<ofd:DocBody><ofd:DocInfo><ofd:Title></ofd:Title><ofd:Author>A</ofd:Author><ofd:Subject/>"
      "<ofd:Keywords/><ofd:Creator></ofd:Creator><ofd:CreatorVersion>1</ofd:CreatorVersion></ofd:DocInfo>"
      "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
      "<ofd:DocBody><ofd:DocInfo><ofd:Title/></ofd:DocInfo><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot>"
      "</ofd:DocBody></ofd:OFD>";
  std::string dir = MakeTempDir();
  std::string path = WritePackageFile(dir, "a.ofd", {{"OFD.xml", ofd}, {"Doc_0/Document.xml", kDocumentXml}});
  COFD_Package package;
  ASSERT_EQ(package.LoadFromFile(path.c_str(), "", 0), 0);
  package.SetVersion(L"1.1");
  // The change is in the package's own XML tree at this point and not yet in the zip model, and it
  // already counts as modified.
  EXPECT_EQ(package.IsModified(), 1);
  package.FlushToPackage();
  EXPECT_EQ(package.GetXMLDoc()->IsModified(), 0);
  // The zip model holds the change; the file does not yet.
  EXPECT_EQ(package.IsModified(), 1);
  // Loads the part again, so the checks look at what was flushed and not at the tree the package
  // edits.
  ICA_XMLDoc* flushed = package.LoadXMLDoc(nullptr, "/OFD.xml", 1);
  ASSERT_NE(flushed, nullptr);
  ICA_XMLNode* root = flushed->GetRoot();
  EXPECT_EQ(root->GetAttrValue("Version"), "1.1");
  ICA_XMLNode* first = root->GetElement("DocBody", 0)->GetElement("DocInfo");
  // All four elements without text are gone, while Author and CreatorVersion keep theirs.
  EXPECT_EQ(first->GetElement("Title"), nullptr);
  EXPECT_EQ(first->GetElement("Subject"), nullptr);
  EXPECT_EQ(first->GetElement("Keywords"), nullptr);
  EXPECT_EQ(first->GetElement("Creator"), nullptr);
  ASSERT_NE(first->GetElement("Author"), nullptr);
  EXPECT_EQ(first->GetElement("Author")->GetText(), "A");
  EXPECT_NE(first->GetElement("CreatorVersion"), nullptr);
  // The second DocBody keeps its empty title, since the tidying is limited to the first one.
  EXPECT_NE(root->GetElement("DocBody", 1)->GetElement("DocInfo")->GetElement("Title"), nullptr);
  // The nodes checked above belong to this document, so it is released after the last use of them.
  flushed->Release();
  ASSERT_EQ(package.Save(), 1);
  EXPECT_EQ(package.IsModified(), 0);
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(path.c_str(), "", 0), 0);
  EXPECT_EQ(fresh.GetVersion(), CCA_WString(L"1.1"));
}

TEST(Save, ModifiedOFDXmlIsWrittenBySave) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  // Changes the XML tree alone, without writing a part or flushing, so Save itself has to bring
  // OFD.xml into the zip before it writes.
  saved.package.SetDocType(L"OFD-X");
  EXPECT_EQ(saved.package.IsModified(), 1);
  ASSERT_EQ(saved.package.Save(), 1);
  EXPECT_EQ(saved.package.IsModified(), 0);
  COFD_Package fresh;
  ASSERT_EQ(fresh.LoadFromFile(saved.path.c_str(), "", 0), 0);
  EXPECT_EQ(fresh.GetDocType(), CCA_WString(L"OFD-X"));
  // OFD.xml is left out of the list because it was rewritten; the other entries have to be copied
  // with the same compressed bytes.
  ExpectUntouchedEntriesKept(saved.original, saved.path, {"Doc_0/Document.xml", "Doc_0/Res/image.bin"});
}

TEST(Save, SetModified) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  // The flag is passed on to the document of OFD.xml in both directions. Clearing it reports the
  // package as unmodified without any save.
  saved.package.SetModified(1);
  EXPECT_EQ(saved.package.IsModified(), 1);
  EXPECT_EQ(saved.package.GetXMLDoc()->IsModified(), 1);
  saved.package.SetModified(0);
  EXPECT_EQ(saved.package.IsModified(), 0);
  EXPECT_EQ(saved.package.GetXMLDoc()->IsModified(), 0);
}

// The result depends on whether the document array has an entry: 0 while it is empty, 1 after one
// is added. The package file stays as it was in both cases.
TEST(Save, SaveToPDFTellsWhetherDocumentsWereHandedIn) {
  SavedPackage saved;
  ASSERT_EQ(saved.opened, 0);
  EXPECT_EQ(saved.package.SaveToPDF(), 0);
  saved.package.GetDocumentArray().Add(new COFD_Document);
  EXPECT_EQ(saved.package.SaveToPDF(), 1);
  EXPECT_EQ(ReadFileBytes(saved.path), saved.original);
}

namespace {

// The umask for as long as it lives, given back after.
struct ScopedUmask {
  mode_t former;
  // umask sets the new mask and returns the former one in a single call, so there is no separate
  // way to read it first. The mask applies to the whole process, which is why it has to be given
  // back.
  explicit ScopedUmask(mode_t mask) : former(::umask(mask)) {}
  ~ScopedUmask() { ::umask(former); }
};

mode_t ModeOf(const std::string& path) {
  struct stat info;
  // A file that cannot be examined gives a value outside the permission bits, so it can match no
  // expected mode. Links are followed to the file behind them.
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : mode_t(-1);
}

// Every way a package reaches a file: the file saved at `path`, 1 for success.
struct SaveRoute {
  const char* name;
  std::function<int(const std::string& dir, const std::string& path)> save;
};

// Each route makes its own package and takes nothing from an earlier call, because the test runs
// it twice in one folder. A source that cannot be opened gives 0, the same as a failed save.
std::vector<SaveRoute> SaveRoutes() {
  return {
      {"SaveToFile of an opened package",
       [](const std::string& dir, const std::string& path) {
         COFD_Package package;
         // The source is written again on each call and lies beside the target, under a name the
         // test does not use for its own files.
         std::string source = WritePackageFile(dir, "source.ofd", SampleEntries());
         if (package.LoadFromFile(source.c_str(), "", 0) != 0) return 0;
         return package.SaveToFile(path.c_str());
       }},
      {"SaveAs of an opened package",
       [](const std::string& dir, const std::string& path) {
         COFD_Package package;
         std::string source = WritePackageFile(dir, "source.ofd", SampleEntries());
         if (package.LoadFromFile(source.c_str(), "", 0) != 0) return 0;
         return package.SaveAs(Wide(path));
       }},
      {"SaveAs of a package made in memory",
       [](const std::string&, const std::string& path) {
         ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
         int result = 0;
         {
           // The inner block destroys the package before the writer is released, so the package
           // never outlives the stream it was made on.
           COFD_Package package;
           package.CreateNewPackage(writer);
           result = package.SaveAs(Wide(path));
         }
         writer->Release();
         return result;
       }},
      {"a package made on its path",
       [](const std::string&, const std::string& path) {
         COFD_Package package;
         package.CreateNewPackage(Wide(path).c_str());
         return package.Save();
       }},
      {"SaveAs of a package made on another path, which copies it",
       [](const std::string& dir, const std::string& path) {
         COFD_Package package;
         std::string first = dir + "/first.ofd";
         package.CreateNewPackage(Wide(first).c_str());
         // The copy's mode is not the first file's.
         ::chmod(first.c_str(), 0604);
         // The first file has mode 0604, so a copy that carried its mode along would fail the
         // check for 0640 on a new file.
         return package.SaveAs(Wide(path));
       }},
  };
}

}  // namespace

// A new file takes what any file the process creates gets (0666 less the
// umask); a file written over keeps the mode it had.
TEST(SaveFileMode, NewFilesTakeTheProcessDefaultAndReplacedFilesKeepTheirs) {
  // With this mask a new file gets 0666 less 027, which is 0640. That differs from the 0604 used
  // below, so a kept mode and a default mode can be told apart.
  ScopedUmask umask(027);
  for (const SaveRoute& route : SaveRoutes()) {
    SCOPED_TRACE(route.name);
    std::string dir = MakeTempDir();
    std::string fresh = dir + "/new.ofd";
    ASSERT_EQ(route.save(dir, fresh), 1);
    EXPECT_EQ(ModeOf(fresh), mode_t(0640));

    std::string replaced = dir + "/old.ofd";
    WriteFileBytes(replaced, {'o', 'l', 'd'});
    // Set by chmod, which the mask does not affect. A save that puts a new file in place has to
    // carry this mode over to it.
    ASSERT_EQ(::chmod(replaced.c_str(), 0604), 0);
    ASSERT_EQ(route.save(dir, replaced), 1);
    EXPECT_EQ(ModeOf(replaced), mode_t(0604));
    EXPECT_EQ(UnzipTest(replaced), 0);
  }
}
