// Annotation pages over a generated document of 2,000 pages, each with an
// annotation part of 100 annotations whose appearances are path objects, each
// step beside its floor measured in the same iteration:
// - loading every page (parsing the part and making its annotations) beside
//   a bare parse of the same parts through the package (load/floor, target
//   1.5 or less);
// - writing every changed page back (making the Annot elements anew,
//   serialising and storing the part) beside a bare serialisation of the same
//   trees (write/floor, target 1.5 or less). Storing a part deflates it, so
//   write/store sets the write beside serialising and storing the same trees,
//   the share of the work that is the annotations' own.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

using bench::Clock;

// The checks use both counts as expected values: an opened document must have 2,000 pages, and one
// load pass over them must find 2,000 * 100 = 200,000 annotations.
constexpr int kPages = 2000;
constexpr int kAnnotationsPerPage = 100;

// The leading slash gives the location from the package root, the form passed to LoadXMLDoc and
// COFD_AnnotationPage. The zip entry's name is the same text without the slash.
std::string AnnotLoc(int page) { return "/Doc_0/Annots/Page_" + std::to_string(page) + "/Annotation.xml"; }

// One page's part: highlights and links, each with a remark or parameters
// and a path appearance.
std::string AnnotationPart(unsigned int& id) {
  std::string annots;
  // The caller's id goes up by two in each round, first for the Annot and then for its PathObject,
  // so a part uses 200 IDs and parts made with the same counter share none.
  for (int i = 0; i < kAnnotationsPerPage; ++i) {
    // Moves the boundaries about the page: i = 99 gives x = 10 + 49 = 59 and y = 20 + 49 = 69.
    std::string x = std::to_string(10 + i % 50), y = std::to_string(20 + i / 2);
    // True for 0, 3, ... 99, which makes 34 links and 66 highlights in a part.
    bool link = i % 3 == 0;
    annots += std::string("<ofd:Annot Type=\"") + (link ? "Link" : "Highlight") + "\" ID=\"" + std::to_string(id++) +
              "\" Creator=\"bench\" LastModDate=\"2024-01-01\" Subtype=\"None\">";
    annots += link ? "<ofd:Parameters><ofd:Parameter Name=\"Target\">page 2</ofd:Parameter></ofd:Parameters>"
                   : "<ofd:Remark>marked text</ofd:Remark>";
    annots += "<ofd:Appearance Boundary=\"" + x + " " + y + " 40 6\"><ofd:PathObject ID=\"" + std::to_string(id++) +
              "\" Boundary=\"0 0 40 6\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"255 255 0\"/>"
              "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 6 L 0 6 C</ofd:AbbreviatedData></ofd:PathObject>"
              "</ofd:Appearance></ofd:Annot>";
  }
  return bench::OFDPart("PageAnnot", "", annots);
}

// The package's bytes, made once.
const std::vector<uint8_t>& Package() {
  static const std::vector<uint8_t> bytes = [] {
    unsigned int id = 1;
    std::string pages = "<ofd:Pages>", index;
    for (int i = 0; i < kPages; ++i) {
      pages +=
          "<ofd:Page ID=\"" + std::to_string(id) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) + "/Content.xml\"/>";
      // The counter moves on here and not in the page list above, so both entries of a page carry
      // the same ID: page 0 has ID 1, page 1,999 has ID 2000.
      index += "<ofd:Page PageID=\"" + std::to_string(id++) + "\"><ofd:FileLoc>Page_" + std::to_string(i) +
               "/Annotation.xml</ofd:FileLoc></ofd:Page>";
    }
    // The loop leaves id at 2001, so annotation IDs start at 4001, clear of the page IDs 1 to
    // 2000.
    unsigned int firstAnnotID = id + kPages;
    std::vector<std::string> parts;
    // The parts have to be made before the document text. AnnotationPart takes the counter by
    // reference and moves it from 4001 to 404001, and that end value becomes MaxUnitID, above the
    // IDs given out.
    for (int i = 0; i < kPages; ++i) parts.push_back(AnnotationPart(firstAnnotID));
    std::string document = bench::OFDPart("Document", "",
                                          "<ofd:CommonData><ofd:MaxUnitID>" + std::to_string(firstAnnotID) +
                                              "</ofd:MaxUnitID></ofd:CommonData>" + pages +
                                              "</ofd:Pages><ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    bench::AddPart(
        zip, "OFD.xml",
        bench::MakePart(bench::OFDPart("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                                       "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"),
                        CA_ZIP_DEFLATE));
    bench::AddPart(zip, "Doc_0/Document.xml", bench::MakePart(document, CA_ZIP_DEFLATE));
    bench::AddPart(zip, "Doc_0/Annots/Annotations.xml",
                   bench::MakePart(bench::OFDPart("Annotations", "", index), CA_ZIP_DEFLATE));
    size_t xml = 0;
    for (int i = 0; i < kPages; ++i) {
      xml += parts[size_t(i)].size();
      // The parts differ in their IDs, so each is compressed by itself instead of sharing one
      // StoredPart.
      bench::AddPart(zip, AnnotLoc(i).substr(1), bench::MakePart(parts[size_t(i)], CA_ZIP_DEFLATE));
    }
    // When writing fails the vector is empty and stays so for the whole run; Open then returns
    // false and the benchmarks report an error.
    std::vector<uint8_t> out = bench::ZipBytes(zip);
    zip->Release();
    std::fprintf(stderr, "package: %d annotation pages of %d annotations, %.1f MB of XML, %.1f MB zipped\n", kPages,
                 kAnnotationsPerPage, double(xml) / 1e6, double(out.size()) / 1e6);
    return out;
  }();
  return bytes;
}

