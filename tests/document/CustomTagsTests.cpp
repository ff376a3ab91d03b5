// Custom tags: the custom-tags part and its tag files, tag trees with their
// entries, adding and removing tags, writing changed files back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "base/XMLTestSupport.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_CustomTags.h"

using doc_test::DocumentXml;
using doc_test::LoadedDocument;
using doc_test::OFDXml;
using doc_test::PagesXml;
using xml_test::DocPtr;
using xml_test::Parse;

namespace {

// The path of the part inside the package. File locations in its entries are read relative to
// /Doc_0/Tags/.
const char kTagsLoc[] = "/Doc_0/Tags/CustomTags.xml";

// Three entries, of which two can load: "ls" names the tag file beside the part, "gone" names a
// file the fixture does not contain, and "url" reaches /Doc_0/Other.xml through TagUrl instead of
// FileLoc.
const char kTagsPart[] =
    "<ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">"
    "<ofd:CustomTag TypeID=\"ls\"><ofd:FileLoc>CustomTag.xml</ofd:FileLoc></ofd:CustomTag>"
    "<ofd:CustomTag TypeID=\"gone\"><ofd:FileLoc>Missing.xml</ofd:FileLoc></ofd:CustomTag>"
    "<ofd:CustomTag TypeID=\"url\"><ofd:TagUrl>../Other.xml</ofd:TagUrl></ofd:CustomTag>"
    "</ofd:CustomTags>";

// The tag file has its own namespace and covers the shapes the tests need: a Title with one
// reference, one data text and a sub-item, a Body whose reference lists several objects, an empty
// Body, and a reference directly under the root.
const char kTagFile[] =
    "<t:Doc xmlns:t=\"urn:tag\" version=\"1.0\">"
    "<t:Title ContextRef=\"c1\"><t:ObjectRef PageRef=\"1\">5</t:ObjectRef><t:ObjectData>heading</t:ObjectData>"
    "<t:Part/></t:Title>"
    "<t:Body><t:ObjectRef PageRef=\"2\">6,7-8</t:ObjectRef></t:Body>"
    "<t:Body/>"
    "<t:ObjectRef PageRef=\"3\">9</t:ObjectRef>"
    "</t:Doc>";

// Builds a one-page document around the tag files. The second argument is put into Document.xml,
// inside the CustomTags element that names the part.
LoadedDocument WithTags(const std::string& part = kTagsPart, const std::string& documentTags = "") {
  std::vector<ofdkit_test::ZipFixtureEntry> entries = {
      {"OFD.xml", OFDXml("<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>")},
      {"Doc_0/Document.xml",
       DocumentXml(PagesXml({1}) + "<ofd:CustomTags>Tags/CustomTags.xml" + documentTags + "</ofd:CustomTags>")},
      {"Doc_0/Tags/CustomTag.xml", kTagFile},
      {"Doc_0/Other.xml", "<ofd:Other xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:A/></ofd:Other>"}};
  // An empty string leaves the part out of the package altogether, while Document.xml still points
  // to it.
  if (!part.empty()) entries.push_back({"Doc_0/Tags/CustomTags.xml", part});
  return LoadedDocument(entries);
}

// Names the direct sub-items only, in order. Deeper levels need a call on the sub-item itself.
std::vector<std::string> TagNames(COFD_CustomTagItem* item) {
  std::vector<std::string> names;
  for (int i = 0; i < item->CountSubCustomTagItem(); ++i)
    names.push_back(item->GetSubCustomTagItem(i)->GetTagName().UTF8Encode().ToStdString());
  return names;
}

}  // namespace

