// A document's changes reach its package when it is flushed or destroyed,
// and a document only read writes nothing.
#include <gtest/gtest.h>

#include <string>

#include "DocumentFixture.h"
#include "WriteBackFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Action.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/document/COFD_Version.h"

using doc_test::FullPackage;
using doc_test::LoadedDocument;
using doc_test::OnePagePackage;
using doc_test::ReopenedPackage;
using doc_test::SavedBytes;
using ofdkit_test::XMLDocPtr;

namespace {

// Null covers both a part that did not parse and an element that is absent, so callers check once.
// A non-null document must have a root.
ICA_XMLNode* Child(const XMLDocPtr& doc, const char* name) { return doc ? doc->GetRoot()->GetElement(name) : nullptr; }

// An empty result means the part, CommonData or MaxUnitID is absent, which makes a comparison with
// a number's text fail cleanly. The raw text is returned so that the written form itself is
// checked, sign included.
std::string MaxUnitIDText(const XMLDocPtr& document) {
  ICA_XMLNode* commonData = Child(document, "CommonData");
  ICA_XMLNode* maxUnitID = commonData ? commonData->GetElement("MaxUnitID") : nullptr;
  return maxUnitID ? std::string(maxUnitID->GetText().c_str()) : std::string();
}

// -1 stands for a missing Pages element or part, which keeps it apart from a Pages element without
// pages, which gives 0.
int PageCount(const XMLDocPtr& document) {
  ICA_XMLNode* pages = Child(document, "Pages");
  return pages ? pages->CountElements("Page") : -1;
}

}  // namespace

TEST(DocumentWriteBack, ReadingEveryPartWritesNothing) {
  LoadedDocument loaded(FullPackage());
  ASSERT_EQ(loaded.result, 0);
  ASSERT_TRUE(loaded->GetAnnotations() && loaded->GetAnnotations()->Load());
  EXPECT_EQ(loaded->GetAnnotations()->GetAnnotationPageAll(1).GetSize(), 1);
  ASSERT_TRUE(loaded->GetAttachments() && loaded->GetAttachments()->Load());
  EXPECT_EQ(loaded->GetAttachments()->CountAttachments(), 1);
  ASSERT_TRUE(loaded->GetCustomTags() && loaded->GetCustomTags()->Load());
  EXPECT_EQ(loaded->GetCustomTags()->CountCustomTags(), 1);
  ASSERT_TRUE(loaded->GetExtensions());
  // There is no Load() call here: the extensions handed out by the document already give their
  // count, unlike the three lists above, which are loaded by hand.
  EXPECT_EQ(loaded->GetExtensions()->GetExtensionCount(), 1);
  ASSERT_TRUE(loaded->GetBookmarks() && loaded->GetVPreferences() && loaded->GetActions() && loaded->GetOutlines());
  EXPECT_EQ(loaded->GetBookmarks()->GetBookmarkCount(), 1);
  EXPECT_EQ(loaded->GetVPreferences()->GetZoomMode(), VPre_ZoomMode_FitWidth);
  EXPECT_EQ(loaded->GetActions()->GetActionCount(), 1);

  EXPECT_EQ(loaded->IsModified(), 0);
  // Destruction would write back any change, so the package is examined only after it. The package
  // outlives the document and can still be read.
  loaded.document.reset();
  EXPECT_EQ(loaded.package()->IsModified(), 0);
  // Entry names have no leading slash but Read() is given absolute paths, so "Doc_0/Document.xml"
  // is read as "/Doc_0/Document.xml". The comparison is byte for byte, so even a rewrite with the
  // same meaning would show.
  for (const ofdkit_test::ZipFixtureEntry& entry : FullPackage())
    EXPECT_EQ(loaded.opened.Read(("/" + entry.name).c_str()), entry.data) << entry.name;
}

// Counters above 2^31 are written as the unsigned numbers they are.
// A page writes its own part; written where it was, it leaves Document.xml alone.
TEST(DocumentWriteBack, PageWrittenInPlaceLeavesDocumentXml) {
  // The entries are kept because the bytes of entries[1], Doc_0/Document.xml, are compared at the
  // end.
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePagePackage();
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  std::unique_ptr<COFD_Page> page(loaded->LoadPage(0));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->ParseContents(), 1);
  // Nothing was edited, so the flag is set by hand to give the flush a page it has to write.
  page->SetContentModified(1);
  page->FlushToPackage(0);
  page.reset();
  // Checked while the document still exists: the page's flush must not have marked its owner
  // changed, or the reset below would rewrite Document.xml.
  EXPECT_EQ(loaded->IsModified(), 0);
  loaded.document.reset();
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Document.xml"), entries[1].data);
}

