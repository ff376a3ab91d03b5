// The navigation parts of the real files: attachments, bookmarks,
// permissions and custom tags, with the values their XML holds (read from
// the files by hand and written down here), and every file taking an entry
// of each kind through destruction and SaveAs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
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
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/PackageFixture.h"
#include "support/TestSupport.h"
#include "support/ZipFixture.h"

namespace {

// A corpus file opened, with its first document loaded.
struct CorpusDocument {
  // Members are destroyed in reverse order, so the package is declared first to outlive the
  // document that was loaded from it.
  COFD_Package package;
  std::unique_ptr<COFD_Document> document;
  // Reports nothing itself: when the package does not open, or LoadDocument gives no document, the
  // pointer stays null and the test has to assert on it before going on.
  explicit CorpusDocument(const char* name) {
    std::string path = ofdkit_test::CorpusDir() + "/" + name;
    if (package.LoadFromFile(path.c_str(), "", 0) == 0) document.reset(package.LoadDocument(0, -1));
  }
  // Dereferences the document unchecked, so it may be called only once the pointer is known to be
  // non-null.
  ICA_XMLNode* Element(const char* name) { return document->GetXMLNode()->GetElement(name); }
};

}  // namespace

// A COFD_Attachments is built here over the element itself instead of asking the document for its
// own, so the test decides when Load runs and sees its result. The single entry is then compared
// field by field with its table row.
TEST(NavigationCorpus, Attachments) {
  OFDKIT_REQUIRE_CORPUS();
  const struct {
    const char* file;
    // Location of the index part, whose folder is the base for a relative fileLoc.
    const char* part;
    unsigned int id;
    const wchar_t* name;
    const wchar_t* format;
    const char* date;
    // The first two sizes are 36494 / 1024, which a float holds exactly, while 2.4922 and 0.0468
    // are rounded; hence the comparison with EXPECT_FLOAT_EQ.
    float size;
    int visible;
    // The text as the entry gives it back: a full location in three rows, relative to the folder
    // of the part in c040.
    const char* fileLoc;
    // fileLoc after resolving. In c040 the folder of "/Doc_0/Attachs/Attachments.xml" and
    // "original_invoice.xml" make "/Doc_0/Attachs/original_invoice.xml"; a full location comes out
    // as it went in.
    const char* stored;
  } cases[] = {
      {"c030.ofd", "/Doc_0/Attachments.xml", 1, L"Gao", L"jpg", "2020-05-20", 35.638671875f, 1,
       "/Doc_0/Res/eg_tulip.jpg", "/Doc_0/Res/eg_tulip.jpg"},
      {"c031.ofd", "/Doc_0/Attachments.xml", 1, L"Gao", L"jpg", "2020-05-20", 35.638671875f, 1,
       "/Doc_0/Res/eg_tulip.jpg", "/Doc_0/Res/eg_tulip.jpg"},
      {"c040.ofd", "/Doc_0/Attachs/Attachments.xml", 119, L"original_invoice", L"xml", "2020/04/23 16:02:18", 2.4922f,
       0, "original_invoice.xml", "/Doc_0/Attachs/original_invoice.xml"},
      {"c076.ofd", "/Doc_0/Attachments.xml", 1, L"test_attachment", L"txt", "2026-08-15T16:53:22", 0.0468f, 1,
       "/Doc_0/Res/_attachment.txt", "/Doc_0/Res/_attachment.txt"},
  };
  for (const auto& c : cases) {
    CorpusDocument corpus(c.file);
    // Fatal, because the next line dereferences the document. It ends the whole test, so the rows
    // after a file that does not load are not tried.
    ASSERT_TRUE(corpus.document) << c.file;
    COFD_Attachments attachments(corpus.document.get(), corpus.Element("Attachments"));
    ASSERT_EQ(attachments.Load(), 1) << c.file;
    EXPECT_EQ(attachments.GetFileLoc(), c.part) << c.file;
    // Guards the access to entry 0 below; each of the four files lists exactly one attachment.
    ASSERT_EQ(attachments.CountAttachments(), 1) << c.file;
    COFD_Attachment* attachment = attachments.GetAttachment(0);
    EXPECT_EQ(attachment->GetID(), c.id) << c.file;
    EXPECT_EQ(attachment->GetName(), c.name) << c.file;
    EXPECT_EQ(attachment->GetFormat(), c.format) << c.file;
    EXPECT_EQ(attachment->GetDate(), c.date) << c.file;
    EXPECT_FLOAT_EQ(attachment->GetSize(), c.size) << c.file;
    EXPECT_EQ(attachment->GetVisible(), c.visible) << c.file;
    // Not a column of the table, as the four files agree on it.
    EXPECT_EQ(attachment->GetUsage(), L"none") << c.file;
    EXPECT_EQ(attachment->GetFileLoc(), c.fileLoc) << c.file;
    // The file the entry names is in the package.
    CCA_String stored = OFD_LocRelativeToFull(OFD_GetFileDir(attachments.GetFileLoc()), attachment->GetFileLoc());
    EXPECT_EQ(stored, c.stored) << c.file;
    EXPECT_EQ(corpus.package.ExistStream(stored), 1) << c.file;
    // Asked last, so that it covers opening, loading the list and looking for the stream together.
    EXPECT_EQ(corpus.package.GetErrorCode(), 0) << c.file;
  }
}

