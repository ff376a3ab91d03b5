// Geographic measures: 1,000 Measure elements of a generated Area/Viewports
// part loaded (and so updated through the host's services), against the floor of parsing the same part with the bare
// XML layer plus the same calls into the same test services. The target is within 1.5 times the floor (the
// measures/floor counter).
//
// Viewports: ParseContents of a generated page whose Area holds the same 1,000 geographic viewports, referring to
// ten layers, against the floor of parsing the same part with the bare XML layer plus the same calls into the
// services. The target is within 1.5 times the floor (the parse/floor counter).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/content/COFD_GEOMeasure.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_Viewport.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/package/COFD_Package.h"
#include "tests/support/TestGeoServices.h"

namespace {

constexpr int kMeasures = 1000;
constexpr int kLayers = 10;
constexpr char kNamespace[] = "http://www.ofdspec.org/2016";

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
  // The viewports as the Area of a page part with the layers they refer to.
  std::string page;
  // What the library hands the services for each measure.
  std::vector<CCA_GRect> boundaries;
  std::vector<float> gpts;
};

// An Area with one viewport per measure, each with four control points and
// its own boundary; the map outline is the whole boundary.
Sample MakeSample(const char* name, const char* wkt) {
  Sample sample{name, wkt, {}, {}, {}, {30.5f, 110.25f, 40.75f, 120.5f, 30.5f, 120.5f, 40.75f, 110.25f}};
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  std::string viewports = "<ofd:Viewports>\n";
  char line[512];
  for (int i = 0; i < kMeasures; ++i) {
    CCA_GRect boundary(float(i % 7) * 10, float(i % 11) * 10, float(i % 7) * 10 + 80.5f, float(i % 11) * 10 + 60.25f);
    sample.boundaries.push_back(boundary);
    std::snprintf(line, sizeof line,
                  "<ofd:Viewport Boundary=\"%g %g 80.5 60.25\" Name=\"map %d\" LayerRefIDs=\"%d\">"
                  "<ofd:Measure Type=\"GEO\" MapBounds=\"0 0 0 1 1 1 1 0\" GPTS=\"30.5 110.25 40.75 120.5 30.5 "
                  "120.5 40.75 110.25\" LPTS=\"0 0 1 1 0 1 1 0\"><ofd:GCS Type=\"WKT\">",
                  boundary.left, boundary.top, i, 2 + i % kLayers);
    viewports += line;
    viewports += wkt;
    viewports += "</ofd:GCS></ofd:Measure></ofd:Viewport>\n";
  }
  viewports += "</ofd:Viewports>";
  const std::string declaration = std::string(" xmlns:ofd=\"") + kNamespace + "\"";
  sample.xml = header + "<ofd:Area" + declaration + ">" + viewports + "</ofd:Area>\n";
  sample.page = header + "<ofd:Page" + declaration + "><ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>" +
                viewports + "</ofd:Area><ofd:Content>";
  for (int i = 0; i < kLayers; ++i) sample.page += "<ofd:Layer ID=\"" + std::to_string(i + 2) + "\"/>";
  sample.page += "</ofd:Content></ofd:Page>\n";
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

// The part's bare parse and the services' work for each of its measures.
ICA_XMLDoc* Floor(CCA_XMLFactory& factory, ofdkit_test::TestGeoFactory& services, const Sample& sample,
                  const std::string& part, std::vector<HostObjects>& made) {
  ICA_XMLDoc* doc = factory.ParseXMLDoc(part.data(), part.size());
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
    ICA_XMLDoc* floorDoc = Floor(factory, services.factory, *sample, sample->xml, made);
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

// A package of one document whose one page is the sample's page part,
// stored as it stands so that neither side inflates it.
std::vector<uint8_t> PagePackage(const Sample& sample) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string declaration = std::string(" xmlns:ofd=\"") + kNamespace + "\"";
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  bench::AddPart(zip, "OFD.xml",
                 bench::MakePart(header + "<ofd:OFD" + declaration +
                                     " DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml"
                                     "</ofd:DocRoot></ofd:DocBody></ofd:OFD>",
                                 CA_ZIP_DEFLATE));
  bench::AddPart(zip, "Doc_0/Document.xml",
                 bench::MakePart(header + "<ofd:Document" + declaration +
                                     "><ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID></ofd:CommonData><ofd:Pages>"
                                     "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
                                     "</ofd:Document>",
                                 CA_ZIP_DEFLATE));
  bench::AddPart(zip, "Doc_0/Pages/Page_0/Content.xml", bench::MakePart(sample.page, CA_ZIP_STORED));
  std::vector<uint8_t> bytes = bench::ZipBytes(zip, sample.page.size() + 4096);
  zip->Release();
  return bytes;
}

bool ParsedWhole(const COFD_Page* page) {
  if (page->GetViewportCount() != kMeasures) return false;
  for (int i = 0; i < kMeasures; ++i) {
    const COFD_Viewport* viewport = page->GetViewportByIndex(i);
    const auto* measure = static_cast<const COFD_GEOMeasure*>(viewport->GetMeasure());
    if (!measure || measure->GetMapBounds().GetPointCount() != 4 || viewport->GetLayers().GetSize() != 1) return false;
  }
  return true;
}

// Both in one run, alternating: each page is loaded (stage one) and deleted
// outside the timing, as the floor's documents and host objects are released.
void BM_ViewportsOverFloor(benchmark::State& state, const Sample* sample) {
  using bench::Clock;
  ofdkit_test::ScopedGeoServices services;
  CCA_XMLFactory factory;
  const std::vector<uint8_t> bytes = PagePackage(*sample);
  COFD_Package package;
  std::unique_ptr<COFD_Document> document;
  if (package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") == 0)
    document.reset(package.LoadDocument(0, -1));
  if (!document) {
    state.SkipWithError("the generated package did not open");
    return;
  }
  std::vector<HostObjects> made;
  made.reserve(kMeasures);
  double floorSeconds = 0;
  double parseSeconds = 0;
  for (auto _ : state) {
    std::unique_ptr<COFD_Page> page(document->LoadPage(0));
    Clock::time_point start = Clock::now();
    ICA_XMLDoc* floorDoc = Floor(factory, services.factory, *sample, sample->page, made);
    Clock::time_point middle = Clock::now();
    const int parsed = page ? page->ParseContents() : 0;
    Clock::time_point end = Clock::now();
    bool ok = floorDoc && made.size() == size_t(kMeasures) && parsed == 1 && ParsedWhole(page.get());
    page.reset();
    GiveBack(services.factory, made);
    if (floorDoc) floorDoc->Release();
    services.factory.createdFor.clear();
    if (!ok || services.factory.wrappersAlive || services.factory.utility.ringsAlive) {
      state.SkipWithError("parsing failed or left host objects alive");
      break;
    }
    floorSeconds += bench::SecondsBetween(start, middle);
    parseSeconds += bench::SecondsBetween(middle, end);
  }
  const double pages = double(state.iterations());
  state.counters["floor_pages/s"] = pages / floorSeconds;
  state.counters["pages/s"] = pages / parseSeconds;
  state.counters["parse/floor"] = parseSeconds / floorSeconds;
}

void Register() {
  for (const Sample& sample : Samples()) {
    benchmark::RegisterBenchmark(("MeasuresOverFloor/" + sample.name).c_str(), BM_MeasuresOverFloor, &sample);
    benchmark::RegisterBenchmark(("ViewportsOverFloor/" + sample.name).c_str(), BM_ViewportsOverFloor, &sample);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunRegistered(argc, argv, Register); }
