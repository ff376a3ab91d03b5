// Actions: an Actions element of 100,000 actions of every kind parsed, read
// into a list, written back through the content writer and serialised, beside
// the floor of the same element parsed and serialised by the bare XML layer.
// The actions/floor counter is the ratio, whose target is 1.5 or less.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/xml/CCA_XMLBuffer.h"
#include "base/xml/CCA_XMLDocument.h"
#include "base/xml/CCA_XMLWriter.h"
#include "ofdkit/base/CA_Defines.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/content/COFD_ContentSerialize.h"

namespace {

constexpr int kActionCount = 100000;

// The element in the writer's own form, so that both sides serialise the same
// tree. Every kind in turn, a region on every fourth action.
std::string MakeActionsPart() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Actions xmlns:ofd=\"http://www.ofdspec.org/2016\">";
  char kind[256];
  for (int i = 0; i < kActionCount; ++i) {
    const unsigned id = 10 + (unsigned)i;
    switch (i % 10) {
      case 0:
        std::snprintf(kind, sizeof kind,
                      "<ofd:Goto><ofd:Dest Type=\"XYZ\" Left=\"%u.25\" Top=\"%u.5\" Zoom=\"1.5\" PageID=\"%u\"/>"
                      "</ofd:Goto>",
                      id % 210, id % 297, id);
        break;
      case 1: std::snprintf(kind, sizeof kind, "<ofd:URI URI=\"http://example.com/doc/%u?x=1&amp;y=2\"/>", id); break;
      case 2: std::snprintf(kind, sizeof kind, "<ofd:Sound ResourceID=\"%u\" Volume=\"80\" Repeat=\"true\"/>", id); break;
      case 3: std::snprintf(kind, sizeof kind, "<ofd:Movie ResourceID=\"%u\" Operator=\"Pause\"/>", id); break;
      case 4: std::snprintf(kind, sizeof kind, "<ofd:GotoA AttachID=\"%u\" NewWindow=\"true\"/>", id); break;
      case 5: std::snprintf(kind, sizeof kind, "<ofd:Script Type=\"JS\">open(%u);</ofd:Script>", id); break;
      case 6:
        std::snprintf(kind, sizeof kind, "<ofd:GoTo3DView ResourceID=\"%u\" Type=\"v\">view %u</ofd:GoTo3DView>", id,
                      id);
        break;
      case 7: std::snprintf(kind, sizeof kind, "<ofd:ResetForm/>"); break;
      case 8: std::snprintf(kind, sizeof kind, "<ofd:SubmitForm/>"); break;
      default: std::snprintf(kind, sizeof kind, "<ofd:GoToView ResourceID=\"%u\" Type=\"t\"/>", id); break;
    }
    text += i % 3 ? "<ofd:Action Event=\"CLICK\">" : "<ofd:Action Event=\"DO\">";
    if (i % 4 == 0)
      text +=
          "<ofd:Region><ofd:Area Start=\"0 0\"><ofd:Line Point1=\"20.5 0\"/><ofd:Line Point1=\"20.5 8.25\"/>"
          "<ofd:Line Point1=\"0 8.25\"/></ofd:Area></ofd:Region>";
    text += kind;
    text += "</ofd:Action>";
  }
  text += "</ofd:Actions>\n";
  return text;
}

const std::string& ActionsPart() {
  static const std::string part = MakeActionsPart();
  return part;
}

size_t Serialise(ICA_XMLDoc* doc) {
  CCA_XMLBuffer out;
  if (!CCA_XMLWriter::Write(static_cast<CCA_XMLDocument*>(doc), out)) return 0;
  return out.Size();
}

// The floor: the element parsed and serialised, nothing built on it.
size_t Floor(CCA_XMLFactory& factory, const std::string& part) {
  ICA_XMLDoc* doc = factory.ParseXMLDoc(part.data(), part.size());
  if (!doc) return 0;
  size_t size = Serialise(doc);
  doc->Release();
  return size;
}

// The work: the element parsed and read into a list, the list written into a
// new Actions element and that serialised.
size_t ReadAndWrite(CCA_XMLFactory& factory, const std::string& part, int* count) {
  ICA_XMLDoc* doc = factory.ParseXMLDoc(part.data(), part.size());
  if (!doc) return 0;
  COFD_Actions actions;
  actions.Load(nullptr, doc->GetRoot());
  doc->Release();
  *count = actions.GetActionCount();
  ICA_XMLDoc* out = factory.CreateXMLDoc();
  if (!out) return 0;
  out->SetRoot(factory.CreateXMLNode("Actions", OFD_NAMESPACE_URI, "ofd"));
  COFD_ContentSerialize().WriteActionsInfoToNode(&actions, out->GetRoot());
  size_t size = Serialise(out);
  out->Release();
  return size;
}

void BM_ActionsOverFloor(benchmark::State& state) {
  using bench::Clock;
  CCA_XMLFactory factory;
  const std::string& part = ActionsPart();
  double floorSeconds = 0;
  double workSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    size_t floorSize = Floor(factory, part);
    Clock::time_point middle = Clock::now();
    int count = 0;
    size_t workSize = ReadAndWrite(factory, part, &count);
    Clock::time_point end = Clock::now();
    // The element is in the writer's form: both sides give the same bytes.
    if (count != kActionCount || workSize != floorSize || floorSize == 0) {
      state.SkipWithError("the actions did not come back whole");
      break;
    }
    floorSeconds += bench::SecondsBetween(start, middle);
    workSeconds += bench::SecondsBetween(middle, end);
  }
  const double runs = (double)state.iterations();
  state.counters["actions"] = kActionCount;
  state.counters["floor_ms"] = floorSeconds / runs * 1e3;
  state.counters["actions_ms"] = workSeconds / runs * 1e3;
  state.counters["actions/floor"] = workSeconds / floorSeconds;
}

BENCHMARK(BM_ActionsOverFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
