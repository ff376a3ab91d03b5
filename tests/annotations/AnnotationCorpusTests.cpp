// The annotations of the real files: read as an independent reading of their
// XML (tests/data/annotation_facts.py) gives them, written back, saved and
// reopened to the same values and the same bytes; and a link added to the
// first page of every file, which changes no part it does not touch.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnnotationFixture.h"
#include "base/core/CA_ReleasePtr.h"
#include "content/COFD_KeptObject.h"
#include "ofdkit/annotations/COFD_Annotation.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/TestSupport.h"
#include "support/ZipFixture.h"

using ofdkit_test::SavedBytes;

namespace {

// One Annot as the facts give it: every text field as annotation_facts.py
// writes it, and the boundary as numbers.
struct AnnotFact {
  // Eleven entries for an ANNOT line: the ten text columns that come before the box, then the
  // appearance, which is the last column. FactOf builds its list in the same order, so fields are
  // compared by position alone.
  std::vector<std::string> fields;
  // Left, top, right, bottom, the order in which both AnnotationFacts and FactOf fill it.
  double box[4] = {0, 0, 0, 0};
};

// Text must match exactly, while a coordinate may differ by up to 1e-3, which absorbs rounding
// between the decimal text of the facts and the numbers the library holds. So 10.0004 equals 10
// and 10.002 does not.
bool operator==(const AnnotFact& a, const AnnotFact& b) {
  if (a.fields != b.fields) return false;
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a.box[i] - b.box[i]) > 1e-3) return false;
  return true;
}

// gtest finds this operator by the argument's type and prints both sides of a failed EXPECT_EQ
// with it instead of a dump of raw bytes.
std::ostream& operator<<(std::ostream& out, const AnnotFact& fact) {
  for (const std::string& field : fact.fields) out << field << " ";
  return out << fact.box[0] << " " << fact.box[1] << " " << fact.box[2] << " " << fact.box[3];
}

struct PartFact {
  // Cleared by a PART line whose third column is BAD; CheckAndMark then expects the page to stay
  // unloaded.
  bool readable = true;
  std::vector<AnnotFact> annots;
};

using FileFacts = std::map<std::string, PartFact>;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  // getline gives no field for the nothing after a final tab, so that one is added by hand:
  // "a\tb\t" yields a, b and an empty third field. Without it a line whose last column is empty
  // would miss the column counts AnnotationFacts tests for.
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