// Shows that elements are matched without a prefix or namespace: a lookup that insisted on either
// would count 0 bookmarks here.
TEST(NavigationCorpus, BookmarksWithoutNamespace) {
  OFDKIT_REQUIRE_CORPUS();
  // c033: one Bookmark (written without prefix or namespace) on the first page.
  CorpusDocument corpus("c033.ofd");
  ASSERT_TRUE(corpus.document);
  COFD_Bookmarks bookmarks(corpus.document.get(), corpus.Element("Bookmarks"));
  ASSERT_EQ(bookmarks.GetBookmarkCount(), 1);
  CCA_String name;
  // GetBookmark answers through its two reference arguments. Starting from null lets the assertion
  // below catch a call that sets no destination.
  COFD_Dest* dest = nullptr;
  bookmarks.GetBookmark(0, name, dest);
  // Four characters of three UTF-8 bytes each, written as escapes so that the expected bytes do
  // not depend on the encoding of this source.
  EXPECT_EQ(name, "\xE6\x96\xB0\xE5\xBB\xBA\xE4\xB9\xA6\xE7\xAD\xBE");
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->GetType(), Dest_XYZ);
  // The destination answers by page ID and by index: the page with ID 1 is the one at index 0, so
  // the two numbers differ and cannot stand in for each other.
  EXPECT_EQ(dest->GetPageID(), 1u);
  EXPECT_EQ(dest->GetPageIndex(), 0);
  EXPECT_FLOAT_EQ(dest->GetRight(), 167.873f);
  EXPECT_FLOAT_EQ(dest->GetBottom(), 131.0356f);
  EXPECT_EQ(dest->GetLeft(), 0);
  EXPECT_EQ(dest->GetZoom(), 1);
  // Comes after all the getters, since reading a bookmark must not mark the list as changed.
  EXPECT_EQ(bookmarks.IsModified(), 0);
}

// The permissions object is made from the element and given its document afterwards; only then are
// the getters asked.
TEST(NavigationCorpus, Permissions) {
  OFDKIT_REQUIRE_CORPUS();
  // c018: every right granted in "true" texts, ContentRegist "false", Print Printable="true".
  CorpusDocument corpus("c018.ofd");
  ASSERT_TRUE(corpus.document);
  COFD_Permissions permissions(corpus.Element("Permissions"));
  permissions.SetDocument(corpus.document.get());
  EXPECT_EQ(permissions.GetEdit(), 1);
  EXPECT_EQ(permissions.GetAnnot(), 1);
  EXPECT_EQ(permissions.GetExport(), 1);
  EXPECT_EQ(permissions.GetSignature(), 1);
  EXPECT_EQ(permissions.GetWatermark(), 1);
  EXPECT_EQ(permissions.GetPrintScreen(), 1);
  EXPECT_EQ(permissions.GetCopyText(), 1);
  // The one right with a "false" text. It shows that the getters follow the file and do not simply
  // answer 1.
  EXPECT_EQ(permissions.GetContentRegist(), 0);
  EXPECT_EQ(permissions.GetPrintable(), 1);
  // The file is described above with no copy count or start date. The answers expected then are
  // -1, which cannot be taken for a count of 0, and an empty text.
  EXPECT_EQ(permissions.GetCopies(), -1);
  EXPECT_EQ(permissions.GetStartDate(), "");
  EXPECT_EQ(corpus.package.GetErrorCode(), 0);
}

