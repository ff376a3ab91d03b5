// What crafted navigation entries and caller-given names may do to a
// package: a removal deletes only the document's own parts that no other
// entry names, a name stays one file name in its folder, and a create never
// writes over a part the package holds.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "NavigationFixture.h"
#include "document/OFD_PartSafety.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Version.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "support/DocumentPackageFixture.h"
#include "support/PackageFixture.h"

using nav_test::EditAndSave;
using nav_test::Reopened;
using nav_test::WritePackageFile;
using ofdkit_test::OFDPart;
using ofdkit_test::RawZipEntriesOfFile;
using ofdkit_test::ZipFixtureEntry;

namespace {

// The location goes into the XML as given, neither resolved nor escaped. It may climb with "..",
// but must not hold markup characters.
std::string Attachment(int id, const std::string& fileLoc) {
  return "<ofd:Attachment ID=\"" + std::to_string(id) + "\"><ofd:FileLoc>" + fileLoc +
         "</ofd:FileLoc></ofd:Attachment>";
}

// The last argument picks the child that names the file, so that TagUrl can be tried as well as
// FileLoc.
std::string Tag(const std::string& type, const std::string& fileLoc, const char* element = "FileLoc") {
  return "<ofd:CustomTag TypeID=\"" + type + "\"><ofd:" + element + ">" + fileLoc + "</ofd:" + element +
         "></ofd:CustomTag>";
}

// The MaxUnitID of 40 lies above the IDs that the two documents use: pages 11 and 31 and
// attachments up to 35.
std::string DocumentOf(unsigned pageID, const std::string& attachments, const std::string& customTags) {
  return doc_test::DocumentXml("<ofd:CommonData><ofd:MaxUnitID>40</ofd:MaxUnitID></ofd:CommonData>" +
                               doc_test::PagesXml({pageID}) + "<ofd:Attachments>" + attachments +
                               "</ofd:Attachments><ofd:CustomTags>" + customTags + "</ofd:CustomTags>");
}

// Two documents, Doc_0 and Doc_1, each with a page, an attachments part and
// a custom-tags part; Doc_0's entries name the given files.
std::vector<ZipFixtureEntry> TwoDocuments(const std::string& doc0Attachments, const std::string& doc0Tags,
                                          const std::string& doc0AttachmentsLoc = "Attachs/Attachments.xml",
                                          const std::string& doc0TagsLoc = "Tags/CustomTags.xml") {
  // Locations in a part start from that part's folder, so "../../OFD.xml" in
  // Doc_0/Attachs/Attachments.xml means /OFD.xml, while those in Document.xml start from Doc_0.
  // The files shared.bin, own.bin and Own.xml are in the package whether or not an entry names
  // them.
  return {
      {"OFD.xml", OFDPart("OFD",
                          "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
                          "<ofd:DocBody><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot></ofd:DocBody>",
                          " DocType=\"OFD\" Version=\"1.0\"")},
      {"Doc_0/Document.xml", DocumentOf(11, doc0AttachmentsLoc, doc0TagsLoc)},
      {"Doc_0/Pages/Page_0/Content.xml", OFDPart("Page", "<ofd:Content/>")},
      {"Doc_0/Attachs/Attachments.xml", OFDPart("Attachments", doc0Attachments)},
      {"Doc_0/Attachs/shared.bin", "shared"},
      {"Doc_0/Attachs/own.bin", "own"},
      {"Doc_0/Tags/CustomTags.xml", OFDPart("CustomTags", doc0Tags)},
      {"Doc_0/Tags/Own.xml", OFDPart("Own", "")},
      {"Doc_1/Document.xml", DocumentOf(31, "Attachs/Attachments.xml", "Tags/CustomTags.xml")},
      {"Doc_1/Pages/Page_0/Content.xml", OFDPart("Page", "<ofd:Content/>")},
      {"Doc_1/Attachs/Attachments.xml", OFDPart("Attachments", Attachment(35, "b.bin"))},
      {"Doc_1/Attachs/b.bin", "b"},
      {"Doc_1/Tags/CustomTags.xml", OFDPart("CustomTags", Tag("t1", "Tag.xml"))},
      {"Doc_1/Tags/Tag.xml", OFDPart("Tag1", "")},
  };
}

// Every entry of the source that the saved file lacks or stores otherwise.
std::vector<std::string> Changed(const std::map<std::string, ofdkit_test::RawZipEntry>& before, const std::string& path,
                                 const std::vector<std::string>& names) {
  // The earlier state is passed in by the caller, since EditAndSave writes over the same file and
  // the source can no longer be read from it.
  const auto after = RawZipEntriesOfFile(path);
  std::vector<std::string> changed;
  for (const std::string& name : names) {
    auto was = before.find(name);
    auto now = after.find(name);
    // A name that the source did not have counts as changed too, so a misspelt name in the list
    // cannot pass unnoticed.
    if (was == before.end() || now == after.end() || !(was->second == now->second)) changed.push_back(name);
  }
  return changed;
}

std::vector<std::string> NamesWithDotSegments(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : RawZipEntriesOfFile(path)) {
    // The added slashes let one search find a segment at the start, in the middle or at the end:
    // "../x" becomes "/../x/". A name like ".._.._evil.txt" is a single segment and does not
    // match.
    const std::string name = "/" + entry.first + "/";
    if (name.find("/../") != std::string::npos || name.find("/./") != std::string::npos) names.push_back(entry.first);
  }
  return names;
}