// File -> part location -> annotations, from one run of the facts script.
std::map<std::string, FileFacts> AnnotationFacts(const std::vector<std::string>& files) {
  std::map<std::string, FileFacts> facts;
  // The two pointers say where the next lines belong. They stay valid while more entries are
  // added, since a std::map does not move its nodes on insertion.
  FileFacts* file = nullptr;
  PartFact* part = nullptr;
  for (const std::string& line : ofdkit_test::FactLines("annotation_facts.py", files)) {
    std::vector<std::string> fields = Split(line);
    if (fields.size() == 2 && fields[0] == "FILE") {
      // The entry is made even when no PART line follows, so a file without annotations still has
      // an empty record and an empty result means that the script gave no usable line.
      file = &facts[fields[1]];
    } else if (fields.size() == 3 && fields[0] == "PART" && file) {
      part = &(*file)[fields[1]];
      part->readable = fields[2] != "BAD";
    } else if (fields.size() == 16 && fields[0] == "ANNOT" && part) {
      AnnotFact fact;
      // Column 0 is the tag, columns 1 to 10 are text, 11 to 14 the box and 15 the appearance. The
      // end iterator is exclusive, so begin + 11 stops before the box.
      fact.fields.assign(fields.begin() + 1, fields.begin() + 11);
      fact.fields.push_back(fields[15]);
      for (int i = 0; i < 4; ++i) fact.box[i] = std::stod(fields[11 + i]);
      part->annots.push_back(fact);
    }
  }
  return facts;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  // The unsigned type matters: a plain char of 0xE9 may be negative, and %02x would then print it
  // as ffffffe9, cut to two digits by the three byte buffer. Unsigned, it prints as e9.
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

// The wide text becomes a byte string first, so that the hex digits stand for bytes as they do for
// the narrow strings.
std::string HexW(const CCA_WString& text) { return Hex(CCA_StringConverter::unicode_to_local(text).c_str()); }

// The same fields read from the annotation object.
AnnotFact FactOf(COFD_Annotation* a) {
  AnnotFact fact;
  std::string flags = std::to_string(a->IsVisible()) + std::to_string(a->IsPrint()) + std::to_string(a->isNoZoom()) +
                      std::to_string(a->isNoRotate()) + std::to_string(a->isReadOnly());
  // A sorted map makes the result independent of the order in which the library's own map hands
  // out its entries.
  std::map<std::string, std::string> parameters;
  auto& map = a->GetParameters();
  __CA_POSITION* position = map.GetStartPosition();
  // GetNextAssoc fills name and value and moves the position on; the walk ends when the position
  // is null, which an empty map gives at the start.
  while (position) {
    CCA_String name, value;
    map.GetNextAssoc(position, name, value);
    parameters[name.c_str()] = value.c_str();
  }
  std::string pairs;
  // Names and values are in hex, so the "=" and "," between them cannot occur inside one. Two
  // parameters a=1 and b=2 give "61=31,62=32".
  for (const auto& entry : parameters) pairs += (pairs.empty() ? "" : ",") + Hex(entry.first) + "=" + Hex(entry.second);
  std::string references;
  CCA_ArrayTemplate<unsigned int> ids = a->GetAnnoReference();
  for (int i = 0; i < ids.GetSize(); ++i) references += (i ? "," : "") + std::to_string(ids[i]);
  // The order is that of the script's columns, and a change on one side needs the same change on
  // the other. The "A" in front of the outline keeps an appearance whose outline is empty apart
  // from "-", which means no appearance.
  fact.fields = {std::to_string(a->GetType()),
                 std::to_string(a->GetID()),
                 flags,
                 Hex(a->GetAnnotSubType().c_str()),
                 HexW(a->GetCreator()),
                 HexW(a->GetLastModDate()),
                 HexW(a->GetRemark()),
                 HexW(a->GetAnnotVertices()),
                 pairs,
                 references,
                 a->GetAppearance() ? "A" + Hex(annot_test::Outline(a->GetAppearance())) : "-"};
  CCA_GRect box = a->GetBoundary();
  fact.box[0] = box.left;
  fact.box[1] = box.top;
  fact.box[2] = box.right;
  fact.box[3] = box.bottom;
  return fact;
}

// Every annotation page the document's index gives for its pages and
// templates, each once.
std::vector<COFD_AnnotationPage*> AnnotationPages(COFD_Document* document) {
  std::vector<COFD_AnnotationPage*> pages;
  COFD_Annotations* index = document->GetAnnotations(0);
  if (!index || !index->Load()) return pages;
  // Page and template IDs go into one set, so an ID that turns up twice is still asked for once
  // and its pages are not checked twice.
  std::set<unsigned int> ids;
  for (int i = 0; i < document->GetPageCount(); ++i) ids.insert(document->GetPageID(i));
  for (int i = 0; i < document->GetTemplateCount(); ++i)
    if (COFD_TemplatePage* templatePage = document->GetTemplate(i)) ids.insert(templatePage->GetID());
  for (unsigned int id : ids) {
    CCA_ArrayTemplate<COFD_AnnotationPage*> found = index->GetAnnotationPageAll(id);
    for (int i = 0; i < found.GetSize(); ++i) pages.push_back(found[i]);
  }
  return pages;
}

// Checks each annotation page of each document against the facts and marks
// it modified; the locations checked.
std::set<std::string> CheckAndMark(COFD_Package& package, const FileFacts& facts, const std::string& where) {
  // Only locations that have facts are entered here. The caller compares the set with Keys, which
  // catches a part that the facts know and the index did not lead to.
  std::set<std::string> checked;
  for (int d = 0; d < package.GetDocumentCount(); ++d) {
    // The document lives for one round of the loop, so it is closed before the caller saves the
    // package. The page pointers below are used only within that round.
    std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
    if (!document) continue;
    for (COFD_AnnotationPage* page : AnnotationPages(document.get())) {
      std::string location = page->GetAnnotLoc().c_str();
      SCOPED_TRACE(where + " " + location);
      auto fact = facts.find(location);
      if (fact == facts.end()) {
        ADD_FAILURE() << "no facts for the part";
        continue;
      }
      checked.insert(location);
      EXPECT_EQ(page->IsLoaded(), fact->second.readable ? 1 : 0);
      EXPECT_EQ(size_t(page->GetAnnotationCount()), fact->second.annots.size());
      // Both counts bound the loop: when they differ, the check above has already reported it, and
      // the common part is compared without reading past the end of either list.
      for (int i = 0; i < page->GetAnnotationCount() && size_t(i) < fact->second.annots.size(); ++i)
        EXPECT_EQ(FactOf(page->GetAnnotation(i)), fact->second.annots[size_t(i)]) << "annotation " << i;
      // Nothing in the page was edited, so without the mark the save would have no reason to write
      // the part from its objects, and the second reading would only prove that bytes were copied.
      page->SetModified(1);
    }
  }
  return checked;
}

std::set<std::string> Keys(const FileFacts& facts) {
  std::set<std::string> keys;
  for (const auto& part : facts) keys.insert(part.first);
  return keys;
}

}  // namespace

