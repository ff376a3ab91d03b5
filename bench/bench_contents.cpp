// Content parsing over every page of the largest real files (c021, c019,
// c017, c007, c051): ParseContents of each page beside the floor of the same
// work measured in the same run, inflating its content part through the zip
// layer and parsing it with bare expat (no handlers). The parse/floor counter
// is the ratio, whose target is 1.5 or less.
//
// The heap counters give, over the same pages, the peak and the retained heap
// of a page's ParseContents and of a bare DOM of its part, as multiples of the
// inflated XML: the largest part's and all parts' together. The
// target for the parse is 2 or less. The program counts the heap by standing
// in for malloc and its kin.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchHeap.h"
#include "BenchSupport.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

const std::vector<std::string> kFiles = {"c021.ofd", "c019.ofd", "c017.ofd", "c007.ofd", "c051.ofd"};

// Heap over the inflated XML, for the largest part and for all together.
struct Heap {
  size_t largest = 0;
  double largestPeak = 0, largestRetained = 0;
  double peak = 0, retained = 0;
  void Add(long long peakBytes, long long retainedBytes, size_t xml) {
    if (xml > largest) {
      largest = xml;
      largestPeak = double(peakBytes) / double(xml);
      largestRetained = double(retainedBytes) / double(xml);
    }
    peak += double(peakBytes);
    retained += double(retainedBytes);
  }
};

// Peak and retained heap of `step`, which returns what it leaves alive and
// frees it again when called with that.
template <class Step, class Done>
void Measure(Step step, Done done, long long& peak, long long& retained) {
  long long base = bench::RestartHeapPeak();
  auto alive = step();
  peak = bench::g_HeapPeak.load() - base;
  retained = bench::g_HeapInUse.load() - base;
  done(alive);
}

void BM_ParseContentsOverFloor(benchmark::State& state) {
  using bench::Clock;
  bench::CorpusPages corpus(kFiles);
  const std::vector<bench::CorpusPages::Page>& pages = corpus.pages;
  if (pages.empty()) {
    state.SkipWithError("the corpus files are not there");
    return;
  }
  std::vector<char> buffer;
  double floorSeconds = 0;
  double parseSeconds = 0;
  for (auto _ : state) {
    for (const bench::CorpusPages::Page& ref : pages) {
      Clock::time_point start = Clock::now();
      benchmark::DoNotOptimize(bench::BareParsePart(ref, buffer));
      Clock::time_point floorEnd = Clock::now();
      std::unique_ptr<COFD_Page> page(ref.document->LoadPage(ref.index));
      Clock::time_point parseStart = Clock::now();
      benchmark::DoNotOptimize(page->ParseContents());
      Clock::time_point parseEnd = Clock::now();
      floorSeconds += bench::SecondsBetween(start, floorEnd);
      parseSeconds += bench::SecondsBetween(parseStart, parseEnd);
    }
  }

  Heap parse, dom;
  double xmlBytes = 0;
  for (const bench::CorpusPages::Page& ref : pages) {
    size_t xml = bench::InflatePart(ref, buffer);
    if (!xml) continue;
    xmlBytes += double(xml);
    long long peak = 0, retained = 0;
    std::unique_ptr<COFD_Page> page(ref.document->LoadPage(ref.index));
    Measure([&] { return page->ParseContents(); }, [](int) {}, peak, retained);
    parse.Add(peak, retained, xml);
    page.reset();
    CCA_String location = ("/" + ref.entry).c_str();
    Measure([&] { return ref.package->LoadXMLDoc(ref.document, location, 1); },
            [](ICA_XMLDoc* doc) {
              if (doc) doc->Release();
            },
            peak, retained);
    dom.Add(peak, retained, xml);
  }

  double runs = double(state.iterations()) * double(pages.size());
  state.counters["pages"] = double(pages.size());
  state.counters["parse_us/page"] = parseSeconds / runs * 1e6;
  state.counters["floor_us/page"] = floorSeconds / runs * 1e6;
  state.counters["parse/floor"] = parseSeconds / floorSeconds;
  state.counters["largest_xml_KB"] = double(parse.largest) / 1024;
  state.counters["peak/xml_largest"] = parse.largestPeak;
  state.counters["peak/xml_all"] = parse.peak / xmlBytes;
  state.counters["retained/xml_largest"] = parse.largestRetained;
  state.counters["retained/xml_all"] = parse.retained / xmlBytes;
  state.counters["dom_peak/xml_largest"] = dom.largestPeak;
  state.counters["dom_peak/xml_all"] = dom.peak / xmlBytes;
  state.counters["dom_retained/xml_largest"] = dom.largestRetained;
  state.counters["dom_retained/xml_all"] = dom.retained / xmlBytes;
}

BENCHMARK(BM_ParseContentsOverFloor)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
