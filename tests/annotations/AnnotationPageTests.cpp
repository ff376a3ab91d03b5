// Annotation pages: reading the list by Type, editing it, and writing it back
// through the document's flush, a save and a reopen.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnnotationFixture.h"
#include "base/core/CA_ReleasePtr.h"
#include "base/core/CA_TestHooks.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Version.h"
#include "support/DocumentPackageFixture.h"

using annot_test::kIndexLoc;
using annot_test::kPageAnnotLoc;
using annot_test::LoadedAnnotations;
using annot_test::PageAnnotPart;
using annot_test::Reopened;
using ofdkit_test::OFDPart;
using ofdkit_test::SavedBytes;

namespace {

// Type and inside go into the markup as they are, with no escaping, so callers pass text that is
// already well-formed XML. Annot("Link", 1) gives an element with Type="Link", ID="1" and no
// content.
std::string Annot(const char* type, unsigned int id, const std::string& inside = "") {
  return "<ofd:Annot Type=\"" + std::string(type) + "\" ID=\"" + std::to_string(id) + "\">" + inside + "</ofd:Annot>";
}

// Reduces a page to one "type:ID" string per annotation, in list order, so that a single
// comparison covers count, order, type and ID. A null page gives an empty list rather than a
// crash.
std::vector<std::string> TypesAndIDs(const COFD_AnnotationPage* page) {
  std::vector<std::string> out;
  for (int i = 0; page && i < page->GetAnnotationCount(); ++i)
    out.push_back(std::to_string(page->GetAnnotation(i)->GetType()) + ":" +
                  std::to_string(page->GetAnnotation(i)->GetID()));
  return out;
}

// The loaded document written into its package, which is then saved.
std::vector<uint8_t> DestroyAndSave(LoadedAnnotations& loaded) {
  // The page pointer is cleared before the document goes, so the fixture is not left holding a
  // pointer into a destroyed document. Resetting the document is what writes pending edits into
  // the package, so it has to come before the save; the tests that use this helper never flush by
  // themselves.
  loaded.page = nullptr;
  loaded.doc.document.reset();
  return SavedBytes(*loaded.doc.package());
}

}  // namespace