TEST(CustomTags, LoadSkipsTagsWhoseFileIsMissing) {
  LoadedDocument loaded = WithTags();
  ASSERT_EQ(loaded.result, 0);
  COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
  // The constructor reads nothing; tags become available through Load.
  EXPECT_EQ(tags.IsLoaded(), 0);
  ASSERT_EQ(tags.Load(), 1);
  EXPECT_EQ(tags.IsLoaded(), 1);
  // Loading again succeeds and adds no tags a second time, as the count of 2 below shows.
  EXPECT_EQ(tags.Load(), 1);
  EXPECT_EQ(tags.GetCustomTagsLoc(), kTagsLoc);
  // The skipped entry takes no index, so "url", the third entry in the part, is tag 1.
  ASSERT_EQ(tags.CountCustomTags(), 2);
  EXPECT_EQ(tags.GetCustomTag(2), nullptr);
  EXPECT_EQ(tags.GetCustomTag(-1), nullptr);
  // The missing file sets bit 128; tag files outside the OFD namespace bit 1.
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING | OFD_PARSE_NAMESPACE);

  COFD_CustomTag* first = tags.GetCustomTag(0);
  EXPECT_EQ(first->GetTypeID(), "ls");
  EXPECT_EQ(first->GetTagLoc(), "/Doc_0/Tags/CustomTag.xml");
  EXPECT_EQ(first->GetDocument(), loaded.document.get());
  COFD_CustomTag* second = tags.GetCustomTag(1);
  EXPECT_EQ(second->GetTypeID(), "url");
  EXPECT_EQ(second->GetTagLoc(), "/Doc_0/Other.xml");
  // The root element of the file is the tag itself, so its child A is the first sub-item.
  EXPECT_EQ(TagNames(second), (std::vector<std::string>{"A"}));
  EXPECT_EQ(tags.IsModified(), 0);
}

// Each tag owns its file: entries naming a file named already, the custom-tags
// part or Document.xml are skipped with bit 128, inside Document.xml as well.
TEST(CustomTags, EntriesNamingOneFileThePartOrAnotherKind) {
  LoadedDocument loaded = WithTags(
      "<ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">"
      "<ofd:CustomTag TypeID=\"a\"><ofd:FileLoc>CustomTag.xml</ofd:FileLoc></ofd:CustomTag>"
      "<ofd:CustomTag TypeID=\"b\"><ofd:FileLoc>./CustomTag.xml</ofd:FileLoc></ofd:CustomTag>"
      "<ofd:CustomTag TypeID=\"c\"><ofd:FileLoc>CustomTags.xml</ofd:FileLoc></ofd:CustomTag>"
      "<ofd:CustomTag TypeID=\"d\"><ofd:TagUrl>../Document.xml</ofd:TagUrl></ofd:CustomTag>"
      "<ofd:CustomTag TypeID=\"e\"><ofd:TagUrl>../Other.xml</ofd:TagUrl></ofd:CustomTag>"
      "</ofd:CustomTags>",
      "<ofd:CustomTag><ofd:FileLoc>CustomTag.xml</ofd:FileLoc></ofd:CustomTag>");
  ASSERT_EQ(loaded.result, 0);
  // Opening the document sets no bits. Those checked at the end come from Load.
  EXPECT_EQ(loaded.ErrorBits(), 0);
  COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
  ASSERT_EQ(tags.Load(), 1);
  // "b" resolves to the same path as "a" once the "./" is gone, and the first entry to name a file
  // keeps it. "c" names the custom-tags part and "d" names Document.xml, so "a" and "e" remain.
  ASSERT_EQ(tags.CountCustomTags(), 2);
  EXPECT_EQ(tags.GetCustomTag(0)->GetTypeID(), "a");
  EXPECT_EQ(tags.GetCustomTag(1)->GetTypeID(), "e");
  // The tag file outside the OFD namespace sets bit 1 as ever.
  EXPECT_EQ(loaded.ErrorBits(), OFD_PARSE_PARTMISSING | OFD_PARSE_NAMESPACE);
}

