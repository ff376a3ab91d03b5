// Inflating the corpus through the zip entries, beside raw zlib and raw
// libdeflate on the very same compressed streams; prefix reads of a large
// part; and the two deflate compressors the entries could use.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "base/zip/CA_ZipInternal.h"

namespace {

using bench::Clock;
using bench::SecondsBetween;

// One entry's raw deflate bytes, with the inflated length taken from the zip because the raw
// decoders need an output size beforehand.
struct Stream {
  std::vector<uint8_t> compressed;
  size_t length;
};

// The reader and parser stay open after loading, since InflateEntries goes on reading through the
// entries.
struct Package {
  ICA_StreamReader* reader = nullptr;
  ICA_ZipParser* parser = nullptr;
  std::vector<ICA_ZipEntry*> entries;  // deflated entries
};

// Streams and plain run in parallel: plain[i] is the output buffer for streams[i]. The total
// length is the sum of the streams' inflated lengths and is what every inflating pass is checked
// against.
struct Corpus {
  std::vector<Package> packages;
  std::vector<Stream> streams;
  std::vector<std::vector<uint8_t>> plain;
  size_t totalLength = 0;
};

// The static is filled on the first call and then shared by the benchmarks, which call this before
// their loops, so loading is never timed.
Corpus& LoadCorpus() {
  static Corpus corpus = [] {
    Corpus c;
    const std::vector<bench::CorpusFile>& files = bench::CorpusFiles();
    // Sized once up front, so the reference to a package stays valid while it is filled. A file
    // that does not parse keeps its slot with no entries.
    c.packages.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      Package& p = c.packages[i];
      const std::vector<uint8_t>& bytes = files[i].bytes;
      p.reader = ICA_StreamReader::CreateMemoryStreamReader(bytes.data(), bytes.size());
      p.parser = CCA_ZipFactory().CreateZipParser();
      if (p.parser->Parse(p.reader) != 0) continue;
      ICA_Zip* zip = p.parser->GetZip();
      __CA_POSITION* position = zip->GetStartPosition();
      while (position) {
        CCA_String name;
        ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
        // Only deflated entries are kept, since the raw decoders could not read any other method.
        if (entry->IsExcluded() || entry->GetMethod() != CA_ZIP_DEFLATE) continue;
        // The entry's own byte range in the file, as the creator would copy it.
        CA_ZipWriteSource source;
        // Skipping here, before either list grows, keeps the entries and the raw streams covering
        // the same parts; otherwise the totals would differ.
        if (!static_cast<CCA_ZipEntryImpl*>(entry)->PrepareWrite(source) || !source.stream) continue;
        Stream s;
        // The offset counts from the start of the file: offset 100 with a compressed size of 40
        // copies bytes 100 to 139.
        s.compressed.assign(bytes.begin() + source.offset, bytes.begin() + source.offset + (long)source.compressedSize);
        s.length = (size_t)source.length;
        c.streams.push_back(std::move(s));
        p.entries.push_back(entry);
        c.totalLength += (size_t)source.length;
      }
    }
    // Inflated here, outside any timing, to give BM_Compress its input.
    for (const Stream& s : c.streams) {
      std::vector<uint8_t> out(s.length);
      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      libdeflate_deflate_decompress(d, s.compressed.data(), s.compressed.size(), out.data(), out.size(), nullptr);
      libdeflate_free_decompressor(d);
      c.plain.push_back(std::move(out));
    }
    return c;
  }();
  return corpus;
}

// Opens a new data reader for each entry and asks for the whole part. An entry that yields no data
// adds nothing, so the total falls short and BM_InflateCorpus reports it.
size_t InflateEntries(const Corpus& c) {
  size_t total = 0;
  for (const Package& p : c.packages)
    for (ICA_ZipEntry* entry : p.entries) {
      ICA_StreamReader* reader = entry->GetDataReader();
      if (reader && reader->GetData()) total += (size_t)reader->GetSize();
      if (reader) reader->Release();
    }
  return total;
}

