// Extensions: inline and part forms, entry kinds and counts, adding and
// removing, writing the part back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "WriteBackFixture.h"
#include "base/XMLTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "support/PackageFixture.h"

using ofdkit_test::MakeOFDXml;
using ofdkit_test::OpenedPackage;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

// Tests rely on the order: index 0 mixes Property and Data, and index 1 has two ExtendData texts,
// one relative and one absolute, so both ways of resolving a location are covered.
const char kExtensionsPart[] =
    "<ofd:Extensions xmlns:ofd=\"http://www.ofdspec.org/2016\">"
    "<ofd:Extension AppName=\"A\" Company=\"C\" AppVersion=\"1.0\" Date=\"2020-01-01\" RefId=\"12\">"
    "<ofd:Property Name=\"n\" Type=\"t\"/><ofd:Data><x/></ofd:Data></ofd:Extension>"
    "<ofd:Extension><ofd:ExtendData>Ext/a.bin</ofd:ExtendData><ofd:ExtendData>/b.bin</ofd:ExtendData>"
    "</ofd:Extension>"
    "</ofd:Extensions>";

// A package holding an extensions part and two named parts, and a document
// of it (its directory is the package root until documents load).
struct ExtensionsFixture {
  // Declared before the document so that it is destroyed after it: the document is given a plain
  // pointer to this package.
  OpenedPackage package{{{"OFD.xml", MakeOFDXml(1)},
                         {"Ext/Extensions.xml", kExtensionsPart},
                         {"Ext/a.bin", "a"},
                         {"b.bin", "b"}}};
  COFD_Document document;
  ExtensionsFixture() { document.SetPackage(package.package.get()); }
};

// The result owns the tree. Elements taken from it are plain pointers, so it must outlive any list
// built on them. The root declares the ofd prefix that the fragments use.
DocPtr DocumentWith(const std::string& extensions) {
  return Parse("<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">" + extensions + "</ofd:Document>");
}

}  // namespace

TEST(Extensions, PartIsReadOnceWithKindsAndCounts) {
  ExtensionsFixture f;
  ASSERT_EQ(f.package.result, 0);
  DocPtr doc = DocumentWith("<ofd:Extensions>Ext/Extensions.xml</ofd:Extensions>");
  COFD_Extensions extensions(&f.document, doc->GetRoot()->GetElement("Extensions"));
  EXPECT_EQ(extensions.IsValid(), 1);
  // The list takes no additions before Load(), since what it already holds is not known yet.
  EXPECT_EQ(extensions.AddExtension(), nullptr);
  ASSERT_EQ(extensions.Load(), 1);
  EXPECT_EQ(extensions.IsLoaded(), 1);
  // A second Load() succeeds without reading again; had it appended the entries once more, the
  // count below would be 4 and not 2.
  EXPECT_EQ(extensions.Load(), 1);
  // The element's relative text comes back as an absolute location, here against the package root.
  EXPECT_EQ(extensions.GetExtensionsLoc(), "/Ext/Extensions.xml");
  ASSERT_EQ(extensions.GetExtensionCount(), 2);
  // Valid indexes are 0 and 1; one step outside either end gives null.
  EXPECT_EQ(extensions.GetExtension(2), nullptr);
  EXPECT_EQ(extensions.GetExtension(-1), nullptr);

  // Property and Data together: a property extension whose data is unreachable.
  COFD_Extension* first = extensions.GetExtension(0);
  EXPECT_EQ(first->GetType(), OFD_EXTENSION_PROPERTY);
  EXPECT_EQ(first->GetPropertyCount(), 1);
  EXPECT_EQ(first->GetDataCount(), 0);
  EXPECT_EQ(first->GetData(0), nullptr);
  EXPECT_EQ(first->GetAppName(), L"A");
  EXPECT_EQ(first->GetCompany(), L"C");
  EXPECT_EQ(first->GetAppVersion(), L"1.0");
  EXPECT_EQ(first->GetDate(), "2020-01-01");
  EXPECT_EQ(first->GetRefID(), 12u);
  CCA_WString name, type;
  EXPECT_EQ(first->GetProperty(0, name, type), 1);
  EXPECT_EQ(name, L"n");
  EXPECT_EQ(type, L"t");
  // A failed read also clears both outputs, which still held "n" and "t" from the call before, so
  // a caller cannot mistake old values for new ones.
  EXPECT_EQ(first->GetProperty(1, name, type), 0);
  EXPECT_TRUE(name.IsEmpty() && type.IsEmpty());

  COFD_Extension* second = extensions.GetExtension(1);
  EXPECT_EQ(second->GetType(), OFD_EXTENSION_EXTENDDATA);
  EXPECT_EQ(second->GetExtendDataCount(), 2);
  // The text is returned as written; it is resolved to a part only when one has to be found.
  EXPECT_EQ(second->GetExtendData(1), "/b.bin");
  EXPECT_EQ(second->GetExtendData(2), "");
  // An absent RefId reads as 0, so the getter alone cannot tell it from a written "0".
  EXPECT_EQ(second->GetRefID(), 0u);
  EXPECT_TRUE(second->GetAppName().IsEmpty());
  EXPECT_EQ(extensions.IsModified(), 0);
}

