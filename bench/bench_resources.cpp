// Resources: a generated document of 10,000 resources (colour spaces and
// draw parameters whose Relative chains run ten deep, each with a fill and a
// stroke colour) opened, every draw parameter and colour space loaded by ID
// and every colour converted, beside the floor of that work: the resource
// part inflated and parsed by the bare XML layer. Target: load/floor 1.5 or
// less. Then colours converted through an ICC profile, beside the colour
// library's own transform of the same pixels, prepared once. Target:
// convert/floor 2 or less.
#include <lcms2.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Color.h"
#include "ofdkit/content/COFD_ColorSpace.h"
#include "ofdkit/content/COFD_DrawParam.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// Also the highest resource ID: 1 to 100 are colour spaces and 101 to 10000 draw parameters, 9,900
// of them.
constexpr int kResources = 10000;
constexpr int kSpaces = 100;
constexpr int kChain = 10;
constexpr char kNamespace[] = "http://www.ofdspec.org/2016";

// attributes follows the namespace declaration directly, so a non-empty value must begin with a
// space.
std::string Part(const std::string& root, const std::string& body, const std::string& attributes = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:") + root + " xmlns:ofd=\"" + kNamespace + "\"" +
         attributes + ">" + body + "</ofd:" + root + ">";
}

// Derives the whole colour from n, so the output is repeatable. For n = 101 the space is 2, a CMYK
// one, the value is "0 101 40 47" since 303 % 256 = 47, and there is no Alpha because 101 is not a
// multiple of 5.
std::string ColorXml(const char* name, int n) {
  const int space = 1 + n % kSpaces;
  std::string value;
  // The cases must stay in step with kTypes in ResourceXml: one component for GRAY, three for RGB,
  // four for CMYK, and an index instead of a value for the palette spaces.
  switch (space % 4) {
    case 0:
      value = std::to_string(n % 256);
      break;
    case 1:
      value = std::to_string(n % 256) + " " + std::to_string(n * 7 % 256) + " " + std::to_string(n * 13 % 256);
      break;
    case 2:
      value = "0 " + std::to_string(n % 256) + " 40 " + std::to_string(n * 3 % 256);
      break;
    default:
      value = "";
      break;
  }
  std::string xml = std::string("<ofd:") + name + " ColorSpace=\"" + std::to_string(space) + "\"";
  // The index lies between 0 and 3, matching the four CV entries each palette is given.
  xml += space % 4 == 3 ? " Index=\"" + std::to_string(n % 4) + "\"" : " Value=\"" + value + "\"";
  if (n % 5 == 0) xml += " Alpha=\"128\"";
  return xml + "/>";
}

// Spaces 1..100 cycle through GRAY, RGB, CMYK and an RGB palette; draw
// parameters 101..10000 each name the one before unless they start a chain.
std::string ResourceXml() {
  std::string body = "<ofd:ColorSpaces>";
  static const char* const kTypes[] = {"GRAY", "RGB", "CMYK", "RGB"};
  // Indexed by id % 4, so ID 1 is RGB, 2 is CMYK, 3 is RGB with a palette and 4 is GRAY.
  for (int id = 1; id <= kSpaces; ++id) {
    body += "<ofd:ColorSpace ID=\"" + std::to_string(id) + "\" Type=\"" + kTypes[id % 4] + "\"";
    if (id % 4 == 3)
      body +=
          "><ofd:Palette><ofd:CV>255 0 0</ofd:CV><ofd:CV>0 255 0</ofd:CV><ofd:CV>0 0 255</ofd:CV>"
          "<ofd:CV>9 9 9</ofd:CV></ofd:Palette></ofd:ColorSpace>";
    else
      body += "/>";
  }
  body += "</ofd:ColorSpaces><ofd:DrawParams>";
  for (int id = kSpaces + 1; id <= kResources; ++id) {
    body += "<ofd:DrawParam ID=\"" + std::to_string(id) + "\"";
    // 101 starts a chain, 102 to 110 each point to the ID before, and 111 starts the next, which
    // makes 990 chains. A parent has a lower ID than its child, so no chain can loop, and none
    // reaches back into the colour spaces.
    if ((id - kSpaces - 1) % kChain) body += " Relative=\"" + std::to_string(id - 1) + "\"";
    // Line width, join, cap and dash are given to only some of the parameters, so for example 102
    // has a width of its own while 103 has none of the four.
    if (id % 3 == 0) body += " LineWidth=\"" + std::to_string(id % 7 + 1) + "\"";
    if (id % 4 == 0) body += " Join=\"Round\" Cap=\"Square\"";
    if (id % 6 == 0) body += " DashPattern=\"3 1 2 1\" DashOffset=\"0.5\"";
    // Multiplying by 11 usually gives the stroke a different space from the fill. ID 101 fills
    // from space 2, while its stroke uses n = 1111 and so space 12, a GRAY one with value 87.
    body += ">" + ColorXml("FillColor", id) + ColorXml("StrokeColor", id * 11) + "</ofd:DrawParam>";
  }
  body += "</ofd:DrawParams>";
  return Part("Res", body, " BaseLoc=\"Res\"");
}