// Each file goes through two rounds of read, compare, mark and save. The first save is compared by
// value with the facts, and the second by content with the first, so writing must be stable after
// one pass.
TEST(AnnotationCorpus, EveryAnnotationReadsWritesAndReadsAgain) {
  OFDKIT_REQUIRE_CORPUS();
  std::vector<std::string> files = ofdkit_test::CorpusFiles();
  std::map<std::string, FileFacts> facts = AnnotationFacts(files);
  if (facts.empty()) FAIL() << "tests/data/annotation_facts.py could not be run";
  const std::set<std::string> withAnnotations = {"c007.ofd", "c013.ofd", "c014.ofd", "c017.ofd", "c026.ofd",
                                                 "c029.ofd", "c032.ofd", "c035.ofd", "c055.ofd", "c072.ofd"};
  int annotations = 0;
  for (const std::string& file : files) {
    std::string name = file.substr(file.rfind('/') + 1);
    SCOPED_TRACE(name);
    const FileFacts& fileFacts = facts[file];
    // Works in both directions: a listed file without facts fails, and so does an unlisted file
    // that has some.
    EXPECT_EQ(fileFacts.empty(), withAnnotations.count(name) == 0);
    for (const auto& part : fileFacts) annotations += int(part.second.annots.size());

    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0);
    // Equal sets mean that the index led to all the parts the script found, in addition to the
    // value checks made inside the call.
    EXPECT_EQ(CheckAndMark(package, fileFacts, "source"), Keys(fileFacts));
    std::vector<uint8_t> first = SavedBytes(package);
    ASSERT_FALSE(first.empty());

    // Written from the objects, the parts read back to the same values, and
    // written once more they keep their bytes.
    COFD_Package reopened;
    ASSERT_EQ(reopened.LoadFromBuffer(first.data(), unsigned(first.size()), ""), 0);
    EXPECT_EQ(CheckAndMark(reopened, fileFacts, "saved"), Keys(fileFacts));
    std::vector<uint8_t> second = SavedBytes(reopened);
    std::map<std::string, ofdkit_test::RawZipEntry> once = ofdkit_test::RawZipEntries(first);
    std::map<std::string, ofdkit_test::RawZipEntry> twice = ofdkit_test::RawZipEntries(second);
    for (const auto& part : fileFacts) {
      // Part locations begin with a slash and zip entry names do not: "/Doc_0/a.xml" is looked up
      // as "Doc_0/a.xml".
      std::string entry = part.first.substr(1);
      ASSERT_EQ(once.count(entry), 1u) << entry;
      // The inflated content is compared, so the result does not hang on how the two saves
      // compressed it.
      EXPECT_EQ(ofdkit_test::RawInflate(twice[entry].compressed), ofdkit_test::RawInflate(once[entry].compressed))
          << entry;
    }
  }
  // The total keeps the test from passing on an empty reading: it is the sum over the facts, each
  // of which was compared above.
  EXPECT_EQ(annotations, 89);
}