TEST(Extensions, MissingPartFailsWithBit128) {
  ExtensionsFixture f;
  DocPtr doc = DocumentWith("<ofd:Extensions>/Nowhere.xml</ofd:Extensions>");
  COFD_Extensions extensions(&f.document, doc->GetRoot()->GetElement("Extensions"));
  EXPECT_EQ(extensions.Load(), 0);
  // Masking tests this one flag and ignores others that may be set in the same code.
  EXPECT_EQ(f.package->GetErrorCode() & OFD_PARSE_PARTMISSING, OFD_PARSE_PARTMISSING);
  // The flag stays set, so the list is valid but empty and reads nothing again.
  EXPECT_EQ(extensions.IsValid(), 1);
  // Only the first call reports the failure. A caller that ignores it sees success and an empty
  // list from then on.
  EXPECT_EQ(extensions.Load(), 1);
  EXPECT_EQ(extensions.GetExtensionCount(), 0);

  // The element is fine here but there is no document, hence no package to look in. The list after
  // it has the opposite lack.
  COFD_Extensions unbound(nullptr, doc->GetRoot()->GetElement("Extensions"));
  EXPECT_EQ(unbound.Load(), 0);
  COFD_Extensions noElement(&f.document, nullptr);
  EXPECT_EQ(noElement.Load(), 0);
  EXPECT_EQ(noElement.IsValid(), 0);
}

TEST(Extensions, ValidityOfTheElement) {
  // An empty element neither names a part nor contains an Extension, so there is nothing to load.
  // Validity is judged from the element alone, without Load() or a document.
  DocPtr empty = DocumentWith("<ofd:Extensions/>");
  EXPECT_EQ(COFD_Extensions(nullptr, empty->GetRoot()->GetElement("Extensions")).IsValid(), 0);
  DocPtr inline_ = DocumentWith("<ofd:Extensions><ofd:Extension/></ofd:Extensions>");
  EXPECT_EQ(COFD_Extensions(nullptr, inline_->GetRoot()->GetElement("Extensions")).IsValid(), 1);
}

