// Versions as loading reads them: the list's counters, the DocVersion part,
// file maps, the current version, and writing a DocVersion part back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using ofdkit_test::ZipFixtureEntry;

namespace {

// The caller supplies the attributes and the whole body, so a test can choose the order of the
// elements or leave some out.
std::string DocVersion(const std::string& attributes, const std::string& body) {
  return std::string("<?xml version=\"1.0\"?><ofd:DocVersion xmlns:ofd=\"") + doc_test::kOFDNamespace + "\" " +
         attributes + ">" + body + "</ofd:DocVersion>";
}

// Builds a package with one DocBody, a one-page Document.xml and the given Version elements.
// DocVersion parts are present only if passed in `extra`, so a test can leave one missing.
std::vector<ZipFixtureEntry> WithVersions(const std::string& versions, std::vector<ZipFixtureEntry> extra = {}) {
  std::vector<ZipFixtureEntry> entries = {
      {"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot><ofd:Versions>" + versions + "</ofd:Versions>")},
      {"Doc_0/Document.xml", DocumentXml(PagesXml({1}))}};
  for (ZipFixtureEntry& entry : extra) entries.push_back(entry);
  return entries;
}

}  // namespace

TEST(Versions, HighestIndexAfterLoading) {
  // Repeated indexes do not hold the counter down: three versions at Index 0 give 2, one less than
  // their count. With 0 and 5 the highest index wins and gives 5. A lone original gives 1, not 0.
  struct Case {
    std::string versions;
    int maxIndex;
  } cases[] = {
      // Only the original: the next version added will be Index 2.
      {"<ofd:Version ID=\"1\" Index=\"0\"/>", 1},
      {"<ofd:Version Index=\"0\"/><ofd:Version Index=\"0\"/><ofd:Version Index=\"0\"/>", 2},
      {"<ofd:Version Index=\"0\"/><ofd:Version Index=\"5\"/>", 5},
  };
  for (const Case& c : cases) {
    // No DocVersion parts: every version has an empty DocRoot, so loading stops.
    LoadedDocument loaded(WithVersions(c.versions));
    // Loading fails, yet the document and its version list stay usable, which is what the checks
    // below rely on.
    EXPECT_EQ(loaded.result, -2) << c.versions;
    COFD_Versions* versions = loaded.package()->GetOFDVersions(loaded->GetDocBody());
    EXPECT_EQ(versions->GetMaxIndex(), c.maxIndex) << c.versions;
    // The failure shows in the result alone; no error bit is recorded for it.
    EXPECT_EQ(loaded.ErrorBits(), 0) << c.versions;
  }
}

