// Loading hostile files whose lists name one part thousands of times (the
// recipes of tests/support/HostileLists.h) at 1000, 2000, 4000 and 8000
// references, beside the floor: the same file without those references, timed
// in the same iteration. Counters: us/ref, the load time above the floor per
// reference, and peak_B/ref, the peak heap above the floor's per reference,
// should stay flat within 2x from 1000 to 8000 references (loading stays
// linear); peak_MB, the heap a load holds at its peak, should stay below 50 at
// 8000; load/floor is the ratio of the two loads.
//
// The heap is counted by wrapping the C allocator of this program.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchHeap.h"
#include "BenchSupport.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "tests/support/HostileLists.h"

namespace {

using bench::Clock;
using hostile_lists::Recipe;

std::vector<uint8_t> PackageBytes(Recipe recipe, int references) {
  CCA_ZipFactory factory;
  ICA_Zip* zip = factory.CreateZip();
  for (const hostile_lists::Entry& entry : hostile_lists::Package(recipe, references))
    bench::AddPart(zip, entry.name, bench::MakePart(entry.data, CA_ZIP_DEFLATE));
  std::vector<uint8_t> bytes = bench::ZipBytes(zip);
  zip->Release();
  return bytes;
}

// Opens the package and loads its document as a host would; the pages.
int Load(const std::vector<uint8_t>& bytes) {
  COFD_Package package;
  if (package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return 0;
  std::unique_ptr<COFD_Document> document(package.LoadDocument(0, -1));
  return document ? document->GetPageCount() : 0;
}

// The heap a load holds at its peak, above what was in use before.
int64_t PeakOfLoad(const std::vector<uint8_t>& bytes) {
  int64_t before = bench::RestartHeapPeak();
  benchmark::DoNotOptimize(Load(bytes));
  return bench::g_HeapPeak.load() - before;
}

struct Case {
  Recipe recipe;
  int references;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> floor;
};

void BM_HostileLoad(benchmark::State& state, const Case* c) {
  double loadSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(Load(c->floor));
    Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(Load(c->bytes));
    Clock::time_point end = Clock::now();
    floorSeconds += bench::SecondsBetween(start, middle);
    loadSeconds += bench::SecondsBetween(middle, end);
  }
  double runs = double(state.iterations());
  double references = double(c->references);
  int64_t peak = PeakOfLoad(c->bytes);
  int64_t floorPeak = PeakOfLoad(c->floor);
  state.counters["refs"] = references;
  state.counters["file_KB"] = double(c->bytes.size()) / 1024;
  state.counters["load_us"] = loadSeconds / runs * 1e6;
  state.counters["floor_us"] = floorSeconds / runs * 1e6;
  state.counters["load/floor"] = loadSeconds / floorSeconds;
  state.counters["us/ref"] = (loadSeconds - floorSeconds) / runs * 1e6 / references;
  state.counters["peak_MB"] = double(peak) / (1 << 20);
  state.counters["peak_B/ref"] = double(peak - floorPeak) / references;
}

void Register() {
  static std::vector<std::unique_ptr<Case>> cases;
  for (Recipe recipe :
       {Recipe::SignaturesNamingTheList, Recipe::VersionsNamingOFDXml, Recipe::PublicResNamingDocumentXml}) {
    std::vector<uint8_t> floor = PackageBytes(recipe, 0);
    for (int references : {1000, 2000, 4000, 8000}) {
      cases.emplace_back(new Case{recipe, references, PackageBytes(recipe, references), floor});
      std::string name =
          std::string("HostileLoad/") + hostile_lists::RecipeName(recipe) + "/" + std::to_string(references);
      benchmark::RegisterBenchmark(name.c_str(), BM_HostileLoad, cases.back().get())->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunRegistered(argc, argv, Register); }
