// Navigation parts over a generated Document.xml with an outline of 100,000
// entries in three levels (100 x 9 x 110, each with a Goto action) and 20,000
// bookmarks, each step beside its floor measured in the same iteration:
// - loading the document and reading every outline entry (title, count,
//   expanded, actions) and every bookmark's destination, beside parsing the
//   same Document.xml and walking the same elements and attributes
//   (read/floor, target 1.5 or less);
// - writing the document back after one bookmark edit, beside one
//   serialisation of the same tree stored as its part, deflated as every XML
//   part is (writeback/floor, target 1.3 or less); writeback/serialise gives
//   the ratio to the serialisation alone, without the deflate.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Action.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/document/COFD_Bookmarks.h"
#include "ofdkit/document/COFD_Dest.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Outlines.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

using bench::Clock;

constexpr int kChapters = 100;
constexpr int kSections = 9;
constexpr int kLeaves = 110;
// A chapter counts itself and 9 sections, and a section counts itself and 110 leaves: 1 + 9 * 111
// is 1,000 entries a chapter, so 100,000 in all. The read benchmark holds the walks to this
// number.
constexpr int kEntries = kChapters * (1 + kSections * (1 + kLeaves));
constexpr int kBookmarks = 20000;
constexpr int kPages = 200;
const char kNamespace[] = "http://www.ofdspec.org/2016";
const char kDocumentLoc[] = "/Doc_0/Document.xml";

// The attributes are pasted straight after the namespace declaration, so a non-empty list has to
// begin with a space. Nothing is escaped here, so attributes and body have to be well-formed XML
// already.
std::string Part(const std::string& root, const std::string& attributes, const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:") + root + " xmlns:ofd=\"" + kNamespace + "\"" +
         attributes + ">" + body + "</ofd:" + root + ">";
}

// The page is zero-based and becomes PageID page + 1, matching the page IDs 1 to 200. Expanded
// follows the parity of count: leaves (0) and sections (110) are expanded, chapters (9) are not,
// so both values occur. The children come after the Actions element.
std::string Entry(const std::string& title, int count, int page, const std::string& children) {
  return "<ofd:OutlineElem Title=\"" + title + "\" Count=\"" + std::to_string(count) + "\" Expanded=\"" +
         (count % 2 ? "false" : "true") +
         "\"><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"XYZ\"" +
         " Left=\"10\" Top=\"20\" PageID=\"" + std::to_string(page + 1) + "\"/></ofd:Goto></ofd:Action></ofd:Actions>" +
         children + "</ofd:OutlineElem>";
}

