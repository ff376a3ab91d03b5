// Versions a document adds, names, loads automatically under signatures and
// removes, and how they read back after a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "WriteBackFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/package/COFD_Package.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OnePagePackage;
using doc_test::ReopenedPackage;
using doc_test::SavedBytes;
using ofdkit_test::OFDPart;
using ofdkit_test::XMLDocPtr;
using ofdkit_test::ZipFixtureEntry;

namespace {

// File IDs count up from 100 in list order, so files[0] gets 100 and files[1] gets 101. The
// locations go in unchanged, with or without a leading "/".
std::string DocVersion(const std::string& docRoot, const std::vector<std::string>& files) {
  std::string list;
  for (size_t i = 0; i < files.size(); ++i)
    list += "<ofd:File ID=\"" + std::to_string(100 + i) + "\">" + files[i] + "</ofd:File>";
  return OFDPart("DocVersion", "<ofd:DocRoot>" + docRoot + "</ofd:DocRoot><ofd:FileList>" + list + "</ofd:FileList>");
}

// The lookup needs the exact spelling of the location, leading "/" included. The ID found is
// dropped.
bool Lists(COFD_Version* version, const char* location) {
  unsigned int id = 0;
  return version->GetFileMap().Lookup(location, id) != 0;
}

// Counts the elements in the DocBody's XML, not the version objects, so tests can check that the
// two agree. A DocBody without a Versions element counts as 0.
int VersionElements(COFD_Document* document) {
  ICA_XMLNode* list = document->GetDocBody()->GetElement("Versions");
  return list ? list->CountElements("Version") : 0;
}

// A DocVersion part written at the add has no FileList until a flush fills it, so the name's
// presence tells the two states apart.
bool HasFileList(const std::string& part) { return part.find("FileList") != std::string::npos; }

// A signature whose references cover Document.xml; with `lock`, one that
// locks the document.
std::string SignatureXml(bool lock) {
  // The ProtectType parameter is the one difference between a locking signature and a plain one;
  // both cover the same Document.xml.
  std::string parameters =
      lock ? "<ofd:Parameters><ofd:Parameter Name=\"ProtectType\">Type1</ofd:Parameter></ofd:Parameters>" : "";
  return OFDPart("Signature", "<ofd:SignedInfo>" + parameters +
                                  "<ofd:References><ofd:Reference FileRef=\"/Doc_0/Document.xml\"><ofd:CheckValue>AA"
                                  "</ofd:CheckValue></ofd:Reference></ofd:References></ofd:SignedInfo>"
                                  "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue>");
}

// Makes one signature for each entry of `locks`, in list order, which matters to tests where a
// lock follows a covering signature. Entry 0 becomes ID 1 in folder Sign_0. Its BaseLoc is
// relative to Doc_0/Signs, the folder of Signatures.xml.
std::vector<ZipFixtureEntry> SignedPackage(const std::vector<bool>& locks) {
  std::string list = "<ofd:MaxSignId>9</ofd:MaxSignId>";
  std::vector<ZipFixtureEntry> more;
  for (size_t i = 0; i < locks.size(); ++i) {
    std::string folder = "Sign_" + std::to_string(i);
    list += "<ofd:Signature ID=\"" + std::to_string(i + 1) + "\" BaseLoc=\"" + folder + "/Signature.xml\"/>";
    more.push_back({"Doc_0/Signs/" + folder + "/Signature.xml", SignatureXml(locks[i])});
  }
  more.push_back({"Doc_0/Signs/Signatures.xml", OFDPart("Signatures", list)});
  return OnePagePackage("", "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>", more);
}

}  // namespace

