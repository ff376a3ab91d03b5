/*
 * Builds small packages and takes them through edit, save and reopen for the navigation tests.
 * Entries are put together in memory, written to a zip file, changed in place by EditAndSave and
 * read again through Reopened, so what a test checks has come from the file and not from objects
 * still in memory.
 */
#include "NavigationFixture.h"

#include <gtest/gtest.h>

#include "DocumentFixture.h"
#include "support/DocumentPackageFixture.h"
#include "support/TestSupport.h"

namespace nav_test {

std::vector<ZipFixtureEntry> ThreePagePackage(const std::string& documentChildren, std::vector<ZipFixtureEntry> more) {
  std::vector<ZipFixtureEntry> entries = {
      {"OFD.xml", doc_test::OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
      {"Doc_0/Document.xml",
       doc_test::DocumentXml("<ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID></ofd:CommonData>" +
                             doc_test::PagesXml({kPageIDs[0], kPageIDs[1], kPageIDs[2]}) + documentChildren)}};
  for (int i = 0; i < 3; ++i)
    entries.push_back(
        {"Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", ofdkit_test::OFDPart("Page", "<ofd:Content/>")});
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

std::string WritePackageFile(const std::vector<ZipFixtureEntry>& entries) {
  std::string path = ofdkit_test::MakeTempDir() + "/package.ofd";
  // An ASSERT cannot be used in a function that returns a value, so the path is returned even
  // after a failure.
  EXPECT_TRUE(ofdkit_test::WriteFileBytes(path, ofdkit_test::MakeZip(entries))) << path;
  return path;
}

bool EditAndSave(const std::string& path, int index, const std::function<void(COFD_Document*)>& edit) {
  COFD_Package package;
  if (package.LoadFromFile(path.c_str(), "", 0) != 0) {
    ADD_FAILURE() << path << " does not open";
    return false;
  }
  std::unique_ptr<COFD_Document> document(package.LoadDocument(index, -1));
  if (!document) {
    ADD_FAILURE() << "document " << index << " of " << path << " does not load";
    return false;
  }
  edit(document.get());
  // Has to come before Save, which would otherwise miss the edit.
  document.reset();
  if (package.Save() != 1) {
    ADD_FAILURE() << path << " does not save";
    return false;
  }
  return true;
}

// Adds no failure of its own; the document stays null for the caller to assert on.
Reopened::Reopened(const std::string& path, int index) {
  if (package.LoadFromFile(path.c_str(), "", 0) == 0) document.reset(package.LoadDocument(index, -1));
}

}  // namespace nav_test
