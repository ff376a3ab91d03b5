// Document-level sub-objects made on demand, and the custom tags and
// extensions removed whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DocumentFixture.h"
#include "WriteBackFixture.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Dest.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/document/COFD_Permissions.h"
#include "ofdkit/document/COFD_VPreferences.h"
#include "ofdkit/forms/COFD_Forms.h"
#include "ofdkit/security/COFD_Signatures.h"

using doc_test::LoadedDocument;
using doc_test::OnePagePackage;
using ofdkit_test::OFDPart;
using ofdkit_test::XMLDocPtr;

namespace {

// The marker tells a missing element from one that is present but empty, which gives an empty
// string.
std::string Text(ICA_XMLNode* element) { return element ? std::string(element->GetText().c_str()) : "<none>"; }

// A part-backed create: what it makes and where.
struct PartCreate {
  const char* what;
  // Returns bool so that creates with different result types fit one table.
  std::function<bool(COFD_Document*)> create;
  // Path of the part in the package. It must hold a part after a successful create and none after
  // a failed one.
  const char* location;
  const char* element;
  // Text of the naming element, relative to the folder of Document.xml: the part
  // /Doc_0/Tags/CustomTags.xml is named as Tags/CustomTags.xml.
  const char* text;
};

// Drives both the success test and the out-of-memory test, so a row added here is covered by both.
const PartCreate kPartCreates[] = {
    {"annotations", [](COFD_Document* d) { return d->CreateAnnotations(0, 1) != nullptr; },
     "/Doc_0/Annots/Annotations.xml", "Annotations", "Annots/Annotations.xml"},
    {"attachments", [](COFD_Document* d) { return d->CreateAttachments() != nullptr; },
     "/Doc_0/Attachs/Attachments.xml", "Attachments", "Attachs/Attachments.xml"},
    {"custom tags", [](COFD_Document* d) { return d->CreateCustomTags() != nullptr; }, "/Doc_0/Tags/CustomTags.xml",
     "CustomTags", "Tags/CustomTags.xml"},
    {"extensions", [](COFD_Document* d) { return d->CreateExtensions() != nullptr; }, "/Doc_0/Extensions.xml",
     "Extensions", "Extensions.xml"},
    {"forms", [](COFD_Document* d) { return d->CreateForms() != nullptr; }, "/Doc_0/Forms/Forms.xml", "Forms",
     "Forms/Forms.xml"},
};

}  // namespace

// Each row runs on a freshly loaded document, so the element count, the last child and the
// modified flag can come only from that row's create. The second half uses one document for all
// the kinds, and checks that they can live side by side and take entries.
TEST(DocumentCreate, PartBackedObjectsWriteAnEmptyPartAndNameIt) {
  for (const PartCreate& c : kPartCreates) {
    LoadedDocument loaded(OnePagePackage());
    ASSERT_EQ(loaded.result, 0) << c.what;
    ASSERT_TRUE(c.create(loaded.get())) << c.what;
    XMLDocPtr part = loaded.ParsePart(c.location);
    ASSERT_TRUE(part) << c.what;
    EXPECT_EQ(part->GetRoot()->GetTag(), c.element) << c.what;
    EXPECT_EQ(part->GetRoot()->GetPrefix(), "ofd") << c.what;
    EXPECT_EQ(part->GetRoot()->CountChildren(), 0) << c.what;
    ICA_XMLNode* root = loaded->GetXMLNode();
    // Exactly one element may name the part; a second would leave two references to it in
    // Document.xml.
    EXPECT_EQ(root->CountElements(c.element), 1) << c.what;
    EXPECT_EQ(Text(root->GetElement(c.element)), c.text) << c.what;
    // The new element is the last child.
    EXPECT_EQ(root->GetChild(root->CountChildren() - 1), root->GetElement(c.element)) << c.what;
    EXPECT_EQ(loaded->IsModified(), 1) << c.what;
  }

  LoadedDocument loaded(OnePagePackage());
  COFD_Annotations* index = loaded->CreateAnnotations(0, 1);
  ASSERT_NE(index, nullptr);
  // A repeated create hands back the existing index instead of making another, and the getter
  // returns that same object.
  EXPECT_EQ(loaded->CreateAnnotations(0, 1), index);
  EXPECT_EQ(loaded->GetAnnotations(), index);
  EXPECT_EQ(index->GetAnnotsLoc(), "/Doc_0/Annots/Annotations.xml");
  unsigned int id = 0;
  // Only the presence of the path is checked; the ID it was given does not matter here.
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/Annots/Annotations.xml", id));
  // The made objects are ready for their first entries.
  COFD_Attachments* attachments = loaded->CreateAttachments();
  ASSERT_NE(attachments, nullptr);
  EXPECT_NE(attachments->AddAttachment(), nullptr);
  COFD_Extensions* extensions = loaded->CreateExtensions();
  ASSERT_NE(extensions, nullptr);
  EXPECT_EQ(extensions->GetExtensionsLoc(), "/Doc_0/Extensions.xml");
  EXPECT_NE(extensions->AddExtension(), nullptr);
  ASSERT_NE(loaded->CreateForms(), nullptr);
  EXPECT_EQ(loaded->GetFormsLoc(), "/Doc_0/Forms/Forms.xml");
  COFD_CustomTags* tags = loaded->CreateCustomTags();
  ASSERT_NE(tags, nullptr);
  EXPECT_NE(tags->AddCustomTag(L"Invoice", "fp", "http://x/EInvoice", "1.0", nullptr, nullptr), nullptr);
}