size_t InflateZlib(const Corpus& c, std::vector<uint8_t>& out) {
  size_t total = 0;
  for (const Stream& s : c.streams) {
    // The scratch buffer only ever grows, so once it has reached the longest stream no pass pays
    // for allocating it again.
    out.resize(std::max(out.size(), s.length));
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header or trailer, which is how zip
    // stores its entries.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = const_cast<Bytef*>(s.compressed.data());
    z.avail_in = (uInt)s.compressed.size();
    z.next_out = out.data();
    // The limit is this stream's length, not the buffer's size, which may be larger after an
    // earlier stream.
    z.avail_out = (uInt)s.length;
    // Z_STREAM_END from this single call means the whole stream was inflated; any other result
    // leaves the total short.
    if (inflate(&z, Z_FINISH) == Z_STREAM_END) total += z.total_out;
    inflateEnd(&z);
  }
  return total;
}

size_t InflateLibdeflate(const Corpus& c, std::vector<uint8_t>& out) {
  size_t total = 0;
  // One decompressor serves all the streams, whereas the zlib pass sets up and ends its state for
  // each one.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (const Stream& s : c.streams) {
    out.resize(std::max(out.size(), s.length));
    // With a null actual-size pointer libdeflate succeeds only if the output fills exactly
    // s.length bytes, so adding s.length on success is exact.
    if (libdeflate_deflate_decompress(d, s.compressed.data(), s.compressed.size(), out.data(), s.length, nullptr) ==
        LIBDEFLATE_SUCCESS)
      total += s.length;
  }
  libdeflate_free_decompressor(d);
  return total;
}