// The package, zipped once and kept in memory.
const std::vector<uint8_t>& Package() {
  // Built on the first call, which Open makes before either clock is started, so the generation is
  // left out of both sums. Later packages read the same bytes, which live until the program ends.
  static const std::vector<uint8_t> bytes = [] {
    std::string body = "<ofd:CommonData><ofd:MaxUnitID>" + std::to_string(kPages + 1) +
                       "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                       "</ofd:CommonData><ofd:Pages>";
    for (int i = 0; i < kPages; ++i)
      body += "<ofd:Page ID=\"" + std::to_string(i + 1) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
              "/Content.xml\"/>";
    body += "</ofd:Pages><ofd:Outlines>";
    // One counter runs through all three levels. The leaves are built before their section and the
    // sections before their chapter, so in chapter 0 the first leaves take 0 to 109, their section
    // 110 and the chapter itself 999, which is 199 modulo 200 and gives PageID 200.
    int page = 0;
    for (int c = 0; c < kChapters; ++c) {
      std::string sections;
      for (int s = 0; s < kSections; ++s) {
        std::string leaves;
        for (int l = 0; l < kLeaves; ++l)
          leaves += Entry("\xE6\x9D\xA1 " + std::to_string(c) + "." + std::to_string(s) + "." + std::to_string(l), 0,
                          page++ % kPages, "");
        sections +=
            Entry("\xE8\x8A\x82 " + std::to_string(c) + "." + std::to_string(s), kLeaves, page++ % kPages, leaves);
      }
      body += Entry("\xE7\xAB\xA0 " + std::to_string(c), kSections, page++ % kPages, sections);
    }
    body += "</ofd:Outlines><ofd:Bookmarks>";
    // Even bookmarks are XYZ and odd ones Fit. Bookmark 301, for example, is Fit with PageID 102,
    // Left 1.5 and Top 21. Right and Bottom are not written, so the floor reads its default of 0
    // for them.
    for (int i = 0; i < kBookmarks; ++i)
      body += "<ofd:Bookmark Name=\"mark " + std::to_string(i) + "\"><ofd:Dest Type=\"" + (i % 2 ? "Fit" : "XYZ") +
              "\" PageID=\"" + std::to_string(i % kPages + 1) + "\" Left=\"" + std::to_string(i % 150) + ".5\" Top=\"" +
              std::to_string(i % 280) + "\" Zoom=\"1.5\"/></ofd:Bookmark>";
    body += "</ofd:Bookmarks>";
    const std::string document = Part("Document", "", body);

    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    bench::AddPart(zip, "OFD.xml",
                   bench::MakePart(Part("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                                        "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"),
                                   CA_ZIP_DEFLATE));
    bench::AddPart(zip, "Doc_0/Document.xml", bench::MakePart(document, CA_ZIP_DEFLATE));
    bench::StoredPart content = bench::MakePart(Part("Page", "", "<ofd:Content/>"), CA_ZIP_DEFLATE);
    for (int i = 0; i < kPages; ++i)
      bench::AddPart(zip, "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", content);
    std::vector<uint8_t> zipped = bench::ZipBytes(zip);
    zip->Release();
    std::fprintf(stderr, "Document.xml: %d outline entries, %d bookmarks, %d pages, %.1f MB\n", kEntries, kBookmarks,
                 kPages, double(document.size()) / 1e6);
    return zipped;
  }();
  return bytes;
}

// Gives the caller's new package its own load of the shared bytes, so that no iteration starts
// with something an earlier one had parsed. LoadFromBuffer reports success as 0.
bool Open(COFD_Package& package) {
  const std::vector<uint8_t>& bytes = Package();
  return !bytes.empty() && package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") == 0;
}

// What both walks read, summed so that neither can be left out and both can
// be compared.
struct Tally {
  long entries = 0;
  long bookmarks = 0;
  // The terms are whole numbers or halves such as 100.5 and 1.5, and the total stays far below the
  // range where a double loses them. The sum is therefore exact, and operator== can compare it
  // without a tolerance.
  double sum = 0;
  bool operator==(const Tally& other) const {
    return entries == other.entries && bookmarks == other.bookmarks && sum == other.sum;
  }
};

void Add(Tally& tally, size_t titleLength, int count, int expanded, unsigned int pageID) {
  ++tally.entries;
  tally.sum += double(titleLength) + count + expanded + pageID;
}

// The floor: the elements and attributes themselves.
void WalkElements(ICA_XMLNode* node, Tally& tally) {
  for (int i = 0; i < node->CountChildren(); ++i) {
    ICA_XMLNode* entry = node->GetChild(i);
    // Children of other kinds, such as the entry's own Actions, are passed over; a leaf has
    // nothing else, which ends the recursion.
    if (entry->GetTag() != "OutlineElem") continue;
    unsigned int pageID = 0;
    if (ICA_XMLNode* actions = entry->GetElement("Actions"))
      for (int a = 0; a < actions->CountChildren(); ++a)
        if (ICA_XMLNode* go = actions->GetChild(a)->GetElement("Goto"))
          if (ICA_XMLNode* dest = go->GetElement("Dest")) pageID += unsigned(dest->GetAttrInteger("PageID", 0));
    Add(tally, size_t(entry->GetAttrValueW("Title").GetLength()), entry->GetAttrInteger("Count", 0),
        entry->GetAttrBoolean("Expanded", true) ? 1 : 0, pageID);
    WalkElements(entry, tally);
  }
}

Tally WalkDocumentXml(ICA_XMLNode* root) {
  Tally tally;
  if (ICA_XMLNode* outlines = root->GetElement("Outlines")) WalkElements(outlines, tally);
  if (ICA_XMLNode* bookmarks = root->GetElement("Bookmarks")) {
    for (int i = 0; i < bookmarks->CountChildren(); ++i) {
      ICA_XMLNode* bookmark = bookmarks->GetChild(i);
      ICA_XMLNode* dest = bookmark->GetElement("Dest");
      if (!dest) continue;
      ++tally.bookmarks;
      // Bookmark 1 adds 6 for the length of its name, 1 for Fit, PageID 2, Left 1.5, Top 1 and
      // Zoom 1.5, 13 in all. WalkDocument has to add the same terms, so a field added to one
      // belongs in the other too.
      tally.sum += double(bookmark->GetAttrValue("Name").GetLength()) + (dest->GetAttrValue("Type") == "Fit" ? 1 : 0) +
                   dest->GetAttrInteger("PageID", 0) + dest->GetAttrFloat("Left", 0) + dest->GetAttrFloat("Top", 0) +
                   dest->GetAttrFloat("Right", 0) + dest->GetAttrFloat("Bottom", 0) + dest->GetAttrFloat("Zoom", 1);
    }
  }
  return tally;
}

// The library: the outline tree, its items and actions, and the bookmarks.
void WalkOutline(COFD_Outlines* node, Tally& tally) {
  const int count = node->GetSubOutlineItemCount();
  for (int i = 0; i < count; ++i) {
    COFD_OutlineItem* item = node->GetSubOutlineItem(i);
    unsigned int pageID = 0;
    // A null result leaves the page at 0. The type is tested before the cast because static_cast
    // checks nothing, and actions that are not Goto add nothing, as in WalkElements.
    if (COFD_Actions* actions = item->LoadActions())
      for (int a = 0; a < actions->GetActionCount(); ++a)
        if (actions->GetAction(a)->GetType() == OFD_ACTION_GOTO)
          pageID += static_cast<COFD_ActionGoto*>(actions->GetAction(a))->GetPageID();
    Add(tally, size_t(item->GetTitle().GetLength()), item->GetCount(), item->IsExpanded(), pageID);
    WalkOutline(item, tally);
  }
}

Tally WalkDocument(COFD_Document* document) {
  Tally tally;
  if (COFD_Outlines* outlines = document->GetOutlines()) WalkOutline(outlines, tally);
  if (COFD_Bookmarks* bookmarks = document->GetBookmarks()) {
    for (int i = 0; i < bookmarks->GetBookmarkCount(); ++i) {
      CCA_String name;
      COFD_Dest* dest = nullptr;
      bookmarks->GetBookmark(i, name, dest);
      ++tally.bookmarks;
      tally.sum += double(name.GetLength()) + (dest->GetType() == Dest_Fit ? 1 : 0) + dest->GetPageID() +
                   dest->GetLeft() + dest->GetTop() + dest->GetRight() + dest->GetBottom() + dest->GetZoom();
    }
  }
  return tally;
}

void BM_ReadNavigationOverParse(benchmark::State& state) {
  double floorSeconds = 0;
  double readSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    COFD_Package package;
    if (!Open(package)) {
      state.SkipWithError("the generated package does not open");
      return;
    }
    Tally floor, read;
    // The two take turns going first, so that neither gains from the other's warm caches.
    for (int turn = 0; turn < 2; ++turn) {
      // In an even iteration the floor takes turn 0 and the library turn 1; in an odd one the
      // order is swapped. Over six iterations each goes first three times.
      if ((turn == 0) == (iteration % 2 == 0)) {
        Clock::time_point start = Clock::now();
        CA_ReleasePtr<ICA_XMLDoc> doc(package.LoadXMLDoc(nullptr, kDocumentLoc, 1));
        if (doc && doc->GetRoot()) floor = WalkDocumentXml(doc->GetRoot());
        // Freed before the clock is read, so tearing down the tree counts, as deleting the
        // document does in the other branch.
        doc.reset();
        floorSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        Clock::time_point start = Clock::now();
        std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
        if (document) read = WalkDocument(document.get());
        document.reset();
        readSeconds += bench::SecondsBetween(start, Clock::now());
      }
    }
    ++iteration;
    // Had both sides loaded nothing, two empty tallies would be equal, so the library's counts are
    // also held to the generated numbers; equality then carries them over to the floor. Returning
    // here leaves the counters unset.
    if (!(floor == read) || read.entries != kEntries || read.bookmarks != kBookmarks) {
      state.SkipWithError("the walks disagree");
      return;
    }
  }
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["read_ms"] = readSeconds / double(state.iterations()) * 1e3;
  state.counters["read/floor"] = readSeconds / floorSeconds;
}