TEST(Extensions, InlineExtensionsChangeDocumentXml) {
  ExtensionsFixture f;
  DocPtr doc = DocumentWith(
      "<ofd:Extensions><ofd:Extension AppName=\"X\"/><ofd:Extension><ofd:Data/></ofd:Extension></ofd:Extensions>");
  // Kept so that the list can be compared with the tree after each change.
  ICA_XMLNode* element = doc->GetRoot()->GetElement("Extensions");
  COFD_Extensions extensions(&f.document, element);
  ASSERT_EQ(extensions.Load(), 1);
  EXPECT_EQ(extensions.GetExtensionCount(), 2);
  // An empty location is how the inline form shows itself: there is no part to name.
  EXPECT_EQ(extensions.GetExtensionsLoc(), "");
  EXPECT_EQ(extensions.GetExtension(1)->GetType(), OFD_EXTENSION_DATA);

  COFD_Extension* added = extensions.AddExtension();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(element->CountElements("Extension"), 3);
  EXPECT_EQ(added->GetAppName(), L"Quorvel OFD Reader");
  EXPECT_EQ(added->GetDate().GetLength(), 19);
  EXPECT_EQ(added->GetRefID(), 0u);
  // The two attributes are AppName and Date. RefId is not written for a new extension, so the 0
  // above comes from its absence.
  EXPECT_EQ(added->GetXMLNode()->CountAttrs(), 2);
  EXPECT_EQ(added->GetType(), OFD_EXTENSION_NONE);
  // Inline changes are saved with Document.xml, not by the list.
  EXPECT_EQ(extensions.IsModified(), 0);

  // With three entries, -1 and 3 lie just outside the range and are ignored without touching the
  // list.
  extensions.RemoveExtension(-1);
  extensions.RemoveExtension(3);
  EXPECT_EQ(extensions.GetExtensionCount(), 3);
  extensions.RemoveExtension(0);
  EXPECT_EQ(extensions.GetExtensionCount(), 2);
  EXPECT_EQ(element->CountElements("Extension"), 2);
  // Removal takes the element out of the tree and closes the gap, so the Data extension moves from
  // index 1 to index 0.
  EXPECT_EQ(extensions.GetExtension(0)->GetType(), OFD_EXTENSION_DATA);
}

TEST(Extensions, AddingWithoutMemoryLeavesNoElementBehind) {
  ExtensionsFixture f;
  bool sawFailure = false;
  // The budget grows by one each round, so AddExtension() runs out of memory one allocation later
  // each time until it succeeds. That visits its failure points one by one.
  for (long budget = 0;; ++budget) {
    // Ends the test if AddExtension() keeps failing whatever the budget; the loop has no other
    // bound.
    ASSERT_LT(budget, 1000);
    // A new tree each round keeps one round's leftovers from hiding or causing a mismatch in the
    // next.
    DocPtr doc = DocumentWith("<ofd:Extensions><ofd:Extension/></ofd:Extensions>");
    ICA_XMLNode* element = doc->GetRoot()->GetElement("Extensions");
    COFD_Extensions extensions(&f.document, element);
    ASSERT_EQ(extensions.Load(), 1);
    COFD_Extension* added;
    {
      // Only AddExtension() runs under the limit; parsing, Load() and the checks keep their
      // memory.
      CA_ScopedAllocationFailure failing(budget);
      added = extensions.AddExtension();
    }
    // Every Extension element is one the list holds.
    EXPECT_EQ(element->CountElements("Extension"), extensions.GetExtensionCount()) << budget;
    if (added) {
      // The extension from the source text and the added one make 2.
      EXPECT_EQ(extensions.GetExtensionCount(), 2);
      break;
    }
    sawFailure = true;
  }
  // Without at least one failing round the loop would have ended at budget 0 and tested nothing
  // about failure.
  EXPECT_TRUE(sawFailure);
}

