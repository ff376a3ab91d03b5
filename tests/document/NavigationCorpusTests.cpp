// The navigation parts of the real files: attachments, bookmarks,
// permissions and custom tags, with the values their XML holds (read from
// the files by hand and written down here).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Dest.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"

namespace {

// A corpus file opened, with its first document loaded.
struct CorpusDocument {
  COFD_Package package;
  std::unique_ptr<COFD_Document> document;
  explicit CorpusDocument(const char* name) {
    std::string path = ofdkit_test::CorpusDir() + "/" + name;
    if (package.LoadFromFile(path.c_str(), "", 0) == 0) document.reset(package.LoadDocument(0, -1));
  }
  ICA_XMLNode* Element(const char* name) { return document->GetXMLNode()->GetElement(name); }
};

}  // namespace

TEST(NavigationCorpus, Attachments) {
  OFDKIT_REQUIRE_CORPUS();
  const struct {
    const char* file;
    const char* part;
    unsigned int id;
    const wchar_t* name;
    const wchar_t* format;
    const char* date;
    float size;
    int visible;
    const char* fileLoc;
    const char* stored;
  } cases[] = {
      {"c030.ofd", "/Doc_0/Attachments.xml", 1, L"Gao", L"jpg", "2020-05-20", 35.638671875f, 1,
       "/Doc_0/Res/eg_tulip.jpg", "/Doc_0/Res/eg_tulip.jpg"},
      {"c031.ofd", "/Doc_0/Attachments.xml", 1, L"Gao", L"jpg", "2020-05-20", 35.638671875f, 1,
       "/Doc_0/Res/eg_tulip.jpg", "/Doc_0/Res/eg_tulip.jpg"},
      {"c040.ofd", "/Doc_0/Attachs/Attachments.xml", 119, L"original_invoice", L"xml", "2020/04/23 16:02:18",
       2.4922f, 0, "original_invoice.xml", "/Doc_0/Attachs/original_invoice.xml"},
      {"c076.ofd", "/Doc_0/Attachments.xml", 1, L"test_attachment", L"txt", "2026-08-15T16:53:22", 0.0468f, 1,
       "/Doc_0/Res/_attachment.txt", "/Doc_0/Res/_attachment.txt"},
  };
  for (const auto& c : cases) {
    CorpusDocument corpus(c.file);
    ASSERT_TRUE(corpus.document) << c.file;
    COFD_Attachments attachments(corpus.document.get(), corpus.Element("Attachments"));
    ASSERT_EQ(attachments.Load(), 1) << c.file;
    EXPECT_EQ(attachments.GetFileLoc(), c.part) << c.file;
    ASSERT_EQ(attachments.CountAttachments(), 1) << c.file;
    COFD_Attachment* attachment = attachments.GetAttachment(0);
    EXPECT_EQ(attachment->GetID(), c.id) << c.file;
    EXPECT_EQ(attachment->GetName(), c.name) << c.file;
    EXPECT_EQ(attachment->GetFormat(), c.format) << c.file;
    EXPECT_EQ(attachment->GetDate(), c.date) << c.file;
    EXPECT_FLOAT_EQ(attachment->GetSize(), c.size) << c.file;
    EXPECT_EQ(attachment->GetVisible(), c.visible) << c.file;
    EXPECT_EQ(attachment->GetUsage(), L"none") << c.file;
    EXPECT_EQ(attachment->GetFileLoc(), c.fileLoc) << c.file;
    // The file the entry names is in the package.
    CCA_String stored = OFD_LocRelativeToFull(OFD_GetFileDir(attachments.GetFileLoc()), attachment->GetFileLoc());
    EXPECT_EQ(stored, c.stored) << c.file;
    EXPECT_EQ(corpus.package.ExistStream(stored), 1) << c.file;
    EXPECT_EQ(corpus.package.GetErrorCode(), 0) << c.file;
  }
}

TEST(NavigationCorpus, BookmarksWithoutNamespace) {
  OFDKIT_REQUIRE_CORPUS();
  // c033: one Bookmark (written without prefix or namespace) on the first page.
  CorpusDocument corpus("c033.ofd");
  ASSERT_TRUE(corpus.document);
  COFD_Bookmarks bookmarks(corpus.document.get(), corpus.Element("Bookmarks"));
  ASSERT_EQ(bookmarks.GetBookmarkCount(), 1);
  CCA_String name;
  COFD_Dest* dest = nullptr;
  bookmarks.GetBookmark(0, name, dest);
  EXPECT_EQ(name, "\xE6\x96\xB0\xE5\xBB\xBA\xE4\xB9\xA6\xE7\xAD\xBE");
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->GetType(), Dest_XYZ);
  EXPECT_EQ(dest->GetPageID(), 1u);
  EXPECT_EQ(dest->GetPageIndex(), 0);
  EXPECT_FLOAT_EQ(dest->GetRight(), 167.873f);
  EXPECT_FLOAT_EQ(dest->GetBottom(), 131.0356f);
  EXPECT_EQ(dest->GetLeft(), 0);
  EXPECT_EQ(dest->GetZoom(), 1);
  EXPECT_EQ(bookmarks.IsModified(), 0);
}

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
  EXPECT_EQ(permissions.GetContentRegist(), 0);
  EXPECT_EQ(permissions.GetPrintable(), 1);
  EXPECT_EQ(permissions.GetCopies(), -1);
  EXPECT_EQ(permissions.GetStartDate(), "");
  EXPECT_EQ(corpus.package.GetErrorCode(), 0);
}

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
    CCA_String location =
        OFD_LocRelativeToFull(corpus.document->GetDocDir(), corpus.Element("CustomTags")->GetText());
    EXPECT_EQ(location, "/Doc_0/Tags/CustomTags.xml") << c.file;
    COFD_CustomTags tags(corpus.document.get(), location);
    ASSERT_EQ(tags.Load(), 1) << c.file;
    ASSERT_EQ(tags.CountCustomTags(), 1) << c.file;
    // Tag files are in namespaces of their own; every file is there.
    EXPECT_EQ(corpus.package.GetErrorCode(), OFD_PARSE_NAMESPACE) << c.file;
    COFD_CustomTag* tag = tags.GetCustomTag(0);
    EXPECT_EQ(tag->GetTypeID(), c.typeID) << c.file;
    EXPECT_EQ(tag->GetTagLoc(), "/Doc_0/Tags/CustomTag.xml") << c.file;
    EXPECT_EQ(tag->GetTagName(), c.root) << c.file;
    ASSERT_EQ(tag->CountSubCustomTagItem(), c.items) << c.file;
    COFD_CustomTagItem* first = tag->GetSubCustomTagItem(0);
    EXPECT_EQ(first->GetTagName(), c.firstItem) << c.file;
    ASSERT_EQ(first->CountPageObjectRefs(), c.firstRefs) << c.file;
    if (c.firstRefs) {
      unsigned int page = 0, object = 0;
      first->GetPageObjectRef(0, page, object);
      EXPECT_EQ(page, 1u);
      EXPECT_EQ(object, 72u);
      EXPECT_EQ(tag->CountSubCustomTagItem(L"\x9881\x53D1\x65E5\x671F"), 3);
    }
  }
}
