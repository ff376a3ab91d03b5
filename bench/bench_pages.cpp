// Stage-one page loading over a generated document of 10,000 pages whose
// content parts are large (about 320 KB each, the Area near the start):
// loading every page beside the floor of that step, inflating the first
// 100 KB of each content part through the zip layer. The load/prefix counter
// is the ratio, whose target is 1.3 or less.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

constexpr int kPages = 10000;
// Only eight distinct parts are generated and deflated; page i uses part i % 8, so pages 1 and 9
// hold the same bytes. Without this sharing the set-up would have to deflate 10,000 parts.
constexpr int kContentKinds = 8;
constexpr size_t kContentSize = 320 * 1024;
// The caller's buffer must hold at least this many bytes, as InflatePrefixes reads up to kPrefix
// into it without checking its size.
constexpr size_t kPrefix = 102400;
const char kNamespace[] = "http://www.ofdspec.org/2016";

// The Area is written before the layer, and text objects then pad the part to size. The output
// depends on kind alone, so every run measures the same bytes. Rotate cycles through 0, 90, 180
// and 270: kind 5 gives 90.
std::string ContentPart(int kind) {
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"") + kNamespace +
                     "\"><ofd:Template TemplateID=\"1\" ZOrder=\"Background\"/><ofd:PageRes>Res.xml</ofd:PageRes>"
                     "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox><ofd:CropBox>5 5 200 287</ofd:CropBox>"
                     "<ofd:Rotate>" + std::to_string(90 * (kind % 4)) +
                     "</ofd:Rotate></ofd:Area><ofd:Content><ofd:Layer ID=\"2\">";
  // Mixing in kind gives each part its own sequence of numbers. The arithmetic is unsigned, so
  // overflow simply wraps.
  uint32_t seed = 2166136261u ^ uint32_t(kind);
  // The size is tested before each object, so the text passes kContentSize by at most one object,
  // plus the closing tags. IDs start at 3 because the template reference uses 1 and the layer 2.
  for (int id = 3; text.size() < kContentSize; ++id) {
    seed = seed * 1664525u + 1013904223u;
    // Both are tenths of a unit: x = 1234 is written as 123.4, while y loses its last digit, so
    // 2795 becomes 279.
    unsigned x = (seed >> 8) % 2000, y = (seed >> 16) % 2800;
    text += "<ofd:TextObject ID=\"" + std::to_string(id) + "\" Boundary=\"" + std::to_string(x / 10) + "." +
            std::to_string(x % 10) + " " + std::to_string(y / 10) + " 40 5\" Font=\"" + std::to_string(seed % 7) +
            "\" Size=\"3.175\"><ofd:TextCode X=\"0\" Y=\"4.2\" DeltaX=\"g " + std::to_string(seed % 30) +
            " 3.175\">" + std::to_string(seed) + "</ofd:TextCode></ofd:TextObject>";
  }
  return text + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// Must agree with the BaseLoc values in Document.xml, which leave out the Doc_0/ prefix. The same
// name stores the entry and finds it again in InflatePrefixes.
std::string PageName(int i) { return "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml"; }

// The package's bytes, written once through the zip layer.
const std::vector<uint8_t>& PackageBytes() {
  static const std::vector<uint8_t> bytes = [] {
    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    std::string ofd = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"") + kNamespace +
                      "\" DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                      "</ofd:DocBody></ofd:OFD>";
    bench::AddPart(zip, "OFD.xml", bench::MakePart(ofd, CA_ZIP_DEFLATE));
    std::string document = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document xmlns:ofd=\"") +
                           kNamespace + "\"><ofd:CommonData><ofd:MaxUnitID>" + std::to_string(kPages + 1) +
                           "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
                           "</ofd:PageArea></ofd:CommonData><ofd:Pages>";
    for (int i = 0; i < kPages; ++i)
      document += "<ofd:Page ID=\"" + std::to_string(i + 1) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
                  "/Content.xml\"/>";
    document += "</ofd:Pages></ofd:Document>";
    bench::AddPart(zip, "Doc_0/Document.xml", bench::MakePart(document, CA_ZIP_DEFLATE));
    std::vector<bench::StoredPart> contents;
    for (int k = 0; k < kContentKinds; ++k) contents.push_back(bench::MakePart(ContentPart(k), CA_ZIP_DEFLATE));
    for (int i = 0; i < kPages; ++i) bench::AddPart(zip, PageName(i), contents[i % kContentKinds]);
    // The second argument estimates the total from the first kind's deflated size alone, leaving
    // out entry names and headers.
    std::vector<uint8_t> out = bench::ZipBytes(zip, size_t(kPages) * contents[0].bytes.size());
    zip->Release();
    // Goes to stderr, so it stays out of the benchmark report on stdout.
    std::fprintf(stderr, "package: %d pages, %.1f MB, content part %zu bytes (%zu deflated)\n", kPages,
                 double(out.size()) / 1e6, contents[0].length, contents[0].bytes.size());
    return out;
  }();
  return bytes;
}

// The floor: each content part found by name and its first 100 KB inflated.
size_t InflatePrefixes(ICA_Zip* zip, std::vector<char>& buffer) {
  size_t total = 0;
  for (int i = 0; i < kPages; ++i) {
    ICA_ZipEntry* entry = zip->GetEntry(PageName(i).c_str());
    ICA_StreamReader* reader = entry ? entry->GetDataReader() : nullptr;
    if (!reader) continue;
    total += reader->ReadBlock(buffer.data(), kPrefix);
    reader->Release();
  }
  return total;
}

// What the library does: every page loaded (stage one) and deleted.
float LoadPages(COFD_Document* document) {
  // Width and rotation are summed so that values read from the loaded Area are used and the loads
  // have a visible result.
  float sum = 0;
  for (int i = 0; i < document->GetPageCount(); ++i) {
    COFD_Page* page = document->LoadPage(i);
    if (!page) continue;
    sum += page->GetPageWidth() + float(page->GetPageRotation());
    delete page;
  }
  return sum;
}

void BM_LoadPagesOverPrefix(benchmark::State& state) {
  using bench::Clock;
  const std::vector<uint8_t>& bytes = PackageBytes();
  COFD_Package package;
  if (package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) {
    state.SkipWithError("the generated package does not open");
    return;
  }
  COFD_Document* document = package.LoadDocument(0, -1);
  // A short page count would set fewer loads against the full 10,000 prefixes, so the ratio is
  // only taken when the counts agree.
  if (!document || document->GetPageCount() != kPages) {
    state.SkipWithError("the generated document does not load");
    delete document;
    return;
  }
  // Allocated once, outside the timed loop, and overwritten by each read.
  std::vector<char> buffer(kPrefix);
  double loadSeconds = 0;
  double prefixSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(InflatePrefixes(package.GetZip(), buffer));
    Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(LoadPages(document));
    Clock::time_point end = Clock::now();
    prefixSeconds += bench::SecondsBetween(start, middle);
    loadSeconds += bench::SecondsBetween(middle, end);
  }
  // Three iterations make 30,000 page loads, so the per-page counters divide the summed seconds by
  // that and scale to microseconds.
  double pages = double(state.iterations()) * kPages;
  state.counters["pages"] = kPages;
  state.counters["load_us/page"] = loadSeconds / pages * 1e6;
  state.counters["prefix_us/page"] = prefixSeconds / pages * 1e6;
  state.counters["load/prefix"] = loadSeconds / prefixSeconds;
  delete document;
}

BENCHMARK(BM_LoadPagesOverPrefix)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

BENCHMARK_MAIN();