// The first add to a document without versions creates two: Index 0 for the state so far and Index
// 1 for the new version, which is the one returned.
TEST(VersionEdit, FirstAddMakesTheOriginalAndVersionOne) {
  LoadedDocument loaded(OnePagePackage());
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetVersionCount(), 0);
  COFD_Version* added = loaded->AddVersion();
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(loaded->GetVersionCount(), 2);
  COFD_Version* original = loaded->GetVersion(0);
  EXPECT_EQ(loaded->GetVersion(1), added);
  EXPECT_EQ(VersionElements(loaded.get()), 2);

  EXPECT_EQ(original->GetIndex(), 0);
  EXPECT_EQ(original->IsCurrent(), 1);
  EXPECT_EQ(original->GetVersionID(), 11u);
  EXPECT_EQ(original->GetBaseLoc(), "/Doc_0/Versions/Version.xml");
  EXPECT_EQ(original->GetDocRoot(), "/Doc_0/Document.xml");
  EXPECT_TRUE(Lists(original, "/Doc_0/Document.xml"));

  EXPECT_EQ(added->GetIndex(), 1);
  EXPECT_EQ(added->IsCurrent(), 0);
  EXPECT_EQ(added->GetBaseLoc(), "/Doc_0/Versions/Version_1.xml");
  EXPECT_EQ(added->GetDocRoot(), "/Doc_0/Document_1.xml");
  // The new version starts from a byte-for-byte copy of the original's Document.xml, so later
  // edits to the copy leave the original alone.
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Document_1.xml"), loaded.opened.Read("/Doc_0/Document.xml"));
  // The added version takes over the original's file list, except for the Document.xml and
  // DocVersion part that belong to the original. Its own two parts are listed in their place,
  // while the page content is shared.
  EXPECT_FALSE(Lists(added, "/Doc_0/Document.xml"));
  EXPECT_FALSE(Lists(added, "/Doc_0/Versions/Version.xml"));
  EXPECT_TRUE(Lists(added, "/Doc_0/Pages/Page_0/Content.xml"));
  EXPECT_TRUE(Lists(added, "/Doc_0/Document_1.xml"));
  EXPECT_TRUE(Lists(added, "/Doc_0/Versions/Version_1.xml"));
  // Neither loaded nor current: the document goes on at the original.
  EXPECT_EQ(loaded->GetLoadedVersion(), nullptr);
  EXPECT_EQ(loaded->GetCurrentVersion(), original);

  // The DocVersion parts are written empty and filled at the flush.
  EXPECT_FALSE(HasFileList(loaded.opened.Read("/Doc_0/Versions/Version_1.xml")));
  EXPECT_EQ(loaded->IsModified(), 1);
  // One flush of the document fills the DocVersion parts of both versions, not just the one of the
  // new version.
  loaded->FlushToPackage();
  EXPECT_TRUE(HasFileList(loaded.opened.Read("/Doc_0/Versions/Version.xml")));
  EXPECT_TRUE(HasFileList(loaded.opened.Read("/Doc_0/Versions/Version_1.xml")));
}

// Part names follow the Index, not the number of versions. A list whose single entry has Index 0
// already counts 1 as its highest index, so the next version gets 2 and its parts end in "_2",
// although there are then just two versions.
TEST(VersionEdit, AListOfOnlyTheOriginalGoesOnAtTwo) {
  LoadedDocument loaded(OnePagePackage(
      "", "<ofd:Versions><ofd:Version ID=\"5\" Index=\"0\" Current=\"true\" BaseLoc=\"Doc_0/V.xml\"/></ofd:Versions>",
      {{"Doc_0/V.xml", DocVersion("Doc_0/Document.xml", {"/Doc_0/Document.xml"})}}));
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* added = loaded->AddVersion();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(loaded->GetVersionCount(), 2);
  EXPECT_EQ(added->GetIndex(), 2);
  EXPECT_EQ(added->GetBaseLoc(), "/Doc_0/Versions/Version_2.xml");
  EXPECT_EQ(added->GetDocRoot(), "/Doc_0/Document_2.xml");
}

