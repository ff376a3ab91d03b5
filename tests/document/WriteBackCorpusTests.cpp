// Every real file through document write-back: read and destroyed it saves
// unchanged, edited it keeps what it did not edit, and signed it takes an
// edit into a new version without touching what the signatures cover.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NavigationFixture.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Dest.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/forms/COFD_Forms.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Signature.h"
#include "ofdkit/security/COFD_Signatures.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"

using ofdkit_test::CorpusFiles;
using ofdkit_test::MakeTempDir;
using ofdkit_test::ReadFileBytes;

namespace {

const wchar_t kTitle[] = L"ofdkit title";
const char kBookmark[] = "ofdkit-mark";

// A path without a slash comes back whole: rfind then gives npos, and npos + 1 wraps to 0. With
// one, "/corpus/a.ofd" gives "a.ofd".
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Every readable entry's bytes as stored (not decrypted), by location.
std::map<std::string, std::string> Parts(COFD_Package& package) {
  std::map<std::string, std::string> parts;
  ICA_Zip* zip = package.GetZip();
  // The loop has no step of its own: GetNextEntry moves the position on, and a null position ends
  // it. A package without a zip starts at null and gives an empty map.
  for (__CA_POSITION* position = zip ? zip->GetStartPosition() : nullptr; position;) {
    CCA_String name;
    ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
    if (!entry || entry->IsExcluded()) continue;
    // The slash makes the keys match the package locations, such as "/OFD.xml", that the tests
    // pass to ChangedParts.
    std::string location = std::string("/") + name.c_str();
    parts[location] = ofdkit_test::ReadPart(package, location.c_str(), 0);
  }
  return parts;
}

// Asks every loader of the document for what it gives.
void ReadEverything(COFD_Document* document) {
  // The results are dropped, since what matters is that the lazy loading has run. ReadAllAndSave
  // then checks that none of it marked the document or the package as modified.
  for (int i = 0; i < document->GetPageCount(); ++i) {
    // A loaded page belongs to the caller, so each one is destroyed here while its document is
    // still alive. What the other loaders return is not freed in this function.
    std::unique_ptr<COFD_Page> page(document->LoadPage(i));
    if (COFD_Annotations* annotations = document->GetAnnotations())
      annotations->GetAnnotationPageAll(unsigned(document->GetPageID(i)));
  }
  for (int i = 0; i < document->GetTemplateCount(); ++i) document->GetTemplate(i);
  if (COFD_Annotations* annotations = document->GetAnnotations()) annotations->Load();
  if (COFD_Attachments* attachments = document->GetAttachments()) attachments->Load();
  if (COFD_CustomTags* tags = document->GetCustomTags()) tags->Load();
  if (COFD_Outlines* outlines = document->GetOutlines())
    for (int i = 0; i < outlines->GetSubOutlineItemCount(); ++i) outlines->GetSubOutlineItem(i);
  if (COFD_Metadata* metadata = document->GetMetadata()) metadata->GetTitle();
  if (COFD_Signatures* signatures = document->GetSignatures())
    for (int i = 0; i < signatures->CountSignatures(); ++i)
      if (COFD_Signature* signature = signatures->GetSignature(i)) signature->GetDocumentVersionIndex();
  for (int i = 0; i < document->GetVersionCount(); ++i) document->GetVersion(i)->GetFileMap();
}

// Loads, reads and destroys every document, then saves the package to the path.
bool ReadAllAndSave(COFD_Package& package, const std::string& path, const std::string& file) {
  for (int i = 0; i < package.GetDocumentCount(); ++i) {
    // Position -1 asks for the current version. A document that does not load is passed over
    // without failing the test, so the save still covers the rest of the package.
    std::unique_ptr<COFD_Document> document(package.LoadDocument(i, -1));
    if (!document) continue;
    ReadEverything(document.get());
    EXPECT_EQ(document->IsModified(), 0) << file << " document " << i;
  }
  // Checked after the documents are gone, so a mark left by destroying one shows up here, where
  // the check inside the loop would have come too early.
  EXPECT_EQ(package.IsModified(), 0) << file;
  return package.SaveAs(CCA_WString::FromUTF8(path.c_str())) == 1;
}

// The entries of the source that differ in the saved file, leaving out the
// given ones; "(missing)" marks one the saved file lacks.
std::vector<std::string> ChangedParts(const std::map<std::string, std::string>& source, COFD_Package& saved,
                                      const std::vector<std::string>& leftOut) {
  // Only the source's entries are walked, so entries that the save added are not reported. That is
  // what lets the edit tests add a page and still expect an empty result.
  std::map<std::string, std::string> after = Parts(saved);
  std::vector<std::string> changed;
  for (const auto& part : source) {
    bool skipped = false;
    // The names must equal the whole location, leading slash included. A name that matches nothing
    // has no effect.
    for (const std::string& name : leftOut) skipped = skipped || name == part.first;
    if (skipped) continue;
    auto found = after.find(part.first);
    if (found == after.end())
      changed.push_back(part.first + " (missing)");
    else if (found->second != part.second)
      changed.push_back(part.first);
  }
  return changed;
}

// The document's signatures when it has some and none of them locks it.
bool SignedWithoutLock(COFD_Document* document) {
  // False has two meanings here: there is nothing signed, or at least one signature locks the
  // document. The caller skips the file in both cases. A signature that cannot be fetched counts
  // as not locking.
  COFD_Signatures* signatures = document->GetSignatures();
  if (!signatures || signatures->CountSignatures() == 0) return false;
  for (int i = 0; i < signatures->CountSignatures(); ++i) {
    COFD_Signature* signature = signatures->GetSignature(i);
    if (signature && signature->IsLockSign()) return false;
  }
  return true;
}

}  // namespace