TEST(CustomTags, RootEntriesAreItemsButDeeperOnesAreNot) {
  LoadedDocument loaded = WithTags();
  COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
  ASSERT_EQ(tags.Load(), 1);
  COFD_CustomTag* tag = tags.GetCustomTag(0);
  // The ObjectRef directly under the root counts as a fourth sub-item. The ones inside Title are
  // entries instead, so Title lists Part alone.
  EXPECT_EQ(TagNames(tag), (std::vector<std::string>{"Title", "Body", "Body", "ObjectRef"}));
  COFD_CustomTagItem* title = tag->GetSubCustomTagItem(0);
  EXPECT_EQ(TagNames(title), (std::vector<std::string>{"Part"}));
  EXPECT_EQ(title->GetParent(), tag);
  // The root is found by going up the parents, here from Part over Title to the tag.
  EXPECT_EQ(title->GetSubCustomTagItem(0)->GetRootItem(), tag);
  EXPECT_EQ(tag->GetVersion(), "1.0");
  CCA_String uri, prefix;
  title->GetNamespaces(uri, prefix);
  EXPECT_EQ(uri, "urn:tag");
  EXPECT_EQ(prefix, "t");
  EXPECT_EQ(tag->CountSubCustomTagItem(L"Body"), 2);
  // The index of the named overload counts among items of that name: Body 1 is the second Body,
  // which is sub-item 2 overall.
  EXPECT_EQ(tag->GetSubCustomTagItem(L"Body", 1), tag->GetSubCustomTagItem(2));
  EXPECT_EQ(tag->GetSubCustomTagItem(L"Body", 2), nullptr);
  EXPECT_EQ(tag->GetSubCustomTagItem(L"Nothing", 0), nullptr);
  EXPECT_EQ(tag->GetSubCustomTagItem(4), nullptr);
  // This Body holds an ObjectRef, yet it is a leaf: sub-items decide that, not entries.
  EXPECT_EQ(tag->GetSubCustomTagItem(1)->IsLeaf(), 1);
  EXPECT_EQ(title->IsLeaf(), 0);
}

TEST(CustomTags, Entries) {
  LoadedDocument loaded = WithTags();
  COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
  ASSERT_EQ(tags.Load(), 1);
  COFD_CustomTag* tag = tags.GetCustomTag(0);
  COFD_CustomTagItem* title = tag->GetSubCustomTagItem(0);
  COFD_CustomTagItem* body = tag->GetSubCustomTagItem(1);
  EXPECT_EQ(title->CountPageObjectRefs(), 1);
  // Preset to 99 so that the zeros written for a bad index can be told from untouched outputs.
  unsigned int page = 99, object = 99;
  title->GetPageObjectRef(0, page, object);
  EXPECT_EQ(page, 1u);
  EXPECT_EQ(object, 5u);
  title->GetPageObjectRef(1, page, object);
  EXPECT_EQ(page, 0u);
  EXPECT_EQ(object, 0u);
  CCA_ArrayTemplate<unsigned int> ids;
  // The array is not empty on purpose, as the call appends to it. "6,7-8" expands to 6, 7 and 8,
  // so with the 1 already there it holds four ids.
  ids.Add(1);
  body->GetPageObjectRef(0, page, ids);
  EXPECT_EQ(page, 2u);
  ASSERT_EQ(ids.GetSize(), 4);
  EXPECT_EQ(ids[1], 6u);
  EXPECT_EQ(ids[3], 8u);
  // A bad index sets the page to 0 and still appends one 0, which makes five. Callers cannot take
  // a longer array as a sign of success.
  body->GetPageObjectRef(1, page, ids);
  EXPECT_EQ(page, 0u);
  ASSERT_EQ(ids.GetSize(), 5);
  EXPECT_EQ(ids[4], 0u);

  EXPECT_EQ(title->CountObjectDatas(), 1);
  EXPECT_EQ(title->GetObjectData(0), L"heading");
  EXPECT_EQ(title->GetObjectData(1), L"");
  title->AddObjectData(L"\x6807\x9898");
  EXPECT_EQ(title->GetObjectData(1), L"\x6807\x9898");

  // The id is above 2147483647, the largest signed 32-bit value, so it must be written and read as
  // unsigned.
  title->AddPageObjectRef(4, 4000000000u);
  title->GetPageObjectRef(1, page, object);
  EXPECT_EQ(page, 4u);
  EXPECT_EQ(object, 4000000000u);
  title->SetPageObjectRef(0, 7, 70);
  // There are two references at this point, so index 5 is ignored rather than added at the end.
  title->SetPageObjectRef(5, 8, 80);
  title->GetPageObjectRef(0, page, object);
  EXPECT_EQ(page, 7u);
  EXPECT_EQ(object, 70u);
  // Removing the first of two leaves one. Index 3 is then out of range and does nothing.
  title->RemovePageObjectRef(0);
  title->RemovePageObjectRef(3);
  EXPECT_EQ(title->CountPageObjectRefs(), 1);

  EXPECT_EQ(title->GetContextRef(), L"c1");
  title->SetOfficialLogo(L"\x516C\x6587");
  title->SetOfficialType(L"\x901A\x77E5");
  EXPECT_EQ(title->GetOfficialLogo(), L"\x516C\x6587");
  EXPECT_EQ(title->GetOfficialType(), L"\x901A\x77E5");
  // The attribute names are not ASCII and are given as UTF-8 bytes. Reading them from the node
  // checks the names actually stored, which a matching getter and setter would not reveal.
  EXPECT_EQ(title->GetXMLNode()->GetAttrValueW("\xE5\x85\xAC\xE6\x96\x87\xE6\xA0\x87\xE8\xAF\x86"), L"\x516C\x6587");
  EXPECT_EQ(title->GetXMLNode()->GetAttrValueW("\xE6\x96\x87\xE7\xA7\x8D"), L"\x901A\x77E5");

  // SetVersion writes its own attribute; GetVersion keeps reading "version".
  tag->SetVersion(L"2.0");
  EXPECT_EQ(tag->GetVersion(), "1.0");
  EXPECT_EQ(tag->GetXMLNode()->GetAttrValueW("\xE7\x89\x88\xE6\x9C\xAC\xE5\x8F\xB7"), L"2.0");
  EXPECT_EQ(tags.IsModified(), 1);
}