TEST(VersionEdit, VersionedLocations) {
  // Version 0 lists the original parts, version 1 its own page copy.
  std::vector<std::string> original = {"/Doc_0/Document.xml",
                                       "/Doc_0/Annots/Annot_0.xml",
                                       "/Doc_0/Annots/Annot_1.xml",
                                       "/Doc_0/Res/noext",
                                       "/Doc_0/Res.d/noext",
                                       "/Doc_0/Res/image_1.png",
                                       "/Doc_0/Res/image_12.png",
                                       "/Doc_0/Pages/Page_0/Content.xml",
                                       "Doc_0/Pages/Page_1/Content.xml"};
  std::vector<ZipFixtureEntry> more = {
      {"Doc_0/V0.xml", DocVersion("Doc_0/Document.xml", original)},
      {"Doc_0/V1.xml", DocVersion("Doc_0/Document_1.xml", {"/Doc_0/Pages/Page_0/Content_1.xml"})},
      {"Doc_0/Document_1.xml", DocumentXml("<ofd:CommonData/>" + doc_test::PagesXml({1}))},
      {"Doc_0/Pages/Page_0/Content_1.xml", "x"},
      // A part no version lists.
      {"Doc_0/Loose.xml", "x"}};
  // Puts the listed parts into the package. Document.xml is skipped because the fixture is left to
  // supply it, and the leading "/" is cut because the entry names are written without one.
  for (const std::string& location : original)
    if (location != "/Doc_0/Document.xml") more.push_back({location[0] == '/' ? location.substr(1) : location, "x"});
  LoadedDocument loaded(OnePagePackage("",
                                       "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/V0.xml\"/>"
                                       "<ofd:Version ID=\"2\" Index=\"1\" Current=\"true\" BaseLoc=\"Doc_0/V1.xml\"/>"
                                       "</ofd:Versions>",
                                       more));
  ASSERT_EQ(loaded.result, 0);
  // Version 1 carries Current="true", so loading picks it over the original.
  COFD_Version* one = loaded->GetLoadedVersion();
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->GetIndex(), 1);
  // The XML document owns the node that `later` is built on. It is declared first so that it is
  // destroyed after `later`.
  XMLDocPtr xml(CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc());
  ICA_XMLNode* node = CCA_Context::Get()->GetXMLFactory()->CreateXMLNode("Version");
  xml->SetRoot(node);
  // This version is not in the document's list and has no files of its own. Changing its index
  // lets one object serve the cases at 2 and 12.
  COFD_Version later(loaded.get(), node);

  // A version suffix is replaced, while a number in an original name is kept. Content_1.xml is
  // version 1's copy, so at index 2 it becomes Content_2.xml. image_12.png is an original part, so
  // at index 12 it becomes image_12_12.png. The dot in "Res.d" belongs to a folder and starts no
  // extension, so the suffix goes at the end of the path.
  struct Case {
    int index;
    const char* location;
    const char* expected;
  } cases[] = {
      // The candidate is another original part, and the original name is the
      // original's: the suffix goes after the whole name.
      {1, "/Doc_0/Annots/Annot_0.xml", "/Doc_0/Annots/Annot_0_1.xml"},
      {1, "/Doc_0/Annots/Annot_1.xml", "/Doc_0/Annots/Annot_1_1.xml"},
      {1, "/Doc_0/Res/image_12.png", "/Doc_0/Res/image_12_1.png"},
      {1, "/Doc_0/Res/noext", "/Doc_0/Res/noext_1"},
      {1, "/Doc_0/Res.d/noext", "/Doc_0/Res.d/noext_1"},
      // Listed without its leading "/".
      {1, "/Doc_0/Pages/Page_1/Content.xml", "/Doc_0/Pages/Page_1/Content_1.xml"},
      // The version's own copy is the name, and is written in place.
      {1, "/Doc_0/Pages/Page_0/Content.xml", "/Doc_0/Pages/Page_0/Content_1.xml"},
      {1, "/Doc_0/Pages/Page_0/Content_1.xml", "/Doc_0/Pages/Page_0/Content_1.xml"},
      // New parts stay; a part of the package that no version lists does not.
      {1, "/Doc_0/New.xml", "/Doc_0/New.xml"},
      {1, "/Doc_0/Loose.xml", "/Doc_0/Loose_1.xml"},
      {2, "/Doc_0/Document.xml", "/Doc_0/Document_2.xml"},
      {2, "/Doc_0/Pages/Page_0/Content_1.xml", "/Doc_0/Pages/Page_0/Content_2.xml"},
      {12, "/Doc_0/Res/image_12.png", "/Doc_0/Res/image_12_12.png"},
      // The original's own parts are its to write in place.
      {0, "/Doc_0/Document.xml", "/Doc_0/Document.xml"},
      {1, "", ""},
  };
  for (const Case& c : cases) {
    COFD_Version* version = c.index == 0 ? loaded->GetVersion(0) : c.index == 1 ? one : &later;
    // Runs for each case but matters only when `later` is the version chosen; the two listed
    // versions keep their own indexes.
    later.SetIndex(c.index);
    EXPECT_EQ(loaded->MakeVersionLoc(c.location, version), c.expected) << c.location << " at " << c.index;
  }
  // Without a version the loaded one counts.
  EXPECT_EQ(loaded->MakeVersionLoc("/Doc_0/Annots/Annot_0.xml", nullptr), "/Doc_0/Annots/Annot_0_1.xml");
}

