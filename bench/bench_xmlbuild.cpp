// Building XML through the element API: a content-like tree of 100,000
// elements made with the element helpers in a new document, written and
// released, beside the floor of the same tree parsed from its text, written
// and released. build/parse is the ratio of the whole; release/parsed that of
// releasing alone.
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "foundation/OFD_XMLHelpers.h"
#include "ofdkit/base/CA_Defines.h"
#include "ofdkit/base/CCA_XMLFactory.h"

namespace {

// The layer holds 25,000 objects of four elements each; Page, Content and Layer bring the tree to
// 100,003, the figure the "elements" counter reports.
constexpr int kObjects = 25000;

// Four elements an object: TextObject, FillColor, TextCode, and a CGTransform.
ICA_XMLDoc* Build(CCA_XMLFactory& factory) {
  ICA_XMLDoc* doc = factory.CreateXMLDoc();
  doc->SetRoot(factory.CreateXMLNode("Page", OFD_NAMESPACE_URI, "ofd"));
  ICA_XMLNode* layer = OFD_AppendElement(OFD_AppendElement(doc->GetRoot(), "Content"), "Layer");
  layer->SetAttrInteger("ID", 2);
  for (int i = 0; i < kObjects; ++i) {
    ICA_XMLNode* object = OFD_AppendElement(layer, "TextObject");
    object->SetAttrInteger("ID", 10 + i);
    object->SetAttrValue("Boundary", "10.5 20.25 80.125 4.5");
    object->SetAttrInteger("Font", 5);
    object->SetAttrValue("Size", "3.175");
    OFD_AppendElement(object, "FillColor")->SetAttrValue("Value", "0 0 0");
    ICA_XMLNode* code = OFD_AppendElement(object, "TextCode");
    code->SetAttrValue("X", "0");
    code->SetAttrValue("Y", "3.4");
    code->SetText("Invoice No. 12345");
    OFD_AppendElement(object, "CGTransform")->SetAttrValue("CodePosition", "0");
  }
  return doc;
}

// Returns the size written, or 0 when the writer fails. Clearing first lets the callers reuse one
// buffer and keeps the size that of this document alone. The cast is unchecked, so the document
// has to be a CCA_XMLDocument.
size_t Write(ICA_XMLDoc* doc, CCA_XMLBuffer& out) {
  out.Clear();
  return CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out) ? out.Size() : 0;
}

void BM_BuildOverParse(benchmark::State& state) {
  using bench::Clock;
  CCA_XMLFactory factory;
  CCA_XMLBuffer text;
  {
    ICA_XMLDoc* doc = Build(factory);
    Write(doc, text);
    doc->Release();
  }
  // The text to parse is what Build itself writes, so both sides handle the same tree and must
  // write the same number of bytes. The copy keeps it apart from the buffer that each iteration
  // overwrites.
  const std::string part(text.Data(), text.Size());
  CCA_XMLBuffer out;
  double buildSeconds = 0, parseSeconds = 0, builtRelease = 0, parsedRelease = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    ICA_XMLDoc* parsed = factory.ParseXMLDoc(part.data(), part.size());
    size_t parsedSize = Write(parsed, out);
    Clock::time_point t1 = Clock::now();
    parsed->Release();
    Clock::time_point t2 = Clock::now();
    ICA_XMLDoc* built = Build(factory);
    size_t builtSize = Write(built, out);
    Clock::time_point t3 = Clock::now();
    built->Release();
    Clock::time_point t4 = Clock::now();
    // Checked after the last clock reading, so it costs neither side any time. Sizes are compared,
    // not bytes; a failed write counts as size 0.
    if (builtSize != parsedSize || builtSize != part.size()) {
      state.SkipWithError("the built tree does not write as its text");
      break;
    }
    // The spans overlap: t0 to t2 is parse, write and release, and t1 to t2 is its release alone.
    // If those take 30 ms and 5 ms, parse_ms gains 30 and the release sum 5, so the release is
    // inside both figures.
    parseSeconds += bench::SecondsBetween(t0, t2);
    parsedRelease += bench::SecondsBetween(t1, t2);
    buildSeconds += bench::SecondsBetween(t2, t4);
    builtRelease += bench::SecondsBetween(t3, t4);
  }
  const double runs = double(state.iterations());
  state.counters["elements"] = kObjects * 4 + 3;
  state.counters["build_ms"] = buildSeconds / runs * 1e3;
  state.counters["parse_ms"] = parseSeconds / runs * 1e3;
  state.counters["build/parse"] = buildSeconds / parseSeconds;
  state.counters["release/parsed"] = builtRelease / parsedRelease;
}

BENCHMARK(BM_BuildOverParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
