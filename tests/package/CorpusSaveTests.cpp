// Every real file survives open, SaveAs and reopening with every part's
// bytes, and every entry's method, CRC and compressed bytes, unchanged.
#include <string>
#include <vector>

#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/package/COFD_Package.h"
#include "package/SaveTestSupport.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using namespace ofdkit_test;

TEST(CorpusSave, EveryFileSurvivesSaveAs) {
  OFDKIT_REQUIRE_CORPUS();
  std::string dir = MakeTempDir();
  for (const std::string& file : CorpusFiles()) {
    std::string name = file.substr(file.rfind('/') + 1);
    // The copy goes to a temporary directory, so the corpus file is only read.
    std::string copy = dir + "/" + name;
    // This package stays open on the source file and supplies the names, bytes and document count
    // that the copy is measured against.
    COFD_Package original;
    ASSERT_EQ(original.LoadFromFile(file.c_str(), "", 0), 0) << file;
    std::vector<std::string> names = ReadableNames(original);
    std::vector<std::string> parts;
    for (const std::string& part : names)
      parts.push_back(ReadAndRelease(original.LoadRawStream(nullptr, ("/" + part).c_str(), 1)));

    {
      // The scope closes the saving package before the copy is unzipped and reopened, so those
      // checks judge what reached the disk.
      COFD_Package package;
      ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
      ASSERT_EQ(package.SaveAs(CCA_WString::FromUTF8(copy.c_str())), 1) << file;
      // The package went over to the copy.
      EXPECT_EQ(ReadableNames(package), names) << file;
    }
    std::string output;
    EXPECT_EQ(UnzipTest(copy, &output), 0) << file << "\n" << output;

    COFD_Package reopened;
    ASSERT_EQ(reopened.LoadFromFile(copy.c_str(), "", 0), 0) << file;
    EXPECT_EQ(reopened.GetDocumentCount(), original.GetDocumentCount()) << file;
    ASSERT_EQ(ReadableNames(reopened), names) << file;
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(ReadAndRelease(reopened.LoadRawStream(nullptr, ("/" + names[i]).c_str(), 1)), parts[i])
          << file << " " << names[i];

    // Equal content is not enough here: a part unpacked and compressed again could read the same
    // and still differ in its compressed bytes.
    std::map<std::string, RawZipEntry> before = RawZipEntriesOfFile(file);
    std::map<std::string, RawZipEntry> after = RawZipEntriesOfFile(copy);
    for (const std::string& part : names) {
      // A name without a raw entry of the same spelling has nothing to compare at this level; its
      // content was already checked through the package.
      if (!before.count(part)) continue;
      ASSERT_EQ(after.count(part), 1u) << file << " " << part;
      EXPECT_TRUE(after[part] == before[part]) << file << " " << part;
    }
  }
}
