// File-type detection from streams and paths.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using ofdkit_test::MakeReader;

namespace {

// The default fill 'x' occurs in none of the signatures below, so padding cannot form a hit by
// itself and the only signature in a sample is the one placed there.
std::string Filled(size_t size, char fill = 'x') { return std::string(size, fill); }

// Overwrites bytes in place, so the length stays the same as long as the signature fits behind the
// offset; the size cases depend on that. The string is taken by value, which lets calls nest to
// place two signatures in one sample.
std::string WithAt(std::string bytes, size_t offset, const std::string& signature) {
  bytes.replace(offset, signature.size(), signature);
  return bytes;
}

const std::string kPdf = "%PDF";
const std::string kZipLocal("PK\x03\x04", 4);
const std::string kZipEnd("PK\x05\x06", 4);
const std::string kZipDescriptor("PK\x07\x08", 4);
// One MiB, the range in which a signature must lie completely. At kWindow - 4 the four bytes fill
// offsets 1048572 to 1048575 and count; at kWindow - 3 the last byte falls on 1048576 and the
// signature is missed.
const size_t kWindow = 1048576;

struct TypeCase {
  const char* what;
  std::string bytes;
  CA_FileType expected;
};

}  // namespace

TEST(FileType, SignaturesAndSizeLimits) {
  // The first two rows differ by one byte of length only: 22 zero-padded bytes with an end record
  // are unknown, 23 are a package. In the "first hit decides" row the lower offset wins, 100
  // before 200, whatever the order of the nested calls.
  const std::vector<TypeCase> cases = {
      {"empty zip of 22 bytes", WithAt(std::string(22, '\0'), 0, kZipEnd), CA_FILETYPE_UNKNOWN},
      {"23 bytes starting with an end record", WithAt(std::string(23, '\0'), 0, kZipEnd), CA_FILETYPE_OFD},
      {"local header", WithAt(Filled(64), 0, kZipLocal), CA_FILETYPE_OFD},
      {"data descriptor", WithAt(Filled(64), 0, kZipDescriptor), CA_FILETYPE_OFD},
      {"PDF at the start", WithAt(Filled(64), 0, kPdf), CA_FILETYPE_PDF},
      {"PDF after 100 bytes", WithAt(Filled(200), 100, kPdf), CA_FILETYPE_PDF},
      {"zip after 100 bytes", WithAt(Filled(200), 100, kZipLocal), CA_FILETYPE_OFD},
      {"central directory signature only", WithAt(Filled(64), 10, std::string("PK\x01\x02", 4)),
       CA_FILETYPE_UNKNOWN},
      {"PK without a known pair", WithAt(Filled(64), 0, "PKxx"), CA_FILETYPE_UNKNOWN},
      {"first hit decides", WithAt(WithAt(Filled(300), 200, kZipLocal), 100, kPdf), CA_FILETYPE_PDF},
      {"signature ending the first MiB", WithAt(Filled(kWindow + 100), kWindow - 4, kPdf), CA_FILETYPE_PDF},
      {"signature crossing the first MiB", WithAt(Filled(kWindow + 100), kWindow - 3, kPdf), CA_FILETYPE_UNKNOWN},
      {"signature beyond the first MiB", WithAt(Filled(kWindow + 100), kWindow + 10, kPdf), CA_FILETYPE_UNKNOWN},
      {"nothing", Filled(4096), CA_FILETYPE_UNKNOWN},
  };
  for (const TypeCase& c : cases) {
    ICA_StreamReader* reader = MakeReader(c.bytes);
    EXPECT_EQ(COFD_Package::CheckFileType(reader), c.expected) << c.what;
    reader->Release();
  }
  // The cast selects the stream overload, since a bare nullptr names no pointer type.
  EXPECT_EQ(COFD_Package::CheckFileType(static_cast<ICA_StreamReader*>(nullptr)), CA_FILETYPE_UNKNOWN);
}

TEST(FileType, StreamPositionIsRestored) {
  // Covers a hit at the start, a hit further in and no hit, because each outcome may leave the
  // scan at a different point.
  for (const std::string& bytes : {WithAt(Filled(2000), 0, kZipLocal), WithAt(Filled(2000), 700, kPdf), Filled(2000)}) {
    ICA_StreamReader* reader = MakeReader(bytes);
    // A start other than 0 tells a restored position from a mere rewind.
    ASSERT_TRUE(reader->SetPosition(500));
    COFD_Package::CheckFileType(reader);
    EXPECT_EQ(reader->GetPosition(), 500);
    reader->Release();
  }
}

TEST(FileType, PathForms) {
  std::string dir = ofdkit_test::MakeTempDir();
  std::string pdf = dir + "/in.pdf";
  std::string zip = dir + "/in.ofd";
  // With the signature at offset 150, the path overloads have to search the content as the stream
  // overload does.
  std::string pdfBytes = WithAt(Filled(300), 150, kPdf);
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(pdf, std::vector<uint8_t>(pdfBytes.begin(), pdfBytes.end())));
  std::vector<uint8_t> zipBytes = ofdkit_test::MakeZip({{"OFD.xml", ofdkit_test::MakeOFDXml(1)}});
  ASSERT_TRUE(ofdkit_test::WriteFileBytes(zip, zipBytes));

  EXPECT_EQ(COFD_Package::CheckFileType(pdf.c_str(), 0), CA_FILETYPE_PDF);
  EXPECT_EQ(COFD_Package::CheckFileType(zip.c_str(), 0), CA_FILETYPE_OFD);
  // Widens byte by byte, which gives the right path for ASCII names only.
  std::wstring widePdf(pdf.begin(), pdf.end());
  EXPECT_EQ(COFD_Package::CheckFileType(widePdf.c_str(), 0), CA_FILETYPE_PDF);
  EXPECT_EQ(COFD_Package::CheckFileType((dir + "/missing").c_str(), 0), CA_FILETYPE_UNKNOWN);
  EXPECT_EQ(COFD_Package::CheckFileType("", 0), CA_FILETYPE_UNKNOWN);
  EXPECT_EQ(COFD_Package::CheckFileType(static_cast<const char*>(nullptr), 0), CA_FILETYPE_UNKNOWN);
  EXPECT_EQ(COFD_Package::CheckFileType(L"", 0), CA_FILETYPE_UNKNOWN);
}

// A named pipe is not a package, and looking at one must not wait for a writer.
TEST(FileType, FifoIsNoPackageAndDoesNotBlock) {
  std::string path = ofdkit_test::MakeTempDir() + "/pipe.ofd";
  // Nobody opens the writing end, so an ordinary blocking open for reading would never return.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The calls run in a child so that a hang there becomes a status here. Codes 1 to 3 tell which
  // of the three calls gave the wrong answer; 0 means that all of them refused the pipe.
  int status = ofdkit_test::RunInChild(20, [&] {
    if (COFD_Package::CheckFileType(path.c_str(), 0) != CA_FILETYPE_UNKNOWN) return 1;
    std::wstring wide(path.begin(), path.end());
    if (COFD_Package::CheckFileType(wide.c_str(), 0) != CA_FILETYPE_UNKNOWN) return 2;
    COFD_Package package;
    if (package.LoadFromFile(path.c_str(), "", 0) != -1) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0) << "-1: a call blocked on the pipe";
}