TEST(AnnotationPage, ReadsEachAnnotByItsType) {
  struct Case {
    const char* name;
    std::string part;
    std::vector<std::string> expected;
    int bits;
  };
  // The numbers before the colons are the annotation type values. A type name that is not
  // recognised still yields an annotation, with type 0 and its ID kept, which is why Bogus reads
  // as "0:3" just like Seal. In the index-shaped part only the first Page element is read, so ID 6
  // is absent although its PageID matches too. A foreign namespace is reported through the error
  // bits but does not stop the reading, and an Annot without a prefix still counts.
  const std::vector<Case> cases = {
      {"Link, Seal, Bogus",
       PageAnnotPart(Annot("Link", 1) + Annot("Seal", 2) + Annot("Bogus", 3)),
       {"1:1", "0:2", "0:3"},
       0},
      {"index-shaped part",
       OFDPart("Annotations", "<ofd:Page PageID=\"3\">" + Annot("Link", 4) + Annot("Path", 5) +
                                  "</ofd:Page><ofd:Page PageID=\"3\">" + Annot("Link", 6) + "</ofd:Page>"),
       {"1:4", "2:5"},
       0},
      {"another namespace",
       OFDPart("PageAnnot", Annot("Stamp", 7), "", "http://example.com/other"),
       {"4:7"},
       OFD_PARSE_NAMESPACE},
      // Children that are not Annot elements are no annotations.
      {"other children",
       PageAnnotPart("<ofd:Note/>" + Annot("Caret", 8) + "<Annot Type=\"Mask\" ID=\"9\"/>"),
       {"14:8", "15:9"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case supplies the whole part as a package entry, because the cases vary the root
    // element and the namespace and not just the Annot elements inside.
    LoadedAnnotations loaded("", {{"Doc_0/Annots/Page_0/Annotation.xml", c.part}});
    ASSERT_NE(loaded.page, nullptr);
    EXPECT_EQ(loaded.page->IsLoaded(), 1);
    EXPECT_EQ(TypesAndIDs(loaded.page), c.expected);
    EXPECT_EQ(loaded.doc.ErrorBits(), c.bits);
    // Reading must not count as an edit, even where a type was unknown or the namespace was off.
    EXPECT_EQ(loaded.page->IsModified(), 0);
    for (int i = 0; i < loaded.page->GetAnnotationCount(); ++i)
      EXPECT_EQ(loaded.page->GetAnnotation(i)->GetAnnotPage(), loaded.page);
  }
}

TEST(AnnotationPage, MissingPartLoadsOnceItExists) {
  LoadedAnnotations loaded("");
  ASSERT_EQ(loaded.doc.result, 0);
  // This page is built directly on a location that has no part yet; the final 0 makes it an
  // ordinary page, not a runtime one.
  COFD_AnnotationPage late(loaded.doc.get(), CCA_String("/Doc_0/Annots/Late.xml"), 5, 0);
  late.Load();
  EXPECT_EQ(late.IsLoaded(), 0);
  EXPECT_EQ(late.GetAnnotationCount(), 0);
  EXPECT_EQ(loaded.doc.ErrorBits(), OFD_PARSE_PARTMISSING);
  // A page that was not read has nothing to write, and takes nothing.
  late.SetModified(1);
  late.FlushToDocument();
  EXPECT_EQ(loaded.doc.package()->ExistStream("/Doc_0/Annots/Late.xml"), 0);

  ASSERT_FALSE(loaded.doc.opened.Write("/Doc_0/Annots/Late.xml", PageAnnotPart(Annot("Link", 40))).IsEmpty());
  // A failed load is not final: the page stayed unloaded, so calling Load again looks in the
  // package once more and finds the part written just above.
  late.Load();
  EXPECT_EQ(late.IsLoaded(), 1);
  EXPECT_EQ(TypesAndIDs(&late), std::vector<std::string>{"1:40"});
}

TEST(AnnotationPage, ManyAnnotationsLoadUnderTheReentrantLock) {
  std::string annots;
  // Odd IDs become Link and even ones Highlight, so the last annotation, at index 299, has ID 300
  // and must be a Highlight.
  for (unsigned int id = 1; id <= 300; ++id) annots += Annot(id % 2 ? "Link" : "Highlight", id);
  LoadedAnnotations loaded(annots);
  ASSERT_NE(loaded.page, nullptr);
  ASSERT_EQ(loaded.page->GetAnnotationCount(), 300);
  EXPECT_EQ(loaded.page->GetAnnotation(299)->GetID(), 300u);
  EXPECT_EQ(loaded.page->GetAnnotation(299)->GetType(), OFD_ANNOTTYPE_HIGHLIGHT);
  // IDs met while reading are not handed out again.
  CA_ReleasePtr<COFD_AnnotationLink> fresh(COFD_AnnotationLink::Create(loaded.doc.get()));
  ASSERT_TRUE(fresh);
  EXPECT_GT(fresh->GetID(), 300u);
}

TEST(AnnotationPage, ListEditsAreCheckedAndLeaveRefusedAnnotationsWithTheCaller) {
  LoadedAnnotations loaded(Annot("Link", 1) + Annot("Link", 2));
  ASSERT_NE(loaded.page, nullptr);
  COFD_AnnotationPage* page = loaded.page;
  EXPECT_EQ(page->GetAnnotation(-1), nullptr);
  EXPECT_EQ(page->GetAnnotation(2), nullptr);
  EXPECT_EQ(page->GetAnnotationIndex(nullptr), -1);

  CA_ReleasePtr<COFD_AnnotationPath> path(COFD_AnnotationPath::Create(loaded.doc.get()));
  ASSERT_TRUE(path);
  // With two annotations the accepted positions are 0 to 2, plus -1 for appending. 3 lies past the
  // end and -2 is no position at all, so both are refused, and path stays owned by its holder.
  EXPECT_EQ(page->InsertAnnotation(3, path.get()), 0);
  EXPECT_EQ(page->InsertAnnotation(-2, path.get()), 0);
  EXPECT_EQ(page->AddAnnotation(nullptr), 0);
  EXPECT_EQ(path->GetAnnotPage(), nullptr);
  EXPECT_EQ(page->GetAnnotationCount(), 2);
  EXPECT_EQ(page->IsModified(), 0);

  // Another page's annotation is not in this list; a runtime page takes
  // runtime annotations only.
  COFD_AnnotationPage runtimePage(loaded.doc.get(), CCA_String(), 3, 1);
  // The last constructor argument makes this a runtime page. It has an empty location, so there is
  // no part behind it.
  runtimePage.Load();
  EXPECT_EQ(runtimePage.GetAnnotationIndex(page->GetAnnotation(0)), -1);
  EXPECT_EQ(runtimePage.AddAnnotation(path.get()), 0);
  EXPECT_EQ(runtimePage.RemoveAnnotation(0), 0);

  // Position -1 appends, so the annotation lands at index 2, behind the two that were read.
  EXPECT_EQ(page->InsertAnnotation(-1, path.get()), 1);
  // A successful insert passes ownership to the page, so the holder must let go here. After a
  // refused insert it must not, or the annotation would leak.
  COFD_Annotation* added = path.release();
  EXPECT_EQ(page->GetAnnotationIndex(added), 2);
  EXPECT_EQ(added->GetAnnotPage(), page);
  EXPECT_EQ(page->IsModified(), 1);
  // Held twice, it would be freed twice.
  EXPECT_EQ(page->AddAnnotation(added), 0);
  EXPECT_EQ(page->GetAnnotationCount(), 3);

  // The flag is cleared so that the checks below see the effect of the next calls and not that of
  // the earlier insert.
  page->SetModified(0);
  EXPECT_EQ(page->RemoveAnnotation(5), 0);
  EXPECT_EQ(page->IsModified(), 0);
  // Removal does not free the annotation but hands it back to the caller, so a holder is set up to
  // release it. Until the removal succeeds, the page still owns it as well.
  CA_ReleasePtr<COFD_Annotation> removed(page->GetAnnotation(0));
  EXPECT_EQ(page->RemoveAnnotation(removed.get()), 1);
  EXPECT_EQ(removed->GetAnnotPage(), nullptr);
  EXPECT_EQ(removed->GetAnnotationNode(), nullptr);
  EXPECT_EQ(page->IsModified(), 1);
  EXPECT_EQ(page->RemoveAnnotation(removed.get()), 0);
  // Off its page, its edits mark nothing.
  page->SetModified(0);
  removed->SetRemark(L"gone");
  EXPECT_EQ(page->IsModified(), 0);
  EXPECT_EQ(TypesAndIDs(page), (std::vector<std::string>{"1:2", "2:" + std::to_string(added->GetID())}));

  CA_ReleasePtr<COFD_AnnotationLink> memoryOnly(COFD_AnnotationLink::Create(loaded.doc.get(), 1));
  ASSERT_EQ(runtimePage.AddAnnotation(memoryOnly.get()), 1);
  COFD_Annotation* held = memoryOnly.release();
  // A runtime annotation is never written to the part, so adding one leaves the page unmodified.
  EXPECT_EQ(runtimePage.IsModified(), 0);
  EXPECT_EQ(runtimePage.RemoveAnnotation(held), 1);
  held->Release();
}

TEST(AnnotationPage, EditsSurviveSaveAndReopenInListOrder) {
  LoadedAnnotations loaded(Annot("Link", 1) + Annot("Stamp", 2) + Annot("Watermark", 3));
  ASSERT_NE(loaded.page, nullptr);
  COFD_AnnotationPage* page = loaded.page;
  COFD_AnnotationFreeText* added = COFD_AnnotationFreeText::Create(loaded.doc.get());
  COFD_AnnotationCaret* inserted = COFD_AnnotationCaret::Create(loaded.doc.get());
  COFD_AnnotationLink* runtime = COFD_AnnotationLink::Create(loaded.doc.get(), 1);
  ASSERT_TRUE(added && inserted && runtime);
  // The IDs are copied now because the annotations are gone once the document is destroyed, while
  // the expected list is built after that.
  unsigned int addedID = added->GetID(), insertedID = inserted->GetID();
  ASSERT_EQ(page->AddAnnotation(added), 1);
  ASSERT_EQ(page->InsertAnnotation(0, inserted), 1);
  ASSERT_EQ(page->InsertAnnotation(2, runtime), 1);
  // By now the list is caret, 1, runtime link, 2, 3, free text, so index 3 holds the annotation
  // with ID 2. After its removal and without the runtime link, the part should hold caret, 1, 3,
  // free text.
  CA_ReleasePtr<COFD_Annotation> removed(page->GetAnnotation(3));
  ASSERT_EQ(removed->GetID(), 2u);
  ASSERT_EQ(page->RemoveAnnotation(3), 1);
  // The remark is set after the annotation joined the page, and its non-ASCII text also checks the
  // encoding on the way out and back.
  added->SetRemark(L"新的");

  Reopened reopened(DestroyAndSave(loaded));
  COFD_AnnotationPage* again = reopened.Page(3);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TypesAndIDs(again), (std::vector<std::string>{"14:" + std::to_string(insertedID), "1:1", "5:3",
                                                          "16:" + std::to_string(addedID)}));
  EXPECT_EQ(again->GetAnnotation(3)->GetRemark(), L"新的");
}

TEST(AnnotationPage, PartGoesWithTheLastAnnotationOnly) {
  struct Case {
    const char* name;
    bool keepRuntime;
  };
  for (const Case& c : {Case{"emptied", false}, Case{"runtime annotations left", true}}) {
    SCOPED_TRACE(c.name);
    LoadedAnnotations loaded(Annot("Link", 1) + Annot("Link", 2));
    ASSERT_NE(loaded.page, nullptr);
    for (int i = 0; i < 2; ++i) {
      // The pointer is fetched before the removal, since afterwards the page no longer knows the
      // annotation and the caller has to release it. Index 0 is right both times because the rest
      // of the list moves up.
      COFD_Annotation* annotation = loaded.page->GetAnnotation(0);
      ASSERT_EQ(loaded.page->RemoveAnnotation(0), 1);
      annotation->Release();
    }
    if (c.keepRuntime) {
      ASSERT_EQ(loaded.page->AddAnnotation(COFD_AnnotationLink::Create(loaded.doc.get(), 1)), 1);
    }
    Reopened reopened(DestroyAndSave(loaded));
    ASSERT_TRUE(reopened.document);
    std::string part = reopened.Read(kPageAnnotLoc);
    if (!c.keepRuntime) {
      EXPECT_TRUE(part.empty());
      continue;
    }
    // A runtime annotation keeps the part alive without being written to it, so what comes back is
    // a bare root element with no children.
    ASSERT_FALSE(part.empty());
    COFD_AnnotationPage* again = reopened.Page(3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetAnnotationCount(), 0);
    EXPECT_EQ(again->GetXMLNode()->GetQualifiedName(), "ofd:PageAnnot");
    EXPECT_EQ(again->GetXMLNode()->CountChildren(), 0);
  }
}

TEST(AnnotationPage, FlushRebuildsAnnotsAndKeepsOtherChildren) {
  LoadedAnnotations loaded("<ofd:Note Text=\"kept\"/>" + Annot("Link", 1) + Annot("Link", 2));
  ASSERT_NE(loaded.page, nullptr);
  // Only the first annotation is edited, yet the flush writes both, so the second must come
  // through as well.
  COFD_Annotation* first = loaded.page->GetAnnotation(0);
  first->SetCreator(L"me");
  loaded.page->FlushToDocument();
  EXPECT_EQ(loaded.page->IsModified(), 0);
  ICA_XMLNode* root = loaded.page->GetXMLNode();
  ASSERT_EQ(root->CountElements("Annot"), 2);
  EXPECT_EQ(root->GetElement("Note")->GetAttrValue("Text"), "kept");
  // Each annotation refers to the element written for it.
  EXPECT_EQ(first->GetAnnotationNode(), root->GetElement("Annot", 0));
  EXPECT_EQ(root->GetElement("Annot", 0)->GetAttrValue("Creator"), "me");
  // The stored part is read separately from the element tree: the tree could be right while the
  // package still held the old text.
  std::string stored = loaded.doc.opened.Read(kPageAnnotLoc);
  EXPECT_NE(stored.find("Creator=\"me\""), std::string::npos);
  EXPECT_NE(stored.find("<ofd:Note Text=\"kept\"/>"), std::string::npos);
}

TEST(AnnotationPage, DestroyingAChangedPageWritesItFirst) {
  LoadedAnnotations loaded(Annot("Link", 1));
  ASSERT_EQ(loaded.doc.result, 0);
  const std::string before = loaded.doc.opened.Read(kPageAnnotLoc);
  {
    // The inner scope makes the destructor run before the part is read again. This page was only
    // loaded, so its destruction must leave the stored text identical.
    COFD_AnnotationPage unchanged(loaded.doc.get(), CCA_String(kPageAnnotLoc), 3, 0);
    unchanged.Load();
  }
  EXPECT_EQ(loaded.doc.opened.Read(kPageAnnotLoc), before);
  {
    COFD_AnnotationPage changed(loaded.doc.get(), CCA_String(kPageAnnotLoc), 3, 0);
    changed.Load();
    ASSERT_EQ(changed.GetAnnotationCount(), 1);
    // There is no flush call here; the destructor at the end of the scope does the writing.
    changed.GetAnnotation(0)->SetRemark(L"written");
  }
  EXPECT_NE(loaded.doc.opened.Read(kPageAnnotLoc).find("written"), std::string::npos);
}

TEST(AnnotationPage, LaterVersionWritesToItsOwnLocation) {
  // The version with Index 1 is marked current, so it is the one loaded by default. Its ID is 7,
  // different from its index, which shows below which of the two numbers ends up in the file
  // names.
  const std::string versions =
      "<ofd:Versions><ofd:Version ID=\"1\" Index=\"0\" BaseLoc=\"Doc_0/Versions/Version.xml\"/>"
      "<ofd:Version ID=\"7\" Index=\"1\" Current=\"true\" BaseLoc=\"Doc_0/Versions/Version_1.xml\"/></ofd:Versions>";
  std::vector<ofdkit_test::ZipFixtureEntry> more;
  {
    LoadedAnnotations plain("");
    // The second version's document part is a copy of the first one's, so both versions start out
    // sharing one annotation index and one page part. An edit in the later version must therefore
    // not touch those shared parts.
    more = {{"Doc_0/Document_1.xml", plain.doc.opened.Read("/Doc_0/Document.xml")},
            {"Doc_0/Versions/Version.xml",
             OFDPart("DocVersion", "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>", " ID=\"1\"")},
            {"Doc_0/Versions/Version_1.xml",
             OFDPart("DocVersion", "<ofd:DocRoot>/Doc_0/Document_1.xml</ofd:DocRoot>", " ID=\"7\"")}};
  }
  LoadedAnnotations loaded(Annot("Link", 1), more, versions);
  ASSERT_NE(loaded.page, nullptr);
  ASSERT_EQ(loaded.doc->IsLoadedOriginalVersion(), 0);
  const std::string original = loaded.doc.opened.Read(kPageAnnotLoc);
  const std::string originalIndex = loaded.doc.opened.Read(kIndexLoc);
  loaded.page->GetAnnotation(0)->SetRemark(L"in version 1");

  Reopened reopened(DestroyAndSave(loaded));
  ASSERT_TRUE(reopened.document);
  EXPECT_EQ(reopened.document->GetLoadedVersion()->GetIndex(), 1);
  // The original page part and index must be unchanged, character for character, after the later
  // version was saved.
  EXPECT_EQ(reopened.Read(kPageAnnotLoc), original);
  EXPECT_EQ(reopened.Read(kIndexLoc), originalIndex);
  COFD_AnnotationPage* again = reopened.Page(3);
  ASSERT_NE(again, nullptr);
  // The new name carries the version's index, not its ID: Annotation.xml becomes Annotation_1.xml
  // in the same folder. The annotation index gets the same suffix, since it has to point to the
  // new page part.
  EXPECT_EQ(again->GetAnnotLoc(), "/Doc_0/Annots/Page_0/Annotation_1.xml");
  ASSERT_EQ(again->GetAnnotationCount(), 1);
  EXPECT_EQ(again->GetAnnotation(0)->GetRemark(), L"in version 1");
  COFD_Annotations* index = reopened.document->GetAnnotations(0);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->GetAnnotsLoc(), "/Doc_0/Annots/Annotations_1.xml");
  ofdkit_test::XMLDocPtr indexPart(reopened.package->LoadXMLDoc(nullptr, "/Doc_0/Annots/Annotations_1.xml", 1));
  ASSERT_TRUE(indexPart);
  EXPECT_EQ(indexPart->GetRoot()->GetElement("Page")->GetElement("FileLoc")->GetText(), "Page_0/Annotation_1.xml");

  // The original version still reads the original part.
  Reopened original0(reopened.bytes, 0);
  COFD_AnnotationPage* first = original0.Page(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetAnnotLoc(), kPageAnnotLoc);
  ASSERT_EQ(first->GetAnnotationCount(), 1);
  EXPECT_EQ(first->GetAnnotation(0)->GetRemark(), L"");
}