// Walks down one step at a time: the index part, its only tag, the tag's first item and that
// item's first reference. Each asserted count guards the indexed access that follows it.
TEST(NavigationCorpus, CustomTags) {
  OFDKIT_REQUIRE_CORPUS();
  // c014 and c019 list one logical-structure tag file with one item. The tag
  // file of c017 has the root ":params" (an empty prefix, which the XML layer
  // reads as none) with fifteen items, each holding one ObjectRef; its first
  // is 颁发日期 on page 1, object 72.
  const struct {
    const char* file;
    const char* typeID;
    const wchar_t* root;
    int items;
    const wchar_t* firstItem;
    // Also a switch: a value other than 0 turns on the checks of page, object and repeated name,
    // which hold for c017 alone.
    int firstRefs;
  } cases[] = {
      {"c014.ofd", "ofdls", L"LogicalStructure", 1, L"\x903B\x8F91\x7ED3\x6784", 0},
      {"c019.ofd", "ofdls", L"LogicalStructure", 1, L"\x903B\x8F91\x7ED3\x6784", 0},
      {"c017.ofd", "", L"params", 15, L"\x9881\x53D1\x65E5\x671F", 1},
  };
  for (const auto& c : cases) {
    CorpusDocument corpus(c.file);
    ASSERT_TRUE(corpus.document) << c.file;
    ASSERT_NE(corpus.Element("CustomTags"), nullptr) << c.file;
    // COFD_CustomTags is given a full location, unlike COFD_Attachments above, which takes the
    // element. The text is therefore resolved against the document's folder first.
    CCA_String location = OFD_LocRelativeToFull(corpus.document->GetDocDir(), corpus.Element("CustomTags")->GetText());
    EXPECT_EQ(location, "/Doc_0/Tags/CustomTags.xml") << c.file;
    COFD_CustomTags tags(corpus.document.get(), location);
    ASSERT_EQ(tags.Load(), 1) << c.file;
    ASSERT_EQ(tags.CountCustomTags(), 1) << c.file;
    // Tag files are in namespaces of their own; every file is there.
    EXPECT_EQ(corpus.package.GetErrorCode(), OFD_PARSE_NAMESPACE) << c.file;
    // The namespace was reported and yet Load returned 1, so the tag can be read in spite of that
    // error. The comparison above is for equality, which rules out further error bits as well.
    COFD_CustomTag* tag = tags.GetCustomTag(0);
    EXPECT_EQ(tag->GetTypeID(), c.typeID) << c.file;
    EXPECT_EQ(tag->GetTagLoc(), "/Doc_0/Tags/CustomTag.xml") << c.file;
    EXPECT_EQ(tag->GetTagName(), c.root) << c.file;
    ASSERT_EQ(tag->CountSubCustomTagItem(), c.items) << c.file;
    COFD_CustomTagItem* first = tag->GetSubCustomTagItem(0);
    EXPECT_EQ(first->GetTagName(), c.firstItem) << c.file;
    ASSERT_EQ(first->CountPageObjectRefs(), c.firstRefs) << c.file;
    if (c.firstRefs) {
      // Starts from 0, a value that neither check accepts, so a reference that was not filled in
      // fails.
      unsigned int page = 0, object = 0;
      first->GetPageObjectRef(0, page, object);
      EXPECT_EQ(page, 1u);
      EXPECT_EQ(object, 72u);
      // The overload with a name counts only the items of that name: 3 of the 15 in c017.
      EXPECT_EQ(tag->CountSubCustomTagItem(L"\x9881\x53D1\x65E5\x671F"), 3);
    }
  }
}