TEST(Versions, DocVersionPartAndFileMap) {
  // The two File texts differ on purpose: one has a leading "/", the other has none. The IDs 9 and
  // 30 leave a gap, so the highest ID cannot be mistaken for a count.
  std::string part = DocVersion("ID=\"4\" Version=\"1.0\" Name=\"n\" CreationDate=\"d\"",
                                "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot><ofd:FileList>"
                                "<ofd:File ID=\"9\">/Doc_0/Document.xml</ofd:File>"
                                "<ofd:File ID=\"30\">Doc_0/Pages/Page_0/Content.xml</ofd:File>"
                                "</ofd:FileList>");
  LoadedDocument loaded(WithVersions("<ofd:Version ID=\"4\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>",
                                     {{"Doc_0/Versions/Version.xml", part}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* version = loaded->GetLoadedVersion();
  ASSERT_NE(version, nullptr);
  // The Version element has no Current attribute, so the first version in the list serves as the
  // current one.
  EXPECT_EQ(loaded->GetCurrentVersion(), version);
  // BaseLoc and DocRoot are given without a leading "/" and come back with one.
  EXPECT_EQ(version->GetBaseLoc(), "/Doc_0/Versions/Version.xml");
  EXPECT_EQ(version->GetVersionID(), 4u);
  EXPECT_EQ(version->GetDocRoot(), "/Doc_0/Document.xml");
  // The highest ID in the file list, 30, and not the number of files, 2.
  EXPECT_EQ(version->GetMaxRecordID(), 30u);
  EXPECT_EQ(loaded->IsLoadedOriginalVersion(), 1);
  EXPECT_EQ(loaded->IsOriginalVersion(version), 1);
  // File texts are kept as written.
  unsigned int id = 0;
  // A lookup must use the spelling of the part, here without the "/", because file map keys are
  // not normalised as BaseLoc is.
  EXPECT_TRUE(version->GetFileMap().Lookup("Doc_0/Pages/Page_0/Content.xml", id));
  EXPECT_EQ(id, 30u);
  EXPECT_FALSE(version->IsModified());

  // Known location: nothing changes.
  EXPECT_EQ(version->AddFileToMap("/Doc_0/Document.xml", 77), 0);
  // The entry keeps ID 9; the 77 offered for a known location is dropped, and the version stays
  // unmodified.
  ASSERT_TRUE(version->GetFileMap().Lookup("/Doc_0/Document.xml", id));
  EXPECT_EQ(id, 9u);
  EXPECT_FALSE(version->IsModified());
  // ID 0: the next file ID of the list.
  COFD_Versions* versions = loaded.package()->GetOFDVersions(loaded->GetDocBody());
  // Read before the add, because this is the ID that the add will take from the list's counter.
  unsigned int next = versions->GetMaxFileID() + 1;
  EXPECT_EQ(version->AddFileToMap("/Doc_0/New.xml", 0), 1);
  ASSERT_TRUE(version->GetFileMap().Lookup("/Doc_0/New.xml", id));
  EXPECT_EQ(id, next);
  EXPECT_TRUE(version->IsModified());

  // Copies get their own file map.
  COFD_Version copy(*version);
  // Removing the entry from the copy must leave it in the source; a shared map would lose it in
  // both.
  copy.RemoveFileToMap("/Doc_0/New.xml");
  EXPECT_TRUE(version->GetFileMap().Lookup("/Doc_0/New.xml", id));
  EXPECT_FALSE(copy.GetFileMap().Lookup("/Doc_0/New.xml", id));

  // A version based on this one takes its files but not its Document.xml and DocVersion part.
  version->GetFileMap().SetAt("/Doc_0/Versions/Version.xml", 31);
  // Built without an XML node, so its files can come from the basic version alone.
  COFD_Version derived(loaded.document.get(), nullptr);
  derived.SetBasicVersion(version);
  EXPECT_TRUE(derived.GetFileMap().Lookup("/Doc_0/New.xml", id));
  // A derived version needs a Document.xml and a DocVersion part of its own. Listing the basic
  // version's would tie it to parts that belong to another version.
  EXPECT_FALSE(derived.GetFileMap().Lookup("/Doc_0/Document.xml", id));
  EXPECT_FALSE(derived.GetFileMap().Lookup("/Doc_0/Versions/Version.xml", id));
  EXPECT_TRUE(derived.IsModified());
}

TEST(Versions, CurrentVersionAndAttributes) {
  // Both versions use this one text, so they have the same DocRoot and no file list. They differ
  // just in ID, Index and BaseLoc.
  std::string part = DocVersion("", "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>");
  LoadedDocument loaded(WithVersions("<ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/V0.xml\"/>"
                                     "<ofd:Version ID=\"2\" Index=\"1\" BaseLoc=\"Doc_0/V1.xml\"/>",
                                     {{"Doc_0/V0.xml", part}, {"Doc_0/V1.xml", part}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* first = loaded->GetVersion(0);
  COFD_Version* second = loaded->GetVersion(1);
  // Neither element has a Current attribute, so the choice falls to the first in the list.
  EXPECT_EQ(loaded->GetCurrentVersion(), first);
  // Moves the mark: the old current version loses it and the new one gets it, so two versions are
  // not current at once. The change reaches the XML attribute immediately.
  loaded->SetCurrentVersion(second);
  EXPECT_EQ(loaded->GetCurrentVersion(), second);
  EXPECT_EQ(first->IsCurrent(), 0);
  EXPECT_EQ(second->IsCurrent(), 1);
  EXPECT_EQ(second->GetXMLNode()->GetAttrValue("Current"), "true");
  loaded->SetCurrentVersion(first);
  EXPECT_EQ(second->IsCurrent(), 0);
  EXPECT_EQ(loaded->GetVersionNum(second), 1);
  // Null has no position in the list and gives -1, which cannot be confused with position 0.
  EXPECT_EQ(loaded->GetVersionNum(nullptr), -1);
  second->SetBaseLoc("Doc_0/Moved.xml");
  EXPECT_EQ(second->GetBaseLoc(), "/Doc_0/Moved.xml");
  // The attribute keeps the text as it was passed in; the "/" is added for the getter alone.
  EXPECT_EQ(second->GetXMLNode()->GetAttrValue("BaseLoc"), "Doc_0/Moved.xml");
  // 4000000000 is above 2147483647, the largest signed 32-bit value, so the ID must stay unsigned
  // all the way.
  second->SetVersionID(4000000000u);
  EXPECT_EQ(second->GetVersionID(), 4000000000u);
}

TEST(Versions, MissingDocVersionPartLeavesFieldsEmpty) {
  LoadedDocument loaded(WithVersions("<ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Gone.xml\"/>"));
  // Without the part there is no DocRoot, and loading stops with the same result as for a version
  // that has no BaseLoc.
  EXPECT_EQ(loaded.result, -2);
  // The version stays in the list although its part is missing, so callers must be ready for empty
  // fields.
  COFD_Version* version = loaded->GetVersion(0);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->GetDocRoot(), "");
  EXPECT_EQ(version->GetVersion(), L"");
  EXPECT_EQ(version->GetFileMap().GetCount(), 0);
  EXPECT_EQ(version->GetMaxRecordID(), 0u);
}

TEST(Versions, FlushWritesTheDocVersionPart) {
  // The FileList stands before the DocRoot here, so reading must not depend on the order of the
  // two.
  std::string part = DocVersion("ID=\"3\"", "<ofd:FileList><ofd:File ID=\"1\">/old.xml</ofd:File></ofd:FileList>"
                                            "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>");
  LoadedDocument loaded(WithVersions("<ofd:Version ID=\"3\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>",
                                     {{"Doc_0/Versions/Version.xml", part}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* version = loaded->GetLoadedVersion();
  version->SetName(L"named");
  // Takes out the one file that was loaded. After the add below, a count of 1 on rereading shows
  // that the removal was stored too.
  version->RemoveFileToMap("/old.xml");
  version->AddFileToMap("/Doc_0/A.xml", 12);
  version->FlushToDocument(loaded.document.get());
  EXPECT_FALSE(version->IsModified());

  // A second object on the same XML node takes its fields from the stored part, so the checks do
  // not just see the first object's memory.
  COFD_Version reread(loaded.document.get(), version->GetXMLNode());
  reread.Load(loaded.document.get());
  EXPECT_EQ(reread.GetName(), L"named");
  EXPECT_EQ(reread.GetDocRoot(), "/Doc_0/Document.xml");
  EXPECT_EQ(reread.GetFileMap().GetCount(), 1);
  unsigned int id = 0;
  EXPECT_TRUE(reread.GetFileMap().Lookup("/Doc_0/A.xml", id));
  EXPECT_EQ(id, 12u);
  // The highest ID is worked out again from the stored list: 12 from the new file, not a leftover
  // of the old one.
  EXPECT_EQ(reread.GetMaxRecordID(), 12u);
  std::string written = loaded.opened.Read("/Doc_0/Versions/Version.xml");
  EXPECT_NE(written.find("ID=\"3\""), std::string::npos);
  // The old file list is replaced, not kept beside the new one.
  size_t first = written.find("<ofd:FileList");
  ASSERT_NE(first, std::string::npos);
  // The search starts one character after the first hit, so it can find only a second list.
  EXPECT_EQ(written.find("<ofd:FileList", first + 1), std::string::npos);
}

// The versions are shared by every document of the DocBody; one of those
// documents going away must leave the others' versions working.
TEST(Versions, OutliveADocumentThatLoadedThem) {
  // 4294967295 is the largest 32-bit unsigned value. Used as a file ID, it leaves the list no
  // higher number to hand out.
  std::string part = DocVersion("", "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot><ofd:FileList>"
                                    "<ofd:File ID=\"4294967295\">/Doc_0/Document.xml</ofd:File></ofd:FileList>");
  LoadedDocument loaded(WithVersions("<ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>",
                                     {{"Doc_0/Versions/Version.xml", part}}),
                        0);
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* version = loaded->GetLoadedVersion();
  ASSERT_NE(version, nullptr);

  // A second document of the same DocBody, held by a raw pointer because the test has to delete it
  // at a chosen moment.
  COFD_Document* other = loaded->LoadDocumentWithVersion(0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetLoadedVersion(), version);
  // The version must survive this and may not go on using the deleted document; the steps below
  // would run into such a pointer.
  delete other;

  // The file-ID counter is used up, so the version must ask the list for the
  // next ID itself, and the list gives 0.
  loaded->AddRevisionLoc("/Doc_0/New.xml");
  // Starts at 1 so that the 0 checked below must have come from the lookup.
  unsigned int id = 1;
  ASSERT_TRUE(version->GetFileMap().Lookup("/Doc_0/New.xml", id));
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(version->IsModified());

  // Writing the DocVersion part back needs no document either.
  version->FlushToDocument(loaded.document.get());
  EXPECT_NE(loaded.opened.Read("/Doc_0/Versions/Version.xml").find("/Doc_0/New.xml"), std::string::npos);
}