TEST(AnnotationCorpus, LinkAddedToTheFirstPageTouchesNothingElse) {
  OFDKIT_REQUIRE_CORPUS();
  int added = 0;
  for (const std::string& file : ofdkit_test::CorpusFiles()) {
    std::string name = file.substr(file.rfind('/') + 1);
    SCOPED_TRACE(name);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0);
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    if (!document) continue;
    // Document.xml is where an index part is named, so making an index can change it. Its location
    // is worked out from DocRoot to go into the set of parts allowed to differ.
    std::string documentXML =
        OFD_LocRelativeToFull("/", package.GetDocument(0)->GetElement("DocRoot")->GetText()).c_str();
    unsigned int pageID = document->GetPageID(0);
    COFD_Annotations* index = document->CreateAnnotations(0, 1);
    ASSERT_NE(index, nullptr);
    // The result is not checked, because a file that had no index part has nothing to load yet.
    index->Load();
    COFD_AnnotationPage* page = index->GetAnnotationPage(pageID);
    if (!page) page = index->AddAnnotationPage(pageID, 0);
    ASSERT_NE(page, nullptr);
    // The count before the add is also the list position of the new link, since AddAnnotation is
    // expected to append it.
    int before = page->GetAnnotationCount();
    COFD_AnnotationLink* link = COFD_AnnotationLink::Create(document.get());
    ASSERT_NE(link, nullptr);
    unsigned int linkID = link->GetID();
    link->SetBoundary(CCA_GRect(10, 20, 40, 60));
    link->SetRemark(L"链接到目录");
    link->SetParameter("目标", "第二页");
    ASSERT_EQ(page->AddAnnotation(link), 1);
    // Read after the add, when the locations are settled, and before the document is closed, since
    // page and index belong to it.
    std::set<std::string> touched = {documentXML, page->GetAnnotLoc().c_str(), index->GetAnnotsLoc().c_str()};
    // Closing the document comes before saving, so that the changes it still holds reach the
    // package.
    document.reset();
    std::vector<uint8_t> saved = SavedBytes(package);
    ASSERT_FALSE(saved.empty());

    annot_test::Reopened reopened(saved);
    ASSERT_TRUE(reopened.document);
    COFD_AnnotationPage* again = reopened.Page(pageID);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetAnnotationCount(), before + 1);
    COFD_Annotation* found = again->GetAnnotation(before);
    EXPECT_EQ(found->GetType(), OFD_ANNOTTYPE_LINK);
    EXPECT_EQ(found->GetID(), linkID);
    EXPECT_EQ(found->GetRemark(), L"链接到目录");
    EXPECT_EQ(found->GetParameter("目标"), "第二页");
    CCA_GRect box = found->GetBoundary();
    // Whole numbers of this size are exact in binary floating point, so no tolerance is needed
    // here.
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 40);
    EXPECT_EQ(box.bottom, 60);
    ++added;

    std::map<std::string, ofdkit_test::RawZipEntry> original = ofdkit_test::RawZipEntriesOfFile(file);
    std::map<std::string, ofdkit_test::RawZipEntry> written = ofdkit_test::RawZipEntries(saved);
    // Walks the original entries only, so a new annotation or index part in the saved file is
    // allowed, while an untouched entry that is lost or differs fails.
    for (const auto& entry : original) {
      if (touched.count("/" + entry.first)) continue;
      ASSERT_EQ(written.count(entry.first), 1u) << entry.first;
      EXPECT_TRUE(written[entry.first] == entry.second) << entry.first;
    }
  }
  // Files whose first document does not open are skipped, and this bound keeps too many skips from
  // passing unseen.
  EXPECT_GT(added, 40);
}