// Documents without pages do not load: each package has one empty page.
void AddDocument(ICA_Zip* zip, const std::string& commonData) {
  bench::AddPart(zip, "OFD.xml",
                 bench::MakePart(Part("OFD", "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>",
                                      " DocType=\"OFD\" Version=\"1.0\""),
                                 CA_ZIP_DEFLATE));
  bench::AddPart(zip, "Doc_0/Document.xml",
                 bench::MakePart(Part("Document", "<ofd:CommonData>" + commonData +
                                                      "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
                                                      "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"),
                                 CA_ZIP_DEFLATE));
  bench::AddPart(zip, "Doc_0/Pages/Page_0/Content.xml", bench::MakePart(Part("Page", ""), CA_ZIP_DEFLATE));
}

struct Generated {
  // Initialised before the constructor body runs, which relies on it when deflating the resource
  // part.
  std::string resource = ResourceXml();
  std::vector<uint8_t> package;

  Generated() {
    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    AddDocument(zip, "<ofd:MaxUnitID>10000</ofd:MaxUnitID><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>");
    bench::AddPart(zip, "Doc_0/DocumentRes.xml", bench::MakePart(resource, CA_ZIP_DEFLATE));
    package = bench::ZipBytes(zip);
    zip->Release();
  }
};

const Generated& TheFile() {
  static const Generated generated;
  return generated;
}

// A missing colour counts as 0, so LoadAll needs no null check of its own.
unsigned int Convert(const COFD_Color* color) { return color ? color->GetArgb() : 0; }

// The work: open, load the document, every resource by ID, every colour.
unsigned int LoadAll(const std::vector<uint8_t>& bytes) {
  COFD_Package package;
  if (package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return 0;
  COFD_Document* document = package.LoadDocument(0, -1);
  if (!document) return 0;
  unsigned int sum = 1;
  // The IDs run in the order ResourceXml wrote them, so each draw parameter is requested after the
  // one its Relative names.
  for (unsigned int id = 1; id <= kResources; ++id) {
    if (id <= unsigned(kSpaces)) {
      if (COFD_ColorSpace* space = document->LoadColorSpaceByID(id)) sum += unsigned(space->GetPaletteCount());
      continue;
    }
    COFD_DrawParam* drawParam = document->LoadDrawParamByID(id);
    if (!drawParam) continue;
    // Both converted colours flow into the returned sum, so neither conversion can be dropped as
    // unused.
    sum += Convert(drawParam->GetFillColor()) ^ Convert(drawParam->GetStrokeColor());
    sum += unsigned(drawParam->GetLineWidth());
  }
  // Only the document is deleted here; the spaces and draw parameters it handed out are left
  // alone.
  delete document;
  return sum;
}

// The floor: the resource part inflated from the zip and parsed.
int Floor(const std::vector<uint8_t>& bytes) {
  // Each step runs only if the one before succeeded, so a failure gives 0 elements. What was
  // created is released in reverse order: document, reader, parser, then the stream the parser
  // reads from.
  CCA_ZipFactory zipFactory;
  CCA_XMLFactory factory;
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(bytes.data(), bytes.size());
  ICA_ZipParser* parser = stream ? zipFactory.CreateZipParser() : nullptr;
  int elements = 0;
  if (parser && parser->Parse(stream) == 0) {
    ICA_ZipEntry* entry = parser->GetZip()->GetEntry("Doc_0/DocumentRes.xml");
    ICA_StreamReader* reader = entry ? entry->GetDataReader() : nullptr;
    if (ICA_XMLDoc* doc = reader ? factory.ParseXMLDoc(reader) : nullptr) {
      // The generated root has just two children, ColorSpaces and DrawParams. The count only gives
      // the parse a result to return; the cost being measured is in ParseXMLDoc.
      elements = doc->GetRoot() ? doc->GetRoot()->CountChildren() : 0;
      doc->Release();
    }
    if (reader) reader->Release();
  }
  if (parser) parser->Release();
  if (stream) stream->Release();
  return elements;
}

void BM_ResourcesOverFloor(benchmark::State& state) {
  // Fetched before the loop, so generating and deflating the package is not timed.
  const Generated& file = TheFile();
  double loadSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    bench::Clock::time_point start = bench::Clock::now();
    benchmark::DoNotOptimize(Floor(file.package));
    bench::Clock::time_point middle = bench::Clock::now();
    benchmark::DoNotOptimize(LoadAll(file.package));
    bench::Clock::time_point end = bench::Clock::now();
    floorSeconds += bench::SecondsBetween(start, middle);
    loadSeconds += bench::SecondsBetween(middle, end);
  }
  state.counters["resources"] = kResources;
  state.counters["load_ms"] = loadSeconds / double(state.iterations()) * 1e3;
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["load/floor"] = loadSeconds / floorSeconds;
}
BENCHMARK(BM_ResourcesOverFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// An RGB profile with the sRGB primaries and linear curves.
std::string LinearProfile() {
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  // A gamma of 1.0 is a straight line, and the one curve serves all three channels. It can be
  // freed once the profile exists, because the profile keeps its own copies.
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  cmsUInt32Number size = 0;
  std::string bytes;
  // The first call, with a null buffer, only reports the size needed; the second writes the bytes.
  // If the first fails, the result is an empty string.
  if (cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, &bytes[0], &size);
  }
  cmsCloseProfile(profile);
  return bytes;
}

