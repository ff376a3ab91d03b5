// Geographic measures: 1,000 Measure elements of a generated Area/Viewports
// part loaded (and so updated through the host's services), against the floor of parsing the same part with the bare
// XML layer plus the same calls into the same test services. The target is within 1.5 times the floor (the
// measures/floor counter).
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "tests/support/TestGeoServices.h"

namespace {

constexpr int kMeasures = 1000;

const char kGeogWkt[] =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";
const char kProjWkt[] =
    "PROJCS[\"WGS 84 / Pseudo-Mercator\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,"
    "298.257223563]]],PROJECTION[\"Mercator_1SP\"],UNIT[\"metre\",1]]";

struct Sample {
  std::string name;
  std::string wkt;
  std::string xml;
  // What the library hands the services for each measure.
  std::vector<CCA_GRect> boundaries;
  std::vector<float> gpts;
};

// An Area with one viewport per measure, each with four control points and
// its own boundary; the map outline is the whole boundary.
Sample MakeSample(const char* name, const char* wkt) {
  Sample sample{name, wkt, {}, {}, {30.5f, 110.25f, 40.75f, 120.5f, 30.5f, 120.5f, 40.75f, 110.25f}};
  sample.xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ofd:Area xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Viewports>\n";
  char line[512];
  for (int i = 0; i < kMeasures; ++i) {
    CCA_GRect boundary(float(i % 7) * 10, float(i % 11) * 10, float(i % 7) * 10 + 80.5f, float(i % 11) * 10 + 60.25f);
    sample.boundaries.push_back(boundary);
    std::snprintf(line, sizeof line,
                  "<ofd:Viewport Boundary=\"%g %g 80.5 60.25\" Name=\"map %d\" LayerRefIDs=\"%d\">"
                  "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\" GPTS=\"30.5 110.25 40.75 120.5 30.5 "
                  "120.5 40.75 110.25\" LPTS=\"0 0 1 1 0 1 1 0\"><ofd:GCS Type=\"WKT\">",
                  boundary.left, boundary.top, i, i + 2);
    sample.xml += line;
    sample.xml += wkt;
    sample.xml += "</ofd:GCS></ofd:Measure></ofd:Viewport>\n";
  }
  sample.xml += "</ofd:Viewports></ofd:Area>\n";
  return sample;
}

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {MakeSample("geographic", kGeogWkt), MakeSample("projected", kProjWkt)};
  return samples;
}

// What the services made for one measure, given back outside the timing.
struct HostObjects {
  IOFD_GeoWrapper* wrapper;
  void* ring;
  void* control;
};

// The services' own work for one measure: the calls the library makes, with
// the arguments it makes them with.
HostObjects ServiceWork(ofdkit_test::TestGeoFactory& services, const Sample& sample, const CCA_GRect& boundary) {
  IOFD_GeoUtility* utility = services.GetGeoUtility();
  HostObjects made{services.CreateWrapper(sample.wkt.c_str(), nullptr, 0), utility->CreateRing(0, 0, 0), nullptr};
  const double corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& corner : corners)
    utility->AddPoint(made.ring, boundary.left + corner[0] * boundary.Width(),
                      boundary.top + corner[1] * boundary.Height());
  utility->CloseRing(made.ring);
  if (sample.wkt.compare(0, 7, "GEOGCS[") != 0) {
    made.control = utility->CreateRing(0, 0, 0);
    for (size_t i = 0; i + 1 < sample.gpts.size(); i += 2) {
      double first = sample.gpts[i], second = sample.gpts[i + 1];
      made.wrapper->Transform(1, &second, &first, nullptr);
      utility->AddPoint(made.control, second, first);
    }
    utility->CloseRing(made.control);
  }
  return made;
}

ICA_XMLDoc* Floor(CCA_XMLFactory& factory, ofdkit_test::TestGeoFactory& services, const Sample& sample,
                  std::vector<HostObjects>& made) {
  ICA_XMLDoc* doc = factory.ParseXMLDoc(sample.xml.data(), sample.xml.size());
  if (doc)
    for (const CCA_GRect& boundary : sample.boundaries) made.push_back(ServiceWork(services, sample, boundary));
  return doc;
}

void GiveBack(ofdkit_test::TestGeoFactory& services, std::vector<HostObjects>& made) {
  for (const HostObjects& objects : made) {
    services.utility.ReleaseRing(objects.ring);
    if (objects.control) services.utility.ReleaseRing(objects.control);
    objects.wrapper->Release(1);
  }
  made.clear();
}

ICA_XMLDoc* LoadAll(CCA_XMLFactory& factory, const Sample& sample, std::vector<COFD_Measure*>& measures) {
  ICA_XMLDoc* doc = factory.ParseXMLDoc(sample.xml.data(), sample.xml.size());
  ICA_XMLNode* viewports = doc && doc->GetRoot() ? doc->GetRoot()->GetElement("Viewports") : nullptr;
  for (int i = 0; viewports && i < viewports->CountChildren(); ++i) {
    ICA_XMLNode* viewport = viewports->GetChild(i);
    CCA_GRect boundary = OFD_StringToRect(viewport->FindAttr("Boundary"));
    measures.push_back(COFD_Measure::Load(viewport->GetElement("Measure"), boundary, nullptr));
  }
  return doc;
}

// Both in one run, alternating on the same bytes, with each one's speed and
// the ratio of their times as counters. As for the XML benchmark, what was
// made is released outside the timing in both.
void BM_MeasuresOverFloor(benchmark::State& state, const Sample* sample) {
  using bench::Clock;
  ofdkit_test::ScopedGeoServices services;
  CCA_XMLFactory factory;
  std::vector<HostObjects> made;
  std::vector<COFD_Measure*> measures;
  made.reserve(kMeasures);
  measures.reserve(kMeasures);
  double floorSeconds = 0;
  double measureSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    ICA_XMLDoc* floorDoc = Floor(factory, services.factory, *sample, made);
    Clock::time_point middle = Clock::now();
    ICA_XMLDoc* doc = LoadAll(factory, *sample, measures);
    Clock::time_point end = Clock::now();
    bool ok = floorDoc && doc && made.size() == size_t(kMeasures) && measures.size() == size_t(kMeasures);
    for (COFD_Measure* measure : measures) {
      ok = ok && measure && static_cast<COFD_GEOMeasure*>(measure)->GetMapBounds().GetPointCount() == 4;
      delete measure;
    }
    measures.clear();
    GiveBack(services.factory, made);
    if (floorDoc) floorDoc->Release();
    if (doc) doc->Release();
    services.factory.createdFor.clear();
    if (!ok || services.factory.wrappersAlive || services.factory.utility.ringsAlive) {
      state.SkipWithError("loading failed or left host objects alive");
      break;
    }
    floorSeconds += bench::SecondsBetween(start, middle);
    measureSeconds += bench::SecondsBetween(middle, end);
  }
  const double loaded = double(state.iterations()) * kMeasures;
  state.counters["floor_measures/s"] = loaded / floorSeconds;
  state.counters["measures/s"] = loaded / measureSeconds;
  state.counters["measures/floor"] = measureSeconds / floorSeconds;
}

void Register() {
  for (const Sample& sample : Samples())
    benchmark::RegisterBenchmark(("MeasuresOverFloor/" + sample.name).c_str(), BM_MeasuresOverFloor, &sample);
}

}  // namespace

int main(int argc, char** argv) { return bench::RunRegistered(argc, argv, Register); }