// Covers the two argument pairs that write no part. With (1, 0) the index lives in memory only: it
// is found through GetAnnotations(1), stays invisible to GetAnnotations(0) and leaves the document
// unmodified. With (0, 0) Document.xml gets the element that names the index, but the package gets
// no stream.
TEST(DocumentCreate, AnnotationIndexWithoutPartOrInMemory) {
  LoadedDocument memory(OnePagePackage());
  COFD_Annotations* runtime = memory->CreateAnnotations(1, 0);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(memory->CreateAnnotations(1, 0), runtime);
  EXPECT_EQ(runtime->IsRuntime(), 1);
  EXPECT_EQ(memory->GetAnnotations(1), runtime);
  EXPECT_EQ(memory->GetAnnotations(0), nullptr);
  EXPECT_EQ(memory->IsModified(), 0);

  LoadedDocument named(OnePagePackage());
  ASSERT_NE(named->CreateAnnotations(0, 0), nullptr);
  EXPECT_EQ(Text(named->GetXMLNode()->GetElement("Annotations")), "Annots/Annotations.xml");
  // The element alone is made here, so for now the name points to a part that does not exist.
  EXPECT_EQ(named.package()->ExistStream("/Doc_0/Annots/Annotations.xml"), 0);
}

// These objects live in an element of Document.xml or of the DocBody rather than in a part of
// their own. Signatures is the exception: its element is there already but names nothing, so the
// create has to choose a location and write the list there.
TEST(DocumentCreate, ElementOnlyObjects) {
  LoadedDocument loaded(OnePagePackage("", "<ofd:Signatures/>"));
  ASSERT_EQ(loaded.result, 0);
  COFD_Metadata* metadata = loaded->CreateMetadata();
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(loaded->CreateMetadata(), metadata);
  ICA_XMLNode* docBody = loaded->GetDocBody();
  // DocInfo is expected as the first child of the DocBody, ahead of what was there before, and the
  // repeated create must not add a second one.
  EXPECT_EQ(docBody->GetChild(0)->GetTag(), "DocInfo");
  EXPECT_EQ(docBody->CountElements("DocInfo"), 1);
  metadata->SetTitle(L"named");
  // The title shows in the element at once, without a flush.
  EXPECT_EQ(Text(docBody->GetChild(0)->GetElement("Title")), "named");

  COFD_Outlines* outlines = loaded->CreateOutlines();
  ASSERT_NE(outlines, nullptr);
  EXPECT_EQ(loaded->GetOutlines(), outlines);
  EXPECT_EQ(outlines->GetXMLNode(), loaded->GetXMLNode()->GetElement("Outlines"));
  COFD_Permissions* permissions = loaded->CreatePermissions();
  ASSERT_NE(permissions, nullptr);
  EXPECT_EQ(loaded->GetXMLNode()->CountElements("Permissions"), 1);
  // Newly made permissions allow editing until something says otherwise.
  EXPECT_EQ(permissions->GetEdit(), 1);

  // An empty Signatures element: the list goes to the default location.
  COFD_Signatures* signatures = loaded->CreateSignatures(0);
  ASSERT_NE(signatures, nullptr);
  // The second call must find the list made by the first and not start another.
  EXPECT_EQ(loaded->CreateSignatures(0), signatures);
  EXPECT_EQ(signatures->GetSigsLoc(), "/Doc_0/Signs/Signatures.xml");
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Signs/Signatures.xml"), 1);
}