TEST(CustomTags, EditingTheTree) {
  DocPtr doc = Parse(
      "<t:Doc xmlns:t=\"urn:tag\"><t:A><t:ObjectData>d</t:ObjectData></t:A><t:ObjectData>x</t:ObjectData>"
      "<t:B><t:C><t:ObjectRef PageRef=\"1\">2</t:ObjectRef></t:C><t:D/></t:B></t:Doc>");
  // An item can be built straight on an element, without a document or a tags object. The parsed
  // document still owns the elements.
  COFD_CustomTagItem root(doc->GetRoot());
  EXPECT_EQ(TagNames(&root), (std::vector<std::string>{"A", "B"}));
  // Inserting stands before the sub-item's element, whatever entries are between.
  COFD_CustomTagItem* inserted = root.InsertSubCustomTagItem(L"N", 1);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->GetParent(), &root);
  // The root has the elements A, ObjectData and B. Sub-item 1 is B, so N goes directly in front of
  // it, at child index 2 and not 1.
  EXPECT_EQ(doc->GetRoot()->GetChildIndex(inserted->GetXMLNode()), 2);
  // With A, N and B present, 3 equals the count and appends, and -1 appends as well. Anything
  // lower is refused.
  EXPECT_EQ(root.InsertSubCustomTagItem(L"E", 3)->GetTagName(), L"E");
  EXPECT_EQ(root.InsertSubCustomTagItem(L"F", -1)->GetTagName(), L"F");
  EXPECT_EQ(root.InsertSubCustomTagItem(L"G", -2), nullptr);
  // Names that readers take for entries, or that would not read back as the
  // element's name, make no item.
  for (const wchar_t* name : {L"ObjectRef", L"ObjectData", L"", L"1st", L"a b", L"p:q", L"a<b", L"x\x3000y"})
    EXPECT_EQ(root.AddSubCustomTagItem(name), nullptr) << CCA_WString(name).UTF8Encode().c_str();
  // Inserting applies the same rule for names as adding.
  EXPECT_EQ(root.InsertSubCustomTagItem(L"ObjectData", 0), nullptr);
  EXPECT_EQ(root.AddSubCustomTagItem(L"\x7AE0")->GetTagName(), L"\x7AE0");
  EXPECT_EQ(TagNames(&root), (std::vector<std::string>{"A", "N", "B", "E", "F", "\xE7\xAB\xA0"}));
  std::vector<std::string> elementOrder;
  for (int i = 0; i < doc->GetRoot()->CountChildren(); ++i)
    elementOrder.push_back(doc->GetRoot()->GetChild(i)->GetTag().ToStdString());
  // The entry between A and N kept its place, although it has no index among the sub-items.
  EXPECT_EQ(elementOrder, (std::vector<std::string>{"A", "ObjectData", "N", "B", "E", "F", "\xE7\xAB\xA0"}));
  // New elements take the prefix of the element they are put under.
  EXPECT_EQ(inserted->GetXMLNode()->GetPrefix(), "t");

  inserted->SetTagName(L"Renamed");
  EXPECT_EQ(inserted->GetTagName(), L"Renamed");
  // An invalid name is ignored without a result to check, so the old one stays. Renaming changes
  // the local name and keeps the prefix.
  inserted->SetTagName(L"not a name");
  EXPECT_EQ(inserted->GetTagName(), L"Renamed");
  EXPECT_EQ(inserted->GetXMLNode()->GetQualifiedName(), "t:Renamed");

  // Leaves with only ObjectData go; a leaf with an ObjectRef and its parents stay.
  root.RemoveEmptySubItem();
  EXPECT_EQ(TagNames(&root), (std::vector<std::string>{"B"}));
  EXPECT_EQ(TagNames(root.GetSubCustomTagItem(0)), (std::vector<std::string>{"C"}));
  // What is left under the root is its own ObjectData entry and B.
  EXPECT_EQ(doc->GetRoot()->CountChildren(), 2);

  // A second item tree over the same elements has items of its own. Passing one of those to the
  // first tree removes nothing, because it is not among that tree's sub-items, even though both
  // stand for the same element.
  COFD_CustomTagItem other(doc->GetRoot());
  root.RemoveSubCustomTagItem(other.GetSubCustomTagItem(0));
  root.RemoveSubCustomTagItem(nullptr);
  EXPECT_EQ(root.CountSubCustomTagItem(), 1);
  // Removes the element of B along with its item but leaves the root's entries, so one child
  // remains.
  root.RemoveAllSubCustomTagItem();
  EXPECT_EQ(root.CountSubCustomTagItem(), 0);
  EXPECT_EQ(doc->GetRoot()->CountChildren(), 1);
}

