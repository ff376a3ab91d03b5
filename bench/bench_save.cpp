// Open -> SaveAs of a large generated package (thousands of parts, hundreds
// of MB of stored and deflated entries) beside a plain copy of the same file,
// timed in the same iteration. Unchanged entries are copied raw, so the save
// should cost about a copy; the counter ratio_vs_copy reports how close it
// is. The in-place Save after one small change is timed the same way.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

const int kStoredParts = 1500;
const size_t kStoredSize = 128 << 10;
const int kDeflatedParts = 2500;
const size_t kDeflatedSize = 96 << 10;
const int kVariants = 16;

struct Fixture {
  fs::path dir;
  std::string source;
  uint64_t bytes = 0;
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

// Stored parts hold noise (images, fonts); deflated ones hold text that
// compresses to about a third. Deflated data is made once per variant.
bool Generate(Fixture& f) {
  std::error_code ec;
  f.dir = fs::temp_directory_path() / ("ofdkit-bench-save-" + std::to_string(::getpid()));
  fs::remove_all(f.dir, ec);
  if (!fs::create_directories(f.dir, ec)) return false;
  f.source = (f.dir / "large.ofd").string();

  std::mt19937 random(7);
  std::vector<bench::StoredPart> stored, deflated;
  const char* words[] = {"<ofd:TextObject ", "ID=\"", "Boundary=\"", "0 0 210 297", "\"/>", "<ofd:TextCode>",
                         "</ofd:TextCode>", "X=\"", "Y=\"", "DeltaX=\"", "g 12 3.5", "\n"};
  for (int v = 0; v < kVariants; ++v) {
    std::string noise(kStoredSize, '\0');
    for (char& c : noise) c = char(random());
    stored.push_back(bench::MakePart(noise, CA_ZIP_STORED));
    std::string text;
    while (text.size() < kDeflatedSize) {
      text += words[random() % 12];
      text += std::to_string(random() % 100000);
    }
    text.resize(kDeflatedSize);
    deflated.push_back(bench::MakePart(text, CA_ZIP_DEFLATE));
  }

  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  std::string ofd =
      "<?xml version=\"1.0\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" DocType=\"OFD\" Version=\"1.0\">"
      "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  bench::AddPart(zip, "OFD.xml", bench::MakePart(ofd, CA_ZIP_DEFLATE));
  for (int i = 0; i < kStoredParts; ++i)
    bench::AddPart(zip, "Doc_0/Res/image_" + std::to_string(i) + ".bin", stored[i % kVariants]);
  for (int i = 0; i < kDeflatedParts; ++i)
    bench::AddPart(zip, "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", deflated[i % kVariants]);
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateFileStreamWriter(f.source.c_str());
  bool ok = bench::WriteZip(zip, writer);
  if (writer) writer->Release();
  zip->Release();
  f.bytes = ok ? fs::file_size(f.source, ec) : 0;
  return ok && f.bytes > 0;
}

double Seconds(Clock::time_point start) { return bench::SecondsBetween(start, Clock::now()); }

// The floor: a plain copy of the source file, taken outside the benchmark's
// own timing.
double CopySeconds(benchmark::State& state, const Fixture& f) {
  state.PauseTiming();
  std::string target = (f.dir / "copy.ofd").string();
  Clock::time_point start = Clock::now();
  if (!CA_CopyFile(f.source.c_str(), target.c_str())) state.SkipWithError("copy failed");
  double seconds = Seconds(start);
  state.ResumeTiming();
  return seconds;
}

void ReportOverCopy(benchmark::State& state, const Fixture& f, double saveSeconds, double copySeconds) {
  double runs = double(state.iterations());
  state.SetBytesProcessed(int64_t(f.bytes) * int64_t(state.iterations()));
  state.counters["file_MB"] = double(f.bytes) / 1e6;
  state.counters["save_ms"] = saveSeconds / runs * 1e3;
  state.counters["copy_ms"] = copySeconds / runs * 1e3;
  if (copySeconds > 0) state.counters["ratio_vs_copy"] = saveSeconds / copySeconds;
}

void BM_OpenSaveAs(benchmark::State& state) {
  Fixture& f = GetFixture();
  CCA_WString target = CCA_WString::FromUTF8((f.dir / "saved.ofd").string().c_str());
  double save = 0, copy = 0;
  for (auto _ : state) {
    copy += CopySeconds(state, f);
    Clock::time_point start = Clock::now();
    COFD_Package package;
    if (package.LoadFromFile(f.source.c_str(), "", 0) != 0 || package.SaveAs(target.c_str()) != 1)
      state.SkipWithError("open or SaveAs failed");
    save += Seconds(start);
  }
  state.counters["parts"] = double(1 + kStoredParts + kDeflatedParts);
  ReportOverCopy(state, f, save, copy);
}
BENCHMARK(BM_OpenSaveAs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// In place after one small change: the package is larger than the in-memory
// limit, so the new zip goes straight to the file beside it.
void BM_SaveInPlace(benchmark::State& state) {
  Fixture& f = GetFixture();
  std::string path = (f.dir / "inplace.ofd").string();
  CA_CopyFile(f.source.c_str(), path.c_str());
  COFD_Package package;
  if (package.LoadFromFile(path.c_str(), "", 0) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  double save = 0, copy = 0;
  int round = 0;
  for (auto _ : state) {
    copy += CopySeconds(state, f);
    std::string text = "<changed n=\"" + std::to_string(round++) + "\"/>";
    ICA_StreamReader* reader =
        ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    package.SetRawStream(nullptr, "/Doc_0/Changed.xml", reader, 0, 0, 0, CA_ZIP_DEFLATE);
    reader->Release();
    Clock::time_point start = Clock::now();
    if (package.Save() != 1) state.SkipWithError("Save failed");
    save += Seconds(start);
  }
  ReportOverCopy(state, f, save, copy);
}
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = GetFixture();
  Clock::time_point start = Clock::now();
  if (!Generate(f)) {
    std::fprintf(stderr, "could not generate the package in %s\n", f.dir.string().c_str());
    return 1;
  }
  std::fprintf(stderr, "generated %s: %.1f MB, %d parts, in %.1f s\n", f.source.c_str(), double(f.bytes) / 1e6,
               1 + kStoredParts + kDeflatedParts, Seconds(start));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(f.dir, ec);
  return 0;
}