// Creating these two objects changes nothing in the XML. Their elements appear only when a changed
// object is written back, so merely asking for bookmarks or preferences does not dirty a document.
TEST(DocumentCreate, BookmarksAndViewPreferencesGetTheirElementOnceChanged) {
  LoadedDocument loaded(OnePagePackage());
  ASSERT_EQ(loaded.result, 0);
  COFD_Bookmarks* bookmarks = loaded->CreateBookmarks();
  COFD_VPreferences* preferences = loaded->CreateVPreferences();
  ASSERT_TRUE(bookmarks && preferences);
  EXPECT_EQ(loaded->CreateBookmarks(), bookmarks);
  EXPECT_EQ(loaded->CreateVPreferences(), preferences);
  EXPECT_EQ(loaded->IsModified(), 0);
  // Flushing the untouched objects shows that it is the missing change, not a missing flush, that
  // keeps the elements out.
  loaded->FlushToPackage();
  EXPECT_EQ(loaded->GetXMLNode()->GetElement("Bookmarks"), nullptr);
  EXPECT_EQ(loaded->GetXMLNode()->GetElement("VPreferences"), nullptr);

  COFD_Dest* dest = new COFD_Dest(loaded.get(), nullptr);
  dest->SetPageID(1);
  ASSERT_EQ(bookmarks->SetBookmark("first", dest, 1), 1);
  preferences->SetZoomMode(VPre_ZoomMode_FitPage);
  preferences->SetZoom(1.5f);
  EXPECT_EQ(loaded->IsModified(), 1);
  // No flush follows the setters, so destroying the document is what writes the changes to the
  // package. After this only the package side of the fixture may be used, which is why the part is
  // parsed afresh below.
  loaded.document.reset();

  XMLDocPtr document = loaded.ParsePart("/Doc_0/Document.xml");
  ICA_XMLNode* view = document->GetRoot()->GetElement("VPreferences");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Text(view->GetElement("ZoomMode")), "FitPage");
  // The float is written with six decimals, so 1.5 becomes 1.500000.
  EXPECT_EQ(Text(view->GetElement("Zoom")), "1.500000");
  ICA_XMLNode* marks = document->GetRoot()->GetElement("Bookmarks");
  ASSERT_NE(marks, nullptr);
  ASSERT_EQ(marks->CountElements("Bookmark"), 1);
  EXPECT_EQ(marks->GetElement("Bookmark")->GetAttrValue("Name"), "first");
  ICA_XMLNode* written = marks->GetElement("Bookmark")->GetElement("Dest");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->GetAttrValue("PageID"), "1");
}

