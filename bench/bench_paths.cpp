// Path-heavy content over every page of the real files c006, c014, c019,
// c021, c075 and c077: ParseContents of a loaded page and writing its
// Content back (the layers made into elements and those serialised), beside
// the floor of
// the same work measured in the same run: inflating the content part
// through the zip layer, parsing it with bare expat (no handlers) and
// serialising its parsed XML with our writer. The work/floor counter is the
// ratio, whose target is 2 or less.
#include <expat.h>

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/content/COFD_ContentSerialize.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

const char* const kFiles[] = {"c006.ofd", "c014.ofd", "c019.ofd", "c021.ofd", "c075.ofd", "c077.ofd"};

struct OpenFile {
  std::unique_ptr<COFD_Package> package{new COFD_Package};
  std::vector<std::unique_ptr<COFD_Document>> documents;
};

struct PageRef {
  OpenFile* file;
  COFD_Document* document;
  int index;
  std::string entry;  // the content part's zip entry name
  // The part parsed, for the floor's serialisation.
  CA_ReleasePtr<ICA_XMLDoc> xml;
};

std::vector<std::unique_ptr<OpenFile>> g_Files;

std::vector<PageRef> OpenPages() {
  std::vector<PageRef> pages;
  for (const char* wanted : kFiles) {
    for (const bench::CorpusFile& corpus : bench::CorpusFiles()) {
      if (corpus.name != wanted) continue;
      std::unique_ptr<OpenFile> file(new OpenFile);
      if (file->package->LoadFromBuffer(corpus.bytes.data(), unsigned(corpus.bytes.size()), "") != 0) continue;
      for (int d = 0; d < file->package->GetDocumentCount(); ++d) {
        std::unique_ptr<COFD_Document> document(file->package->LoadDocument(d, -1));
        if (!document) continue;
        for (int i = 0; i < document->GetPageCount(); ++i) {
          std::unique_ptr<COFD_Page> page(document->LoadPage(i));
          if (!page) continue;
          PageRef ref{file.get(), document.get(), i, page->GetPageBaseLoc().c_str() + 1, {}};
          ref.xml.reset(file->package->LoadXMLDoc(document.get(), page->GetPageBaseLoc(), 1));
          if (ref.xml) pages.push_back(std::move(ref));
        }
        file->documents.push_back(std::move(document));
      }
      g_Files.push_back(std::move(file));
    }
  }
  return pages;
}

bool Floor(const PageRef& page, std::vector<char>& buffer) {
  ICA_ZipEntry* entry = page.file->package->GetZip()->GetEntry(page.entry.c_str());
  CA_ReleasePtr<ICA_StreamReader> reader(entry ? entry->GetDataReader() : nullptr);
  if (!reader) return false;
  buffer.resize(size_t(reader->GetSize()));
  size_t size = buffer.empty() ? 0 : reader->ReadBlock(buffer.data(), buffer.size());
  XML_Parser parser = XML_ParserCreate(nullptr);
  bool ok = XML_Parse(parser, buffer.data(), int(size), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok && bench::SerialiseXMLDoc(page.xml.get()) > 0;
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
  std::vector<PageRef> pages = OpenPages();
  if (pages.empty()) {
    state.SkipWithError("the corpus files are not there");
    return;
  }
  std::vector<char> buffer;
  double floorSeconds = 0;
  double workSeconds = 0;
  for (auto _ : state) {
    for (const PageRef& ref : pages) {
      Clock::time_point start = Clock::now();
      benchmark::DoNotOptimize(Floor(ref, buffer));
      Clock::time_point floorEnd = Clock::now();
      std::unique_ptr<COFD_Page> page(ref.document->LoadPage(ref.index));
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
  pages.clear();
  g_Files.clear();
}

BENCHMARK(BM_PathsParseAndWriteOverFloor)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
