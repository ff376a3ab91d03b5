// XML parsing: our DOM build beside a bare expat parse (no handlers) of the
// same bytes. The target is a DOM build within 1.5 times the bare parse.
#include <expat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ofdkit/base/CCA_XMLFactory.h"

namespace {

// A page content part of the usual shape, about `bytes` long.
std::string MakeContentPart(size_t bytes) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
      "  <ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>\n"
      "  <ofd:Content>\n    <ofd:Layer ID=\"2\" DrawParam=\"4\">\n";
  unsigned id = 10;
  char line[512];
  while (text.size() < bytes) {
    std::snprintf(line, sizeof line,
                  "      <ofd:TextObject ID=\"%u\" Boundary=\"%u.5 %u.25 80.125 4.5\" Font=\"5\" Size=\"3.175\">\n"
                  "        <ofd:FillColor Value=\"0 0 0\"/>\n"
                  "        <ofd:TextCode X=\"0\" Y=\"3.4\" DeltaX=\"g 11 3.175\">\xE5\x8F\x91\xE7\xA5\xA8 "
                  "Invoice &amp; No. %u</ofd:TextCode>\n"
                  "      </ofd:TextObject>\n"
                  "      <ofd:PathObject ID=\"%u\" Boundary=\"10 %u 190 0.5\" LineWidth=\"0.353\">\n"
                  "        <ofd:StrokeColor Value=\"128 128 128\"/>\n"
                  "        <ofd:AbbreviatedData>M 0 0 L 190 0 L 190 0.5 C</ofd:AbbreviatedData>\n"
                  "      </ofd:PathObject>\n",
                  id, id % 200, id % 280, id, id + 1, id % 280);
    text += line;
    id += 2;
  }
  text += "    </ofd:Layer>\n  </ofd:Content>\n</ofd:Page>\n";
  return text;
}

struct Sample {
  std::string name;
  std::string bytes;
};

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"content_4KB", MakeContentPart(4 << 10)},
      {"content_100KB", MakeContentPart(100 << 10)},
      {"content_10MB", MakeContentPart(10 << 20)},
  };
  return samples;
}

bool BareExpat(const std::string& bytes) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  bool ok = XML_Parse(parser, bytes.data(), (int)bytes.size(), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

void BM_BareExpat(benchmark::State& state, const Sample* sample) {
  for (auto _ : state) benchmark::DoNotOptimize(BareExpat(sample->bytes));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sample->bytes.size());
}

void BM_DOMBuild(benchmark::State& state, const Sample* sample) {
  CCA_XMLFactory factory;
  for (auto _ : state) {
    ICA_XMLDoc* doc = factory.ParseXMLDoc(sample->bytes.data(), sample->bytes.size());
    if (!doc) {
      state.SkipWithError("parse failed");
      break;
    }
    state.PauseTiming();
    doc->Release();
    state.ResumeTiming();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)sample->bytes.size());
}

// Both in one run, alternating, with the ratio of their times as a counter.
void BM_DOMOverExpat(benchmark::State& state, const Sample* sample) {
  using Clock = std::chrono::steady_clock;
  CCA_XMLFactory factory;
  double expatSeconds = 0;
  double domSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(BareExpat(sample->bytes));
    Clock::time_point middle = Clock::now();
    ICA_XMLDoc* doc = factory.ParseXMLDoc(sample->bytes.data(), sample->bytes.size());
    Clock::time_point end = Clock::now();
    if (!doc) {
      state.SkipWithError("parse failed");
      break;
    }
    doc->Release();
    expatSeconds += std::chrono::duration<double>(middle - start).count();
    domSeconds += std::chrono::duration<double>(end - middle).count();
  }
  double megabytes = (double)state.iterations() * (double)sample->bytes.size() / 1e6;
  state.counters["expat_MB/s"] = megabytes / expatSeconds;
  state.counters["dom_MB/s"] = megabytes / domSeconds;
  state.counters["dom/expat"] = domSeconds / expatSeconds;
}

void Register() {
  for (const Sample& sample : Samples()) {
    benchmark::RegisterBenchmark(("BareExpat/" + sample.name).c_str(), BM_BareExpat, &sample);
    benchmark::RegisterBenchmark(("DOMBuild/" + sample.name).c_str(), BM_DOMBuild, &sample);
    benchmark::RegisterBenchmark(("DOMOverExpat/" + sample.name).c_str(), BM_DOMOverExpat, &sample);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