TEST(CustomTags, InsertingWithoutMemoryLeavesNoElementBehind) {
  bool sawFailure = false;
  // Repeats the insertion with a growing allocation budget until it succeeds, so that each point
  // of failure is met in turn. Every round parses a new document, and the limit of 1000 stops the
  // test if no budget is ever enough.
  for (long budget = 0;; ++budget) {
    ASSERT_LT(budget, 1000);
    DocPtr doc = Parse("<t:Doc xmlns:t=\"urn:tag\"><t:ObjectData>x</t:ObjectData><t:A/></t:Doc>");
    COFD_CustomTagItem root(doc->GetRoot());
    COFD_CustomTagItem* added;
    {
      // The block ends the failures before the checks, which allocate memory themselves.
      CA_ScopedAllocationFailure failing(budget);
      added = root.InsertSubCustomTagItem(L"N", 0);
    }
    // Every element besides the entry is the one of the sub-item at its index.
    ICA_XMLNode* element = doc->GetRoot();
    // One child is the ObjectData entry, so the rest must match the items: one after a failed
    // call, two after a successful one.
    ASSERT_EQ(element->CountChildren() - 1, root.CountSubCustomTagItem()) << budget;
    // The entry is child 0, so item i belongs to child i + 1.
    for (int i = 0; i < root.CountSubCustomTagItem(); ++i)
      EXPECT_EQ(root.GetSubCustomTagItem(i)->GetXMLNode(), element->GetChild(i + 1)) << budget << " " << i;
    if (added) {
      EXPECT_EQ(TagNames(&root), (std::vector<std::string>{"N", "A"}));
      break;
    }
    sawFailure = true;
  }
  // Without at least one failed round the loop would have proved nothing about failures.
  EXPECT_TRUE(sawFailure);
}