namespace {

// Two of its characters lie outside ASCII, so the round trip covers text encoding too. This and
// the next three constants are written by AddEntries and looked for by CheckEntries.
const wchar_t kOutlineTitle[] = L"ofdkit \x76EE\x5F55";
// The key by which CheckEntries finds the bookmark again; the other three entries are taken from
// the end of their lists.
const char kBookmarkName[] = "ofdkit-nav";
const wchar_t kAttachmentName[] = L"ofdkit attachment";
const char kAttachedBytes[] = "attached by ofdkit";

std::string Text(const CCA_WString& text) { return text.UTF8Encode().ToStdString(); }

// With %g six significant digits are kept, so 131.0356 becomes "131.036" and differences further
// down do not count as a change. The longest result, such as "-1.23457e-308", has 13 characters
// and fits the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Goes depth first, a parent before its children. The indent grows by two spaces a level and is
// part of the line, so an entry that moved to another level would no longer match. An item is
// itself passed on as the node of the next call.
void DescribeOutline(COFD_Outlines* node, const std::string& indent, std::vector<std::string>& out) {
  for (int i = 0; i < node->GetSubOutlineItemCount(); ++i) {
    COFD_OutlineItem* item = node->GetSubOutlineItem(i);
    // A position that yields no item adds no line and does not end the walk.
    if (!item) continue;
    // An item without actions is written as -1, which keeps it apart from one with an empty list,
    // written as 0.
    COFD_Actions* actions = item->LoadActions();
    out.push_back(indent + Text(item->GetTitle()) + " count " + std::to_string(item->GetCount()) + " expanded " +
                  std::to_string(item->IsExpanded()) + " actions " +
                  std::to_string(actions ? actions->GetActionCount() : -1));
    DescribeOutline(item, indent + "  ", out);
  }
}

// Writes every field whatever the type is, so a value that changes in a field the type may not use
// is noticed too. The argument must not be null.
std::string DescribeDest(COFD_Dest* dest) {
  return std::to_string(dest->GetType()) + " page " + std::to_string(dest->GetPageID()) + " " +
         Number(dest->GetLeft()) + " " + Number(dest->GetTop()) + " " + Number(dest->GetRight()) + " " +
         Number(dest->GetBottom()) + " zoom " + Number(dest->GetZoom());
}

// One line per entry the document's navigation parts hold, in order.
std::vector<std::string> Describe(COFD_Document* document) {
  // Each kind of entry starts with a word of its own, so lines of different kinds cannot match
  // when two descriptions are compared. A part the document does not have adds nothing.
  std::vector<std::string> out;
  if (COFD_Outlines* outlines = document->GetOutlines()) DescribeOutline(outlines, "outline ", out);
  // The list is asked for in the condition itself, so a document without bookmarks ends the loop
  // before anything is dereferenced.
  for (int i = 0; document->GetBookmarks() && i < document->GetBookmarks()->GetBookmarkCount(); ++i) {
    CCA_String name;
    COFD_Dest* dest = nullptr;
    document->GetBookmarks()->GetBookmark(i, name, dest);
    out.push_back("bookmark " + name.ToStdString() + " " + DescribeDest(dest));
  }
  if (COFD_Attachments* attachments = document->GetAttachments()) {
    // The result of Load is a line of its own: a part that loaded before saving and no longer does
    // shows up even if it has no entries. The call also has to come before the entries are
    // counted.
    out.push_back("attachments loaded " + std::to_string(attachments->Load()));
    for (int i = 0; i < attachments->CountAttachments(); ++i) {
      COFD_Attachment* a = attachments->GetAttachment(i);
      out.push_back("attachment " + std::to_string(a->GetID()) + " " + Text(a->GetName()) + " " + Text(a->GetFormat()) +
                    " " + a->GetDate().ToStdString() + " " + Number(a->GetSize()) + " " +
                    std::to_string(a->GetVisible()) + " " + Text(a->GetUsage()) + " " + a->GetFileLoc().ToStdString());
    }
  }
  if (COFD_CustomTags* tags = document->GetCustomTags()) {
    out.push_back("tags loaded " + std::to_string(tags->Load()));
    for (int i = 0; i < tags->CountCustomTags(); ++i) {
      COFD_CustomTag* tag = tags->GetCustomTag(i);
      // Items and references enter by number alone. What the tag files hold is covered by
      // ChangedEntries, which compares those parts as they are stored.
      out.push_back("tag " + tag->GetTagLoc().ToStdString() + " " + tag->GetTypeID().ToStdString() + " " +
                    Text(tag->GetTagName()) + " items " + std::to_string(tag->CountSubCustomTagItem()) + " refs " +
                    std::to_string(tag->CountPageObjectRefs()));
    }
  }
  // The eight rights run together as digits in the order of the calls, so c018 gives "permissions
  // 11111110 print 1 -1 " followed by its dates.
  if (COFD_Permissions* p = document->GetPermissions())
    out.push_back("permissions " + std::to_string(p->GetEdit()) + std::to_string(p->GetAnnot()) +
                  std::to_string(p->GetExport()) + std::to_string(p->GetSignature()) +
                  std::to_string(p->GetWatermark()) + std::to_string(p->GetPrintScreen()) +
                  std::to_string(p->GetCopyText()) + std::to_string(p->GetContentRegist()) + " print " +
                  std::to_string(p->GetPrintable()) + " " + std::to_string(p->GetCopies()) + " " +
                  p->GetStartDate().ToStdString() + " " + p->GetEndDate().ToStdString());
  // The last three flags, toolbar, menubar and window UI, are written without a space between
  // them.
  if (COFD_VPreferences* v = document->GetVPreferences())
    out.push_back("preferences " + std::to_string(v->GetPageMode()) + " " + std::to_string(v->GetPageLayout()) + " " +
                  std::to_string(v->GetTabDisplay()) + " " + std::to_string(v->GetZoomMode()) + " " +
                  Number(v->GetZoom()) + " " + std::to_string(v->IsHideToolbar()) + std::to_string(v->IsHideMenubar()) +
                  std::to_string(v->IsHideWindowUI()));
  return out;
}

// The entries that an independent reader of both files finds stored
// differently, or only in the source.
std::vector<std::string> ChangedEntries(const std::string& source, const std::string& saved,
                                        const std::vector<std::string>& leftOut) {
  // Neither file is read through COFD_Package, so a mistake made alike in its reading and its
  // writing cannot hide a change.
  const auto before = ofdkit_test::RawZipEntriesOfFile(source);
  const auto after = ofdkit_test::RawZipEntriesOfFile(saved);
  std::vector<std::string> changed;
  // Without this line an unreadable source would give an empty list, which the caller takes for
  // success.
  if (before.empty()) changed.push_back("(no entry read from the source)");
  for (const auto& entry : before) {
    // The names in leftOut are locations with a leading slash and zip names have none, so
    // "Doc_0/Document.xml" is resolved to "/Doc_0/Document.xml" before the two are compared.
    bool skipped = false;
    for (const std::string& name : leftOut)
      skipped = skipped || OFD_LocRelativeToFull("/", entry.first.c_str()) == name.c_str();
    auto found = after.find(entry.first);
    // Only entries of the source are looked at; parts that the saved file has in addition are
    // expected and not reported.
    if (!skipped && (found == after.end() || !(found->second == entry.second))) changed.push_back(entry.first);
  }
  return changed;
}

// Adds one entry of each kind to the document: an outline entry going to the
// first page, an attachment, a custom tag with an ObjectRef and a bookmark.
void AddEntries(COFD_Document* document, const std::string& file) {
  // Page IDs differ from file to file, so the outline entry and the tag take theirs from the
  // document.
  const unsigned int firstPage = unsigned(document->GetPageID(0));
  COFD_Outlines* outlines = document->CreateOutlines();
  ASSERT_NE(outlines, nullptr) << file;
  COFD_OutlineItem* item = outlines->AddSubOutlineItem();
  ASSERT_NE(item, nullptr) << file;
  item->SetTitle(kOutlineTitle);
  // The action goes to the list and the list to the item as raw pointers; neither is deleted here.
  auto* actions = new COFD_Actions;
  auto* go = new COFD_ActionGoto;
  go->SetPageID(firstPage);
  actions->AddAction(go);
  item->SetActions(actions);

  // Also called for files that already have such a part, where it has to give the existing list
  // and not an empty one.
  COFD_Attachments* attachments = document->CreateAttachments();
  ASSERT_NE(attachments, nullptr) << file;
  // The existing entries are read before one is added, so the new one comes behind them, where
  // CheckEntries looks for it.
  ASSERT_EQ(attachments->Load(), 1) << file;
  COFD_Attachment* attachment = attachments->AddAttachment();
  ASSERT_NE(attachment, nullptr) << file;
  attachment->SetName(kAttachmentName);
  ICA_StreamReader* reader = ofdkit_test::MakeReader(kAttachedBytes);
  // Not an ASSERT, which would leave the function and skip the Release below.
  EXPECT_EQ(attachment->SetFile(document, "ofdkit", "txt", reader, 0), 1) << file;
  reader->Release();

  COFD_CustomTags* tags = document->CreateCustomTags();
  ASSERT_NE(tags, nullptr) << file;
  ASSERT_EQ(tags->Load(), 1) << file;
  COFD_CustomTag* tag = tags->AddCustomTag(L"Marks", "m", "urn:ofdkit:marks", "1.0", "ofdkit", "");
  ASSERT_NE(tag, nullptr) << file;
  tag->AddSubCustomTagItem(L"Mark")->AddPageObjectRef(firstPage, 5);

  // Set by index here and checked by page ID after reopening, so the step from one to the other is
  // covered. The negative left value makes sure that the sign survives.
  COFD_Dest* dest = new COFD_Dest(document, nullptr);
  dest->SetPageIndex(0);
  dest->SetLeft(-3);
  dest->SetTop(20);
  ASSERT_EQ(document->CreateBookmarks()->SetBookmark(kBookmarkName, dest, 1), 1) << file;
}

// Expects the document to come from a package opened anew. The outline entry, attachment and tag
// must be the last of their lists, because files may bring entries of their own.
void CheckEntries(COFD_Document* document, COFD_Package& package, const std::string& file) {
  const unsigned int firstPage = unsigned(document->GetPageID(0));
  COFD_Outlines* outlines = document->GetOutlines();
  ASSERT_NE(outlines, nullptr) << file;
  COFD_OutlineItem* item = outlines->GetSubOutlineItem(outlines->GetSubOutlineItemCount() - 1);
  ASSERT_NE(item, nullptr) << file;
  EXPECT_EQ(item->GetTitle(), kOutlineTitle) << file;
  COFD_Actions* actions = item->LoadActions();
  // One chained condition: it stops before the first action is touched when there is none, and it
  // settles the type that the static_cast below depends on.
  ASSERT_TRUE(actions && actions->GetActionCount() == 1 && actions->GetAction(0)->GetType() == OFD_ACTION_GOTO) << file;
  EXPECT_EQ(static_cast<COFD_ActionGoto*>(actions->GetAction(0))->GetPageID(), firstPage) << file;

  COFD_Attachments* attachments = document->GetAttachments();
  // A count above 0 also keeps the index in the next line from becoming -1.
  ASSERT_TRUE(attachments && attachments->Load() == 1 && attachments->CountAttachments() > 0) << file;
  COFD_Attachment* attachment = attachments->GetAttachment(attachments->CountAttachments() - 1);
  EXPECT_EQ(attachment->GetName(), kAttachmentName) << file;
  CCA_String stored = OFD_LocRelativeToFull(OFD_GetFileDir(attachments->GetFileLoc()), attachment->GetFileLoc());
  // Reads the bytes back from the package, so an entry whose file was not stored fails although
  // its name is right.
  EXPECT_EQ(ofdkit_test::ReadPart(package, stored), kAttachedBytes) << file << " " << stored.c_str();

  COFD_CustomTags* tags = document->GetCustomTags();
  ASSERT_TRUE(tags && tags->Load() == 1 && tags->CountCustomTags() > 0) << file;
  COFD_CustomTag* tag = tags->GetCustomTag(tags->CountCustomTags() - 1);
  EXPECT_EQ(tag->GetTagName(), L"Marks") << file;
  ASSERT_EQ(tag->CountSubCustomTagItem(), 1) << file;
  unsigned int page = 0, object = 0;
  tag->GetSubCustomTagItem(0)->GetPageObjectRef(0, page, object);
  EXPECT_EQ(page, firstPage) << file;
  EXPECT_EQ(object, 5u) << file;

  ASSERT_NE(document->GetBookmarks(), nullptr) << file;
  // Found by name, since its place among the bookmarks of the file is not part of what is tested.
  COFD_Dest* dest = document->GetBookmarks()->GetBookmark(CCA_String(kBookmarkName));
  ASSERT_NE(dest, nullptr) << file;
  EXPECT_EQ(dest->GetPageID(), firstPage) << file;
  EXPECT_FLOAT_EQ(dest->GetLeft(), -3) << file;
  EXPECT_FLOAT_EQ(dest->GetTop(), 20) << file;
}

}  // namespace