// Decimal megabytes: 50,000,000 bytes in 0.5 s give 100. Zero seconds give 0 instead of a division
// by zero.
double MBps(size_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

// All three in one run, each timed on its own, so the counters compare them
// under the same conditions.
void BM_InflateCorpus(benchmark::State& state) {
  Corpus& c = LoadCorpus();
  if (c.streams.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  std::vector<uint8_t> scratch;
  double ours = 0, zlib = 0, libdeflate = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    size_t a = InflateEntries(c);
    auto t1 = Clock::now();
    size_t b = InflateZlib(c, scratch);
    auto t2 = Clock::now();
    size_t d = InflateLibdeflate(c, scratch);
    auto t3 = Clock::now();
    if (a != c.totalLength || b != c.totalLength || d != c.totalLength) state.SkipWithError("inflate failed");
    ours += SecondsBetween(t0, t1);
    zlib += SecondsBetween(t1, t2);
    libdeflate += SecondsBetween(t2, t3);
    bytes += c.totalLength;
  }
  // These are times, so the smaller is the faster. A ratio of 1.2 means that the entries took 20%
  // longer than the better raw decoder.
  double fastest = std::min(zlib, libdeflate);
  state.counters["entries_MBps"] = MBps(bytes, ours);
  state.counters["zlib_MBps"] = MBps(bytes, zlib);
  state.counters["libdeflate_MBps"] = MBps(bytes, libdeflate);
  state.counters["entries_vs_fastest_raw"] = fastest > 0 ? ours / fastest : 0;
  state.counters["streams"] = (double)c.streams.size();
  state.counters["inflated_MB"] = c.totalLength / 1e6;
}
BENCHMARK(BM_InflateCorpus)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A 10 MB content part in a zip, read whole or only its first 100 KB (what
// page loading scans).
struct BigPart {
  // The reader is created over this vector's bytes. Returning the part by value moves the vector
  // at most, which hands its heap buffer on at the same address.
  std::vector<uint8_t> zip;
  ICA_StreamReader* reader = nullptr;
  ICA_ZipParser* parser = nullptr;
  ICA_ZipEntry* entry = nullptr;
};

BigPart& LoadBigPart() {
  static BigPart part = [] {
    BigPart p;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">";
    uint32_t x = 1;
    while (text.size() < (10u << 20)) {
      // A fixed seed and wrapping 32-bit arithmetic give the same text on every run, with numbers
      // varied enough to keep it from being one repeated element. The first step turns 1 into
      // 1103527590, which gives ID 27590 and a Boundary starting with 194.
      x = x * 1103515245u + 12345u;
      text += "<ofd:TextObject ID=\"" + std::to_string(x % 100000) + "\" Boundary=\"" + std::to_string((x >> 8) % 210) +
              " 20 40 5\"><ofd:TextCode X=\"0\" Y=\"4\">" + std::to_string(x) + "</ofd:TextCode></ofd:TextObject>";
    }
    // Cuts to exactly 10,485,760 bytes, possibly inside an element. That does no harm, as the text
    // is only compressed and inflated here, not parsed as XML.
    text.resize(10u << 20);
    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
    entry->SetName("Doc_0/Pages/Page_0/Content.xml");
    ICA_StreamReader* data = ICA_StreamReader::CreateMemoryStreamReader((const uint8_t*)text.data(), text.size());
    entry->SetData(data, 0);
    data->Release();
    zip->AddEntry(entry);
    // The package is written to bytes and parsed again, so the entry measured is one read from a
    // zip and not the one built above.
    p.zip = bench::ZipBytes(zip);
    zip->Release();
    p.reader = ICA_StreamReader::CreateMemoryStreamReader(p.zip.data(), p.zip.size());
    p.parser = CCA_ZipFactory().CreateZipParser();
    p.parser->Parse(p.reader);
    p.entry = p.parser->GetZip()->GetEntry("Doc_0/Pages/Page_0/Content.xml");
    return p;
  }();
  return part;
}

// Returns the seconds taken to open a reader, read and release it. A prefix of 0 means the whole
// part; otherwise only that many bytes are asked for. DoNotOptimize keeps the compiler from
// dropping the unused results.
double ReadPart(ICA_ZipEntry* entry, size_t prefix, std::vector<uint8_t>& buffer) {
  auto t0 = Clock::now();
  ICA_StreamReader* reader = entry->GetDataReader();
  if (prefix) {
    buffer.resize(prefix);
    benchmark::DoNotOptimize(reader->ReadBlock(buffer.data(), prefix));
  } else {
    benchmark::DoNotOptimize(reader->GetData());
  }
  reader->Release();
  return SecondsBetween(t0, Clock::now());
}

void BM_Prefix100KOf10MB(benchmark::State& state) {
  BigPart& p = LoadBigPart();
  std::vector<uint8_t> buffer;
  double prefix = 0, whole = 0;
  for (auto _ : state) {
    // 102400 is 100 * 1024 bytes. Both reads happen in every iteration, so the ratio compares them
    // under the same conditions.
    prefix += ReadPart(p.entry, 102400, buffer);
    whole += ReadPart(p.entry, 0, buffer);
  }
  state.counters["prefix_ms"] = prefix * 1e3 / (double)state.iterations();
  state.counters["whole_ms"] = whole * 1e3 / (double)state.iterations();
  state.counters["prefix_vs_whole"] = whole > 0 ? prefix / whole : 0;
  state.counters["compressed_MB"] = p.entry->GetCompressedLength() / 1e6;
}
BENCHMARK(BM_Prefix100KOf10MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two compressors at level 6 over the corpus's inflated parts.
void BM_Compress(benchmark::State& state) {
  Corpus& c = LoadCorpus();
  double zlibTime = 0, libdeflateTime = 0;
  size_t zlibOut = 0, libdeflateOut = 0, bytes = 0;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const auto& plain : c.plain) {
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      // The bound depends on the settings just given to deflateInit2, so it comes after that call.
      // With this much room a single deflate call with Z_FINISH can complete the stream.
      out.resize(deflateBound(&z, (uLong)plain.size()));
      z.next_in = const_cast<Bytef*>(plain.data());
      z.avail_in = (uInt)plain.size();
      z.next_out = out.data();
      z.avail_out = (uInt)out.size();
      deflate(&z, Z_FINISH);
      zlibOut += z.total_out;
      deflateEnd(&z);
    }
    auto t1 = Clock::now();
    for (const auto& plain : c.plain) {
      // A new buffer for each part, so its allocation counts in this time, while the zlib loop
      // reuses one vector.
      CA_ZipBuffer compressed;
      CA_FlateCompress(plain.data(), plain.size(), compressed);
      libdeflateOut += compressed.Size();
    }
    auto t2 = Clock::now();
    zlibTime += SecondsBetween(t0, t1);
    libdeflateTime += SecondsBetween(t1, t2);
    bytes += c.totalLength;
  }
  state.counters["zlib6_MBps"] = MBps(bytes, zlibTime);
  state.counters["libdeflate6_MBps"] = MBps(bytes, libdeflateTime);
  // Input over output, so higher means smaller files: 4 MB packed into 1 MB gives 4. Both sums
  // grow with each iteration, so the number of iterations cancels out.
  state.counters["zlib6_ratio"] = zlibOut ? (double)bytes / (double)zlibOut : 0;
  state.counters["libdeflate6_ratio"] = libdeflateOut ? (double)bytes / (double)libdeflateOut : 0;
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
