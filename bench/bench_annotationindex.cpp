// The annotation index over a generated document of 10,000 pages whose index
// part lists 50,000 annotation pages (five for each page, each of one link),
// each step beside its floor measured in the same iteration:
// - loading the index and asking GetAnnotationPageAll for every page ID,
//   which loads each annotation page, beside a bare parse of the index part
//   and of every annotation part through the package (lookup/floor, target
//   1.5 or less); load/parse sets Load alone beside the parse of the index
//   part alone;
// - flushing after one page was added, which rebuilds, serialises and stores
//   the index part, beside a bare serialisation of the index tree written
//   (flush/floor, target 1.5 or less). Storing deflates the part, so
//   flush/store sets the flush beside serialising and storing the same tree.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/annotations/COFD_AnnotationPage.h"
#include "ofdkit/annotations/COFD_Annotations.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

using bench::Clock;

constexpr int kPages = 10000;
constexpr int kEntriesPerPage = 5;
const char kIndexLoc[] = "/Doc_0/Annots/Annotations.xml";

// The annotation part of one entry: "Page_<page>/Annotation.xml", then
// Annotation1.xml and on.
std::string EntryName(int page, int entry) {
  return "Page_" + std::to_string(page) + "/Annotation" + (entry ? std::to_string(entry) : std::string()) + ".xml";
}

const std::vector<uint8_t>& Package() {
  static const std::vector<uint8_t> bytes = [] {
    std::string pages = "<ofd:Pages>", index;
    for (int i = 0; i < kPages; ++i) {
      std::string id = std::to_string(i + 1);
      pages += "<ofd:Page ID=\"" + id + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) + "/Content.xml\"/>";
      for (int e = 0; e < kEntriesPerPage; ++e)
        index += "<ofd:Page PageID=\"" + id + "\"><ofd:FileLoc>" + EntryName(i, e) + "</ofd:FileLoc></ofd:Page>";
    }
    std::string document = bench::OFDPart("Document", "",
                                          "<ofd:CommonData><ofd:MaxUnitID>" + std::to_string(kPages + 1000) +
                                              "</ofd:MaxUnitID></ofd:CommonData>" + pages +
                                              "</ofd:Pages><ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
    // Every annotation part has the same bytes, compressed once.
    bench::StoredPart annotation = bench::MakePart(
        bench::OFDPart("PageAnnot", "", "<ofd:Annot Type=\"Link\" ID=\"9\" Boundary=\"10 10 20 5\"/>"), CA_ZIP_DEFLATE);
    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    bench::AddPart(
        zip, "OFD.xml",
        bench::MakePart(bench::OFDPart("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                                       "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"),
                        CA_ZIP_DEFLATE));
    bench::AddPart(zip, "Doc_0/Document.xml", bench::MakePart(document, CA_ZIP_DEFLATE));
    std::string indexPart = bench::OFDPart("Annotations", "", index);
    bench::AddPart(zip, kIndexLoc + 1, bench::MakePart(indexPart, CA_ZIP_DEFLATE));
    for (int i = 0; i < kPages; ++i)
      for (int e = 0; e < kEntriesPerPage; ++e) bench::AddPart(zip, "Doc_0/Annots/" + EntryName(i, e), annotation);
    std::vector<uint8_t> out = bench::ZipBytes(zip);
    zip->Release();
    std::fprintf(stderr, "package: %d pages, %d index entries, index part %.1f MB, %.1f MB zipped\n", kPages,
                 kPages * kEntriesPerPage, double(indexPart.size()) / 1e6, double(out.size()) / 1e6);
    return out;
  }();
  return bytes;
}

struct Opened {
  COFD_Package package;
  std::unique_ptr<COFD_Document> document;
  COFD_Annotations* index = nullptr;

  bool Open() {
    const std::vector<uint8_t>& bytes = Package();
    if (bytes.empty() || package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return false;
    document.reset(package.LoadDocument(0, -1));
    index = document ? document->GetAnnotations(0) : nullptr;
    return index && document->GetPageCount() == kPages;
  }
};

// Parses the part through the package and drops it: the floor of reading it.
bool BareParse(Opened& opened, const std::string& location) {
  CA_ReleasePtr<ICA_XMLDoc> parsed(opened.package.LoadXMLDoc(opened.document.get(), location.c_str(), 1));
  benchmark::DoNotOptimize(parsed.get());
  return parsed && parsed->GetRoot();
}

void BM_LookupOverParse(benchmark::State& state) {
  double indexParseSeconds = 0, partsParseSeconds = 0, loadSeconds = 0, lookupSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    Opened opened;
    if (!opened.Open()) {
      state.SkipWithError("the generated package does not open");
      return;
    }
    // The two take turns going first, so that neither gains from the other's warm caches.
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (iteration % 2 == 0)) {
        Clock::time_point start = Clock::now();
        bool parsed = BareParse(opened, kIndexLoc);
        Clock::time_point indexParsed = Clock::now();
        for (int i = 0; i < kPages; ++i)
          for (int e = 0; e < kEntriesPerPage; ++e) parsed = BareParse(opened, "/Doc_0/Annots/" + EntryName(i, e)) && parsed;
        indexParseSeconds += bench::SecondsBetween(start, indexParsed);
        partsParseSeconds += bench::SecondsBetween(indexParsed, Clock::now());
        if (!parsed) {
          state.SkipWithError("a part did not parse");
          return;
        }
      } else {
        Clock::time_point start = Clock::now();
        int loaded = opened.index->Load();
        Clock::time_point indexLoaded = Clock::now();
        int pages = 0, annotations = 0;
        for (int i = 0; i < kPages; ++i) {
          CCA_ArrayTemplate<COFD_AnnotationPage*> all = opened.index->GetAnnotationPageAll(unsigned(i + 1));
          pages += all.GetSize();
          for (int p = 0; p < all.GetSize(); ++p) annotations += all[p]->GetAnnotationCount();
        }
        loadSeconds += bench::SecondsBetween(start, indexLoaded);
        lookupSeconds += bench::SecondsBetween(start, Clock::now());
        if (!loaded || pages != kPages * kEntriesPerPage || annotations != pages) {
          state.SkipWithError("the index did not give every page");
          return;
        }
      }
    }
    ++iteration;
  }
  double n = double(state.iterations());
  state.counters["parse_ms"] = (indexParseSeconds + partsParseSeconds) / n * 1e3;
  state.counters["lookup_ms"] = lookupSeconds / n * 1e3;
  state.counters["lookup/floor"] = lookupSeconds / (indexParseSeconds + partsParseSeconds);
  state.counters["index_parse_ms"] = indexParseSeconds / n * 1e3;
  state.counters["load_ms"] = loadSeconds / n * 1e3;
  state.counters["load/parse"] = loadSeconds / indexParseSeconds;
}

