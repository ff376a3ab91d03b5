// Open -> SaveAs of a large generated package (thousands of parts, hundreds
// of MB of stored and deflated entries) beside a plain copy of the same file.
// Unchanged entries are copied raw, so the save should cost about a copy;
// the counter ratio_vs_copy reports how close it is. The in-place Save after
// one small change is timed too.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ofdkit/base/CA_Util.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int kStoredParts = 1500;
const size_t kStoredSize = 128 << 10;
const int kDeflatedParts = 2500;
const size_t kDeflatedSize = 96 << 10;
const int kVariants = 16;

struct Fixture {
  fs::path dir;
  std::string source;
  uint64_t bytes = 0;
  double copySeconds = 0;
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t Crc(const std::string& data) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

ICA_ZipEntry* NewEntry(const std::string& name, int method) {
  ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
  entry->SetMethod(method);
  entry->SetName(name.c_str());
  return entry;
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
  std::vector<std::string> stored(kVariants), text(kVariants), deflated(kVariants);
  const char* words[] = {"<ofd:TextObject ", "ID=\"", "Boundary=\"", "0 0 210 297", "\"/>", "<ofd:TextCode>",
                         "</ofd:TextCode>", "X=\"", "Y=\"", "DeltaX=\"", "g 12 3.5", "\n"};
  for (int v = 0; v < kVariants; ++v) {
    stored[v].resize(kStoredSize);
    for (char& c : stored[v]) c = char(random());
    while (text[v].size() < kDeflatedSize) {
      text[v] += words[random() % 12];
      text[v] += std::to_string(random() % 100000);
    }
    text[v].resize(kDeflatedSize);
    deflated[v] = RawDeflate(text[v]);
  }

  ICA_StreamWriter* writer = ICA_StreamWriter::CreateFileStreamWriter(f.source.c_str());
  ICA_ZipCreator* creator = CCA_ZipFactory().CreateZipCreator(writer);
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  std::string ofd =
      "<?xml version=\"1.0\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" DocType=\"OFD\" Version=\"1.0\">"
      "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  ICA_ZipEntry* entry = NewEntry("OFD.xml", CA_ZIP_DEFLATE);
  std::string ofdDeflated = RawDeflate(ofd);
  entry->SetRawData(reinterpret_cast<const uint8_t*>(ofdDeflated.data()), ofdDeflated.size(), Crc(ofd), ofd.size());
  zip->AddEntry(entry);
  for (int i = 0; i < kStoredParts; ++i) {
    const std::string& data = stored[i % kVariants];
    entry = NewEntry("Doc_0/Res/image_" + std::to_string(i) + ".bin", CA_ZIP_STORED);
    entry->SetRawData(reinterpret_cast<const uint8_t*>(data.data()), data.size(), Crc(data), data.size());
    zip->AddEntry(entry);
  }
  for (int i = 0; i < kDeflatedParts; ++i) {
    int v = i % kVariants;
    entry = NewEntry("Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml", CA_ZIP_DEFLATE);
    entry->SetRawData(reinterpret_cast<const uint8_t*>(deflated[v].data()), deflated[v].size(), Crc(text[v]),
                      text[v].size());
    zip->AddEntry(entry);
  }
  bool ok = creator->WriteZip(zip, nullptr, 0, 0) && creator->Finish();
  creator->Release();
  zip->Release();
  writer->Release();
  f.bytes = ok ? fs::file_size(f.source, ec) : 0;
  return ok && f.bytes > 0;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_PlainFileCopy(benchmark::State& state) {
  Fixture& f = GetFixture();
  std::string target = (f.dir / "copy.ofd").string();
  double total = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (!CA_CopyFile(f.source.c_str(), target.c_str())) state.SkipWithError("copy failed");
    total += Seconds(start);
  }
  f.copySeconds = total / double(state.iterations());
  state.SetBytesProcessed(int64_t(f.bytes) * int64_t(state.iterations()));
  state.counters["file_MB"] = double(f.bytes) / 1e6;
}
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpenSaveAs(benchmark::State& state) {
  Fixture& f = GetFixture();
  CCA_WString target = CCA_WString::FromUTF8((f.dir / "saved.ofd").string().c_str());
  double total = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    COFD_Package package;
    if (package.LoadFromFile(f.source.c_str(), "", 0) != 0 || package.SaveAs(target.c_str()) != 1)
      state.SkipWithError("open or SaveAs failed");
    total += Seconds(start);
  }
  state.SetBytesProcessed(int64_t(f.bytes) * int64_t(state.iterations()));
  state.counters["parts"] = double(1 + kStoredParts + kDeflatedParts);
  if (f.copySeconds > 0) state.counters["ratio_vs_copy"] = total / double(state.iterations()) / f.copySeconds;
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
  double total = 0;
  int round = 0;
  for (auto _ : state) {
    std::string text = "<changed n=\"" + std::to_string(round++) + "\"/>";
    ICA_StreamReader* reader =
        ICA_StreamReader::CreateMemoryStreamReader(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    package.SetRawStream(nullptr, "/Doc_0/Changed.xml", reader, 0, 0, 0, CA_ZIP_DEFLATE);
    reader->Release();
    Clock::time_point start = Clock::now();
    if (package.Save() != 1) state.SkipWithError("Save failed");
    total += Seconds(start);
  }
  state.SetBytesProcessed(int64_t(f.bytes) * int64_t(state.iterations()));
  if (f.copySeconds > 0) state.counters["ratio_vs_copy"] = total / double(state.iterations()) / f.copySeconds;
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