// Builds a package with one profiled RGB space, then converts the same 4,096 colours through lcms2
// directly and through COFD_Color, one at a time on both sides.
void BM_ProfileColorsOverTransform(benchmark::State& state) {
  const std::string profileBytes = LinearProfile();
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  AddDocument(zip, "<ofd:MaxUnitID>1</ofd:MaxUnitID><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>");
  bench::AddPart(zip, "Doc_0/PublicRes.xml",
                 bench::MakePart(Part("Res",
                                      "<ofd:ColorSpaces><ofd:ColorSpace ID=\"1\" Type=\"RGB\" Profile=\"p.icc\"/>"
                                      "</ofd:ColorSpaces>",
                                      " BaseLoc=\"Res\""),
                                 CA_ZIP_DEFLATE));
  // The path joins the BaseLoc of Res and the Profile name p.icc. The same profile bytes also feed
  // the floor's transform, so both sides start from the same profile.
  bench::AddPart(zip, "Doc_0/Res/p.icc", bench::MakePart(profileBytes, CA_ZIP_DEFLATE));
  std::vector<uint8_t> bytes = bench::ZipBytes(zip);
  zip->Release();
  COFD_Package package;
  package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "");
  COFD_Document* document = package.LoadDocument(0, -1);
  COFD_ColorSpace* space = document ? document->LoadColorSpaceByID(1) : nullptr;
  if (!space) {
    state.SkipWithError("no colour space");
    delete document;
    return;
  }
  const int kColors = 4096;
  std::vector<COFD_Color> colors(kColors);
  std::vector<unsigned char> pixels(size_t(kColors) * 3);
  for (int i = 0; i < kColors; ++i) {
    // The casts keep the low byte, which spreads the colours over the range: i = 100 gives 188, 20
    // and 84. RGB uses three components, so the fourth is 0 and is not copied to pixels.
    unsigned char components[4] = {(unsigned char)(i * 7), (unsigned char)(i * 13), (unsigned char)(i * 29), 0};
    colors[i].SetColorSpace(space);
    colors[i].SetComponents(components);
    for (int c = 0; c < 3; ++c) pixels[size_t(i) * 3 + c] = components[c];
  }
  cmsHPROFILE input = cmsOpenProfileFromMem(profileBytes.data(), cmsUInt32Number(profileBytes.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = cmsCreateTransform(input, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  // Both profiles can be closed now, as a finished lcms2 transform no longer needs them.
  cmsCloseProfile(input);
  cmsCloseProfile(srgb);
  // Converts one colour before timing starts, so that any work done only on first use of the space
  // stays out of the measured loop.
  colors[0].GetColor();

  double convertSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    unsigned int sum = 0;
    bench::Clock::time_point start = bench::Clock::now();
    for (int i = 0; i < kColors; ++i) {
      unsigned char out[4] = {0, 0, 0, 0};
      // One pixel per call, to match one GetColor per colour; passing the whole array at once
      // would spread the call overhead and lower the floor.
      cmsDoTransform(transform, &pixels[size_t(i) * 3], out, 1);
      // Packs red into the low byte: 1, 2, 3 becomes 1 + 512 + 196608 = 197121.
      sum += out[0] | out[1] << 8 | out[2] << 16;
    }
    bench::Clock::time_point middle = bench::Clock::now();
    // Subtracting makes the result depend on both loops, and unsigned wrap-around is harmless
    // here. If GetColor packs its bytes the same way and the colours agree, sum ends at 0.
    for (int i = 0; i < kColors; ++i) sum -= colors[i].GetColor();
    bench::Clock::time_point end = bench::Clock::now();
    benchmark::DoNotOptimize(sum);
    floorSeconds += bench::SecondsBetween(start, middle);
    convertSeconds += bench::SecondsBetween(middle, end);
  }
  double conversions = double(state.iterations()) * kColors;
  state.counters["convert_ns/colour"] = convertSeconds / conversions * 1e9;
  state.counters["floor_ns/colour"] = floorSeconds / conversions * 1e9;
  state.counters["convert/floor"] = convertSeconds / floorSeconds;
  cmsDeleteTransform(transform);
  delete document;
}
BENCHMARK(BM_ProfileColorsOverTransform)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