void BM_FlushOverSerialise(benchmark::State& state) {
  Opened opened;
  if (!opened.Open() || !opened.index->Load()) {
    state.SkipWithError("the generated package does not open");
    return;
  }
  for (int i = 0; i < kPages; ++i) opened.index->GetAnnotationPageAll(unsigned(i + 1));
  COFD_Document* document = opened.document.get();
  double floorSeconds = 0, storeSeconds = 0, flushSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    // A page of its own each time, so that every flush has one new entry.
    if (!opened.index->AddAnnotationPage(unsigned(iteration + 1), 0)) {
      state.SkipWithError("no page was added");
      return;
    }
    Clock::time_point start = Clock::now();
    opened.index->FlushToDocument();
    flushSeconds += bench::SecondsBetween(start, Clock::now());
    ICA_XMLNode* root = opened.index->GetRootElement();
    if (opened.index->IsModified() || !root || root->CountElements("Page") != kPages * kEntriesPerPage + iteration + 1) {
      state.SkipWithError("the index was not written");
      return;
    }
    ICA_XMLDoc* tree = root->GetXMLDoc();
    for (int turn = 0; turn < 2; ++turn) {
      start = Clock::now();
      if ((turn == 0) == (iteration % 2 == 0)) {
        benchmark::DoNotOptimize(bench::SerialiseXMLDoc(tree));
        floorSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        CA_ReleasePtr<ICA_StreamReader> reader(CA_CreateReaderFromXMLDoc(tree));
        if (!reader || opened.package.SetRawStream(document, kIndexLoc, reader.get(), 0, 0, 1, CA_ZIP_DEFLATE).IsEmpty()) {
          state.SkipWithError("the index part was not stored");
          return;
        }
        storeSeconds += bench::SecondsBetween(start, Clock::now());
      }
    }
    ++iteration;
  }
  double n = double(state.iterations());
  state.counters["floor_ms"] = floorSeconds / n * 1e3;
  state.counters["flush_ms"] = flushSeconds / n * 1e3;
  state.counters["store_ms"] = storeSeconds / n * 1e3;
  state.counters["flush/floor"] = flushSeconds / floorSeconds;
  state.counters["flush/store"] = flushSeconds / storeSeconds;
}

BENCHMARK(BM_LookupOverParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_FlushOverSerialise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