// OFD.xml, Doc_1's parts and the file two entries of Doc_0 share.
const std::vector<std::string> kUntouchable = {"OFD.xml",
                                               "Doc_1/Document.xml",
                                               "Doc_1/Pages/Page_0/Content.xml",
                                               "Doc_1/Attachs/Attachments.xml",
                                               "Doc_1/Attachs/b.bin",
                                               "Doc_1/Tags/CustomTags.xml",
                                               "Doc_1/Tags/Tag.xml",
                                               "Doc_0/Attachs/shared.bin"};

// The document must already have an attachments part, as GetAttachments is used without a check.
// SetFile has to accept the name and make one file name of it, not refuse it.
void StoreFile(COFD_Document* document, const char* name, const char* extension) {
  COFD_Attachment* attachment = document->GetAttachments()->AddAttachment();
  ASSERT_NE(attachment, nullptr);
  ICA_StreamReader* reader = ofdkit_test::MakeReader("evil");
  EXPECT_EQ(attachment->SetFile(document, name, extension, reader, 0), 1);
  reader->Release();
}

}  // namespace

// Entries of Doc_0 name OFD.xml, Doc_1's parts, Doc_0's Document.xml and a
// file two entries share. Removing every entry, storing a file under a name
// that climbs and adding a tag whose file name climbs leave all of those
// parts byte for byte, and write no entry name with a "." or ".." segment.
TEST(NavigationHardening, RemovalsKeepToTheDocumentsOwnParts) {
  const std::string path = WritePackageFile(TwoDocuments(
      Attachment(21, "../../OFD.xml") + Attachment(22, "../../Doc_1/Document.xml") + Attachment(23, "shared.bin") +
          Attachment(24, "shared.bin") + Attachment(25, "/Doc_0/Attachs/../../OFD.xml") +
          Attachment(26, "../../Doc_1/Attachs/Attachments.xml") + Attachment(27, "../Document.xml") +
          Attachment(28, "own.bin"),
      Tag("a", "../Document.xml") + Tag("b", "../../Doc_1/Tags/Tag.xml") + Tag("c", "../../OFD.xml", "TagUrl") +
          Tag("d", "Own.xml")));
  // Read before the edit, which saves over this very file.
  const auto before = RawZipEntriesOfFile(path);
  ASSERT_TRUE(EditAndSave(path, 0, [](COFD_Document* document) {
    COFD_Attachments* attachments = document->GetAttachments();
    ASSERT_EQ(attachments->Load(), 1);
    // The part has eight entries and five are taken up. One of the three left out is 24, because
    // 23 names shared.bin before it.
    EXPECT_EQ(attachments->CountAttachments(), 5);
    while (attachments->CountAttachments() > 0) attachments->RemoveAttachment(0);
    COFD_CustomTags* tags = document->GetCustomTags();
    ASSERT_EQ(tags->Load(), 1);
    // Two of the four tags are taken up. Tag d is one of them, as its file Own.xml is gone after
    // the save.
    EXPECT_EQ(tags->CountCustomTags(), 2);
    while (tags->CountCustomTags() > 0) tags->RemoveCustomTag(0);

    // The slashes turn into underscores and the dots stay, so "../../evil" with "txt" is stored as
    // ".._.._evil.txt" in Attachs/.
    StoreFile(document, "../../evil", "txt");
    COFD_CustomTag* tag = tags->AddCustomTag(L"R", "p", "urn:x", "", "../../OFD.xml", "");
    ASSERT_NE(tag, nullptr);
    // A single segment below Tags/, even though the name given would have led to /OFD.xml.
    EXPECT_EQ(tag->GetTagLoc(), "/Doc_0/Tags/.._.._OFD.xml.xml");
  }));

  EXPECT_EQ(Changed(before, path, kUntouchable), std::vector<std::string>());
  EXPECT_EQ(NamesWithDotSegments(path), std::vector<std::string>());
  const auto after = RawZipEntriesOfFile(path);
  // Document.xml is written back with the edit and may differ, so only its presence is asked for
  // and it is not in kUntouchable.
  EXPECT_EQ(after.count("Doc_0/Document.xml"), 1u);
  // Doc_0's own files, named by one entry each, went.
  EXPECT_EQ(after.count("Doc_0/Attachs/own.bin"), 0u);
  EXPECT_EQ(after.count("Doc_0/Tags/Own.xml"), 0u);
  // The file stored after the removals sits in the attachments folder under its altered name.
  EXPECT_EQ(after.count("Doc_0/Attachs/.._.._evil.txt"), 1u);

  // A new package on the saved file, so the entries below are those that were written and not
  // those left in memory.
  Reopened first(path, 0);
  ASSERT_NE(first.document, nullptr);
  COFD_Attachments* attachments = first.document->GetAttachments();
  ASSERT_NE(attachments, nullptr);
  ASSERT_EQ(attachments->Load(), 1);
  // The entries left out before stay in the part; the one naming the shared
  // file is now the first to name it.
  ASSERT_EQ(attachments->CountAttachments(), 2);
  EXPECT_EQ(attachments->GetAttachment(0)->GetID(), 24u);
  // The location is given relative to the part's folder, hence without "/Doc_0/Attachs/".
  EXPECT_EQ(attachments->GetAttachment(1)->GetFileLoc(), ".._.._evil.txt");

  // The second document reads as it did.
  Reopened second(path, 1);
  ASSERT_NE(second.document, nullptr);
  ASSERT_EQ(second.document->GetAttachments()->Load(), 1);
  EXPECT_EQ(second.document->GetAttachments()->CountAttachments(), 1);
  ASSERT_EQ(second.document->GetCustomTags()->Load(), 1);
  EXPECT_EQ(second.document->GetCustomTags()->CountCustomTags(), 1);
  // Asked after both lists of the second document were loaded, so an error in either would show.
  EXPECT_EQ(second.ErrorBits(), 0);
}