TEST(DocumentWriteBack, AddedPageRewritesDocumentXmlWithTheRaisedMaxUnitID) {
  // The second value does not fit a signed 32-bit int: printed as one, 3000000000 would come out
  // as -1294967296.
  for (unsigned int maxUnitID : {10u, 3000000000u}) {
    std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePagePackage();
    std::string& document = entries[1].data;
    // The four characters ">10<" give way to, for example, ">3000000000<". If the fixture no
    // longer held that text, find() would return npos and replace() would throw.
    document.replace(document.find(">10<"), 4, ">" + std::to_string(maxUnitID) + "<");
    LoadedDocument loaded(entries);
    ASSERT_EQ(loaded.result, 0);
    ICA_XMLNode* page = loaded->AddPage();
    ASSERT_NE(page, nullptr);
    const std::string raised = std::to_string(maxUnitID + 1);
    // The new page takes MaxUnitID + 1 as its ID, so 10 gives "11", and the counter is raised to
    // the same number.
    EXPECT_EQ(page->GetAttrValue("ID"), raised.c_str());
    EXPECT_EQ(loaded->IsModified(), 1);
    // Fetched before the reset because the document is gone afterwards. The node is still passed
    // to the package below, so it has to outlive the document.
    ICA_XMLNode* docBody = loaded->GetDocBody();
    loaded.document.reset();

    // No flush was called, so what is read here was written by the destructor.
    XMLDocPtr written = loaded.ParsePart("/Doc_0/Document.xml");
    EXPECT_EQ(MaxUnitIDText(written), raised);
    EXPECT_EQ(PageCount(written), 2);
    EXPECT_EQ(loaded.package()->GetDocLoc(docBody), "/Doc_0/Document.xml");
    // The saved package opens with the page.
    ReopenedPackage reopened(SavedBytes(*loaded.package()));
    ASSERT_EQ(reopened.result, 0);
    std::unique_ptr<COFD_Document> again = reopened.Load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetPageCount(), 2);
    // Reading the number back checks the parsing side too: 3000000001 must not be clipped or turn
    // negative.
    EXPECT_EQ(again->GetMaxUnitID(), maxUnitID + 1);
  }
}

TEST(DocumentWriteBack, MetadataCounterGoesToDocInfo) {
  for (unsigned int counter : {500u, 3000000000u}) {
    // The second argument lands in the DocBody, so this counter lives there and is separate from
    // the MaxUnitID of 10 in Document.xml.
    LoadedDocument loaded(OnePagePackage("", "<ofd:DocInfo><ofd:CustomDatas><ofd:CustomData Name=\"MaxUnitID\">" +
                                                 std::to_string(counter) +
                                                 "</ofd:CustomData></ofd:CustomDatas></ofd:DocInfo>"));
    ASSERT_EQ(loaded.result, 0);
    ASSERT_EQ(loaded->GetMetadataNextID(), counter);
    // Each call raises the DocInfo counter by one and returns the new value: 500 gives 501, 502
    // and 503, and 503 is what the flush must store.
    for (unsigned int expected = counter + 1; expected <= counter + 3; ++expected)
      EXPECT_EQ(loaded->MakeIDForNextIndirectObject(), expected);
    // The counters alone do not make the document changed.
    EXPECT_EQ(loaded->IsModified(), 0);
    // The flush has work to do even though IsModified() is 0: leaving early on that flag would
    // lose the counter, and IDs already handed out could be given again.
    loaded->FlushToPackage();
    EXPECT_EQ(loaded->GetMetadata()->GetCustomData(L"MaxUnitID"), std::to_wstring(counter + 3).c_str());
    // MaxUnitID did not move, so Document.xml is left as it was.
    EXPECT_EQ(MaxUnitIDText(loaded.ParsePart("/Doc_0/Document.xml")), "10");
    EXPECT_FALSE(loaded->GetXMLDoc()->IsModified());

    loaded.document.reset();
    ReopenedPackage reopened(SavedBytes(*loaded.package()));
    ASSERT_EQ(reopened.result, 0);
    std::unique_ptr<COFD_Document> again = reopened.Load();
    ASSERT_TRUE(again);
    // The next session starts from the last ID handed out, 503 for a start of 500, so its first
    // new ID is 504.
    EXPECT_EQ(again->GetMetadataNextID(), counter + 3);
  }
}

TEST(DocumentWriteBack, LoadedVersionTakesDocumentXmlAndTheDocumentLocation) {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = OnePagePackage();
  LoadedDocument loaded(entries);
  ASSERT_EQ(loaded.result, 0);
  ICA_XMLNode* docBody = loaded->GetDocBody();
  COFD_Version* version = loaded->AddVersion();
  ASSERT_NE(version, nullptr);
  // From here on, changes belong to the new version, so writing them must not overwrite the
  // Document.xml that was loaded.
  loaded->SetLoadedVersion(version);
  ASSERT_NE(loaded->AddPage(), nullptr);
  // Setting the version and adding a page do not move the location yet; it changes when the
  // document is written.
  EXPECT_EQ(loaded.package()->GetDocLoc(docBody), "/Doc_0/Document.xml");
  loaded.document.reset();

  // The write picked a new name beside the old part and pointed the DocBody at it. The old part
  // keeps its exact bytes.
  EXPECT_EQ(loaded.package()->GetDocLoc(docBody), "/Doc_0/Document_1.xml");
  EXPECT_EQ(PageCount(loaded.ParsePart("/Doc_0/Document_1.xml")), 2);
  EXPECT_EQ(loaded.opened.Read("/Doc_0/Document.xml"), entries[1].data);
}