// Serialises the XML document and stores it as its part, the way a
// write-back writes a part; the seconds the serialisation alone took are
// added to `serialising`.
bool SerialiseAndStore(COFD_Package& package, COFD_Document* document, double& serialising) {
  Clock::time_point start = Clock::now();
  CA_ReleasePtr<ICA_StreamReader> reader(CA_CreateReaderFromXMLDoc(document->GetXMLDoc()));
  // This share is also part of the floor time that the caller measures around the whole function,
  // so writeback/serialise has the smaller divisor and is the larger of the two ratios.
  serialising += bench::SecondsBetween(start, Clock::now());
  return reader && !package.SetRawStream(document, kDocumentLoc, reader.get(), 0, 0, 0, CA_ZIP_DEFLATE).IsEmpty();
}

void BM_BookmarkEditWriteBackOverSerialise(benchmark::State& state) {
  double serialiseSeconds = 0;
  double floorSeconds = 0;
  double writeSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    COFD_Package package;
    std::unique_ptr<COFD_Document> document;
    if (Open(package)) document.reset(package.LoadDocument(0, -1));
    // Asking for the bookmarks here, ahead of both clocks, keeps whatever their first use costs
    // out of the write-back time.
    if (!document || !document->GetBookmarks()) {
      state.SkipWithError("the generated document does not load");
      return;
    }
    bool done = true;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (iteration % 2 == 0)) {
        Clock::time_point start = Clock::now();
        // The call stands to the left of && so that it runs even when the turn before it failed.
        done = SerialiseAndStore(package, document.get(), serialiseSeconds) && done;
        floorSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        Clock::time_point start = Clock::now();
        CCA_String name;
        COFD_Dest* dest = nullptr;
        // The edit goes through the destination pointer that the document hands out. Bookmark
        // 10,000 is generated with Left 100.5 and the new value is negative, -12.5 in the first
        // iteration, so it is a real change each time the document is loaded anew.
        document->GetBookmarks()->GetBookmark(kBookmarks / 2, name, dest);
        dest->SetLeft(-12.5f - float(iteration));
        document->FlushToPackage();
        writeSeconds += bench::SecondsBetween(start, Clock::now());
        // Checked after the clock has been read: a document still marked as modified counts as not
        // written.
        done = !document->IsModified() && done;
      }
    }
    ++iteration;
    if (!done) {
      state.SkipWithError("a write did not happen");
      return;
    }
  }
  state.counters["serialise_ms"] = serialiseSeconds / double(state.iterations()) * 1e3;
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["writeback_ms"] = writeSeconds / double(state.iterations()) * 1e3;
  state.counters["writeback/floor"] = writeSeconds / floorSeconds;
  state.counters["writeback/serialise"] = writeSeconds / serialiseSeconds;
}

// The count is fixed, and even, so that both orders occur equally often; each iteration opens the
// package and loads the document again.
BENCHMARK(BM_ReadNavigationOverParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_BookmarkEditWriteBackOverSerialise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