TEST(Extensions, OneKindPerExtension) {
  DocPtr doc = DocumentWith("<ofd:Extensions><ofd:Extension/></ofd:Extensions>");
  ICA_XMLNode* element = doc->GetRoot()->GetElement("Extensions")->GetElement("Extension");
  // No owning list is given: the extension edits its element directly.
  COFD_Extension extension(nullptr, element);
  // With neither a name nor a type there is nothing to write, so the call fails and the extension
  // stays without a kind.
  EXPECT_EQ(extension.AddProperty(nullptr, nullptr), 0);
  EXPECT_EQ(extension.GetType(), OFD_EXTENSION_NONE);

  // Null content is accepted and makes an empty Data element. That fixes the kind as data, so the
  // property and ExtendData calls below are refused.
  ASSERT_NE(extension.AddData(nullptr), nullptr);
  EXPECT_EQ(extension.AddProperty(L"n", L"t"), 0);
  EXPECT_EQ(extension.AddExtendData("x"), 0);
  EXPECT_EQ(extension.RemoveData(1), 0);
  EXPECT_EQ(extension.RemoveData(0), 1);
  // Removing the last entry frees the kind again, which is what lets the same extension take
  // properties next and ExtendData after that.
  EXPECT_EQ(extension.GetType(), OFD_EXTENSION_NONE);
  EXPECT_EQ(element->CountElements("Data"), 0);

  // A name without a type writes only Name.
  EXPECT_EQ(extension.AddProperty(L"only", nullptr), 1);
  CCA_WString name, type;
  EXPECT_EQ(extension.GetProperty(0, name, type), 1);
  EXPECT_EQ(name, L"only");
  EXPECT_TRUE(type.IsEmpty());
  EXPECT_FALSE(element->GetElement("Property")->HasAttr("Type"));
  // Null leaves an attribute as it is: the name stays "only" while the missing type is added.
  EXPECT_EQ(extension.SetProperty(0, nullptr, L"kind"), 1);
  EXPECT_EQ(extension.GetProperty(0, name, type), 1);
  EXPECT_EQ(name, L"only");
  EXPECT_EQ(type, L"kind");
  EXPECT_EQ(extension.SetProperty(1, L"a", L"b"), 0);
  // The same call succeeded earlier; now the property holds the kind, so it returns null.
  EXPECT_EQ(extension.AddData(nullptr), nullptr);
  EXPECT_EQ(extension.RemoveProperty(0), 1);
  EXPECT_EQ(extension.GetType(), OFD_EXTENSION_NONE);

  EXPECT_EQ(extension.AddExtendData(nullptr), 0);
  EXPECT_EQ(extension.AddExtendData("a.bin"), 1);
  EXPECT_EQ(extension.AddData(nullptr), nullptr);
  EXPECT_EQ(extension.GetExtendData(0), "a.bin");

  // A null name leaves the attribute out rather than writing an empty one.
  extension.SetAppName(nullptr);
  EXPECT_FALSE(element->HasAttr("AppName"));
  // An explicit 0 is written out, unlike in a new extension, where the attribute is missing.
  extension.SetRefID(0);
  EXPECT_STREQ(element->GetAttrValue("RefId").c_str(), "0");
}