TEST(WriteBackCorpus, ReadAndDestroyedSavesUnchanged) {
  OFDKIT_REQUIRE_CORPUS();
  std::string dir = MakeTempDir();
  for (const std::string& file : CorpusFiles()) {
    std::string first = dir + "/first-" + NameOf(file);
    std::string second = dir + "/second-" + NameOf(file);
    // The expected parts come from a package of their own, one whose documents are never loaded,
    // so reading cannot have influenced them.
    COFD_Package source;
    ASSERT_EQ(source.LoadFromFile(file.c_str(), "", 0), 0) << file;
    std::map<std::string, std::string> parts = Parts(source);

    {
      // This package lives in its own block so that it is closed before the file it saved is
      // opened again.
      COFD_Package package;
      ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
      ASSERT_TRUE(ReadAllAndSave(package, first, file)) << file;
    }
    COFD_Package reopened;
    ASSERT_EQ(reopened.LoadFromFile(first.c_str(), "", 0), 0) << file;
    // Comparing whole maps is stricter than ChangedParts: an added entry fails here as well as a
    // lost or altered one.
    EXPECT_EQ(Parts(reopened), parts) << file;
    ASSERT_TRUE(ReadAllAndSave(reopened, second, file)) << file;
    // This compares the files themselves and not just their entries: saving what was already saved
    // once must reproduce it byte for byte. EXPECT_TRUE keeps a failure from printing both files.
    EXPECT_TRUE(ReadFileBytes(first) == ReadFileBytes(second)) << file;
  }
}