TEST(CustomTags, MissingPartAndTagsInsideDocumentXml) {
  LoadedDocument bare = WithTags("");
  COFD_CustomTags none(bare.document.get(), kTagsLoc);
  // Neither the part nor Document.xml has entries to read, so Load fails and the object stays
  // unloaded.
  EXPECT_EQ(none.Load(), 0);
  EXPECT_EQ(none.IsLoaded(), 0);
  EXPECT_EQ(bare.ErrorBits(), OFD_PARSE_PARTMISSING);

  LoadedDocument inline_ = WithTags("",
                                    "<ofd:CustomTag TypeID=\"in\"><ofd:FileLoc>Tags/CustomTag.xml</ofd:FileLoc>"
                                    "</ofd:CustomTag>");
  COFD_CustomTags tags(inline_.document.get(), kTagsLoc);
  // The part is missing here too, but an entry inside Document.xml is enough for Load to succeed.
  ASSERT_EQ(tags.Load(), 1);
  ASSERT_EQ(tags.CountCustomTags(), 1);
  // Read against the custom-tags part's directory, without its TypeID.
  EXPECT_EQ(tags.GetCustomTag(0)->GetTagLoc(), "/Doc_0/Tags/Tags/CustomTag.xml");
  EXPECT_EQ(tags.GetCustomTag(0)->GetTypeID(), "");
  EXPECT_EQ(COFD_CustomTags(nullptr, kTagsLoc).Load(), 0);
}