TEST(VersionEdit, RemoveVersionSparesLoadedVersions) {
  LoadedDocument loaded(OnePagePackage());
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* added = loaded->AddVersion();
  ASSERT_NE(added, nullptr);
  COFD_Version* original = loaded->GetVersion(0);
  loaded->SetLoadedVersion(added);
  // A loaded version is spared without an error: the call returns nothing, so the count is what
  // shows that it was refused.
  loaded->RemoveVersion(added);
  EXPECT_EQ(loaded->GetVersionCount(), 2);

  // Another document of the DocBody holds the original.
  std::unique_ptr<COFD_Document> other(loaded->LoadDocumentWithVersion(0));
  ASSERT_TRUE(other);
  // Both documents hold the same version object, not copies. Removing it here would leave the
  // other document with a dangling pointer.
  EXPECT_EQ(other->GetLoadedVersion(), original);
  // This document has `added` loaded, so the original is spared purely because of the other
  // document.
  loaded->RemoveVersion(original);
  EXPECT_EQ(loaded->GetVersionCount(), 2);
  // Destroying the other document ends its hold on the original, and the same call then succeeds.
  other.reset();

  loaded->RemoveVersion(original);
  EXPECT_EQ(loaded->GetVersionCount(), 1);
  // The list closes up after a removal, so a position in it is not the version's Index: position 0
  // now holds Index 1.
  EXPECT_EQ(loaded->GetVersion(0), added);
  EXPECT_EQ(VersionElements(loaded.get()), 1);
  // Removal deletes the DocVersion part and the Version element but leaves the Document.xml that
  // the version used.
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Versions/Version.xml"), 0);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Document.xml"), 1);
}

