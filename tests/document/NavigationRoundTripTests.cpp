// The navigation parts through the document's write-back: made or edited,
// the document destroyed, the package saved over its file and opened again,
// every value reads back and what was not touched stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NavigationFixture.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_Action.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Dest.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "support/DocumentPackageFixture.h"
#include "support/PackageFixture.h"

using nav_test::EditAndSave;
using nav_test::kPageIDs;
using nav_test::Reopened;
using nav_test::ThreePagePackage;
using nav_test::WritePackageFile;
using ofdkit_test::OFDPart;

namespace {

// "Chapter one".
const wchar_t kChapter[] = L"\x7AE0\x8282\x4E00";
// The last two bytes are control characters, so the attachment is checked as raw bytes and not
// only as text. The array becomes a std::string through its terminating zero, so a zero byte
// placed inside it would cut the content short on both the writing and the comparing side.
const char kFirstFile[] = "first attached bytes\n\x01\x02";
const char kSecondFile[] = "second attached bytes";

// Builds a list with a single go-to action. The list comes back as a raw pointer that the caller
// hands to SetActions; nothing in the tests deletes it or the action.
COFD_Actions* GotoPage(unsigned int pageID) {
  auto* actions = new COFD_Actions;
  auto* go = new COFD_ActionGoto;
  go->SetPageID(pageID);
  actions->AddAction(go);
  return actions;
}

// Gives 0 for a null list, for a list that does not hold exactly one action and for an action of
// another type, so a wrong result fails the caller's comparison with a page ID. The type is tested
// before the static_cast because that cast checks nothing at run time.
unsigned int GotoPageID(COFD_Actions* actions) {
  if (!actions || actions->GetActionCount() != 1 || actions->GetAction(0)->GetType() != OFD_ACTION_GOTO) return 0;
  return static_cast<COFD_ActionGoto*>(actions->GetAction(0))->GetPageID();
}

// Collects the names in list order, which is what the move test compares. A null list gives an
// empty vector. GetBookmark fills both the name and the destination; the destination is not used
// here.
std::vector<std::string> BookmarkNames(COFD_Bookmarks* bookmarks) {
  std::vector<std::string> names;
  for (int i = 0; bookmarks && i < bookmarks->GetBookmarkCount(); ++i) {
    CCA_String name;
    COFD_Dest* dest = nullptr;
    bookmarks->GetBookmark(i, name, dest);
    names.push_back(name.ToStdString());
  }
  return names;
}

// Each call passes the same base name and extension, so a second call on one document forces a
// clash of file names that the library has to resolve. The function must return void because
// ASSERT_NE returns from it on failure, and that return leaves only this helper: the calling
// lambda goes on.
void AttachFile(COFD_Document* document, const wchar_t* name, const std::string& bytes) {
  COFD_Attachment* attachment = document->CreateAttachments()->AddAttachment();
  ASSERT_NE(attachment, nullptr);
  attachment->SetName(name);
  ICA_StreamReader* reader = ofdkit_test::MakeReader(bytes);
  EXPECT_EQ(attachment->SetFile(document, "report", "pdf", reader, 0), 1);
  // This reference is dropped before EditAndSave writes the package, so the attachment cannot
  // depend on the helper keeping the reader open until the save.
  reader->Release();
}

}  // namespace

