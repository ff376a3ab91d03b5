// Every add of the library, with memory running out at each of its
// allocations in turn: an add that fails leaves the XML, the lists and the
// package's parts exactly as they were; the first budget that suffices adds.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_Res.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Attachments.h"
#include "ofdkit/document/COFD_CustomTags.h"
#include "ofdkit/document/COFD_Extensions.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "support/DocumentPackageFixture.h"

using ofdkit_test::LoadedOFDDocument;
using ofdkit_test::OFDPart;
using ofdkit_test::ZipFixtureEntry;

namespace {

// One document holding one of everything that can be added to.
std::vector<ZipFixtureEntry> Everything() {
  // Snapshot uses the first attachment, custom tag and extension without a null check, so each of
  // those lists must hold at least one entry here. The page and the template share one content,
  // and MaxUnitID is 50, above the IDs 1, 5 and 9 in use.
  const std::string page = OFDPart("Page", "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>");
  return {
      {"OFD.xml", ofdkit_test::OneDocOFDXml()},
      {"Doc_0/Document.xml",
       OFDPart("Document",
               "<ofd:CommonData><ofd:MaxUnitID>50</ofd:MaxUnitID><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
               "<ofd:TemplatePage ID=\"5\" BaseLoc=\"Tpls/T5.xml\"/></ofd:CommonData>"
               "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
               "<ofd:Outlines><ofd:OutlineElem Title=\"one\"/></ofd:Outlines>"
               "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"
               "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
               "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
               "<ofd:Extensions>Extensions.xml</ofd:Extensions>")},
      {"Doc_0/PublicRes.xml", OFDPart("Res", "", " BaseLoc=\"Res\"")},
      {"Doc_0/Tpls/T5.xml", page},
      {"Doc_0/Pages/Page_0/Content.xml", page},
      {"Doc_0/Tags/CustomTags.xml",
       OFDPart("CustomTags", "<ofd:CustomTag TypeID=\"t\"><ofd:FileLoc>Tag.xml</ofd:FileLoc></ofd:CustomTag>")},
      {"Doc_0/Tags/Tag.xml", OFDPart("Tag", "<ofd:Item/>")},
      {"Doc_0/Attachs/Attachments.xml", OFDPart("Attachments", "<ofd:Attachment ID=\"9\" Name=\"a\"/>")},
      {"Doc_0/Annots/Annotations.xml",
       OFDPart("Annotations", "<ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>")},
      {"Doc_0/Annots/Page_0/Annotation.xml", OFDPart("PageAnnot", "")},
      {"Doc_0/Extensions.xml", OFDPart("Extensions", "<ofd:Extension AppName=\"x\"/>")},
  };
}

// A missing document gives a text of its own, so an XML document that a failed add created and
// left behind shows up as a difference.
std::string Serialised(ICA_XMLDoc* doc) {
  if (!doc) return "(none)";
  return ofdkit_test::ReadAndRelease(CA_CreateReaderFromXMLDoc(doc));
}

// Writes out the whole document that the node belongs to and not just the node, so an element left
// anywhere in it is seen.
std::string DocOf(ICA_XMLNode* node) { return Serialised(node ? node->GetXMLDoc() : nullptr); }

// Everything an add may change, as text: the XML documents in memory, every
// list, and each part of the package with its bytes. Reading it loads what
// loads on demand, so that the add itself starts from loaded lists.
std::string Snapshot(LoadedOFDDocument& loaded) {
  // Called once before and once after an add, so the text has to depend on the document's state
  // alone. Lists are written both through their objects and through their XML, which shows an add
  // that undid one and not the other.
  COFD_Document* document = loaded.get();
  COFD_Package* package = loaded.package();
  std::string out = "OFD.xml " + Serialised(package->GetXMLDoc()) + "\nDocument.xml " +
                    Serialised(document->GetXMLDoc()) + "\ndocuments";
  for (int i = 0; i < package->GetDocumentCount(); ++i)
    out += " " + package->GetDocLoc(package->GetDocument(i)).ToStdString();
  out += "\npages";
  // Each page is also looked up by its ID, so a lookup that no longer agrees with the list shows.
  // The one page here gives "1@Pages/Page_0/Content.xml#0".
  for (int i = 0; i < document->GetPageCount(); ++i)
    out += " " + std::to_string(document->GetPageID(i)) + "@" + document->GetPage(i)->GetAttrValue("BaseLoc").ToStdString() +
           "#" + std::to_string(document->GetPageIndexByID(unsigned(document->GetPageID(i))));
  out += "\ntemplates";
  // The same round trip for templates, from the template to its ID, back to a template and on to
  // its index: the one with ID 5 gives "5#0".
  for (int i = 0; i < document->GetTemplateCount(); ++i) {
    COFD_TemplatePage* page = document->GetTemplate(i);
    out += " " + std::to_string(page->GetID()) + "#" +
           std::to_string(document->GetTemplateIndex(document->GetTemplateByID(int(page->GetID()))));
  }
  out += "\nresources";
  // A slot without a loaded resource document is written as "-", so that it still counts as an
  // entry of the list.
  for (int i = 0; i < document->GetResDocCount(); ++i)
    out += " " + (document->GetResDoc(i) ? document->GetResDoc(i)->GetResLoc().ToStdString() : std::string("-"));
  COFD_Attachments* attachments = document->GetAttachments();
  // Load comes first because an attachments list refuses to add before it is loaded, and the add
  // under test is to fail for want of memory only.
  attachments->Load();
  out += "\nattachments " + std::to_string(attachments->CountAttachments()) + " " +
         DocOf(attachments->GetAttachment(0)->GetXMLNode());
  COFD_Outlines* outlines = document->GetOutlines();
  out += "\noutlines " + std::to_string(outlines->GetSubOutlineItemCount());
  // Marking each slot is enough here, since the outline elements themselves are in the text of
  // Document.xml above.
  for (int i = 0; i < outlines->GetSubOutlineItemCount(); ++i)
    out += outlines->GetSubOutlineItem(i) ? " item" : " -";
  COFD_CustomTags* tags = document->GetCustomTags();
  tags->Load();
  // This is the list's own document; the loop below adds the separate document of each tag, where
  // an inserted item would land.
  out += "\ncustom tags " + DocOf(tags->GetCustomTag(0)->GetCustomTagNode());
  for (int i = 0; i < tags->CountCustomTags(); ++i) {
    COFD_CustomTag* tag = tags->GetCustomTag(i);
    out += " " + tag->GetTagLoc().ToStdString() + " " + std::to_string(tag->CountSubCustomTagItem()) + " " +
           DocOf(tag->GetXMLNode());
  }
  COFD_Extensions* extensions = document->GetExtensions();
  out += "\nextensions " + std::to_string(extensions->GetExtensionCount()) + " " +
         DocOf(extensions->GetExtension(0)->GetXMLNode());
  COFD_Annotations* annotations = document->GetAnnotations(0);
  annotations->Load();
  // The annotation pages are counted in two ways and their document is written out, so that a page
  // entered in only one of these places is noticed.
  out += "\nannotation pages " + std::to_string(annotations->CountAnnotationPage()) + " " +
         std::to_string(annotations->GetAnnotationPageAll(1).GetSize()) + " " + DocOf(annotations->GetRootElement());
  out += "\nparts";
  ICA_Zip* zip = package->GetZip();
  std::map<std::string, std::string> parts;
  // GetNextEntry moves the position on as it gives the name, and the loop ends when the position
  // becomes null.
  for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
    CCA_String name;
    zip->GetNextEntry(position, name);
    // The map sorts the parts by name, so the snapshot does not depend on the order of the entries
    // in the archive. With the bytes included, a part that was added, removed or overwritten each
    // shows.
    parts[name.ToStdString()] = ofdkit_test::ReadAndRelease(package->LoadRawStream(nullptr, name.c_str(), 1));
  }
  for (const auto& part : parts) out += "\n" + part.first + " " + part.second;
  return out;
}