namespace {

// One FileLoc of an index part, made absolute the way the files name their
// parts (against the index folder, else the document folder), whether that
// part exists, and its page ID; an inline Page counts as "inline".
struct Listed {
  unsigned int pageID;
  std::string location;
  bool exists;
  // Orders by ID, then location, then existence, the same three members that operator== compares.
  // The set in Followed treats two entries as duplicates when neither is less, so a member left
  // out here would merge different entries.
  bool operator<(const Listed& o) const {
    return pageID != o.pageID ? pageID < o.pageID : location != o.location ? location < o.location : exists < o.exists;
  }
  bool operator==(const Listed& o) const { return pageID == o.pageID && location == o.location && exists == o.exists; }
};

std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << l.pageID << " " << l.location << (l.exists ? "" : " (missing)");
}

// What the index part that the first document's Document.xml names lists,
// read from the package's XML as it stands; empty without one.
std::multiset<Listed> Listing(COFD_Package& package) {
  // A multiset keeps repeats, so a part that the index names twice counts twice and a doubled
  // entry after a save shows up as a difference.
  std::multiset<Listed> out;
  ICA_XMLNode* docRoot = package.GetDocument(0) ? package.GetDocument(0)->GetElement("DocRoot") : nullptr;
  if (!docRoot) return out;
  CCA_String documentLoc = OFD_LocRelativeToFull("/", docRoot->GetText());
  CCA_String docDir = OFD_GetFileDir(documentLoc);
  CA_ReleasePtr<ICA_XMLDoc> document(package.LoadXMLDoc(nullptr, documentLoc, 1));
  ICA_XMLNode* element = document ? document->GetRoot()->GetElement("Annotations") : nullptr;
  if (!element) return out;
  CCA_String indexLoc = OFD_LocRelativeToFull(docDir, element->GetText());
  CA_ReleasePtr<ICA_XMLDoc> index(package.LoadXMLDoc(nullptr, indexLoc, 1));
  ICA_XMLNode* root = index ? index->GetRoot() : nullptr;
  for (int i = 0; root && i < root->CountElements("Page"); ++i) {
    ICA_XMLNode* page = root->GetElement("Page", i);
    unsigned int id = unsigned(page->GetAttrInteger64("PageID"));
    if (!page->GetElement("FileLoc")) out.insert({id, "inline", true});
    for (int j = 0; j < page->CountElements("FileLoc"); ++j) {
      CCA_String text = page->GetElement("FileLoc", j)->GetText();
      // With the index in /Doc_0/Annots, the text "Pages/a.xml" is tried as
      // /Doc_0/Annots/Pages/a.xml and then as /Doc_0/Pages/a.xml. When neither exists, the second
      // stays as the location and is marked missing.
      CCA_String location = OFD_LocRelativeToFull(OFD_GetFileDir(indexLoc), text);
      if (!package.ExistStream(location)) location = OFD_LocRelativeToFull(docDir, text);
      out.insert({id, location.c_str(), package.ExistStream(location) == 1});
    }
  }
  return out;
}

// Each existing part once: what the index lists that a reader can follow.
std::multiset<Listed> Followed(const std::multiset<Listed>& listing) {
  // The set drops repeats, and the way back to a multiset lets the result be compared with
  // Listing. Two entries "3 /a.xml" and a missing "3 /b.xml" leave one "3 /a.xml".
  std::set<Listed> once;
  for (const Listed& l : listing)
    if (l.exists) once.insert(l);
  return std::multiset<Listed>(once.begin(), once.end());
}