// Starts from a package to which no navigation content is passed, makes each part through its
// Create method, then reads everything from the saved file through a new document. The getters in
// the second half therefore see only what reached the file.
TEST(NavigationRoundTrip, MadeFromNothingReadsBackAfterSave) {
  const std::string path = WritePackageFile(ThreePagePackage());
  ASSERT_TRUE(EditAndSave(path, 0, [](COFD_Document* document) {
    COFD_OutlineItem* chapter = document->CreateOutlines()->AddSubOutlineItem();
    ASSERT_NE(chapter, nullptr);
    chapter->SetTitle(kChapter);
    // The count is set by hand, before the sub-entry exists, and agrees with the one child added
    // below.
    chapter->SetCount(1);
    chapter->SetExpanded(0);
    // GetPageID takes a zero-based index, so 1 is the second page, and the action read back must
    // name kPageIDs[1].
    chapter->SetActions(GotoPage(unsigned(document->GetPageID(1))));
    chapter->AddSubOutlineItem()->SetTitle(L"1.1");

    COFD_Dest* dest = new COFD_Dest(document, nullptr);
    // Only the index is given, yet the reopened bookmark must also report the page ID kPageIDs[2].
    // The destination needs the document passed to its constructor to turn one into the other.
    dest->SetPageIndex(2);
    // A negative and a fractional coordinate check that sign and decimals survive being written as
    // text.
    dest->SetLeft(-5);
    dest->SetTop(12.5f);
    dest->SetZoom(2);
    EXPECT_EQ(document->CreateBookmarks()->SetBookmark("mark", dest, 1), 1);

    // The order matters: the first call gets report.pdf and the second the numbered name, and the
    // table in the reading half expects them that way round.
    AttachFile(document, L"first", kFirstFile);
    AttachFile(document, L"second", kSecondFile);

    COFD_CustomTag* tag = document->CreateCustomTags()->AddCustomTag(L"Invoice", "fp", "urn:x:EInvoice", "1.0", "", "");
    ASSERT_NE(tag, nullptr);
    COFD_CustomTagItem* seller = tag->AddSubCustomTagItem(L"Seller");
    ASSERT_NE(seller, nullptr);
    // The reference takes a page ID, not an index, hence the lookup for page 0.
    seller->AddPageObjectRef(unsigned(document->GetPageID(0)), 7);
    seller->AddObjectData(L"\x6570\x636E");

    COFD_Permissions* permissions = document->CreatePermissions();
    permissions->SetEdit(0);
    permissions->SetCopies(3);
    permissions->SetEndDate("2030-12-31");
    COFD_VPreferences* preferences = document->CreateVPreferences();
    preferences->SetPageMode(VPre_PageMode_UseOutlines);
    // The zoom mode and the zoom factor are both set and both expected back, so setting one must
    // not clear the other.
    preferences->SetZoomMode(VPre_ZoomMode_FitPage);
    preferences->SetZoom(1.5f);
  }));

  Reopened reopened(path, 0);
  COFD_Document* document = reopened.document.get();
  ASSERT_NE(document, nullptr);

  COFD_Outlines* outlines = document->GetOutlines();
  ASSERT_NE(outlines, nullptr);
  ASSERT_EQ(outlines->GetSubOutlineItemCount(), 1);
  COFD_OutlineItem* chapter = outlines->GetSubOutlineItem(0);
  EXPECT_EQ(chapter->GetTitle(), kChapter);
  EXPECT_EQ(chapter->GetCount(), 1);
  EXPECT_EQ(chapter->IsExpanded(), 0);
  EXPECT_EQ(GotoPageID(chapter->LoadActions()), kPageIDs[1]);
  ASSERT_EQ(chapter->GetSubOutlineItemCount(), 1);
  EXPECT_EQ(chapter->GetSubOutlineItem(0)->GetTitle(), L"1.1");
  // The title is stored as UTF-8.
  ICA_XMLNode* element = document->GetXMLNode()->GetElement("Outlines")->GetElement("OutlineElem");
  // Reads the attribute straight from the XML, because GetTitle alone could hide an encoding
  // mistake made the same way on writing and reading. Each character takes three bytes: 0x7AE0
  // becomes E7 AB A0.
  EXPECT_EQ(element->GetAttrValue("Title"), "\xE7\xAB\xA0\xE8\x8A\x82\xE4\xB8\x80");

  ASSERT_NE(document->GetBookmarks(), nullptr);
  // The explicit CCA_String selects the lookup by name, as opposed to the overload that takes an
  // index and fills two output arguments.
  COFD_Dest* dest = document->GetBookmarks()->GetBookmark(CCA_String("mark"));
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->GetPageID(), kPageIDs[2]);
  EXPECT_EQ(dest->GetPageIndex(), 2);
  EXPECT_FLOAT_EQ(dest->GetLeft(), -5);
  EXPECT_FLOAT_EQ(dest->GetTop(), 12.5f);
  EXPECT_FLOAT_EQ(dest->GetZoom(), 2);

  COFD_Attachments* attachments = document->GetAttachments();
  ASSERT_NE(attachments, nullptr);
  // The entries live in a part of their own that Document.xml only points to, so Load comes before
  // the list is counted or indexed.
  ASSERT_EQ(attachments->Load(), 1);
  EXPECT_EQ(attachments->GetFileLoc(), "/Doc_0/Attachs/Attachments.xml");
  ASSERT_EQ(attachments->CountAttachments(), 2);
  // Both files were added as "report" with "pdf". The first keeps report.pdf; the second gets a
  // six-digit number before the extension, report000001.pdf.
  const struct {
    const wchar_t* name;
    const char* fileLoc;
    std::string bytes;
  } files[] = {{L"first", "report.pdf", kFirstFile}, {L"second", "report000001.pdf", kSecondFile}};
  for (int i = 0; i < 2; ++i) {
    COFD_Attachment* attachment = attachments->GetAttachment(i);
    EXPECT_EQ(attachment->GetName(), files[i].name);
    EXPECT_EQ(attachment->GetFileLoc(), files[i].fileLoc);
    // The stored location is relative to the folder of Attachments.xml, so that folder is put in
    // front to find the part in the package.
    std::string location = "/Doc_0/Attachs/" + std::string(files[i].fileLoc);
    EXPECT_EQ(ofdkit_test::ReadPart(reopened.package, location.c_str()), files[i].bytes) << location;
  }
  // The IDs are assigned by the library; the test asks only that they differ, not for particular
  // values.
  EXPECT_NE(attachments->GetAttachment(0)->GetID(), attachments->GetAttachment(1)->GetID());

  COFD_CustomTags* tags = document->GetCustomTags();
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(tags->Load(), 1);
  ASSERT_EQ(tags->CountCustomTags(), 1);
  COFD_CustomTag* tag = tags->GetCustomTag(0);
  // The file name is built from the name given to AddCustomTag: Invoice gives Tag_Invoice.xml.
  EXPECT_EQ(tag->GetTagLoc(), "/Doc_0/Tags/Tag_Invoice.xml");
  EXPECT_EQ(tag->GetTypeID(), "fp");
  EXPECT_EQ(tag->GetVersion(), "1.0");
  ASSERT_EQ(tag->CountSubCustomTagItem(), 1);
  COFD_CustomTagItem* seller = tag->GetSubCustomTagItem(0);
  EXPECT_EQ(seller->GetTagName(), L"Seller");
  ASSERT_EQ(seller->CountPageObjectRefs(), 1);
  // Both start at 0, a value neither check below accepts, so a call that fills nothing in is
  // noticed.
  unsigned int page = 0, object = 0;
  seller->GetPageObjectRef(0, page, object);
  EXPECT_EQ(page, kPageIDs[0]);
  EXPECT_EQ(object, 7u);
  EXPECT_EQ(seller->GetObjectData(0), L"\x6570\x636E");

  COFD_Permissions* permissions = document->GetPermissions();
  ASSERT_NE(permissions, nullptr);
  EXPECT_EQ(permissions->GetEdit(), 0);
  // The edit never set this right or the print right, so both must read 1, which means that a
  // right left unset counts as granted.
  EXPECT_EQ(permissions->GetAnnot(), 1);
  EXPECT_EQ(permissions->GetCopies(), 3);
  EXPECT_EQ(permissions->GetPrintable(), 1);
  EXPECT_EQ(permissions->GetEndDate(), "2030-12-31");
  COFD_VPreferences* preferences = document->GetVPreferences();
  ASSERT_NE(preferences, nullptr);
  EXPECT_EQ(preferences->GetPageMode(), VPre_PageMode_UseOutlines);
  EXPECT_EQ(preferences->GetZoomMode(), VPre_ZoomMode_FitPage);
  EXPECT_FLOAT_EQ(preferences->GetZoom(), 1.5f);

  // Only the tag file, written in its own namespace, is reported.
  EXPECT_EQ(reopened.ErrorBits(), OFD_PARSE_NAMESPACE);
  // Loading the actions, attachments and tags above must not mark the document as changed.
  EXPECT_EQ(document->IsModified(), 0);
}

