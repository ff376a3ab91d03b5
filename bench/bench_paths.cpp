// Path-heavy content over every page of the real files c006, c014, c019,
// c021, c075 and c077: ParseContents of a loaded page and writing its
// Content back (the layers made into elements and those serialised), beside
// the floor of the same work measured in the same run: inflating the content
// part through the zip layer, parsing it with bare expat (no handlers) and
// serialising its parsed XML with our writer. The work/floor counter is the
// ratio, whose target is 2 or less.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

const std::vector<std::string> kFiles = {"c006.ofd", "c014.ofd", "c019.ofd", "c021.ofd", "c075.ofd", "c077.ofd"};

// The floor: the part inflated and parsed with bare expat, and its parsed
// XML serialised.
bool Floor(const bench::CorpusPages::Page& page, ICA_XMLDoc* xml, std::vector<char>& buffer) {
  return bench::BareParsePart(page, buffer) && bench::SerialiseXMLDoc(xml) > 0;
}

// Parses the page, loaded but not parsed, and writes its Content,
// serialised.
bool Work(COFD_Page* page) {
  if (!page || page->ParseContents() != 1) return false;
  ICA_XMLNode* content = COFD_ContentSerialize().CreateXmlNodeFromPage(page);
  CA_ReleasePtr<ICA_XMLDoc> doc(CCA_Context::Get()->GetXMLFactory()->CreateXMLDoc());
  if (!content || !doc) {
    if (content) content->Release();
    return false;
  }
  doc->SetRoot(content);
  return bench::SerialiseXMLDoc(doc.get()) > 0;
}

void BM_PathsParseAndWriteOverFloor(benchmark::State& state) {
  using bench::Clock;
  bench::CorpusPages corpus(kFiles);
  std::vector<CA_ReleasePtr<ICA_XMLDoc>> parts;
  for (const bench::CorpusPages::Page& page : corpus.pages)
    parts.emplace_back(page.package->LoadXMLDoc(page.document, ("/" + page.entry).c_str(), 1));
  const std::vector<bench::CorpusPages::Page>& pages = corpus.pages;
  if (pages.empty()) {
    state.SkipWithError("the corpus files are not there");
    return;
  }
  std::vector<char> buffer;
  double floorSeconds = 0;
  double workSeconds = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < pages.size(); ++i) {
      Clock::time_point start = Clock::now();
      benchmark::DoNotOptimize(Floor(pages[i], parts[i].get(), buffer));
      Clock::time_point floorEnd = Clock::now();
      std::unique_ptr<COFD_Page> page(pages[i].document->LoadPage(pages[i].index));
      Clock::time_point workStart = Clock::now();
      benchmark::DoNotOptimize(Work(page.get()));
      Clock::time_point workEnd = Clock::now();
      floorSeconds += bench::SecondsBetween(start, floorEnd);
      workSeconds += bench::SecondsBetween(workStart, workEnd);
    }
  }
  double runs = double(state.iterations()) * double(pages.size());
  state.counters["pages"] = double(pages.size());
  state.counters["work_us/page"] = workSeconds / runs * 1e6;
  state.counters["floor_us/page"] = floorSeconds / runs * 1e6;
  state.counters["work/floor"] = workSeconds / floorSeconds;
}

BENCHMARK(BM_PathsParseAndWriteOverFloor)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