TEST(CustomTags, AddingNamesTheFileAfterTheNamespace) {
  LoadedDocument loaded = WithTags();
  COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
  ASSERT_EQ(tags.Load(), 1);
  // The arguments are root name, prefix, namespace, version, file name and type ID. With the last
  // two empty, the file name is taken from the namespace, where "EInvoice" gives Tag_Invoice, and
  // the type ID falls back to the prefix.
  COFD_CustomTag* invoice = tags.AddCustomTag(L"Invoice", "inv", "urn:x:EInvoice:1", "1.1", "", "");
  ASSERT_NE(invoice, nullptr);
  EXPECT_EQ(invoice->GetTagLoc(), "/Doc_0/Tags/Tag_Invoice.xml");
  EXPECT_EQ(invoice->GetTypeID(), "inv");
  EXPECT_EQ(invoice->GetCustomTagNode()->GetAttrValue("TypeID"), "inv");
  // The entry stores the location relative to the part's directory, while GetTagLoc gives the full
  // path.
  EXPECT_EQ(invoice->GetCustomTagNode()->GetElement("FileLoc")->GetText(), "Tag_Invoice.xml");
  EXPECT_EQ(invoice->GetVersion(), "1.1");
  CCA_String uri, prefix;
  invoice->GetNamespaces(uri, prefix);
  EXPECT_EQ(uri, "urn:x:EInvoice:1");
  EXPECT_EQ(prefix, "inv");
  EXPECT_EQ(invoice->GetTagName(), L"Invoice");
  unsigned int fileID = 0;
  // The new file must also be known to the document, which keeps its parts in this map.
  EXPECT_TRUE(loaded->GetFileIDMap().Lookup("/Doc_0/Tags/Tag_Invoice.xml", fileID));

  COFD_CustomTag* again = tags.AddCustomTag(L"Invoice", "inv", "urn:x:EInvoice:1", "", "", "T");
  ASSERT_NE(again, nullptr);
  // Tag_Invoice.xml exists by now, so a number is added to the name. An explicit type ID takes
  // precedence over the prefix.
  EXPECT_EQ(again->GetTagLoc(), "/Doc_0/Tags/Tag_Invoice1.xml");
  EXPECT_EQ(again->GetTypeID(), "T");
  EXPECT_EQ(again->GetVersion(), "");

  // The rows depend on their order and on the two tags added above, since taken names get a
  // number: "e-invoice" ends at Tag_Invoice2. Matching is exact, so "einvoice" falls back to
  // CustomTag, which the fixture already uses, and gets 1. A given file name is cut at its first
  // dot, so report.final.xml becomes report.xml, but a leading dot is kept.
  const struct {
    const char* uri;
    const char* file;
    const char* location;
  } cases[] = {
      {"urn:eGovDoc", "", "/Doc_0/Tags/Tag_OfficeDoc.xml"},
      {"urn:e-invoice", "", "/Doc_0/Tags/Tag_Invoice2.xml"},
      {"urn:ECertification", "", "/Doc_0/Tags/Tag_Certificate.xml"},
      {"urn:eMilDoc", "", "/Doc_0/Tags/Tag_MilitaryOfficialDocument.xml"},
      {"urn:einvoice", "", "/Doc_0/Tags/CustomTag1.xml"},
      {"urn:eGovDoc", "report.final.xml", "/Doc_0/Tags/report.xml"},
      {"urn:eGovDoc", ".hidden", "/Doc_0/Tags/.hidden.xml"},
  };
  for (const auto& c : cases) {
    COFD_CustomTag* tag = tags.AddCustomTag(L"R", "p", c.uri, "", c.file, "");
    ASSERT_NE(tag, nullptr) << c.uri << " " << c.file;
    EXPECT_EQ(tag->GetTagLoc(), c.location) << c.uri << " " << c.file;
    EXPECT_EQ(loaded.package()->ExistStream(c.location), 1) << c.location;
    EXPECT_NE(tag->GetXMLNode(), nullptr) << c.location;
  }
  // Two tags were loaded, two invoices were added and the table adds seven.
  EXPECT_EQ(tags.CountCustomTags(), 11);
  // A root name that would not read back makes no tag and writes no file.
  EXPECT_EQ(tags.AddCustomTag(L"1 Root", "p", "urn:x", "", "bad", ""), nullptr);
  EXPECT_EQ(tags.AddCustomTag(L"p:Root", "p", "urn:x", "", "bad", ""), nullptr);
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Tags/bad.xml"), 0);
  EXPECT_EQ(tags.CountCustomTags(), 11);
  // The new entries are in the part, which is now marked changed.
  EXPECT_EQ(tags.IsModified(), 1);
}

TEST(CustomTags, AddingWithoutMemoryLeavesNoEntryBehind) {
  bool sawFailure = false;
  for (long budget = 0;; ++budget) {
    ASSERT_LT(budget, 1000);
    // Loaded anew in every round, so a failed attempt cannot affect the next one.
    LoadedDocument loaded = WithTags();
    COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
    ASSERT_EQ(tags.Load(), 1);
    // The container is reached through an existing entry's parent, which is the element that
    // AddCustomTag has to add to.
    ICA_XMLNode* container = tags.GetCustomTag(0)->GetCustomTagNode()->GetParent();
    // The entry whose file is missing stays in the part without a tag.
    ASSERT_EQ(container->CountElements("CustomTag"), tags.CountCustomTags() + 1);
    COFD_CustomTag* added;
    {
      CA_ScopedAllocationFailure failing(budget);
      added = tags.AddCustomTag(L"R", "p", "urn:x", "", "", "");
    }
    // Holds after failures and after the success: an entry without its tag, or a tag without its
    // entry, would break the difference of one.
    EXPECT_EQ(container->CountElements("CustomTag"), tags.CountCustomTags() + 1) << budget;
    if (added) {
      EXPECT_EQ(tags.CountCustomTags(), 3);
      EXPECT_EQ(added->GetCustomTagNode()->GetParent(), container);
      break;
    }
    sawFailure = true;
  }
  EXPECT_TRUE(sawFailure);
}

