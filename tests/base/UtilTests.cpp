/*
 * Exercises the free helper functions for float comparison, Base64, temporary files, file copying,
 * date strings and path conversion. The tests that touch the disk run in fixtures that get a
 * folder from MakeTempDir. TempFileTest also saves and restores TMPDIR, because the environment
 * belongs to the whole process and a change would leak into later tests. The copy tests compare
 * file contents and often the folder's listing as well, so a wrong result and a leftover file both
 * show up. The code relies on POSIX calls such as stat, symlink and mkfifo.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(UtilTest, FloatEqualAllowsOneTenThousandth) {
  struct Case {
    float a;
    float b;
    bool equal;
  };
  // The tolerance is absolute, not scaled to the values: 1e6 and 1e6 + 1 differ by only a
  // millionth of their size and still count as different.
  const Case cases[] = {
      {10, 10, true},          {10, 10.00005f, true}, {10, 9.99995f, true}, {10, 10.0002f, false},
      {0.353f, 0.353f, true},  {0, -0.00009f, true},  {0, 0.0002f, false},  {-1, 1, false},
      {1e6f, 1e6f + 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CA_FloatEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(UtilTest, Base64EncodesTheStandardVectors) {
  // Lengths 1 to 6 pass twice through the three endings: two padding signs, one, and none.
  const char* vectors[][2] = {{"f", "Zg=="},       {"fo", "Zm8="},         {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto& v : vectors) {
    CCA_String plain(v[0]);
    EXPECT_EQ(CA_Base64Encode(reinterpret_cast<const uint8_t*>(plain.c_str()), (size_t)plain.GetLength()), v[1]);
    CCA_String decoded;
    EXPECT_TRUE(CA_Base64Decode(v[1], std::char_traits<char>::length(v[1]), decoded));
    EXPECT_EQ(decoded, plain);
  }
  EXPECT_TRUE(CA_Base64Encode(nullptr, 0).IsEmpty());
  // The bits of FB FF split into 62, 63 and 60, which reach '+' and '/', the last two signs of the
  // alphabet, and then '8'.
  EXPECT_EQ(CA_Base64Encode(reinterpret_cast<const uint8_t*>("\xFB\xFF"), 2), "+/8=");
}

TEST(UtilTest, Base64RoundTripsEveryByteValue) {
  // 769 bytes are three runs of 256 and one more, so the last group is padded. As 7 is odd, i * 7
  // takes all 256 values in each run, and as 256 is no multiple of 3, a value falls on a different
  // place in its three-byte group each time.
  std::vector<uint8_t> bytes(256 * 3 + 1);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 7);
  CCA_String text = CA_Base64Encode(bytes.data(), bytes.size());
  CCA_String decoded;
  ASSERT_TRUE(CA_Base64Decode(text.c_str(), (size_t)text.GetLength(), decoded));
  ASSERT_EQ(decoded.GetLength(), (int)bytes.size());
  // The bytes are compared by length, since the data contains zeros that would end a C string
  // comparison early.
  EXPECT_EQ(std::vector<uint8_t>(decoded.c_str(), decoded.c_str() + decoded.GetLength()), bytes);
}

TEST(UtilTest, Base64DecodeAcceptsWrappingAndRejectsGarbage) {
  CCA_String out;
  // Line breaks and blanks are skipped between groups and also after the padding.
  const char wrapped[] = "Zm9v\r\nYmFy\n Zg==\n";
  EXPECT_TRUE(CA_Base64Decode(wrapped, sizeof wrapped - 1, out));
  EXPECT_EQ(out, "foobarf");
  // Missing padding is accepted: three signs carry 18 bits, enough for the two bytes of "fo".
  EXPECT_TRUE(CA_Base64Decode("Zm8", 3, out));
  EXPECT_EQ(out, "fo");
  EXPECT_TRUE(CA_Base64Decode("", 0, out));
  EXPECT_TRUE(out.IsEmpty());

  // The rows cover signs outside the alphabet, a single leftover sign (6 bits make no byte),
  // padding that is too short, too long or misplaced, and data after padding.
  const char* invalid[] = {"Zm9v!", "Zm-v", "Z", "Zm9vY", "Zg=", "Zg===", "Zg==Zg==", "=Zg=", "Zm9vYmFy="};
  for (const char* text : invalid) {
    // The old text makes it visible that a failed decode clears the output instead of leaving it
    // or a partial result.
    out = "stale";
    EXPECT_FALSE(CA_Base64Decode(text, std::char_traits<char>::length(text), out)) << text;
    EXPECT_TRUE(out.IsEmpty()) << text;
  }
}

class TempFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = ofdkit_test::MakeTempDir();
    const char* old = std::getenv("TMPDIR");
    // Kept apart from the text, because a TMPDIR set to an empty value must be restored as empty
    // and not removed. The text itself is copied, since a later setenv may invalidate the pointer
    // from getenv.
    hadTmpdir_ = old != nullptr;
    if (old) oldTmpdir_ = old;
  }
  void TearDown() override {
    if (hadTmpdir_)
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string dir_;
  bool hadTmpdir_ = false;
  std::string oldTmpdir_;
};

TEST_F(TempFileTest, CreatesDistinctPrivateFilesInTmpdir) {
  setenv("TMPDIR", dir_.c_str(), 1);
  // The returned path has its links resolved, so the expected folder must be resolved too; the
  // temporary folder may itself be reached through a link.
  std::string folder = fs::canonical(dir_).string();
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    // Odd rounds pass a prefix and even rounds null, which is accepted as well.
    CCA_String name = CA_GenerateAbsTempName(i % 2 ? "ofd" : nullptr, 0);
    ASSERT_FALSE(name.IsEmpty());
    std::string path = name.ToStdString();
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(fs::path(path).parent_path().string(), folder);
    struct stat info;
    // The call has already created the file, not just chosen a name for it.
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "others must not read a temporary file";
    names.insert(path);
  }
  // The set drops duplicates, so 20 entries mean 20 different names.
  EXPECT_EQ(names.size(), 20u);
  for (const std::string& name : names) unlink(name.c_str());
}

TEST_F(TempFileTest, PrefixCannotLeaveTheFolder) {
  setenv("TMPDIR", dir_.c_str(), 1);
  CCA_String name = CA_GenerateAbsTempName("../escape/", 0);
  ASSERT_FALSE(name.IsEmpty());
  EXPECT_EQ(fs::path(name.ToStdString()).parent_path().string(), fs::canonical(dir_).string());
  // The prefix is not refused: its letters remain in the file name, but its slashes do not act as
  // folders.
  EXPECT_NE(fs::path(name.ToStdString()).filename().string().find("escape"), std::string::npos);
  unlink(name.c_str());
}

TEST_F(TempFileTest, RelativeOrMissingTmpdirStillGivesAnAbsolutePath) {
  setenv("TMPDIR", (dir_ + "/does-not-exist").c_str(), 1);
  CCA_String fallback = CA_GenerateAbsTempName("ofd", 0);
  ASSERT_FALSE(fallback.IsEmpty());
  EXPECT_EQ(fallback[0], '/');
  EXPECT_TRUE(fs::exists(fallback.ToStdString()));
  // The fallback file lies outside the test's own folder, so it has to be removed here.
  unlink(fallback.c_str());

  std::string cwd = fs::current_path().string();
  fs::current_path(dir_);
  setenv("TMPDIR", ".", 1);
  CCA_String relative = CA_GenerateAbsTempName("ofd", 0);
  // The working folder is restored before the ASSERT below, which returns on failure and would
  // otherwise leave the process in dir_ for the tests that follow.
  fs::current_path(cwd);
  ASSERT_FALSE(relative.IsEmpty());
  EXPECT_EQ(fs::path(relative.ToStdString()).parent_path().string(), fs::canonical(dir_).string());
  unlink(relative.c_str());
}

class CopyFileTest : public ::testing::Test {
protected:
  void SetUp() override { dir_ = ofdkit_test::MakeTempDir(); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

// Makes repeatable bytes; contents with different seeds below 256 differ at every position they
// share, so a mix-up of files cannot go unseen.
std::vector<uint8_t> Content(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = (uint8_t)(i * 31 + seed);
  return bytes;
}

TEST_F(CopyFileTest, CopiesAndReplacesTheDestination) {
  std::vector<uint8_t> content = Content(300000, 1);
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("source.ofd"), content));
  EXPECT_TRUE(CA_CopyFile(Path("source.ofd").c_str(), Path("copy.ofd").c_str()));
  EXPECT_EQ(ofdkit_test::ReadFileBytes(Path("copy.ofd")), content);

  // The old file is longer than the source, 999999 bytes against 300000, so a tail left behind
  // would show.
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("existing.ofd"), Content(999999, 2)));
  chmod(Path("existing.ofd").c_str(), 0640);
  EXPECT_TRUE(CA_CopyFile(Path("source.ofd").c_str(), Path("existing.ofd").c_str()));
  EXPECT_EQ(ofdkit_test::ReadFileBytes(Path("existing.ofd")), content);
  struct stat info;
  ASSERT_EQ(stat(Path("existing.ofd").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";

  EXPECT_EQ(Entries(), (std::vector<std::string>{"copy.ofd", "existing.ofd", "source.ofd"}));
}

TEST_F(CopyFileTest, CopyOntoItselfKeepsTheContent) {
  std::vector<uint8_t> content = Content(5000, 3);
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("same.ofd"), content));
  // Emptying the destination before reading the source would lose the content here, as both are
  // the same file.
  EXPECT_TRUE(CA_CopyFile(Path("same.ofd").c_str(), Path("same.ofd").c_str()));
  EXPECT_EQ(ofdkit_test::ReadFileBytes(Path("same.ofd")), content);
}

TEST_F(CopyFileTest, WritesThroughALinkToItsTarget) {
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("source.ofd"), Content(100, 4)));
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("target.ofd"), Content(10, 5)));
  ASSERT_EQ(symlink(Path("target.ofd").c_str(), Path("link.ofd").c_str()), 0);
  EXPECT_TRUE(CA_CopyFile(Path("source.ofd").c_str(), Path("link.ofd").c_str()));
  // The link must still be a link: putting a new file in its place would leave target.ofd with its
  // old 10 bytes.
  EXPECT_TRUE(fs::is_symlink(Path("link.ofd")));
  EXPECT_EQ(ofdkit_test::ReadFileBytes(Path("target.ofd")), Content(100, 4));
}

TEST_F(CopyFileTest, FailureLeavesTheDestinationUntouched) {
  std::vector<uint8_t> original = Content(4000, 6);
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("dest.ofd"), original));
  fs::create_directory(Path("folder"));
  struct Case {
    std::string source;
    std::string destination;
  };
  const Case cases[] = {
      {Path("missing.ofd"), Path("dest.ofd")},
      {Path("folder"), Path("dest.ofd")},
      {Path("dest.ofd"), Path("folder")},
      {Path("dest.ofd"), Path("no-such-folder/dest.ofd")},
      {"", Path("dest.ofd")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CA_CopyFile(c.source.c_str(), c.destination.c_str())) << c.source << " -> " << c.destination;
    EXPECT_EQ(ofdkit_test::ReadFileBytes(Path("dest.ofd")), original);
  }
  // CA_CopyFile also takes wide paths, so the cast picks the narrow version; a bare nullptr would
  // not say which type is meant.
  EXPECT_FALSE(CA_CopyFile(static_cast<const char*>(nullptr), Path("dest.ofd").c_str()));
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dest.ofd", "folder"})) << "no temporary file is left behind";
}

// A named pipe is no file to copy: the copy fails at once instead of waiting
// for a writer that never comes.
TEST_F(CopyFileTest, FromAFifoFailsAtOnce) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  std::vector<uint8_t> original = Content(100, 8);
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("dest.ofd"), original));
  // The copy runs in a child process because opening a pipe without a writer can block forever and
  // would hang the whole test run. The copy's false becomes status 0.
  int status = ofdkit_test::RunInChild(20, [&] { return CA_CopyFile(Path("pipe").c_str(), Path("dest.ofd").c_str()); });
  EXPECT_EQ(status, 0) << "1: the copy succeeded; -1: it blocked";
  EXPECT_EQ(ofdkit_test::ReadFileBytes(Path("dest.ofd")), original);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dest.ofd", "pipe"}));
}

TEST_F(CopyFileTest, WidePathsWithNonAsciiNames) {
  std::vector<uint8_t> content = Content(2000, 7);
  std::wstring wideDir = CCA_StringConverter::local_to_unicode(dir_.c_str()).ToStdWString();
  // The file is created under its UTF-8 bytes E6 BA 90 and copied under the wide character 6E90,
  // so the call has to convert one into the other.
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(Path("\xE6\xBA\x90.ofd"), content));
  EXPECT_TRUE(CA_CopyFile((wideDir + L"/\x6E90.ofd").c_str(), (wideDir + L"/\x526F\x672C.ofd").c_str()));
  EXPECT_EQ(ofdkit_test::ReadFileBytes(Path("\xE5\x89\xAF\xE6\x9C\xAC.ofd")), content);
  // A low surrogate without its partner has no UTF-8 form, so the path cannot be converted and the
  // copy fails.
  const wchar_t lone[] = {L'/', 0xDC00, 0};
  EXPECT_FALSE(CA_CopyFile((wideDir + L"/\x6E90.ofd").c_str(), lone));
}

std::string LocalNow(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char text[64];
  // strftime returns the length without the terminator, or 0 if the text does not fit, which gives
  // an empty string.
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

TEST(UtilTest, DateStringsAreLocalIsoForms) {
  std::string dateBefore = LocalNow("%Y-%m-%d");
  std::string timeBefore = LocalNow("%Y-%m-%dT%H:%M:%S");
  std::string date = CA_GetSystemDateString().ToStdString();
  std::string datetime = CA_GetSystemDatetimeString().ToStdString();
  std::string dateAfter = LocalNow("%Y-%m-%d");
  std::string timeAfter = LocalNow("%Y-%m-%dT%H:%M:%S");
  // The clock is read before and after the calls, since midnight may pass in between; either date
  // is then right.
  EXPECT_TRUE(date == dateBefore || date == dateAfter) << date;
  // The fields have fixed widths and run from year to second, so comparing the strings compares
  // the times.
  EXPECT_TRUE(datetime >= timeBefore && datetime <= timeAfter) << datetime;
  ASSERT_EQ(date.size(), 10u);
  ASSERT_EQ(datetime.size(), 19u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[7], '-');
  EXPECT_EQ(datetime[10], 'T');
  EXPECT_EQ(datetime[13], ':');
  EXPECT_EQ(datetime[16], ':');
}

TEST(UtilTest, PathToNativeIsStrictUtf8) {
  EXPECT_EQ(CA_PathToNative(L"/tmp/a.ofd"), "/tmp/a.ofd");
  EXPECT_EQ(CA_PathToNative(L"/\x6587\x6863"), "/\xE6\x96\x87\xE6\xA1\xA3");
  // The surrogate pair joins to one character: 10000 + (3D << 10) + 200 = 1F600 in hex, the same
  // one given as a single unit below.
  const wchar_t pair[] = {L'/', 0xD83D, 0xDE00, 0};
  EXPECT_EQ(CA_PathToNative(pair), "/\xF0\x9F\x98\x80");
  EXPECT_EQ(CA_PathToNative(L"/\x1F600"), "/\xF0\x9F\x98\x80");
  const wchar_t lone[] = {L'/', 0xD83D, L'x', 0};
  EXPECT_TRUE(CA_PathToNative(lone).IsEmpty());
  // 110000 hex is one past the last Unicode code point. As with the lone surrogate, the whole
  // result is empty; no replacement character is put in.
  const wchar_t outside[] = {L'/', (wchar_t)0x110000, 0};
  EXPECT_TRUE(CA_PathToNative(outside).IsEmpty());
  EXPECT_TRUE(CA_PathToNative(nullptr).IsEmpty());
}

}  // namespace
