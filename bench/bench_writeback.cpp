// Document write-back over a generated document of 10,000 pages, 200
// templates and 50 resource files, each step beside its floor measured in the
// same iteration:
// - loading and destroying an unedited document, which must find nothing to
//   write, beside loading alone (destroy/load, target 1.05 or less);
// - a title edit, destruction and SaveAs beside an unchanged SaveAs plus one
//   serialisation of Document.xml (edit/floor, target 1.2 or less).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/document/COFD_Metadata.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// With the two XML files at the top, these sizes give 10,252 parts: 2 + 50 resource files + 200
// templates + 10,000 pages. Open compares a loaded document with kPages and kTemplates.
constexpr int kPages = 10000;
constexpr int kTemplates = 200;
constexpr int kResourceFiles = 50;
constexpr int kFontsPerFile = 40;
const char kNamespace[] = "http://www.ofdspec.org/2016";

// Attributes are appended straight after the closing quote of the namespace, so a non-empty value
// has to begin with a space. Nothing is escaped: attributes and body must already be well-formed
// XML.
std::string Part(const std::string& root, const std::string& attributes, const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:") + root + " xmlns:ofd=\"" + kNamespace + "\"" +
         attributes + ">" + body + "</ofd:" + root + ">";
}

// Used both for the reference in Document.xml and for the zip entry under Doc_0/, so that the two
// agree.
std::string ResName(int i) { return "Res_" + std::to_string(i) + ".xml"; }

struct Fixture {
  fs::path dir;
  std::string source;
  // Stays false until the whole file has been written and closed; dir can be set while this is
  // still false.
  bool ready = false;
};

// The package, written once to a file of its own.
const Fixture& GetFixture() {
  // The lambda runs once, on the first call, and later calls share its result. A failure is not
  // retried: each benchmark sees ready as false and skips.
  static const Fixture fixture = [] {
    Fixture f;
    std::error_code ec;
    f.dir = fs::temp_directory_path() / ("ofdkit-bench-writeback-" + std::to_string(::getpid()));
    // create_directories returns false for a directory that already exists, so leftovers under the
    // same process id have to go first.
    fs::remove_all(f.dir, ec);
    if (!fs::create_directories(f.dir, ec)) return f;
    f.source = (f.dir / "document.ofd").string();

    // One counter numbers fonts, templates and pages in turn: fonts take 1 to 2000, templates 2001
    // to 2200, pages 2201 to 12200.
    unsigned int id = 1;
    std::string common =
        "<ofd:CommonData><ofd:MaxUnitID>MAXID</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
        "210 297</ofd:PhysicalBox></ofd:PageArea>";
    std::vector<std::string> resources;
    for (int r = 0; r < kResourceFiles; ++r) {
      // Even files are listed as PublicRes and odd ones as DocumentRes, 25 of each.
      common += (r % 2 ? "<ofd:DocumentRes>" : "<ofd:PublicRes>") + ResName(r) +
                (r % 2 ? "</ofd:DocumentRes>" : "</ofd:PublicRes>");
      std::string fonts = "<ofd:Fonts>";
      for (int i = 0; i < kFontsPerFile; ++i)
        fonts += "<ofd:Font ID=\"" + std::to_string(id++) + "\" FontName=\"Font " + std::to_string(i) +
                 "\" FamilyName=\"Family\"/>";
      resources.push_back(Part("Res", " BaseLoc=\"Res\"", fonts + "</ofd:Fonts>"));
    }
    for (int t = 0; t < kTemplates; ++t)
      common += "<ofd:TemplatePage ID=\"" + std::to_string(id++) + "\" BaseLoc=\"Tpls/Tpl_" + std::to_string(t) +
                "/Content.xml\"/>";
    std::string pages = "<ofd:Pages>";
    for (int i = 0; i < kPages; ++i)
      pages += "<ofd:Page ID=\"" + std::to_string(id++) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
               "/Content.xml\"/>";
    common += "</ofd:CommonData>";
    // The maximum is known only after the last page has taken its ID, hence the placeholder. The
    // counter then stands at 12201, one past the highest ID used. The 5 is the length of the
    // placeholder.
    common.replace(common.find("MAXID"), 5, std::to_string(id));
    std::string document = Part("Document", "", common + pages + "</ofd:Pages>");

    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    bench::AddPart(zip, "OFD.xml",
                   bench::MakePart(Part("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                                        "<ofd:DocBody><ofd:DocInfo><ofd:Title>generated</ofd:Title></ofd:DocInfo>"
                                        "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"),
                                   CA_ZIP_DEFLATE));
    bench::AddPart(zip, "Doc_0/Document.xml", bench::MakePart(document, CA_ZIP_DEFLATE));
    for (int r = 0; r < kResourceFiles; ++r)
      bench::AddPart(zip, "Doc_0/" + ResName(r), bench::MakePart(resources[r], CA_ZIP_DEFLATE));
    // One part made once and added 10,200 times, for templates and pages alike. Its Font="1" is
    // the ID of the first font in Res_0.xml.
    bench::StoredPart content =
        bench::MakePart(Part("Page", "",
                             "<ofd:Content><ofd:Layer ID=\"1\"><ofd:TextObject ID=\"2\" Boundary=\"10 10 50 5\" "
                             "Font=\"1\" Size=\"3\"><ofd:TextCode X=\"0\" Y=\"3\">text</ofd:TextCode></ofd:TextObject>"
                             "</ofd:Layer></ofd:Content>"),
                        CA_ZIP_DEFLATE);
    for (int t = 0; t < kTemplates; ++t)
      bench::AddPart(zip, "Doc_0/Tpls/Tpl_" + std::to_string(t) + "/Content.xml", content);
    for (int i = 0; i < kPages; ++i)
      bench::AddPart(zip, "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", content);
    std::vector<uint8_t> bytes = bench::ZipBytes(zip);
    zip->Release();
    if (FILE* out = std::fopen(f.source.c_str(), "wb")) {
      f.ready = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
      // fclose comes first in the condition so that the file is closed even after a short write;
      // its result counts because buffered bytes may fail to reach the disk only then.
      f.ready = std::fclose(out) == 0 && f.ready;
    }
    std::fprintf(stderr, "package: %d pages, %d templates, %d resource files, Document.xml %zu bytes, %.1f MB\n",
                 kPages, kTemplates, kResourceFiles, document.size(), double(bytes.size()) / 1e6);
    return f;
  }();
  return fixture;
}