// One add of the library in a common form: the differing results, pointers to pages, tags and so
// on, are reduced to whether something was added.
struct AddKind {
  const char* name;
  // The add; true when it added.
  std::function<bool(LoadedOFDDocument&)> add;
};

// Each add works on a document loaded for it alone, so the order of the table does not matter.
// Indexes such as GetCustomTag(0) rely on the entries that Everything provides. A new kind of add
// needs a row here, and what it changes must appear in Snapshot, or its failures go unnoticed.
const AddKind kKinds[] = {
    {"page", [](LoadedOFDDocument& d) { return d->InsertPage(0) != nullptr; }},
    {"template", [](LoadedOFDDocument& d) { return d->InsertTemplate(0) != nullptr; }},
    {"resource file", [](LoadedOFDDocument& d) { return d->PrepareResToAdd(0, 0, 1) != nullptr; }},
    {"attachment", [](LoadedOFDDocument& d) { return d->GetAttachments()->AddAttachment() != nullptr; }},
    {"outline item", [](LoadedOFDDocument& d) { return d->GetOutlines()->InsertSubOutlineItem(0) != nullptr; }},
    {"custom tag",
     [](LoadedOFDDocument& d) {
       return d->GetCustomTags()->AddCustomTag(L"Invoice", "inv", "urn:invoice", "1.0", nullptr, nullptr) != nullptr;
     }},
    {"custom tag item",
     [](LoadedOFDDocument& d) {
       return d->GetCustomTags()->GetCustomTag(0)->InsertSubCustomTagItem(L"Entry", 0) != nullptr;
     }},
    {"extension", [](LoadedOFDDocument& d) { return d->GetExtensions()->AddExtension() != nullptr; }},
    {"annotation page", [](LoadedOFDDocument& d) { return d->GetAnnotations(0)->AddAnnotationPage(1, 0) != nullptr; }},
    {"document", [](LoadedOFDDocument& d) { return d.package()->InsertDocument(-1) != nullptr; }},
    {"signature list", [](LoadedOFDDocument& d) { return d->CreateSignatures(0) != nullptr; }},
};