// Doc_0's lists live in Doc_1's parts: emptying them, or removing the custom
// tags whole, leaves Doc_1's index parts and files as they were.
TEST(NavigationHardening, ListsInAnotherDocumentsParts) {
  // Two ways to the same end: the first takes the entries out one by one, the second drops the
  // custom tags with a single call and does not load them first.
  const std::function<void(COFD_Document*)> edits[] = {
      [](COFD_Document* document) {
        // A failed ASSERT leaves only this lambda. EditAndSave still saves the package, and the
        // failure stays recorded with the test.
        ASSERT_EQ(document->GetAttachments()->Load(), 1);
        ASSERT_EQ(document->GetAttachments()->CountAttachments(), 1);
        document->GetAttachments()->RemoveAttachment(0);
        ASSERT_EQ(document->GetCustomTags()->Load(), 1);
        ASSERT_EQ(document->GetCustomTags()->CountCustomTags(), 1);
        document->GetCustomTags()->RemoveCustomTag(0);
      },
      [](COFD_Document* document) { document->RemoveCustomTags(); },
  };
  for (const auto& edit : edits) {
    // A fresh file for each edit, because the edit before has saved over its own. From Doc_0,
    // "../Doc_1/Tags/CustomTags.xml" leads to the part that Doc_1 lists as well.
    const std::string path =
        WritePackageFile(TwoDocuments("", "", "../Doc_1/Attachs/Attachments.xml", "../Doc_1/Tags/CustomTags.xml"));
    const auto before = RawZipEntriesOfFile(path);
    ASSERT_TRUE(EditAndSave(path, 0, edit));
    EXPECT_EQ(Changed(before, path, kUntouchable), std::vector<std::string>());
    Reopened reopened(path, 0);
    ASSERT_NE(reopened.document, nullptr);
    // Only the reference in Doc_0's Document.xml goes, after the last entry is removed as well as
    // after RemoveCustomTags; the part it named was just found unchanged.
    EXPECT_EQ(reopened.document->GetXMLNode()->GetElement("CustomTags"), nullptr);
  }
}