TEST(VersionEdit, RemoveAllVersionOnlyAtTheOriginal) {
  LoadedDocument loaded(OnePagePackage());
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* added = loaded->AddVersion();
  ASSERT_NE(added, nullptr);
  loaded->SetLoadedVersion(added);
  // Refused because the loaded version is not the original. The document would otherwise lose the
  // version it is working on.
  loaded->RemoveAllVersion();
  EXPECT_EQ(loaded->GetVersionCount(), 2);

  loaded->SetLoadedVersion(loaded->GetVersion(0));
  {
    // This document is at the original now, but another one has version 1 loaded. That is enough
    // to refuse, until the end of this scope destroys it.
    std::unique_ptr<COFD_Document> other(loaded->LoadDocumentWithVersion(1));
    ASSERT_TRUE(other);
    loaded->RemoveAllVersion();
    EXPECT_EQ(loaded->GetVersionCount(), 2);
  }
  loaded->RemoveAllVersion();
  EXPECT_EQ(loaded->GetVersionCount(), 0);
  // Success clears the loaded version too, so callers must expect null here, as in a document that
  // had no versions.
  EXPECT_EQ(loaded->GetLoadedVersion(), nullptr);
  EXPECT_EQ(loaded->GetDocBody()->GetElement("Versions"), nullptr);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Versions/Version.xml"), 0);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Versions/Version_1.xml"), 0);
  // As with a single removal, the version's Document_1.xml stays in the package.
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Document_1.xml"), 1);
  // Edits go to the DocBody's Document.xml again.
  ASSERT_NE(loaded->AddPage(), nullptr);
  // The document is let go before the part is read, so the check sees what the package holds and
  // not what is in memory. The fixture's page and the added one make 2.
  loaded.document.reset();
  XMLDocPtr document = loaded.ParsePart("/Doc_0/Document.xml");
  EXPECT_EQ(document->GetRoot()->GetElement("Pages")->CountElements("Page"), 2);
}

TEST(VersionEdit, AutomaticVersionsFollowTheSignatures) {
  // `versions` is either 0 or 2, since the first automatic version also creates the entry for the
  // original. A version is made only in the last case, where the flag is on, a signature covers
  // Document.xml and no signature locks it.
  struct Case {
    const char* what;
    std::vector<bool> locks;
    int flag;
    int versions;
  } cases[] = {
      {"flag off", {false}, 0, 0},
      {"unsigned", {}, 1, 0},
      {"a lock after the covering signature", {false, true}, 1, 0},
      {"covered, no lock", {false, false}, 1, 2},
  };
  for (const Case& c : cases) {
    LoadedDocument loaded(c.locks.empty() ? OnePagePackage() : SignedPackage(c.locks));
    ASSERT_EQ(loaded.result, 0) << c.what;
    loaded->SetAutoAddVersionFlag(c.flag);
    // AddPage is the edit that triggers the version. The flag has to be set before it, because the
    // version must exist before the page gets its part name.
    ICA_XMLNode* page = loaded->AddPage();
    ASSERT_NE(page, nullptr) << c.what;
    EXPECT_EQ(loaded->GetVersionCount(), c.versions) << c.what;
    // The new page's part is named for the version it belongs to: Index 1 gives Content_1.xml, and
    // without versions the name stays plain.
    EXPECT_EQ(page->GetAttrValue("BaseLoc"), c.versions ? "Pages/Page_1/Content_1.xml" : "Pages/Page_1/Content.xml")
        << c.what;
    if (!c.versions) continue;
    // Unlike a direct AddVersion, the automatic one is loaded and made current at once, so the
    // edit that caused it lands in the new version.
    EXPECT_EQ(loaded->GetLoadedVersion(), loaded->GetVersion(1)) << c.what;
    EXPECT_EQ(loaded->GetCurrentVersion(), loaded->GetVersion(1)) << c.what;
    // Later changes stay in the new version: it is covered by no signature.
    ASSERT_NE(loaded->AddPage(), nullptr) << c.what;
    EXPECT_EQ(loaded->GetVersionCount(), 2) << c.what;
  }
}