// The caller's package must outlive the document loaded from it. The page and template counts
// guard against timing a document that loaded only in part.
bool Open(COFD_Package& package, std::unique_ptr<COFD_Document>& document) {
  const Fixture& f = GetFixture();
  if (!f.ready || package.LoadFromFile(f.source.c_str(), "", 0) != 0) return false;
  document.reset(package.LoadDocument(0, -1));
  return document && document->GetPageCount() == kPages && document->GetTemplateCount() == kTemplates;
}

void BM_DestroyUneditedOverLoad(benchmark::State& state) {
  double loadSeconds = 0;
  double destroySeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    COFD_Package package;
    if (!GetFixture().ready || package.LoadFromFile(GetFixture().source.c_str(), "", 0) != 0) {
      state.SkipWithError("the generated package does not open");
      return;
    }
    // The two take turns going first, so that neither gains from the other's warm caches.
    for (int turn = 0; turn < 2; ++turn) {
      // In iteration 0, turn 0 takes the load-only branch and turn 1 the other; in iteration 1 the
      // order is reversed. Over ten iterations each goes first five times.
      if ((turn == 0) == (iteration % 2 == 0)) {
        Clock::time_point start = Clock::now();
        // The clock is read while this document is still alive, so its destruction at the end of
        // the block is left out of loadSeconds.
        std::unique_ptr<COFD_Document> floor(package.LoadDocument(0, -1));
        loadSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        Clock::time_point start = Clock::now();
        std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
        // Destroyed explicitly, before the clock is read, so that the write-back check falls
        // inside the measured time.
        document.reset();
        destroySeconds += bench::SecondsBetween(start, Clock::now());
      }
    }
    ++iteration;
    // Both documents are gone by now, so a write made by either destructor shows here.
    if (package.IsModified()) {
      state.SkipWithError("an unedited document wrote into the package");
      return;
    }
  }
  state.counters["load_ms"] = loadSeconds / double(state.iterations()) * 1e3;
  state.counters["load+destroy_ms"] = destroySeconds / double(state.iterations()) * 1e3;
  // The numerator includes a load as well, so 1.05 means that destruction adds 5% of the load
  // time.
  state.counters["destroy/load"] = destroySeconds / loadSeconds;
}

void BM_TitleEditSaveAsOverFloor(benchmark::State& state) {
  const Fixture& f = GetFixture();
  std::wstring floorPath = (f.dir / "floor.ofd").wstring();
  std::wstring editPath = (f.dir / "edited.ofd").wstring();
  double floorSeconds = 0;
  double editSeconds = 0;
  for (auto _ : state) {
    COFD_Package unchanged, edited;
    // Declared after the packages, and so destroyed before them on every way out of the loop body.
    std::unique_ptr<COFD_Document> plain, document;
    if (!Open(unchanged, plain) || !Open(edited, document)) {
      state.SkipWithError("the generated document does not load");
      return;
    }
    Clock::time_point start = Clock::now();
    bool saved = unchanged.SaveAs(floorPath.c_str()) == 1;
    // The result is otherwise unused; DoNotOptimize keeps the serialisation from being dropped.
    benchmark::DoNotOptimize(bench::SerialiseXMLDoc(plain->GetXMLDoc()));
    // One reading ends the floor and starts the edit, so no work falls between the two.
    Clock::time_point middle = Clock::now();
    COFD_Metadata* metadata = document->GetMetadata();
    if (metadata) metadata->SetTitle(L"edited title");
    // The document has to go before SaveAs, since its destruction is the write-back step that the
    // save is meant to include.
    document.reset();
    // SaveAs stands on the left of the condition so that it runs even if the floor's save failed.
    saved = edited.SaveAs(editPath.c_str()) == 1 && saved;
    Clock::time_point end = Clock::now();
    if (!metadata || !saved) {
      state.SkipWithError("the edit or a save failed");
      return;
    }
    floorSeconds += bench::SecondsBetween(start, middle);
    editSeconds += bench::SecondsBetween(middle, end);
  }
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["edit_ms"] = editSeconds / double(state.iterations()) * 1e3;
  state.counters["edit/floor"] = editSeconds / floorSeconds;
}

// The framework's own time covers the whole loop body, opening the packages included; the counters
// come from the clock readings inside it.
BENCHMARK(BM_DestroyUneditedOverLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_TitleEditSaveAsOverFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Runs after the benchmarks, which read the source file in every iteration. A failed removal is
  // ignored and leaves the exit code at 0.
  fs::remove_all(GetFixture().dir, ec);
  return 0;
}