TEST(WriteBackCorpus, EditsReadBackAndLeaveTheRest) {
  OFDKIT_REQUIRE_CORPUS();
  std::string dir = MakeTempDir();
  for (const std::string& file : CorpusFiles()) {
    std::string saved = dir + "/" + NameOf(file);
    COFD_Package source;
    ASSERT_EQ(source.LoadFromFile(file.c_str(), "", 0), 0) << file;
    std::map<std::string, std::string> parts = Parts(source);

    std::string documentXml;
    int pages = 0;
    {
      COFD_Package package;
      ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
      std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
      ASSERT_TRUE(document) << file;
      // Copied into a string now because the document is destroyed before the comparison. The
      // edits below rewrite this part, so its location has to be left out there.
      documentXml = package.GetDocLoc(document->GetDocBody()).c_str();
      pages = document->GetPageCount();
      ASSERT_NE(document->AddPage(), nullptr) << file;
      ASSERT_NE(document->CreateMetadata(), nullptr) << file;
      document->GetMetadata()->SetTitle(kTitle);
      COFD_Dest* dest = new COFD_Dest(document.get(), nullptr);
      // The bookmark points at the first page by ID, not by index. The check after reopening
      // compares it with the first page's ID again, so both have to survive the save.
      dest->SetPageID(unsigned(document->GetPageID(0)));
      ASSERT_EQ(document->CreateBookmarks()->SetBookmark(kBookmark, dest, 1), 1) << file;
      document->CreateVPreferences()->SetZoomMode(VPre_ZoomMode_FitPage);
      // The document goes before the package is saved. The edits must therefore have reached the
      // package by the end of its destruction, or the checks below would find none of them.
      document.reset();
      ASSERT_EQ(package.SaveAs(CCA_WString::FromUTF8(saved.c_str())), 1) << file;
    }

    nav_test::Reopened reopened(saved, 0);
    ASSERT_TRUE(reopened.document) << file;
    COFD_Document* document = reopened.document.get();
    EXPECT_EQ(document->GetPageCount(), pages + 1) << file;
    ASSERT_NE(document->GetMetadata(), nullptr) << file;
    EXPECT_EQ(document->GetMetadata()->GetTitle(), kTitle) << file;
    ASSERT_NE(document->GetBookmarks(), nullptr) << file;
    COFD_Dest* dest = document->GetBookmarks()->GetBookmark(kBookmark);
    ASSERT_NE(dest, nullptr) << file;
    EXPECT_EQ(dest->GetPageID(), unsigned(document->GetPageID(0))) << file;
    ASSERT_NE(document->GetVPreferences(), nullptr) << file;
    EXPECT_EQ(document->GetVPreferences()->GetZoomMode(), VPre_ZoomMode_FitPage) << file;
    // Only two parts may differ: OFD.xml, which holds the metadata, and Document.xml, which holds
    // the page list, bookmarks and view preferences. The new page's own parts are additions, which
    // ChangedParts does not report.
    EXPECT_EQ(ChangedParts(parts, reopened.package, {"/OFD.xml", documentXml}), std::vector<std::string>()) << file;
  }
}

TEST(WriteBackCorpus, SignedFilesTakeAnEditIntoANewVersion) {
  OFDKIT_REQUIRE_CORPUS();
  std::string dir = MakeTempDir();
  // Counts the files that get past the filter. Without the check at the end, a corpus with no
  // suitable file would let the test pass having tested nothing.
  int signedFiles = 0;
  for (const std::string& file : CorpusFiles()) {
    std::string saved = dir + "/" + NameOf(file);
    COFD_Package source;
    ASSERT_EQ(source.LoadFromFile(file.c_str(), "", 0), 0) << file;
    std::map<std::string, std::string> parts = Parts(source);

    int pages = 0;
    {
      COFD_Package package;
      ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
      std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
      ASSERT_TRUE(document) << file;
      // The continue leaves the inner block too, so the document and package are destroyed before
      // the next file. Files that already have versions are skipped because the counts and
      // positions below assume a start from none.
      if (!SignedWithoutLock(document.get()) || document->GetVersionCount() > 0) continue;
      ++signedFiles;
      pages = document->GetPageCount();
      // Set before the edit, because it is AddPage that has to open the new version.
      document->SetAutoAddVersionFlag(1);
      ASSERT_NE(document->AddPage(), nullptr) << file;
      // The count goes from 0 to 2, not to 1: the state before the edit becomes a version of its
      // own at position 0, and the edited one follows at position 1.
      EXPECT_EQ(document->GetVersionCount(), 2) << file;
      document.reset();
      ASSERT_EQ(package.SaveAs(CCA_WString::FromUTF8(saved.c_str())), 1) << file;
    }

    COFD_Package reopened;
    ASSERT_EQ(reopened.LoadFromFile(saved.c_str(), "", 0), 0) << file;
    // Both versions are loaded from the same saved package, so the edit has to be visible in one
    // and absent from the other.
    std::unique_ptr<COFD_Document> edited(reopened.LoadDocument(0, 1));
    std::unique_ptr<COFD_Document> original(reopened.LoadDocument(0, 0));
    ASSERT_TRUE(edited && original) << file;
    EXPECT_EQ(edited->GetPageCount(), pages + 1) << file;
    EXPECT_EQ(original->GetPageCount(), pages) << file;
    // Document.xml is not left out this time, unlike in the test of plain edits. The added page
    // has to be recorded in new entries, with OFD.xml the only existing one that may change.
    EXPECT_EQ(ChangedParts(parts, reopened, {"/OFD.xml"}), std::vector<std::string>()) << file;
  }
  EXPECT_GT(signedFiles, 0);
}