namespace {

// A document whose every navigation part holds entries: an outline entry
// with actions and sub-entries, three bookmarks, two attachments, a tag in
// the custom-tags part and one listed in Document.xml's CustomTags element.
std::vector<ofdkit_test::ZipFixtureEntry> FilledPackage() {
  // The first argument is XML for Document.xml, the second the extra package entries. The
  // CustomTags element holds text and a child at once. Its child's Listed.xml is found under
  // Doc_0/Tags, next to the custom-tags part, and not beside Document.xml.
  return ThreePagePackage(
      "<ofd:Outlines><ofd:OutlineElem Title=\"P\"><ofd:Actions><ofd:Action><ofd:Goto><ofd:Dest PageID=\"12\"/>"
      "</ofd:Goto></ofd:Action></ofd:Actions><ofd:OutlineElem Title=\"P1\"/><ofd:OutlineElem Title=\"P2\"/>"
      "</ofd:OutlineElem></ofd:Outlines>"
      "<ofd:Bookmarks><ofd:Bookmark Name=\"A\"><ofd:Dest PageID=\"11\"/></ofd:Bookmark>"
      "<ofd:Bookmark Name=\"B\"><ofd:Dest Type=\"Fit\" PageID=\"12\"/></ofd:Bookmark>"
      "<ofd:Bookmark Name=\"C\"><ofd:Dest PageID=\"13\" Top=\"30\"/></ofd:Bookmark></ofd:Bookmarks>"
      "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
      "<ofd:CustomTags>Tags/CustomTags.xml<ofd:CustomTag><ofd:FileLoc>Listed.xml</ofd:FileLoc></ofd:CustomTag>"
      "</ofd:CustomTags>",
      {{"Doc_0/Attachs/Attachments.xml",
        OFDPart("Attachments",
                "<ofd:Attachment ID=\"15\" Name=\"one\"><ofd:FileLoc>one.txt</ofd:FileLoc></ofd:Attachment>"
                "<ofd:Attachment ID=\"16\" Name=\"two\"><ofd:FileLoc>two.txt</ofd:FileLoc></ofd:Attachment>")},
       {"Doc_0/Attachs/one.txt", "one"},
       {"Doc_0/Attachs/two.txt", "two"},
       {"Doc_0/Tags/CustomTags.xml",
        OFDPart("CustomTags", "<ofd:CustomTag TypeID=\"t\"><ofd:FileLoc>Tag_0.xml</ofd:FileLoc></ofd:CustomTag>")},
       {"Doc_0/Tags/Tag_0.xml", OFDPart("Tag", "<ofd:Item/>")},
       {"Doc_0/Tags/Listed.xml", OFDPart("Listed", "<ofd:Item/>")}});
}

}  // namespace