// Builds an index with three tag parts, removes the custom tags and expects all four streams and
// the naming element to be gone.
TEST(DocumentCreate, RemoveCustomTagsTakesEveryPartAndTheElement) {
  std::string entries, tagParts[3];
  std::vector<ofdkit_test::ZipFixtureEntry> more;
  for (int i = 0; i < 3; ++i) {
    std::string name = "Tag_" + std::to_string(i) + ".xml";
    // FileLoc is relative to the folder of the index: Tag_0.xml in Doc_0/Tags/CustomTags.xml means
    // Doc_0/Tags/Tag_0.xml.
    entries += "<ofd:CustomTag TypeID=\"t\"><ofd:FileLoc>" + name + "</ofd:FileLoc></ofd:CustomTag>";
    more.push_back({"Doc_0/Tags/" + name, "<?xml version=\"1.0\"?><Tag" + std::to_string(i) + "/>"});
  }
  // The index joins the same list as the tag parts, so the loop over removed streams checks it
  // too.
  more.push_back({"Doc_0/Tags/CustomTags.xml", OFDPart("CustomTags", entries)});
  LoadedDocument loaded(OnePagePackage("<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>", "", more));
  ASSERT_EQ(loaded.result, 0);
  ASSERT_NE(loaded->GetCustomTags(), nullptr);

  loaded->RemoveCustomTags();
  EXPECT_EQ(loaded->GetCustomTags(), nullptr);
  EXPECT_EQ(loaded->GetXMLNode()->GetElement("CustomTags"), nullptr);
  for (const ofdkit_test::ZipFixtureEntry& entry : more)
    EXPECT_EQ(loaded.package()->ExistStream(("/" + entry.name).c_str()), 0) << entry.name;

  // Made anew, the index has a part of its own again.
  COFD_CustomTags* tags = loaded->CreateCustomTags();
  ASSERT_NE(tags, nullptr);
  // A count of zero shows that none of the three old entries came back with the new index.
  EXPECT_EQ(tags->CountCustomTags(), 0);
  EXPECT_EQ(Text(loaded->GetXMLNode()->GetElement("CustomTags")), "Tags/CustomTags.xml");
}

// The naming element decides whether the part is deleted. While Document.xml names it, the object,
// the element and the stream all go; once the element is gone, only the object is dropped and the
// stream stays.
TEST(DocumentCreate, RemoveExtensionsKeepsAPartThatDocumentXmlDoesNotName) {
  LoadedDocument named(doc_test::FullPackage());
  ASSERT_NE(named->GetExtensions(), nullptr);
  named->RemoveExtensions();
  EXPECT_EQ(named->GetExtensions(), nullptr);
  EXPECT_EQ(named->GetXMLNode()->GetElement("Extensions"), nullptr);
  EXPECT_EQ(named.package()->ExistStream("/Doc_0/Extensions.xml"), 0);

  LoadedDocument unnamed(doc_test::FullPackage());
  // Fetched while the element still names the part, so that the document holds an extensions
  // object when the element is taken away.
  ASSERT_NE(unnamed->GetExtensions(), nullptr);
  ICA_XMLNode* element = unnamed->GetXMLNode()->GetElement("Extensions");
  unnamed->GetXMLNode()->RemoveChild(element);
  unnamed->RemoveExtensions();
  EXPECT_EQ(unnamed->GetExtensions(), nullptr);
  EXPECT_EQ(unnamed.package()->ExistStream("/Doc_0/Extensions.xml"), 1);
}

// Memory runs out at each allocation in turn: a create that gives up leaves
// neither its part nor its element.
TEST(DocumentCreate, FailedCreateLeavesNothingBehind) {
  for (const PartCreate& c : kPartCreates) {
    bool made = false;
    // The budget grows by one until the create succeeds, so every earlier point of failure has
    // been checked: success at budget 12 means that 0 to 11 left nothing behind. The limit of 4000
    // turns a create that never succeeds into a failed expectation instead of an endless loop.
    for (long budget = 0; budget < 4000 && !made; ++budget) {
      // Loaded anew for each budget, and outside the failing scope, so that only the create itself
      // runs short of memory and no earlier attempt leaves traces.
      LoadedDocument loaded(OnePagePackage());
      ASSERT_EQ(loaded.result, 0);
      {
        // The inner block ends the failure before the checks below, which need to allocate
        // themselves.
        CA_ScopedAllocationFailure failing(budget);
        made = c.create(loaded.get());
      }
      // A successful create rightly leaves its part and element, so the checks for leftovers must
      // not run.
      if (made) break;
      EXPECT_EQ(loaded->GetXMLNode()->GetElement(c.element), nullptr) << c.what << " " << budget;
      EXPECT_EQ(loaded.package()->ExistStream(c.location), 0) << c.what << " " << budget;
    }
    EXPECT_TRUE(made) << c.what;
  }
}