// Every real file takes an outline entry, an attachment, a custom tag and a
// bookmark into its first document through destruction and SaveAs: they read
// back, the entries it had keep their values, and every part other than
// Document.xml and the attachments and custom-tags parts is stored as before.
TEST(NavigationCorpus, AddedEntriesSurviveSaveAsAndLeaveTheRest) {
  OFDKIT_REQUIRE_CORPUS();
  const std::string dir = ofdkit_test::MakeTempDir();
  for (const std::string& file : ofdkit_test::CorpusFiles()) {
    // The part after the last slash. For a path without one, rfind gives npos, and npos + 1 wraps
    // to 0, which takes the whole name.
    const std::string saved = dir + "/" + file.substr(file.rfind('/') + 1);
    // These two outlive the inner block, which closes the source package before the saved file is
    // opened.
    std::vector<std::string> earlier;
    std::vector<std::string> rewritten;
    {
      COFD_Package package;
      ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0) << file;
      std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
      ASSERT_TRUE(document) << file;
      ASSERT_GT(document->GetPageCount(), 0) << file;
      // Taken before anything is added, so it holds only what the file brought along.
      earlier = Describe(document.get());
      AddEntries(document.get(), file);
      // An ASSERT in AddEntries leaves only that function, so the test has to ask whether one
      // failed.
      if (HasFatalFailure()) return;
      // The three parts that may differ. They are asked for after AddEntries, which may have
      // created two of them, and while the document still exists to answer.
      rewritten = {package.GetDocLoc(document->GetDocBody()).c_str(), document->GetAttachments()->GetFileLoc().c_str(),
                   document->GetCustomTags()->GetCustomTagsLoc().c_str()};
      // The document writes itself back into the package when it is destroyed, so it has to go
      // before SaveAs; otherwise the additions would be missing from the saved file.
      document.reset();
      ASSERT_EQ(package.SaveAs(CCA_WString::FromUTF8(saved.c_str())), 1) << file;
    }

    nav_test::Reopened reopened(saved, 0);
    ASSERT_TRUE(reopened.document) << file;
    COFD_Document* document = reopened.document.get();
    CheckEntries(document, reopened.package, file);
    // What was there keeps its values; ours follow, or stand alone.
    std::vector<std::string> now = Describe(document);
    // Names each lost line on its own, which says more than the comparison of whole lists below.
    for (const std::string& line : earlier)
      EXPECT_NE(std::find(now.begin(), now.end(), line), now.end()) << file << ": " << line;
    // Adds order and number to the check above. With A, B before, both A, B, N and B, A, N pass
    // the loop, but the second leaves B, A here and fails.
    std::vector<std::string> kept;
    for (const std::string& line : now)
      if (std::find(earlier.begin(), earlier.end(), line) != earlier.end()) kept.push_back(line);
    EXPECT_EQ(kept, earlier) << file;
    // Comparing with an empty list, and not asking empty(), makes a failure print the names of the
    // changed parts.
    EXPECT_EQ(ChangedEntries(file, saved, rewritten), std::vector<std::string>()) << file;
  }
}