TEST(NavigationRoundTrip, EditsOfReadPartsReadBackAndLeaveTheRest) {
  const std::string path = WritePackageFile(FilledPackage());
  // Taken before the edit, as the baseline for the entry-by-entry comparison at the end.
  const auto before = ofdkit_test::RawZipEntriesOfFile(path);
  ASSERT_TRUE(EditAndSave(path, 0, [](COFD_Document* document) {
    // Emptying the entry takes its sub-entries, not its actions.
    document->GetOutlines()->GetSubOutlineItem(0)->RemoveAllSubOutlineItem();
    COFD_Bookmarks* bookmarks = document->GetBookmarks();
    // The target is the position in the resulting list: A, B, C with entry 0 moved to 2 becomes B,
    // C, A.
    EXPECT_EQ(bookmarks->MoveBookmark(0, 2), 1);
    // Looked up by name because the move has shifted the indices; C now stands at 1.
    bookmarks->GetBookmark(CCA_String("C"))->SetLeft(-2.5f);
    COFD_Attachments* attachments = document->GetAttachments();
    ASSERT_EQ(attachments->Load(), 1);
    attachments->RemoveAttachment(0);
    // The tag that Document.xml lists goes from Document.xml.
    COFD_CustomTags* tags = document->GetCustomTags();
    ASSERT_EQ(tags->Load(), 1);
    // The list joins two sources, the tag from the part at index 0 and the one from Document.xml
    // at index 1. The removal below depends on that order.
    ASSERT_EQ(tags->CountCustomTags(), 2);
    tags->RemoveCustomTag(1);
  }));

  Reopened reopened(path, 0);
  COFD_Document* document = reopened.document.get();
  ASSERT_NE(document, nullptr);
  COFD_OutlineItem* item = document->GetOutlines()->GetSubOutlineItem(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetTitle(), L"P");
  EXPECT_EQ(item->GetSubOutlineItemCount(), 0);
  EXPECT_EQ(GotoPageID(item->LoadActions()), kPageIDs[1]);

  EXPECT_EQ(BookmarkNames(document->GetBookmarks()), (std::vector<std::string>{"B", "C", "A"}));
  COFD_Dest* fit = document->GetBookmarks()->GetBookmark(CCA_String("B"));
  EXPECT_EQ(fit->GetType(), Dest_Fit);
  // The file gives only page ID 12, so the index 1 is worked out from the document's page list.
  EXPECT_EQ(fit->GetPageIndex(), 1);
  COFD_Dest* moved = document->GetBookmarks()->GetBookmark(CCA_String("C"));
  EXPECT_FLOAT_EQ(moved->GetLeft(), -2.5f);
  // Top came from the original XML; setting Left must leave it in place.
  EXPECT_FLOAT_EQ(moved->GetTop(), 30);

  COFD_Attachments* attachments = document->GetAttachments();
  ASSERT_EQ(attachments->Load(), 1);
  ASSERT_EQ(attachments->CountAttachments(), 1);
  EXPECT_EQ(attachments->GetAttachment(0)->GetID(), 16u);
  // Removing an attachment deletes its file from the package as well as its entry in the list.
  EXPECT_EQ(reopened.package.ExistStream("/Doc_0/Attachs/one.txt"), 0);
  EXPECT_EQ(ofdkit_test::ReadPart(reopened.package, "/Doc_0/Attachs/two.txt"), "two");

  COFD_CustomTags* tags = document->GetCustomTags();
  ASSERT_EQ(tags->Load(), 1);
  ASSERT_EQ(tags->CountCustomTags(), 1);
  EXPECT_EQ(tags->GetCustomTag(0)->GetTypeID(), "t");
  // The element itself has to stay, since its text still names the custom-tags part; only the
  // child is gone.
  EXPECT_EQ(document->GetXMLNode()->GetElement("CustomTags")->CountElements("CustomTag"), 0);
  EXPECT_EQ(reopened.package.ExistStream("/Doc_0/Tags/Listed.xml"), 0);
  // Nothing names a missing part.
  EXPECT_EQ(reopened.ErrorBits(), 0);

  // Everything else is as it was, byte for byte.
  const auto after = ofdkit_test::RawZipEntriesOfFile(path);
  for (const auto& entry : before) {
    // Of these four entries the first two are rewritten and the last two deleted.
    // Tags/CustomTags.xml is not among them: the removed tag was never listed there, so that part
    // must keep its exact bytes. Zip names have no leading slash, unlike the package paths used
    // above.
    if (entry.first == "Doc_0/Document.xml" || entry.first == "Doc_0/Attachs/Attachments.xml" ||
        entry.first == "Doc_0/Attachs/one.txt" || entry.first == "Doc_0/Tags/Listed.xml")
      continue;
    auto found = after.find(entry.first);
    ASSERT_NE(found, after.end()) << entry.first;
    EXPECT_TRUE(found->second == entry.second) << entry.first;
  }
  // The two deleted files account for the whole difference, so the save must not have added an
  // entry either.
  EXPECT_EQ(after.size(), before.size() - 2);
}