// The names a caller gives stay one file name in Attachs/ or Tags/.
TEST(NavigationHardening, CallerNamesStayOneFileName) {
  // Slash, backslash and colon each become an underscore, so "a\\b" with "c/d" is stored as
  // "a_b.c_d". Dots are kept, and "..." with "x" gives "....x". An empty name is accepted with a
  // real extension, while a name or extension that is null, "." or ".." is refused, as are two
  // empty ones.
  const struct {
    const char* name;
    const char* extension;
    // Full location of the stored file, or null where SetFile must refuse with 0.
    const char* stored;
  } files[] = {
      {"../../evil", "txt", "/Doc_0/Attachs/.._.._evil.txt"},
      {"a\\b", "c/d", "/Doc_0/Attachs/a_b.c_d"},
      {"C:evil", "txt", "/Doc_0/Attachs/C_evil.txt"},
      {"...", "x", "/Doc_0/Attachs/....x"},
      {"", "pdf", "/Doc_0/Attachs/.pdf"},
      {".", "txt", nullptr},
      {"..", "txt", nullptr},
      {"a", "..", nullptr},
      {"", "", nullptr},
      {"", ".", nullptr},
      {nullptr, "txt", nullptr},
      {"a", nullptr, nullptr},
  };
  doc_test::LoadedDocument loaded(
      nav_test::ThreePagePackage("<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>",
                                 {{"Doc_0/Attachs/Attachments.xml", OFDPart("Attachments", "")}}));
  ASSERT_EQ(loaded.result, 0);
  ASSERT_EQ(loaded->GetAttachments()->Load(), 1);
  // This one attachment serves every row, so each call replaces the file of the row before.
  COFD_Attachment* attachment = loaded->GetAttachments()->AddAttachment();
  ICA_StreamReader* reader = ofdkit_test::MakeReader("data");
  for (const auto& c : files) {
    // A std::string must not be built from a null pointer, so the rows with null get a word in its
    // place.
    std::string what = std::string(c.name ? c.name : "(null)") + " . " + (c.extension ? c.extension : "(null)");
    // Puts a known location in place before each call. A refused call has to leave it alone, and
    // it then reads back as "before", relative to the folder of the part.
    attachment->SetFileLoc(loaded.get(), "/Doc_0/Attachs/before");
    EXPECT_EQ(attachment->SetFile(loaded.get(), c.name, c.extension, reader, 0), c.stored ? 1 : 0) << what;
    if (c.stored) {
      EXPECT_EQ(loaded.package()->ExistStream(c.stored), 1) << what;
      // The location is resolved from the attachments folder first, which shows that the entry and
      // the stored stream mean the same file.
      EXPECT_EQ(OFD_LocRelativeToFull("/Doc_0/Attachs", attachment->GetFileLoc()), c.stored) << what;
    } else {
      EXPECT_EQ(attachment->GetFileLoc(), "before") << what;
    }
  }
  // The same reader is handed to SetFile in each row, so it can be given up only after the loop.
  reader->Release();

  const struct {
    const char* fileName;
    // Null where AddCustomTag must refuse. Names without an extension get ".xml", "a/b.xml" keeps
    // the one it has, and "../../OFD.xml" ends in a second one.
    const char* location;
  } tags[] = {
      {"../../OFD.xml", "/Doc_0/Tags/.._.._OFD.xml.xml"},
      {"..\\x", "/Doc_0/Tags/.._x.xml"},
      {"a/b.xml", "/Doc_0/Tags/a_b.xml"},
      {"C:x", "/Doc_0/Tags/C_x.xml"},
      {".", nullptr},
      {"..", nullptr},
  };
  // The package was built with an attachments element only, so this list starts out empty.
  COFD_CustomTags* list = loaded->CreateCustomTags();
  ASSERT_NE(list, nullptr);
  for (const auto& c : tags) {
    COFD_CustomTag* tag = list->AddCustomTag(L"R", "p", "urn:x", "", c.fileName, "");
    // A refused name gives no tag to ask for its location, so the row ends here.
    if (!c.location) {
      EXPECT_EQ(tag, nullptr) << c.fileName;
      continue;
    }
    ASSERT_NE(tag, nullptr) << c.fileName;
    EXPECT_EQ(tag->GetTagLoc(), c.location) << c.fileName;
  }
  // Four of the six names were accepted; the two refused ones must not leave an entry behind.
  EXPECT_EQ(list->CountCustomTags(), 4);
}