TEST(Extensions, DataHoldsAnExactCopy) {
  // The three escaped bytes are the UTF-8 form of U+4E2D, which the wide getter below must return
  // as one character.
  DocPtr source = Parse("<m:Meta xmlns:m=\"urn:m\" a=\"1\"><m:Item b=\"\xE4\xB8\xAD\">text<m:Leaf/></m:Item><plain/>"
                        "</m:Meta>");
  DocPtr doc = DocumentWith("<ofd:Extensions><ofd:Extension/></ofd:Extensions>");
  COFD_Extension extension(nullptr, doc->GetRoot()->GetElement("Extensions")->GetElement("Extension"));
  ICA_XMLNode* data = extension.AddData(source->GetRoot());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(extension.GetData(0), data);
  // The copied element is a child of Data; its attributes and children are not merged into Data
  // itself.
  ICA_XMLNode* copy = data->GetChild(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetQualifiedName(), "m:Meta");
  EXPECT_EQ(copy->GetAttrValue("a"), "1");
  ICA_XMLNode* item = copy->GetElement("Item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetAttrValueW("b"), L"\x4E2D");
  EXPECT_EQ(item->GetText(), "text");
  EXPECT_NE(item->GetElement("Leaf"), nullptr);
  ASSERT_NE(copy->GetElement("plain"), nullptr);
  // An element without a prefix must stay so and not pick up the ofd prefix of the tree it is
  // copied into.
  EXPECT_EQ(copy->GetElement("plain")->GetPrefix(), "");
}

TEST(Extensions, RemovingExtendDataCanRemoveItsPart) {
  ExtensionsFixture f;
  DocPtr doc = DocumentWith("<ofd:Extensions>/Ext/Extensions.xml</ofd:Extensions>");
  COFD_Extensions extensions(&f.document, doc->GetRoot()->GetElement("Extensions"));
  ASSERT_EQ(extensions.Load(), 1);
  COFD_Extension* extension = extensions.GetExtension(1);
  // With 0 as the second argument only the entry goes and its part stays in the package.
  EXPECT_EQ(extension->RemoveExtendData(1, 0), 1);
  EXPECT_EQ(f.package->ExistStream("/b.bin"), 1);
  // One entry is left after the first removal, so index 1 is now out of range and nothing is
  // removed.
  EXPECT_EQ(extension->RemoveExtendData(1, 1), 0);
  // With 1 the part goes too: the relative "Ext/a.bin" is resolved to /Ext/a.bin first.
  EXPECT_EQ(extension->RemoveExtendData(0, 1), 1);
  EXPECT_EQ(f.package->ExistStream("/Ext/a.bin"), 0);
  EXPECT_EQ(extension->GetType(), OFD_EXTENSION_NONE);
  EXPECT_EQ(extension->GetExtendDataCount(), 0);
}

TEST(Extensions, FlushWritesTheChangedPart) {
  ExtensionsFixture f;
  // Declared outside the inner block because both lists use its element.
  DocPtr doc = DocumentWith("<ofd:Extensions>Ext/Extensions.xml</ofd:Extensions>");
  {
    COFD_Extensions extensions(&f.document, doc->GetRoot()->GetElement("Extensions"));
    ASSERT_EQ(extensions.Load(), 1);
    extensions.FlushToDocument();
    // The comparison is with the original bytes, so it proves that an unchanged list writes
    // nothing, not merely something equivalent.
    EXPECT_EQ(f.package.Read("/Ext/Extensions.xml"), kExtensionsPart);
    // A setter on a single extension must reach the list's changed flag, or the flush would skip
    // the part.
    extensions.GetExtension(0)->SetCompany(L"New");
    EXPECT_EQ(extensions.IsModified(), 1);
    extensions.FlushToDocument();
    EXPECT_EQ(extensions.IsModified(), 0);
  }
  // A second list has to read the part from the package, so it sees only what the flush stored.
  COFD_Extensions again(&f.document, doc->GetRoot()->GetElement("Extensions"));
  ASSERT_EQ(again.Load(), 1);
  EXPECT_EQ(again.GetExtension(0)->GetCompany(), L"New");
}

TEST(Extensions, LocationsAreReadAgainstTheDocumentDirectory) {
  using doc_test::DocumentXml;
  using doc_test::OFDXml;
  using doc_test::PagesXml;
  const struct {
    const char* text;
    const char* location;
  } cases[] = {{"Ext/Extensions.xml", "/Doc_0/Ext/Extensions.xml"}, {"/Ext/Extensions.xml", "/Ext/Extensions.xml"}};
  for (const auto& c : cases) {
    // Both directories hold the same list and the same a.bin, so loading succeeds wherever it
    // looks; only the location and the part that disappears show which one was used.
    doc_test::LoadedDocument loaded(
        {{"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
         {"Doc_0/Document.xml",
          DocumentXml(PagesXml({1}) + "<ofd:Extensions>" + c.text + "</ofd:Extensions>")},
         {"Doc_0/Ext/Extensions.xml", kExtensionsPart},
         {"Doc_0/Ext/a.bin", "a"},
         {"Ext/Extensions.xml", kExtensionsPart},
         {"Ext/a.bin", "a"}});
    ASSERT_EQ(loaded.result, 0);
    // The element comes from the loaded document, whose directory /Doc_0 is the base for relative
    // texts.
    COFD_Extensions extensions(loaded.document.get(), loaded->GetXMLNode()->GetElement("Extensions"));
    ASSERT_EQ(extensions.Load(), 1) << c.text;
    EXPECT_EQ(extensions.GetExtensionsLoc(), c.location);
    // ExtendData texts are read against the document directory too.
    EXPECT_EQ(extensions.GetExtension(1)->RemoveExtendData(0, 1), 1);
    // In the second case the list itself lies in /Ext, yet its "Ext/a.bin" still means
    // /Doc_0/Ext/a.bin: the base is the document's directory, not that of the list.
    EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Ext/a.bin"), 0) << c.text;
    EXPECT_EQ(loaded.package()->ExistStream("/Ext/a.bin"), 1) << c.text;
  }
}

namespace {

using doc_test::DocumentXml;
using doc_test::OFDXml;
using doc_test::PagesXml;
using ofdkit_test::OFDPart;

// Two documents; the first has its extensions inline or in its own part
// (extensions: the Extensions element's children or text).
std::vector<ofdkit_test::ZipFixtureEntry> TwoDocuments(const std::string& extensions,
                                                       const std::string& extensionsPart = "") {
  // The Extensions part is added even for inline callers, then without content, and inline lists
  // do not name it. The page contents and the second document are there as parts that a removal
  // must spare.
  return {{"OFD.xml", OFDPart("OFD",
                              "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
                              "<ofd:DocBody><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot></ofd:DocBody>",
                              " Version=\"1.0\" DocType=\"OFD\"")},
          {"Doc_0/Document.xml", DocumentXml(PagesXml({1}) + "<ofd:Extensions>" + extensions + "</ofd:Extensions>")},
          {"Doc_0/Pages/Page_0/Content.xml", OFDPart("Page", "<ofd:Content/>")},
          {"Doc_0/Ext/Extensions.xml", extensionsPart},
          {"Doc_0/Ext/a.bin", "a"},
          {"Doc_0/Ext/shared.bin", "s"},
          {"Doc_1/Document.xml", DocumentXml(PagesXml({1}))},
          {"Doc_1/Pages/Page_0/Content.xml", OFDPart("Page", "<ofd:Content/>")}};
}

// The reset comes first because destruction writes the document's changes into the package; saved
// earlier, the bytes would lack them. Every pointer obtained from the document is dead afterwards.
std::vector<uint8_t> SavedAfter(doc_test::LoadedDocument& loaded) {
  loaded.document.reset();
  return doc_test::SavedBytes(*loaded.package());
}

}  // namespace

TEST(ExtensionsRoundTrip, InlineEditsComeBackThroughDocumentXml) {
  doc_test::LoadedDocument loaded(
      TwoDocuments("<ofd:Extension AppName=\"A\"><ofd:Property Name=\"n\" Type=\"t\"/></ofd:Extension>"
                   "<ofd:Extension><ofd:ExtendData>Ext/a.bin</ofd:ExtendData></ofd:Extension>"));
  ASSERT_EQ(loaded.result, 0);
  COFD_Extensions* extensions = loaded->GetExtensions();
  ASSERT_NE(extensions, nullptr);
  ASSERT_EQ(extensions->GetExtensionCount(), 2);
  EXPECT_EQ(extensions->GetExtensionsLoc(), "");
  // Characters outside ASCII check that the text survives being encoded on writing and decoded on
  // reading.
  extensions->GetExtension(0)->SetCompany(L"\x516C\x53F8");
  // Allowed because this extension already has the property kind.
  EXPECT_EQ(extensions->GetExtension(0)->AddProperty(L"m", nullptr), 1);
  COFD_Extension* added = extensions->AddExtension();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetXMLNode()->CountAttrs(), 2);
  EXPECT_FALSE(added->GetDate().IsEmpty());
  EXPECT_EQ(added->GetAppName(), L"Quorvel OFD Reader");
  EXPECT_EQ(added->GetRefID(), 0u);
  // Copied into a string, since the added extension goes away with the document before the saved
  // date is compared.
  const std::string date = added->GetDate().c_str();
  // Inline edits are Document.xml's to save, not the list's.
  EXPECT_EQ(extensions->IsModified(), 0);
  // The document reports the change although the list does not; this is what gets Document.xml
  // rewritten on destruction.
  EXPECT_EQ(loaded->IsModified(), 1);

  doc_test::ReopenedPackage saved(SavedAfter(loaded));
  std::unique_ptr<COFD_Document> document = saved.Load();
  ASSERT_NE(document, nullptr);
  COFD_Extensions* reread = document->GetExtensions();
  ASSERT_NE(reread, nullptr);
  ASSERT_EQ(reread->GetExtensionCount(), 3);
  EXPECT_EQ(reread->GetExtension(0)->GetCompany(), L"\x516C\x53F8");
  // The property from the source text plus "m", the one added without a type.
  EXPECT_EQ(reread->GetExtension(0)->GetPropertyCount(), 2);
  EXPECT_EQ(reread->GetExtension(1)->GetExtendData(0), "Ext/a.bin");
  EXPECT_EQ(reread->GetExtension(2)->GetAppName(), L"Quorvel OFD Reader");
  EXPECT_EQ(std::string(reread->GetExtension(2)->GetDate().c_str()), date);
  // Reading the extensions back must not mark the new document changed.
  EXPECT_EQ(document->IsModified(), 0);
}

TEST(ExtensionsRoundTrip, PartEditsAndDataCopiesComeBackFromTheirPart) {
  // The empty Data element gives the extension the data kind from the start, so the copy added
  // below becomes the second entry, index 1.
  doc_test::LoadedDocument loaded(
      TwoDocuments("Ext/Extensions.xml", OFDPart("Extensions", "<ofd:Extension AppName=\"A\"><ofd:Data/></ofd:Extension>")));
  ASSERT_EQ(loaded.result, 0);
  COFD_Extensions* extensions = loaded->GetExtensions();
  ASSERT_NE(extensions, nullptr);
  EXPECT_EQ(extensions->GetExtensionsLoc(), "/Doc_0/Ext/Extensions.xml");
  // A nested element whose prefix its ancestor declares: the copy must still
  // read back once written.
  DocPtr source = Parse("<m:Meta xmlns:m=\"urn:m\"><m:Item b=\"1\">text<m:Leaf c=\"\xE4\xB8\xAD\"/></m:Item></m:Meta>");
  // Item uses the prefix m, but the declaration is on its parent Meta, which is not copied.
  ICA_XMLNode* item = source->GetRoot()->GetElement("Item");
  ASSERT_NE(extensions->GetExtension(0)->AddData(item), nullptr);
  COFD_Extension* added = extensions->AddExtension();
  ASSERT_NE(added, nullptr);
  added->SetRefID(12);
  // In the part form the list carries the change itself, in contrast to inline edits.
  EXPECT_EQ(extensions->IsModified(), 1);

  doc_test::ReopenedPackage saved(SavedAfter(loaded));
  std::unique_ptr<COFD_Document> document = saved.Load();
  ASSERT_NE(document, nullptr);
  COFD_Extensions* reread = document->GetExtensions();
  ASSERT_NE(reread, nullptr);
  ASSERT_EQ(reread->GetExtensionCount(), 2);
  ASSERT_EQ(reread->GetExtension(0)->GetDataCount(), 2);
  ICA_XMLNode* copy = reread->GetExtension(0)->GetData(1)->GetChild(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetQualifiedName(), "m:Item");
  // The prefix resolves after a full save and parse, so the copy took the declaration of m along.
  EXPECT_EQ(copy->GetNamespaceURI(), "urn:m");
  EXPECT_EQ(copy->GetAttrValue("b"), "1");
  EXPECT_EQ(copy->GetText(), "text");
  ASSERT_NE(copy->GetElement("Leaf"), nullptr);
  EXPECT_EQ(copy->GetElement("Leaf")->GetAttrValueW("c"), L"\x4E2D");
  EXPECT_EQ(reread->GetExtension(1)->GetRefID(), 12u);
}

TEST(ExtensionsRoundTrip, ExtendDataRemovesOnlyTheDocumentsOwnParts) {
  // removeFile is the argument passed and removed is whether the part must be gone afterwards.
  // Only Ext/a.bin goes, also when spelled "Ext/./a.bin". OFD.xml, the other document's parts and
  // this one's Document.xml, page content and extensions list stay, even when the text climbs past
  // the root as "../../OFD.xml" does.
  const struct {
    const char* text;
    const char* part;
    int removeFile;
    int removed;
  } cases[] = {
      {"Ext/a.bin", "/Doc_0/Ext/a.bin", 0, 0},
      {"Ext/a.bin", "/Doc_0/Ext/a.bin", 1, 1},
      {"../OFD.xml", "/OFD.xml", 1, 0},
      {"../../OFD.xml", "/OFD.xml", 1, 0},
      {"/OFD.xml", "/OFD.xml", 1, 0},
      {"../Doc_1/Document.xml", "/Doc_1/Document.xml", 1, 0},
      {"../Doc_1/Pages/Page_0/Content.xml", "/Doc_1/Pages/Page_0/Content.xml", 1, 0},
      {"Document.xml", "/Doc_0/Document.xml", 1, 0},
      {"Pages/Page_0/Content.xml", "/Doc_0/Pages/Page_0/Content.xml", 1, 0},
      {"Ext/Extensions.xml", "/Doc_0/Ext/Extensions.xml", 1, 0},
      {"Ext/./a.bin", "/Doc_0/Ext/a.bin", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string entries = std::string("<ofd:ExtendData>") + c.text + "</ofd:ExtendData>";
    doc_test::LoadedDocument loaded(
        TwoDocuments("Ext/Extensions.xml", OFDPart("Extensions", "<ofd:Extension>" + entries + "</ofd:Extension>")));
    ASSERT_EQ(loaded.result, 0);
    COFD_Extension* extension = loaded->GetExtensions()->GetExtension(0);
    // The call returns 1 in every case: sparing the part does not keep the entry from being
    // removed.
    ASSERT_EQ(extension->RemoveExtendData(0, c.removeFile), 1);
    EXPECT_EQ(extension->GetExtendDataCount(), 0);
    EXPECT_EQ(loaded.package()->ExistStream(c.part), c.removed ? 0 : 1);
    // Saving and reopening shows that the decision reached the stored package and that the package
    // still opens.
    doc_test::ReopenedPackage saved(SavedAfter(loaded));
    EXPECT_EQ(saved.result, 0);
    EXPECT_EQ(saved->ExistStream(c.part), c.removed ? 0 : 1);
  }
  // A part another entry still names stays until the last one goes.
  const std::string shared = "<ofd:ExtendData>Ext/shared.bin</ofd:ExtendData>";
  doc_test::LoadedDocument loaded(TwoDocuments(
      "Ext/Extensions.xml", OFDPart("Extensions", "<ofd:Extension>" + shared + "</ofd:Extension><ofd:Extension>" +
                                                      shared + "</ofd:Extension>")));
  ASSERT_EQ(loaded.result, 0);
  COFD_Extensions* extensions = loaded->GetExtensions();
  EXPECT_EQ(extensions->GetExtension(0)->RemoveExtendData(0, 1), 1);
  // Both extensions name shared.bin, so removing the first entry must leave the part for the
  // second.
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Ext/shared.bin"), 1);
  EXPECT_EQ(extensions->GetExtension(1)->RemoveExtendData(0, 1), 1);
  // No entry names the part any more, so the same call now removes it.
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Ext/shared.bin"), 0);
}

TEST(ExtensionsRoundTrip, AnExtensionsPartOfAnotherKindIsNeitherReadNorRemoved) {
  // The three texts resolve to parts that do exist, so what fails is their kind.
  for (const char* text : {"../OFD.xml", "Document.xml", "Pages/Page_0/Content.xml"}) {
    SCOPED_TRACE(text);
    doc_test::LoadedDocument loaded(TwoDocuments(text));
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded->GetExtensions(), nullptr);
    // A part of the wrong kind is reported with the same flag as one that is absent.
    EXPECT_EQ(loaded.ErrorBits() & OFD_PARSE_PARTMISSING, OFD_PARSE_PARTMISSING);
  }
  // Another document's Document.xml is no part of this one's to remove.
  doc_test::LoadedDocument loaded(TwoDocuments("../Doc_1/Document.xml"));
  ASSERT_EQ(loaded.result, 0);
  // Unlike this document's own Document.xml above, the other document's one does give a list
  // object, so the removal below has something to act on.
  ASSERT_NE(loaded->GetExtensions(), nullptr);
  // The object and the element go, but the part they name is left alone.
  loaded->RemoveExtensions();
  EXPECT_EQ(loaded->GetExtensions(), nullptr);
  EXPECT_EQ(loaded->GetXMLNode()->GetElement("Extensions"), nullptr);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_1/Document.xml"), 1);
  doc_test::ReopenedPackage saved(SavedAfter(loaded));
  // Index 1 is the second document; loading it from the saved bytes shows that it came through
  // whole.
  std::unique_ptr<COFD_Document> other(saved->LoadDocument(1, -1));
  EXPECT_NE(other, nullptr);
}