// The document is taken by reference, so the caller's pointer is null afterwards and index or page
// pointers obtained from it must not be used again.
std::vector<uint8_t> SaveAfterClosing(COFD_Package& package, std::unique_ptr<COFD_Document>& document) {
  document.reset();
  return SavedBytes(package);
}

}  // namespace

// Pages added to the real files' indexes for their first page and a template
// are listed once each beside every entry the file had that names a part;
// removed again, the index lists what the file listed.
TEST(AnnotationCorpus, PagesAddedAndRemovedKeepTheListing) {
  OFDKIT_REQUIRE_CORPUS();
  int files = 0;
  for (const std::string& file : ofdkit_test::CorpusFiles()) {
    std::string name = file.substr(file.rfind('/') + 1);
    SCOPED_TRACE(name);
    COFD_Package package;
    ASSERT_EQ(package.LoadFromFile(file.c_str(), "", 0), 0);
    // Taken before the document is opened. Missing and repeated entries are filtered out, because
    // the rebuilt index is expected to drop them.
    const std::multiset<Listed> source = Followed(Listing(package));
    std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
    ASSERT_NE(document, nullptr);
    COFD_Annotations* index = document->GetAnnotations(0);
    if (!index || !document->GetXMLNode()->GetElement("Annotations")) continue;
    ++files;
    ASSERT_EQ(index->Load(), 1);
    std::vector<unsigned int> ids = {unsigned(document->GetPageID(0))};
    if (document->GetTemplateCount() > 0 && document->GetTemplate(0)) ids.push_back(document->GetTemplate(0)->GetID());
    std::multiset<Listed> expected = source;
    std::vector<std::pair<unsigned int, std::string>> added;
    for (unsigned int id : ids) {
      COFD_AnnotationPage* page = index->AddAnnotationPage(id, 0);
      ASSERT_NE(page, nullptr) << id;
      COFD_AnnotationLink* link = COFD_AnnotationLink::Create(document.get());
      ASSERT_NE(link, nullptr);
      ASSERT_EQ(page->AddAnnotation(link), 1);
      // The location is copied as text, since the page object goes with the document and the
      // removal below has to find the page again in another one.
      added.push_back({id, page->GetAnnotLoc().c_str()});
      expected.insert({id, page->GetAnnotLoc().c_str(), true});
    }

    annot_test::Reopened withAdded(SaveAfterClosing(package, document));
    ASSERT_TRUE(withAdded.document);
    EXPECT_EQ(Listing(*withAdded.package), expected);
    COFD_Annotations* reread = withAdded.document->GetAnnotations(0);
    ASSERT_NE(reread, nullptr);
    for (const auto& page : added) {
      CCA_ArrayTemplate<COFD_AnnotationPage*> pages = reread->GetAnnotationPageAll(page.first);
      int removed = 0;
      // An ID may have pages the file brought along, so the added one is picked by location. The
      // array is a local copy, and removing a page from the index does not shift it under the
      // loop.
      for (int i = 0; i < pages.GetSize(); ++i) {
        if (pages[i]->GetAnnotLoc() != page.second.c_str()) continue;
        EXPECT_EQ(pages[i]->GetAnnotationCount(), 1);
        reread->RemoveAnnotationPage(pages[i]);
        ++removed;
      }
      EXPECT_EQ(removed, 1) << page.second;
    }
    annot_test::Reopened withRemoved(SaveAfterClosing(*withAdded.package, withAdded.document));
    ASSERT_TRUE(withRemoved.document);
    // Removing the added pages must leave exactly the followed entries of the source, with nothing
    // lost and no trace of the additions.
    EXPECT_EQ(Listing(*withRemoved.package), source);
  }
  EXPECT_EQ(files, 10);
}