TEST(AddSweep, AFailedAddLeavesEverythingAsItWas) {
  const std::vector<ZipFixtureEntry> entries = Everything();
  for (const AddKind& kind : kKinds) {
    // Puts the name of the add into each failure message of this round, as the same assertions
    // serve the whole table.
    SCOPED_TRACE(kind.name);
    int failures = 0;
    bool added = false;
    // Budgets rise by one from 0 until the add succeeds, so the memory runs out one allocation
    // later each time. The limit ends the loop if the add never succeeds.
    for (long budget = 0; budget < 20000 && !added; ++budget) {
      // The document is loaded anew for each budget, so that what an earlier failed add may have
      // left in memory, such as a list grown in advance, cannot spare this one an allocation.
      LoadedOFDDocument loaded(entries);
      ASSERT_EQ(loaded.result, 0);
      const std::string before = Snapshot(loaded);
      {
        // The shortage covers the add alone. Both snapshots are taken outside this block, where
        // memory is available again.
        CA_ScopedAllocationFailure failing(budget);
        added = kind.add(loaded);
      }
      const std::string after = Snapshot(loaded);
      if (added) {
        // Guards the snapshot itself: if a successful add did not change the text, the equality
        // asked for after a failure would prove nothing.
        EXPECT_NE(after, before) << "an add that succeeds shows";
        break;
      }
      ++failures;
      // Stops at the first budget that leaves a trace, and the message names it, so the failing
      // allocation can be found by running with that budget.
      ASSERT_EQ(after, before) << "allocation " << budget;
    }
    EXPECT_TRUE(added);
    // A budget of 0 has to fail at least once; without a failure the comparison above never ran
    // for this add.
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