TEST(VersionEdit, AutomaticVersionReadsBackAfterSaving) {
  // Kept apart from the loaded package so that the saved parts can be compared with the input at
  // the end.
  std::vector<ZipFixtureEntry> entries = SignedPackage({false});
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  loaded->SetAutoAddVersionFlag(1);
  ASSERT_NE(loaded->AddPage(), nullptr);
  // The document is destroyed before saving, so the saved bytes depend on what reached the
  // package.
  loaded.document.reset();

  ReopenedPackage reopened(SavedBytes(*loaded.package()));
  ASSERT_EQ(reopened.result, 0);
  std::unique_ptr<COFD_Document> current = reopened.Load();
  ASSERT_TRUE(current);
  ASSERT_NE(current->GetLoadedVersion(), nullptr);
  EXPECT_EQ(current->GetLoadedVersion()->GetIndex(), 1);
  EXPECT_EQ(current->GetPageCount(), 2);
  EXPECT_EQ(current->GetPage(1)->GetAttrValue("BaseLoc"), "Pages/Page_1/Content_1.xml");
  // The original still has one page: the edit went to Document_1.xml and Document.xml was left
  // alone.
  std::unique_ptr<COFD_Document> first(current->LoadDocumentWithVersion(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetPageCount(), 1);
  EXPECT_TRUE(HasFileList(reopened.Read("/Doc_0/Versions/Version.xml")));
  EXPECT_TRUE(HasFileList(reopened.Read("/Doc_0/Versions/Version_1.xml")));
  // What the signature covers is as it was.
  for (const ZipFixtureEntry& entry : entries) {
    // OFD.xml has to differ, because the DocBody's new Versions element is stored there.
    if (entry.name == "OFD.xml") continue;
    EXPECT_EQ(reopened.Read(("/" + entry.name).c_str()), entry.data) << entry.name;
  }
}

// Memory runs out at each allocation in turn: an add that gives up leaves no
// Version element that names a missing part.
TEST(VersionEdit, FailedAddLeavesNoVersionElement) {
  bool added = false;
  // The loop ends at the first budget that suffices. The limit of 4000 keeps it from running on if
  // no add succeeds.
  for (long budget = 0; budget < 4000 && !added; ++budget) {
    // A fresh document for each budget, so that leftovers of one failed add cannot hide or cause
    // trouble in the next.
    LoadedDocument loaded(OnePagePackage());
    ASSERT_EQ(loaded.result, 0);
    {
      // The failure is confined to this block, because the checks below allocate memory
      // themselves.
      CA_ScopedAllocationFailure failing(budget);
      added = loaded->AddVersion() != nullptr;
    }
    // Holds for failed and successful adds alike: the XML and the version objects must stay in
    // step.
    EXPECT_EQ(VersionElements(loaded.get()), loaded->GetVersionCount()) << budget;
    if (added) break;
    // A failed add may keep the entry for the original, which is complete by itself, but not the
    // second version or its parts.
    EXPECT_LE(loaded->GetVersionCount(), 1) << budget;
    EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Versions/Version_1.xml"), 0) << budget;
    EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Document_1.xml"), 0) << budget;
    if (loaded->GetVersionCount() == 0) {
      EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Versions/Version.xml"), 0) << budget;
    }
  }
  // Proves that the budgets covered the whole add; otherwise the loop could pass on failures
  // alone.
  EXPECT_TRUE(added);
}

TEST(VersionEdit, DocVersionPartNotStoredStaysModified) {
  LoadedDocument loaded(OnePagePackage());
  ASSERT_EQ(loaded.result, 0);
  COFD_Version* added = loaded->AddVersion();
  ASSERT_NE(added, nullptr);
  {
    // With a budget of 0 the first allocation in the flush already fails.
    CA_ScopedAllocationFailure failing(0);
    added->FlushToDocument(loaded.get());
  }
  // The flag may be cleared only after the part is stored. If it were cleared earlier, the second
  // flush below would have nothing to do and the file list would be lost.
  EXPECT_EQ(added->IsModified(), 1);
  EXPECT_FALSE(HasFileList(loaded.opened.Read("/Doc_0/Versions/Version_1.xml")));
  added->FlushToDocument(loaded.get());
  EXPECT_EQ(added->IsModified(), 0);
  EXPECT_TRUE(HasFileList(loaded.opened.Read("/Doc_0/Versions/Version_1.xml")));
}