TEST(AnnotationPage, RunningOutOfMemoryLeavesThePartAsItWas) {
  // The first annotation has a remark, parameters and an appearance, and the second an unfamiliar
  // child, so that allocations fail at many depths of the reading and writing.
  const std::string annots = Annot("Link", 1,
                                   "<ofd:Remark>r</ofd:Remark><ofd:Parameters><ofd:Parameter Name=\"a\">b"
                                   "</ofd:Parameter></ofd:Parameters><ofd:Appearance Boundary=\"1 2 3 4\">"
                                   "<ofd:PathObject ID=\"5\"/></ofd:Appearance>") +
                             Annot("Stamp", 2, "<ofd:Extra/>");
  // Loading: a page read in part holds nothing and the next load reads it all.
  int failures = 0;
  // The budget grows by one per pass, moving the failure one step further each time, until a load
  // gets through and ends the loop. Each pass starts from a fresh document so that no state
  // carries over. The limit of 5000 stops the test if loading never succeeds.
  for (long budget = 0;; ++budget) {
    ASSERT_LT(budget, 5000);
    LoadedAnnotations loaded(annots);
    ASSERT_EQ(loaded.doc.result, 0);
    COFD_AnnotationPage page(loaded.doc.get(), CCA_String(kPageAnnotLoc), 3, 0);
    {
      // The failing allocator is confined to this scope, because the checks and the second load
      // need memory again.
      CA_ScopedAllocationFailure failing(budget);
      page.Load();
    }
    if (page.IsLoaded()) {
      EXPECT_EQ(page.GetAnnotationCount(), 2);
      break;
    }
    EXPECT_EQ(page.GetAnnotationCount(), 0) << budget;
    ++failures;
    page.Load();
    EXPECT_EQ(page.GetAnnotationCount(), 2) << budget;
  }
  // Without at least one failure the loop would have proved nothing.
  EXPECT_GT(failures, 0);

  // Writing: nothing stored, each annotation still refers to an element of
  // the part, and the next flush writes it all.
  failures = 0;
  for (long budget = 0;; ++budget) {
    ASSERT_LT(budget, 5000);
    LoadedAnnotations loaded(annots);
    ASSERT_NE(loaded.page, nullptr);
    COFD_AnnotationPage* page = loaded.page;
    // The first annotation is not edited, so its description taken before the flush must match the
    // one read back. That catches nested content lost when the elements are rebuilt.
    std::string expected = annot_test::Describe(page->GetAnnotation(0));
    const std::string stored = loaded.doc.opened.Read(kPageAnnotLoc);
    // The edit marks the page as modified; without it the flush would have nothing to do.
    page->GetAnnotation(1)->SetRemark(L"edit");
    {
      CA_ScopedAllocationFailure failing(budget);
      page->FlushToDocument();
    }
    // The flag is cleared only by a flush that went through, so it doubles as the sign of failure
    // here and keeps the edit pending for a retry.
    bool failed = page->IsModified() != 0;
    if (failed) {
      ++failures;
      EXPECT_EQ(loaded.doc.opened.Read(kPageAnnotLoc), stored) << budget;
      ICA_XMLNode* root = page->GetXMLNode();
      ASSERT_EQ(root->CountElements("Annot"), 2) << budget;
      for (int i = 0; i < 2; ++i)
        EXPECT_EQ(page->GetAnnotation(i)->GetAnnotationNode(), root->GetElement("Annot", i)) << budget;
      // This retry runs with memory available and must finish the same edit without setting it
      // again.
      page->FlushToDocument();
      ASSERT_EQ(page->IsModified(), 0);
    }
    // A second page on the same location reads what is actually stored, independent of the list
    // held by the page that wrote it.
    COFD_AnnotationPage reread(loaded.doc.get(), CCA_String(kPageAnnotLoc), 3, 0);
    reread.Load();
    ASSERT_EQ(reread.GetAnnotationCount(), 2) << budget;
    EXPECT_EQ(annot_test::Describe(reread.GetAnnotation(0)), expected) << budget;
    EXPECT_EQ(reread.GetAnnotation(1)->GetRemark(), L"edit") << budget;
    // The pass without a failure ends the loop only after its own result has been checked as well.
    if (!failed) break;
  }
  EXPECT_GT(failures, 0);
}