// The document is declared after the package it is loaded from, so it is destroyed first. Keep
// this order.
struct Opened {
  COFD_Package package;
  std::unique_ptr<COFD_Document> document;

  bool Open() {
    const std::vector<uint8_t>& bytes = Package();
    if (bytes.empty() || package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return false;
    document.reset(package.LoadDocument(0, -1));
    // The page list names Content.xml parts that are not put into the zip. The benchmarks need
    // just the number of pages and their IDs, so page content cannot be loaded from this package.
    return document && document->GetPageCount() == kPages;
  }
};

void BM_LoadOverParse(benchmark::State& state) {
  double floorSeconds = 0, loadSeconds = 0;
  int iteration = 0, annotations = 0;
  for (auto _ : state) {
    // Opening happens before the clocks start, so it counts in neither side of the ratio, though
    // the time the library itself reports includes it.
    Opened opened;
    if (!opened.Open()) {
      state.SkipWithError("the generated package does not open");
      return;
    }
    COFD_Document* document = opened.document.get();
    // The two take turns going first, so that neither gains from the other's warm caches.
    for (int turn = 0; turn < 2; ++turn) {
      Clock::time_point start = Clock::now();
      // Iteration 0 parses in turn 0 and loads in turn 1; iteration 1 does the reverse.
      if ((turn == 0) == (iteration % 2 == 0)) {
        for (int i = 0; i < kPages; ++i) {
          CA_ReleasePtr<ICA_XMLDoc> parsed(opened.package.LoadXMLDoc(document, AnnotLoc(i).c_str(), 1));
          benchmark::DoNotOptimize(parsed.get());
        }
        floorSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        // Counts one pass alone; without the reset the second iteration would reach 400,000 and
        // fail the check below.
        annotations = 0;
        for (int i = 0; i < kPages; ++i) {
          // The page lives for one round, so its destruction is timed too, as the release of the
          // parsed tree is on the floor's side.
          COFD_AnnotationPage page(document, CCA_String(AnnotLoc(i).c_str()), document->GetPageID(i), 0);
          page.Load();
          annotations += page.GetAnnotationCount();
        }
        loadSeconds += bench::SecondsBetween(start, Clock::now());
      }
    }
    ++iteration;
    if (annotations != kPages * kAnnotationsPerPage) {
      state.SkipWithError("the annotations did not load");
      return;
    }
  }
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["load_ms"] = loadSeconds / double(state.iterations()) * 1e3;
  state.counters["load/floor"] = loadSeconds / floorSeconds;
}

void BM_WriteOverSerialise(benchmark::State& state) {
  Opened opened;
  if (!opened.Open()) {
    state.SkipWithError("the generated package does not open");
    return;
  }
  COFD_Document* document = opened.document.get();
  // Declared after opened, so the pages go before the document they were made with. Loading them
  // here keeps parsing out of the measured steps.
  std::vector<std::unique_ptr<COFD_AnnotationPage>> pages;
  for (int i = 0; i < kPages; ++i) {
    pages.emplace_back(new COFD_AnnotationPage(document, CCA_String(AnnotLoc(i).c_str()), document->GetPageID(i), 0));
    pages.back()->Load();
  }
  double floorSeconds = 0, storeSeconds = 0, writeSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 3; ++turn) {
      Clock::time_point start = Clock::now();
      // Rotates the three steps: iteration 0 runs 0, 1, 2, iteration 1 runs 1, 2, 0 and iteration
      // 2 runs 2, 0, 1. Each iteration therefore still runs every step once.
      int step = (turn + iteration) % 3;
      if (step == 0) {
        for (auto& page : pages) benchmark::DoNotOptimize(bench::SerialiseXMLDoc(page->GetXMLDoc()));
        floorSeconds += bench::SecondsBetween(start, Clock::now());
      } else if (step == 1) {
        for (auto& page : pages) {
          CA_ReleasePtr<ICA_StreamReader> reader(CA_CreateReaderFromXMLDoc(page->GetXMLDoc()));
          if (!reader ||
              opened.package.SetRawStream(document, page->GetAnnotLoc(), reader.get(), 0, 0, 1, CA_ZIP_DEFLATE)
                  .IsEmpty()) {
            state.SkipWithError("a part was not stored");
            return;
          }
        }
        storeSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        for (auto& page : pages) {
          // Nothing was edited, so the flag is set by hand to have the page count as changed.
          page->SetModified(1);
          page->FlushToDocument();
        }
        writeSeconds += bench::SecondsBetween(start, Clock::now());
      }
    }
    ++iteration;
    // Runs outside the clocks and after the flush step, wherever that fell in the rotation. A flag
    // still set means that the flush did not finish its work.
    for (auto& page : pages) {
      if (page->IsModified() || page->GetAnnotationCount() != kAnnotationsPerPage) {
        state.SkipWithError("a page was not written");
        return;
      }
    }
  }
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["write_ms"] = writeSeconds / double(state.iterations()) * 1e3;
  state.counters["store_ms"] = storeSeconds / double(state.iterations()) * 1e3;
  // The ratios are taken from the summed seconds, since the number of iterations would cancel out.
  state.counters["write/floor"] = writeSeconds / floorSeconds;
  state.counters["write/store"] = writeSeconds / storeSeconds;
}

// Four iterations let each side go first twice. In the write benchmark the fourth iteration
// repeats the order of the first.
BENCHMARK(BM_LoadOverParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_WriteOverSerialise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