TEST(DocumentWriteBack, EmptiedAttachmentsAndExtensionsLosePartElementAndObject) {
  LoadedDocument loaded(FullPackage());
  ASSERT_EQ(loaded.result, 0);
  ASSERT_TRUE(loaded->GetAttachments()->Load());
  loaded->GetAttachments()->RemoveAttachment(0);
  loaded->GetExtensions()->RemoveExtension(0);
  EXPECT_EQ(loaded->IsModified(), 1);
  // An explicit flush instead of a reset, because the document must still be there to answer the
  // checks below.
  loaded->FlushToPackage();

  // The flush drops the emptied lists, so pointers fetched before it must not be used again; the
  // getters now return null.
  EXPECT_EQ(loaded->GetAttachments(), nullptr);
  EXPECT_EQ(loaded->GetExtensions(), nullptr);
  // The attached file a.txt goes along with the list that named it.
  for (const char* gone : {"/Doc_0/Attachs/Attachments.xml", "/Doc_0/Attachs/a.txt", "/Doc_0/Extensions.xml"})
    EXPECT_EQ(loaded.package()->ExistStream(gone), 0) << gone;
  XMLDocPtr document = loaded.ParsePart("/Doc_0/Document.xml");
  EXPECT_EQ(Child(document, "Attachments"), nullptr);
  EXPECT_EQ(Child(document, "Extensions"), nullptr);
  // The rest of Document.xml is still there.
  EXPECT_NE(Child(document, "CustomTags"), nullptr);
  EXPECT_EQ(loaded->IsModified(), 0);

  // Named from the DocBody instead, the list takes that element along.
  LoadedDocument named(OnePagePackage(
      "", "<ofd:Attachment>Attachs/Attachments.xml</ofd:Attachment>",
      {{"Doc_0/Attachs/Attachments.xml", ofdkit_test::OFDPart("Attachments", "<ofd:Attachment ID=\"30\"/>")}}));
  ASSERT_EQ(named.result, 0);
  ASSERT_TRUE(named->GetAttachments() && named->GetAttachments()->Load());
  named->GetAttachments()->RemoveAttachment(0);
  named->FlushToPackage();
  EXPECT_EQ(named->GetAttachments(), nullptr);
  // Here the reference is in the DocBody, so the flush has to remove it from there rather than
  // from Document.xml.
  EXPECT_EQ(named->GetDocBody()->GetElement("Attachment"), nullptr);
  EXPECT_EQ(named.package()->ExistStream("/Doc_0/Attachs/Attachments.xml"), 0);
}

TEST(DocumentWriteBack, ActionAddedInPlaceSurvivesDestruction) {
  LoadedDocument loaded(FullPackage());
  ASSERT_EQ(loaded.result, 0);
  COFD_ActionURI* link = new COFD_ActionURI;
  link->SetURI(L"http://b");
  ASSERT_EQ(loaded->GetActions()->AddAction(link), 1);
  EXPECT_EQ(loaded->IsModified(), 1);
  loaded.document.reset();

  XMLDocPtr document = loaded.ParsePart("/Doc_0/Document.xml");
  ICA_XMLNode* actions = Child(document, "Actions");
  ASSERT_NE(actions, nullptr);
  // One action comes from the fixture and one from this test; the new one is appended, hence index
  // 1 below.
  ASSERT_EQ(actions->CountElements("Action"), 2);
  ICA_XMLNode* uri = actions->GetElement("Action", 1)->GetElement("URI");
  ASSERT_NE(uri, nullptr);
  EXPECT_EQ(uri->GetAttrValue("URI"), "http://b");
}

// Without memory nothing can be stored; the document stays changed and a
// later flush writes it all.
TEST(DocumentWriteBack, DocumentXmlNotStoredStaysChanged) {
  LoadedDocument loaded(FullPackage());
  ASSERT_EQ(loaded.result, 0);
  ASSERT_NE(loaded->AddPage(), nullptr);
  {
    // With a budget of 0 not even the first allocation succeeds. The inner scope ends before the
    // checks, which need memory themselves.
    CA_ScopedAllocationFailure failing(0);
    loaded->FlushToPackage();
  }
  EXPECT_EQ(loaded->IsModified(), 1);
  EXPECT_TRUE(loaded->GetXMLDoc()->IsModified());
  // The failed flush left the earlier part whole: it still parses and has its single page.
  EXPECT_EQ(PageCount(loaded.ParsePart("/Doc_0/Document.xml")), 1);
  // The page is not added again; the retry writes the tree that the failed flush kept in memory.
  loaded->FlushToPackage();
  EXPECT_EQ(loaded->IsModified(), 0);
  EXPECT_EQ(PageCount(loaded.ParsePart("/Doc_0/Document.xml")), 2);
}
