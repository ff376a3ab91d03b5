// XML parsing: our DOM build beside a bare expat parse (no handlers) of the
// same bytes, over every XML part of the real-file corpus and over generated
// content parts. The target is a DOM build within 1.5 times the bare parse
// (the dom/expat counter).
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"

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

// A set of XML parts parsed together in each iteration.
struct Sample {
  std::string name;
  std::vector<std::string> parts;
  size_t bytes = 0;
};

// The XML parts of every corpus file, read through the library's zip layer.
Sample CorpusParts() {
  Sample sample{"corpus_parts", {}, 0};
  CCA_ZipFactory factory;
  for (const bench::CorpusFile& file : bench::CorpusFiles()) {
    ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(file.bytes.data(), file.bytes.size());
    ICA_ZipParser* parser = stream ? factory.CreateZipParser() : nullptr;
    if (parser && parser->Parse(stream) == 0) {
      ICA_Zip* zip = parser->GetZip();
      for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
        std::string lower = name.ToStdString();
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (!entry || entry->IsExcluded() || lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".xml") != 0)
          continue;
        if (ICA_StreamReader* reader = entry->GetDataReader()) {
          if (const uint8_t* data = reader->GetData())
            sample.parts.emplace_back(reinterpret_cast<const char*>(data), (size_t)reader->GetSize());
          reader->Release();
        }
      }
    }
    if (parser) parser->Release();
    if (stream) stream->Release();
  }
  for (const std::string& part : sample.parts) sample.bytes += part.size();
  return sample;
}

Sample Generated(const char* name, size_t bytes) {
  Sample sample{name, {MakeContentPart(bytes)}, 0};
  sample.bytes = sample.parts[0].size();
  return sample;
}

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> all;
    Sample corpus = CorpusParts();
    if (!corpus.parts.empty()) all.push_back(std::move(corpus));
    all.push_back(Generated("content_4KB", 4 << 10));
    all.push_back(Generated("content_100KB", 100 << 10));
    all.push_back(Generated("content_10MB", 10 << 20));
    return all;
  }();
  return samples;
}

bool BareExpat(const Sample& sample) {
  bool ok = true;
  for (const std::string& part : sample.parts) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    ok = XML_Parse(parser, part.data(), (int)part.size(), XML_TRUE) == XML_STATUS_OK && ok;
    XML_ParserFree(parser);
  }
  return ok;
}

// Builds each part's DOM; the documents are released outside the timing.
bool DOMBuild(CCA_XMLFactory& factory, const Sample& sample, std::vector<ICA_XMLDoc*>& docs) {
  bool ok = true;
  for (const std::string& part : sample.parts) {
    ICA_XMLDoc* doc = factory.ParseXMLDoc(part.data(), part.size());
    ok = ok && doc;
    docs.push_back(doc);
  }
  return ok;
}

void ReleaseAll(std::vector<ICA_XMLDoc*>& docs) {
  for (ICA_XMLDoc* doc : docs)
    if (doc) doc->Release();
  docs.clear();
}

// Both in one run, alternating on the same bytes, with each one's speed and
// the ratio of their times as counters.
void BM_DOMOverExpat(benchmark::State& state, const Sample* sample) {
  using bench::Clock;
  CCA_XMLFactory factory;
  std::vector<ICA_XMLDoc*> docs;
  double expatSeconds = 0;
  double domSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(BareExpat(*sample));
    Clock::time_point middle = Clock::now();
    bool ok = DOMBuild(factory, *sample, docs);
    Clock::time_point end = Clock::now();
    ReleaseAll(docs);
    if (!ok) {
      state.SkipWithError("parse failed");
      break;
    }
    expatSeconds += bench::SecondsBetween(start, middle);
    domSeconds += bench::SecondsBetween(middle, end);
  }
  double megabytes = (double)state.iterations() * (double)sample->bytes / 1e6;
  state.counters["parts"] = (double)sample->parts.size();
  state.counters["expat_MB/s"] = megabytes / expatSeconds;
  state.counters["dom_MB/s"] = megabytes / domSeconds;
  state.counters["dom/expat"] = domSeconds / expatSeconds;
}

void Register() {
  for (const Sample& sample : Samples())
    benchmark::RegisterBenchmark(("DOMOverExpat/" + sample.name).c_str(), BM_DOMOverExpat, &sample);
}

}  // namespace

int main(int argc, char** argv) { return bench::RunRegistered(argc, argv, Register); }
