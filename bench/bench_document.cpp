// Loading documents: open every corpus file from memory and load each of its
// documents, beside the floor of this step: the zip opened and OFD.xml,
// Document.xml and the resource files read and parsed with the bare XML layer.
// Per file and over the whole corpus; the load/floor counter is the ratio,
// whose target is 1.5 or less.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

using bench::CorpusFile;

// What the library does: open the package and load each document.
int LoadAll(const CorpusFile& file) {
  COFD_Package package;
  // A file that cannot be opened counts as zero pages, yet its failed attempt still falls inside
  // the timed span.
  if (package.LoadFromBuffer(file.bytes.data(), unsigned(file.bytes.size()), "") != 0) return 0;
  int pages = 0;
  for (int i = 0; i < package.GetDocumentCount(); ++i) {
    COFD_Document* document = package.LoadDocument(i, -1);
    if (!document) continue;
    pages += document->GetPageCount();
    // The caller owns each loaded document. Deleting it here, while the package is still alive,
    // also puts the teardown into the measured time.
    delete document;
  }
  return pages;
}

// Returns a parsed document that the caller must release, or null when the zip has no such entry
// or the entry gives no reader.
ICA_XMLDoc* ParsePart(ICA_Zip* zip, CCA_XMLFactory& factory, const CCA_String& location) {
  // Locations are absolute within the package while entry names are looked up without the leading
  // slash, so "/OFD.xml" is sought as "OFD.xml".
  ICA_ZipEntry* entry = zip->GetEntry(location.c_str() + (location[0] == '/' ? 1 : 0));
  ICA_StreamReader* reader = entry ? entry->GetDataReader() : nullptr;
  if (!reader) return nullptr;
  ICA_XMLDoc* doc = factory.ParseXMLDoc(reader);
  reader->Release();
  return doc;
}

// The floor: the same parts read and parsed, nothing built on them.
int Floor(const CorpusFile& file) {
  CCA_ZipFactory zipFactory;
  CCA_XMLFactory factory;
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(file.bytes.data(), file.bytes.size());
  ICA_ZipParser* parser = stream ? zipFactory.CreateZipParser() : nullptr;
  int parts = 0;
  if (parser && parser->Parse(stream) == 0) {
    // The zip is reached through the parser and not released here, so the parser must stay until
    // the last part is read.
    ICA_Zip* zip = parser->GetZip();
    if (ICA_XMLDoc* ofd = ParsePart(zip, factory, "/OFD.xml")) {
      ++parts;
      ICA_XMLNode* root = ofd->GetRoot();
      int bodies = root ? root->CountElements("DocBody") : 0;
      for (int i = 0; i < bodies; ++i) {
        ICA_XMLNode* docRoot = root->GetElement("DocBody", i)->GetElement("DocRoot");
        if (!docRoot) continue;
        CCA_String location = OFD_LocRelativeToFull("/", docRoot->GetText());
        ICA_XMLDoc* document = ParsePart(zip, factory, location);
        if (!document) continue;
        ++parts;
        // Resource locations are resolved against the directory of this document's XML, not
        // against the package root.
        CCA_String directory = OFD_GetFileDir(location);
        // Without a root or CommonData this stays null, both counts below become 0 and no resource
        // is read.
        ICA_XMLNode* common = document->GetRoot() ? document->GetRoot()->GetElement("CommonData") : nullptr;
        for (const char* kind : {"PublicRes", "DocumentRes"}) {
          int count = common ? common->CountElements(kind) : 0;
          for (int r = 0; r < count; ++r) {
            ICA_XMLDoc* res = ParsePart(zip, factory, OFD_LocRelativeToFull(directory, common->GetElement(kind, r)->GetText()));
            if (!res) continue;
            ++parts;
            res->Release();
          }
        }
        document->Release();
      }
      ofd->Release();
    }
  }
  if (parser) parser->Release();
  if (stream) stream->Release();
  return parts;
}

// The benchmark keeps only the pointer, so the list must outlive its registration.
void BM_LoadOverFloor(benchmark::State& state, const std::vector<const CorpusFile*>* files) {
  using bench::Clock;
  double loadSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    // Floor and load run over the same files within one iteration, so both totals cover equal
    // work.
    Clock::time_point start = Clock::now();
    for (const CorpusFile* file : *files) benchmark::DoNotOptimize(Floor(*file));
    Clock::time_point middle = Clock::now();
    for (const CorpusFile* file : *files) benchmark::DoNotOptimize(LoadAll(*file));
    Clock::time_point end = Clock::now();
    floorSeconds += bench::SecondsBetween(start, middle);
    loadSeconds += bench::SecondsBetween(middle, end);
  }
  // One run is one file in one iteration: 10 iterations over 5 files make 50 runs, and 0.1 s in
  // total gives 2000 us/file.
  double runs = double(state.iterations()) * double(files->size());
  state.counters["files"] = double(files->size());
  state.counters["load_us/file"] = loadSeconds / runs * 1e6;
  state.counters["floor_us/file"] = floorSeconds / runs * 1e6;
  state.counters["load/floor"] = loadSeconds / floorSeconds;
}

void Register() {
  // Static because the registered benchmarks use these lists after this function has returned.
  static std::vector<std::vector<const CorpusFile*>> groups;
  const std::vector<CorpusFile>& files = bench::CorpusFiles();
  // One slot for the whole corpus and one per file, so 3 files reserve 4. With that room push_back
  // never reallocates, and the addresses already handed out by groups.back() stay valid.
  groups.reserve(files.size() + 1);
  groups.emplace_back();
  for (const CorpusFile& file : files) groups.back().push_back(&file);
  // An empty corpus registers nothing, which also keeps the counters from dividing by zero files.
  if (!files.empty()) benchmark::RegisterBenchmark("LoadOverFloor/corpus", BM_LoadOverFloor, &groups.back());
  for (const CorpusFile& file : files) {
    groups.push_back({&file});
    benchmark::RegisterBenchmark(("LoadOverFloor/" + file.name).c_str(), BM_LoadOverFloor, &groups.back());
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunRegistered(argc, argv, Register); }