TEST(CustomTags, AddingWithoutContainerFails) {
  LoadedDocument bare = WithTags("");
  COFD_CustomTags tags(bare.document.get(), kTagsLoc);
  // Nothing was loaded and the part does not exist, so there is no element to take the new entry.
  EXPECT_EQ(tags.AddCustomTag(L"R", "p", "urn:x", "", "", ""), nullptr);
  // CustomTag.xml comes from the fixture. The new tag would have been given CustomTag1.xml, so its
  // absence shows that the call failed without leaving a file.
  EXPECT_EQ(bare.package()->ExistStream("/Doc_0/Tags/CustomTag.xml"), 1);
  EXPECT_EQ(bare.package()->ExistStream("/Doc_0/Tags/CustomTag1.xml"), 0);
}

TEST(CustomTags, RemovingTakesTheEntryAndTheFile) {
  LoadedDocument loaded = WithTags();
  COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
  ASSERT_EQ(tags.Load(), 1);
  // Two tags are loaded, so index 2 is one past the end; it and -1 are ignored.
  tags.RemoveCustomTag(2);
  tags.RemoveCustomTag(-1);
  EXPECT_EQ(tags.CountCustomTags(), 2);
  tags.RemoveCustomTag(0);
  ASSERT_EQ(tags.CountCustomTags(), 1);
  EXPECT_EQ(tags.GetCustomTag(0)->GetTypeID(), "url");
  // The tag's file is gone from the package at once, before any flush. The changed part is written
  // by FlushToDocument, so it is read after that call.
  EXPECT_EQ(loaded.package()->ExistStream("/Doc_0/Tags/CustomTag.xml"), 0);
  tags.FlushToDocument();
  DocPtr part = Parse(loaded.opened.Read(kTagsLoc));
  ASSERT_TRUE(part);
  // The part had three entries and lost the one of the removed tag. The entry "gone" never became
  // a tag, yet it survives the rewriting.
  EXPECT_EQ(part->GetRoot()->CountElements("CustomTag"), 2);
  EXPECT_EQ(part->GetRoot()->GetElement("CustomTag")->GetAttrValue("TypeID"), "gone");
}

TEST(CustomTags, FlushWritesChangedFilesThatReadBack) {
  LoadedDocument loaded = WithTags();
  {
    COFD_CustomTags tags(loaded.document.get(), kTagsLoc);
    ASSERT_EQ(tags.Load(), 1);
    // Sub-item 2 is the second Body, which is empty, so whatever is found in it later was written
    // here.
    COFD_CustomTagItem* body = tags.GetCustomTag(0)->GetSubCustomTagItem(2);
    // The tag file does not know the "ofd" prefix that ObjectRef is written with.
    body->AddPageObjectRef(5, 50);
    body->AddSubCustomTagItem(L"Leaf")->AddObjectData(L"v");
    EXPECT_EQ(tags.IsModified(), 1);
    tags.FlushToDocument();
    // Flushing clears the modified state, in the tag's file as well as in the part.
    EXPECT_EQ(tags.IsModified(), 0);
  }
  COFD_CustomTags again(loaded.document.get(), kTagsLoc);
  ASSERT_EQ(again.Load(), 1);
  COFD_CustomTagItem* body = again.GetCustomTag(0)->GetSubCustomTagItem(2);
  ASSERT_NE(body, nullptr);
  // The reference must be recognized as an entry again after the round trip. Read as a sub-item,
  // it would show up beside Leaf in the list of names below.
  ASSERT_EQ(body->CountPageObjectRefs(), 1);
  unsigned int page = 0, object = 0;
  body->GetPageObjectRef(0, page, object);
  EXPECT_EQ(page, 5u);
  EXPECT_EQ(object, 50u);
  ASSERT_EQ(TagNames(body), (std::vector<std::string>{"Leaf"}));
  EXPECT_EQ(body->GetSubCustomTagItem(0)->GetObjectData(0), L"v");
}