// The rule every removal asks, over the parts of a document with versions
// and index parts.
TEST(NavigationHardening, WhichPartsADocumentMayRemove) {
  // The second document lies in Doc_0/Sub, inside the folder of the first, so a location below
  // /Doc_0/ does not yet belong to the first one. The parts for annotations, extensions, forms and
  // signatures are named but not in the package: they are refused because an element names them,
  // not because they exist.
  doc_test::LoadedDocument loaded({
      {"OFD.xml", OFDPart("OFD",
                          "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                          "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>"
                          "<ofd:DocBody><ofd:DocRoot>Doc_0/Sub/Document.xml</ofd:DocRoot></ofd:DocBody>",
                          " DocType=\"OFD\" Version=\"1.0\"")},
      {"Doc_0/Document.xml", doc_test::DocumentXml("<ofd:CommonData><ofd:MaxUnitID>40</ofd:MaxUnitID>"
                                                   "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData>" +
                                                   doc_test::PagesXml({11}) +
                                                   "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
                                                   "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
                                                   "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"
                                                   "<ofd:Extensions>Extensions.xml</ofd:Extensions>"
                                                   "<ofd:Forms>Forms/Forms.xml</ofd:Forms>")},
      {"Doc_0/Attachs/Attachments.xml", OFDPart("Attachments", Attachment(21, "a.bin"))},
      {"Doc_0/Tags/CustomTags.xml", OFDPart("CustomTags", Tag("t", "Tag.xml"))},
      {"Doc_0/Tags/Tag.xml", OFDPart("Tag", "")},
      {"Doc_0/PublicRes.xml", OFDPart("Res", "")},
      {"Doc_0/Attachs/a.bin", "a"},
  });
  // Everything below asks about this document, so a failed load ends the test here.
  ASSERT_EQ(loaded.result, 0);
  // Loaded lists claim the files of their entries.
  ASSERT_EQ(loaded->GetAttachments()->Load(), 1);
  // Needed for the answer on Tag.xml, which has to be known as a custom tag's file and so be
  // refused to an attachment.
  ASSERT_EQ(loaded->GetCustomTags()->Load(), 1);

  const struct {
    // Must be a full location in plain form. A missing or doubled slash, a "." or ".." segment or
    // a backslash gives false, even where the rest would lead to a.bin. "/Doc_00/a.bin" makes sure
    // that the folder is compared up to its slash and not just as the prefix "/Doc_0".
    std::string location;
    // What the caller takes the part to be. A part in use goes only under its own kind:
    // CustomTags.xml as CUSTOMTAGS but not as ATTACHMENTS. The unnamed new.bin may go under kind 0
    // too, whereas Extensions.xml may not.
    int kind;
    bool removable;
  } cases[] = {
      {"/Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT, true},
      {"/Doc_0/Attachs/new.bin", OFD_PARTKIND_ATTACHMENT, true},
      {"/Doc_0/Attachs/new.bin", 0, true},
      {"/Doc_0/Tags/Tag.xml", OFD_PARTKIND_CUSTOMTAG, true},
      {"/Doc_0/Tags/Tag.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/OFD.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Document.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Document.xml", OFD_PARTKIND_DOCUMENT, false},
      {"/Doc_0/Pages/Page_0/Content.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/PublicRes.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Annots/Annotations.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Extensions.xml", 0, false},
      {"/Doc_0/Forms/Forms.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Signs/Signatures.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Attachs/Attachments.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Attachs/Attachments.xml", OFD_PARTKIND_ATTACHMENTS, true},
      {"/Doc_0/Tags/CustomTags.xml", OFD_PARTKIND_ATTACHMENTS, false},
      {"/Doc_0/Tags/CustomTags.xml", OFD_PARTKIND_CUSTOMTAGS, true},
      {"/Doc_0/Sub/Document.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Sub/Res/a.png", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_1/a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_00/a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"/a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Attachs/../../OFD.xml", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/./Attachs/a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0//Attachs/a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/Attachs\\a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"//Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT, false},
      {"/Doc_0/", OFD_PARTKIND_ATTACHMENT, false},
      {"", OFD_PARTKIND_ATTACHMENT, false},
  };
  // One check asked of every case, as a reduction asks it, answers alike.
  const OFD_PartRemovalCheck reused(loaded.get());
  // The function and the check object must agree on each row. The object is built once before the
  // loop, so it also shows that earlier questions do not alter later answers.
  for (const auto& c : cases) {
    EXPECT_EQ(OFD_MayRemoveDocumentPart(loaded.get(), c.location.c_str(), c.kind), c.removable)
        << c.location << " as kind " << c.kind;
    EXPECT_EQ(reused.MayRemove(c.location.c_str(), c.kind), c.removable) << c.location << " as kind " << c.kind;
  }
  // The location is one that was removable in the table, so the refusal comes from the missing
  // document alone. Both ways of asking have to cope with null.
  EXPECT_FALSE(OFD_MayRemoveDocumentPart(nullptr, "/Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT));
  EXPECT_FALSE(OFD_PartRemovalCheck(nullptr).MayRemove("/Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT));

  // With versions, their DocVersion parts and Document.xml copies stay, and
  // so does a file that a version other than the loaded one lists.
  ASSERT_NE(loaded->AddVersion(), nullptr);
  // The package listed no versions, and after one AddVersion call there are two, at index 0 and 1.
  // The new one has a DocVersion part and a Document.xml of its own, both asked about below.
  COFD_Version* version = loaded->GetVersion(1);
  ASSERT_NE(version, nullptr);
  for (const CCA_String& part : {loaded->GetVersion(0)->GetBaseLoc(), version->GetBaseLoc(), version->GetDocRoot()})
    EXPECT_FALSE(OFD_MayRemoveDocumentPart(loaded.get(), part, OFD_PARTKIND_ATTACHMENT)) << part.c_str();
  // The same question was answered with true in the table; the added version is what changes the
  // answer, which is why this part follows the loop.
  EXPECT_FALSE(OFD_MayRemoveDocumentPart(loaded.get(), "/Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT));
  // The caller owns the document returned. Declared after `loaded`, it is destroyed before the
  // document and package it came from.
  std::unique_ptr<COFD_Document> later(loaded->LoadDocumentWithVersion(1));
  ASSERT_NE(later, nullptr);
  EXPECT_FALSE(OFD_MayRemoveDocumentPart(later.get(), "/Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT));
  // No version lists this file, so having versions does not by itself forbid removals.
  EXPECT_TRUE(OFD_MayRemoveDocumentPart(later.get(), "/Doc_0/Attachs/new.bin", OFD_PARTKIND_ATTACHMENT));
  // Built anew for the later document; the check used in the loop belongs to `loaded` and was made
  // before there were versions.
  const OFD_PartRemovalCheck laterCheck(later.get());
  EXPECT_FALSE(laterCheck.MayRemove("/Doc_0/Attachs/a.bin", OFD_PARTKIND_ATTACHMENT));
  EXPECT_TRUE(laterCheck.MayRemove("/Doc_0/Attachs/new.bin", OFD_PARTKIND_ATTACHMENT));
}

// A part that the package holds where a create would write, which no
// element names, is kept; the create takes the next free name.
TEST(NavigationHardening, CreatesPassOverPartsThePackageHolds) {
  const struct {
    const char* what;
    // Tells whether the create gave an object; the object itself stays with the document.
    std::function<bool(COFD_Document*)> create;
    // A zip entry name without a leading slash, from which the second held name is derived.
    const char* held;
    // The full location of the new part, while the text below is the same place as Document.xml
    // writes it, relative to /Doc_0.
    const char* made;
    const char* element;
    const char* text;
  } cases[] = {
      {"attachments", [](COFD_Document* d) { return d->CreateAttachments() != nullptr; },
       "Doc_0/Attachs/Attachments.xml", "/Doc_0/Attachs/Attachments_2.xml", "Attachments", "Attachs/Attachments_2.xml"},
      {"custom tags", [](COFD_Document* d) { return d->CreateCustomTags() != nullptr; }, "Doc_0/Tags/CustomTags.xml",
       "/Doc_0/Tags/CustomTags_2.xml", "CustomTags", "Tags/CustomTags_2.xml"},
      {"extensions", [](COFD_Document* d) { return d->CreateExtensions() != nullptr; }, "Doc_0/Extensions.xml",
       "/Doc_0/Extensions_2.xml", "Extensions", "Extensions_2.xml"},
      {"annotations", [](COFD_Document* d) { return d->CreateAnnotations(0, 1) != nullptr; },
       "Doc_0/Annots/Annotations.xml", "/Doc_0/Annots/Annotations_2.xml", "Annotations", "Annots/Annotations_2.xml"},
      {"forms", [](COFD_Document* d) { return d->CreateForms() != nullptr; }, "Doc_0/Forms/Forms.xml",
       "/Doc_0/Forms/Forms_2.xml", "Forms", "Forms/Forms_2.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixed name and the first numbered one hold someone's data.
    std::string held(c.held);
    // Puts "_1" before the last dot, so "Doc_0/Forms/Forms.xml" gives "Doc_0/Forms/Forms_1.xml".
    // With both names taken the create has to go on to "_2", which shows that it does not stop
    // after one try.
    std::string numbered = held.substr(0, held.rfind('.')) + "_1" + held.substr(held.rfind('.'));
    // No children are added to Document.xml, so it names neither held part and only a look into
    // the package can find them.
    const std::string path =
        WritePackageFile(nav_test::ThreePagePackage("", {{held, "someone's data"}, {numbered, "more of it"}}));
    const auto before = RawZipEntriesOfFile(path);
    ASSERT_TRUE(EditAndSave(path, 0, [&](COFD_Document* document) { EXPECT_TRUE(c.create(document)); }));
    // Compared as stored in the zip, so even writing the same content in another form would be
    // noticed.
    EXPECT_EQ(Changed(before, path, {held, numbered}), std::vector<std::string>());
    Reopened reopened(path, 0);
    ASSERT_NE(reopened.document, nullptr);
    ICA_XMLNode* element = reopened.document->GetXMLNode()->GetElement(c.element);
    ASSERT_NE(element, nullptr);
    // The element and the part are checked separately: a name that was written without its part,
    // or a part under another name, fails one of the two.
    EXPECT_EQ(element->GetText(), c.text);
    EXPECT_EQ(reopened.package.ExistStream(c.made), 1);
  }
}