// Lists emptied through the API: the bookmarks leave an empty element, the
// attachments take their part and element along, the custom tags their
// element.
TEST(NavigationRoundTrip, EmptiedListsAfterSave) {
  const std::string path = WritePackageFile(FilledPackage());
  ASSERT_TRUE(EditAndSave(path, 0, [](COFD_Document* document) {
    while (document->GetBookmarks()->GetBookmarkCount() > 0) document->GetBookmarks()->RemoveBookmark(0);
    COFD_Attachments* attachments = document->GetAttachments();
    // Load has to come before the removal loop, which is driven by the count of loaded entries.
    // Each loop removes index 0 until nothing is left, so the indices never go stale.
    ASSERT_EQ(attachments->Load(), 1);
    while (attachments->CountAttachments() > 0) attachments->RemoveAttachment(0);
    COFD_CustomTags* tags = document->GetCustomTags();
    ASSERT_EQ(tags->Load(), 1);
    while (tags->CountCustomTags() > 0) tags->RemoveCustomTag(0);
  }));

  Reopened reopened(path, 0);
  ASSERT_NE(reopened.document, nullptr);
  ICA_XMLNode* root = reopened.document->GetXMLNode();
  ASSERT_NE(root->GetElement("Bookmarks"), nullptr);
  EXPECT_EQ(root->GetElement("Bookmarks")->CountChildren(), 0);
  EXPECT_EQ(root->GetElement("Attachments"), nullptr);
  EXPECT_EQ(root->GetElement("CustomTags"), nullptr);
  // With the element gone the getter gives null and not an empty list, so callers have to test for
  // it.
  EXPECT_EQ(reopened.document->GetAttachments(), nullptr);
  EXPECT_EQ(reopened.document->GetCustomTags(), nullptr);
  for (const char* gone : {"/Doc_0/Attachs/Attachments.xml", "/Doc_0/Attachs/one.txt", "/Doc_0/Attachs/two.txt",
                           "/Doc_0/Tags/Tag_0.xml", "/Doc_0/Tags/Listed.xml"})
    EXPECT_EQ(reopened.package.ExistStream(gone), 0) << gone;
  // The custom-tags part stays, named by nothing.
  EXPECT_EQ(reopened.package.ExistStream("/Doc_0/Tags/CustomTags.xml"), 1);
  // The custom-tags part left behind without a reference is not reported as an error when the
  // document is opened.
  EXPECT_EQ(reopened.ErrorBits(), 0);
}
