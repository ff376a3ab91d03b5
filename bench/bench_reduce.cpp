// Document reduction and template digests, each beside its floor measured in
// the same iteration:
// - ReduceDocument on a generated document of 2,000 pages and 20,000
//   resources (colour spaces, fonts, draw parameters and images with their
//   files), half of them named by no page, beside parsing every page once as
//   the reduction's own walk does (reduce/floor, target 1.3 or less);
// - InitTemplatesMD5 over 1,000 templates, beside reading each content part
//   raw and hashing its bytes (digests/floor, target 1.2 or less).
// The MD5 hook is OpenSSL's, as in the tests.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "base/core/CA_ReleasePtr.h"
#include "base/stream/CA_ReaderBytes.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "tests/support/TestMD5.h"

namespace {

using bench::Clock;

constexpr int kPages = 2000;
// ID gives each kind a block of 10,000 numbers, so this must not exceed 10,000 or the IDs of
// neighbouring kinds would collide.
constexpr int kPerKind = 5000;
// Every other resource of a kind is named, from two objects of each sort per page.
constexpr int kUsedPerKind = kPerKind / 2;
constexpr int kTemplates = 1000;
const char kNamespace[] = "http://www.ofdspec.org/2016";

// Wraps body in a namespaced root element. attributes is pasted straight after the namespace
// declaration, so a non-empty value must begin with a space, as in " BaseLoc=\"Res\"".
std::string Part(const std::string& root, const std::string& attributes, const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:") + root + " xmlns:ofd=\"" + kNamespace + "\"" +
         attributes + ">" + body + "</ofd:" + root + ">";
}

// The ID of the k-th resource of a kind: colour spaces from 1, draw
// parameters from 10001, fonts from 20001, images from 30001.
std::string ID(int kind, int k) { return std::to_string(kind * 10000 + 1 + k); }

// Writes one group with all kPerKind entries, used and unused alike; only the references in
// PageContent set them apart. Kinds 0 to 2 close their element themselves, while kind 3 writes a
// literal MultiMedia end tag, so element must be MultiMedia there.
std::string Resources(int kind, const char* group, const char* element, const std::string& inner) {
  std::string body = std::string("<ofd:") + group + ">";
  for (int k = 0; k < kPerKind; ++k) {
    body += std::string("<ofd:") + element + " ID=\"" + ID(kind, k) + "\"";
    if (kind == 0) body += " Type=\"RGB\"/>";
    if (kind == 1) body += " LineWidth=\"0.5\"/>";
    if (kind == 2) body += " FontName=\"SimSun\"/>";
    if (kind == 3) body += " Type=\"Image\"><ofd:MediaFile>image_" + ID(kind, k) + ".png</ofd:MediaFile></ofd:MultiMedia>";
  }
  return body + "</ofd:" + group + ">" + inner;
}

// Page i names the used resources 2i and 2i + 1 (modulo their count) of each kind.
std::string PageContent(int i) {
  std::string objects;
  for (int o = 0; o < 2; ++o) {
    // Doubling keeps k even, which leaves the odd half unnamed. Page 0 names k = 0 and 2, page
    // 1249 names 4996 and 4998, and page 1250 wraps to 0 again. The first 1,250 pages therefore
    // already name the whole used half.
    const int used = 2 * ((2 * i + o) % kUsedPerKind);
    // Each page owns ten IDs: three objects for o = 0, three for o = 1, and the last for the
    // layer. Page 7 has objects 100070 to 100075 and layer 100079. The highest ID, 119999, stays
    // below the document's MaxUnitID of 200000.
    const std::string id = std::to_string(100000 + i * 10 + o * 3);
    // The path names a draw parameter and a colour space, the text a font and the image a media
    // resource, so each turn refers to one resource of all four kinds.
    objects += "<ofd:PathObject ID=\"" + id + "\" Boundary=\"0 0 100 100\" DrawParam=\"" + ID(1, used) +
               "\"><ofd:FillColor ColorSpace=\"" + ID(0, used) +
               "\" Value=\"10 20 30\"/><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 C</ofd:AbbreviatedData>"
               "</ofd:PathObject>";
    objects += "<ofd:TextObject ID=\"" + std::to_string(100001 + i * 10 + o * 3) +
               "\" Boundary=\"0 0 100 10\" Font=\"" + ID(2, used) +
               "\" Size=\"3.5\"><ofd:TextCode X=\"0\" Y=\"3\" DeltaX=\"3.5\">ab</ofd:TextCode></ofd:TextObject>";
    objects += "<ofd:ImageObject ID=\"" + std::to_string(100002 + i * 10 + o * 3) +
               "\" Boundary=\"0 0 50 50\" CTM=\"50 0 0 50 0 0\" ResourceID=\"" + ID(3, used) + "\"/>";
  }
  return Part("Page", "",
              "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer ID=\"" +
                  std::to_string(100009 + i * 10) + "\">" + objects + "</ofd:Layer></ofd:Content>");
}

// Part names are full paths inside the package and need the Doc_0/ prefix, because OFD.xml points
// to Doc_0/Document.xml. The bytes are taken before the zip is released.
std::vector<uint8_t> Zipped(const std::string& document, const std::vector<std::pair<std::string, std::string>>& parts) {
  ICA_Zip* zip = CCA_ZipFactory().CreateZip();
  bench::AddPart(zip, "OFD.xml",
                 bench::MakePart(Part("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                                      "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"),
                                 CA_ZIP_DEFLATE));
  bench::AddPart(zip, "Doc_0/Document.xml", bench::MakePart(document, CA_ZIP_DEFLATE));
  for (const auto& part : parts) bench::AddPart(zip, part.first, bench::MakePart(part.second, CA_ZIP_DEFLATE));
  std::vector<uint8_t> zipped = bench::ZipBytes(zip);
  zip->Release();
  return zipped;
}

// Built on the first call and kept for the rest of the run, so later iterations load the same
// bytes without generating them again.
const std::vector<uint8_t>& ReductionPackage() {
  static const std::vector<uint8_t> bytes = [] {
    std::string pages = "<ofd:Pages>";
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < kPages; ++i) {
      const std::string location = "Pages/Page_" + std::to_string(i) + "/Content.xml";
      // Page IDs run from 50000 to 51999, between the last image ID, 35000, and the first object
      // ID, 100000.
      pages += "<ofd:Page ID=\"" + std::to_string(50000 + i) + "\" BaseLoc=\"" + location + "\"/>";
      parts.emplace_back("Doc_0/" + location, PageContent(i));
    }
    pages += "</ofd:Pages>";
    // The four kinds are split over two resource parts, colour spaces and fonts here, draw
    // parameters and images in DocumentRes.xml, so each part holds both named and unnamed entries.
    parts.emplace_back("Doc_0/PublicRes.xml",
                       Part("Res", " BaseLoc=\"Res\"",
                            Resources(0, "ColorSpaces", "ColorSpace", "") + Resources(2, "Fonts", "Font", "")));
    parts.emplace_back("Doc_0/DocumentRes.xml",
                       Part("Res", " BaseLoc=\"Res\"",
                            Resources(1, "DrawParams", "DrawParam", "") + Resources(3, "MultiMedias", "MultiMedia", "")));
    // One file per image, found through the BaseLoc of Res plus the MediaFile name. The body is a
    // short text such as "png 30001", which differs for each image but is not a real picture.
    for (int k = 0; k < kPerKind; ++k) parts.emplace_back("Doc_0/Res/image_" + ID(3, k) + ".png", "png " + ID(3, k));
    const std::string document = Part(
        "Document", "",
        "<ofd:CommonData><ofd:MaxUnitID>200000</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
        "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
        "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>" +
            pages);
    std::vector<uint8_t> zipped = Zipped(document, parts);
    std::fprintf(stderr, "reduction package: %d pages, %d resources, %.1f MB\n", kPages, 4 * kPerKind,
                 double(zipped.size()) / 1e6);
    return zipped;
  }();
  return bytes;
}

// Returns null for empty bytes, a package that does not open or a document that does not load. The
// caller owns the document. Both benchmarks declare their packages first, so the documents are
// destroyed before the packages they came from.
std::unique_ptr<COFD_Document> Load(COFD_Package& package, const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "") != 0) return nullptr;
  return std::unique_ptr<COFD_Document>(package.LoadDocument(0, -1));
}

// The floor: each page loaded and parsed once, as the reduction's walk does.
int ParseEveryPage(COFD_Document* document) {
  int parsed = 0;
  for (int i = 0; i < document->GetPageCount(); ++i) {
    std::unique_ptr<COFD_Page> page(document->LoadPage(i));
    // ParseContents yields 1 on success, so the sum equals the page count when every page parses;
    // BM_ReduceOverParse checks for that.
    if (page) parsed += page->ParseContents();
  }
  return parsed;
}

// Each iteration loads two fresh documents, because the reduction changes the one it runs on and
// must not affect the floor. Loading lies outside the timed sections.
void BM_ReduceOverParse(benchmark::State& state) {
  double floorSeconds = 0;
  double reduceSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    COFD_Package floorPackage, reducePackage;
    std::unique_ptr<COFD_Document> floorDocument = Load(floorPackage, ReductionPackage());
    std::unique_ptr<COFD_Document> reduceDocument = Load(reducePackage, ReductionPackage());
    if (!floorDocument || !reduceDocument) {
      state.SkipWithError("the generated package does not load");
      return;
    }
    int parsed = 0;
    int reduced = 0;
    for (int turn = 0; turn < 2; ++turn) {
      // Alternates which side runs first, so that neither always gains from warm caches. In
      // iteration 0, turn 0 takes the floor; in iteration 1, turn 0 takes the reduction and turn 1
      // the floor.
      if ((turn == 0) == (iteration % 2 == 0)) {
        Clock::time_point start = Clock::now();
        parsed = ParseEveryPage(floorDocument.get());
        floorSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        Clock::time_point start = Clock::now();
        reduced = reduceDocument->ReduceDocument();
        reduceSeconds += bench::SecondsBetween(start, Clock::now());
      }
    }
    ++iteration;
    // The used half is 4 * 2500 = 10,000 of the 20,000 resources. Any other count means the
    // reduction did different work, and its time would not be comparable.
    if (parsed != kPages || !reduced || reduceDocument->GetResourceCount() != 4 * kUsedPerKind) {
      state.SkipWithError("the reduction did not keep exactly the used half");
      return;
    }
  }
  // Means per iteration of the timed sections alone; the benchmark's own time column also includes
  // loading the two documents.
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["reduce_ms"] = reduceSeconds / double(state.iterations()) * 1e3;
  state.counters["reduce/floor"] = reduceSeconds / floorSeconds;
}

const std::vector<uint8_t>& TemplatesPackage() {
  static const std::vector<uint8_t> bytes = [] {
    std::string common = "<ofd:CommonData><ofd:MaxUnitID>100000</ofd:MaxUnitID>";
    std::vector<std::pair<std::string, std::string>> parts;
    for (int t = 0; t < kTemplates; ++t) {
      const std::string location = "Tpls/Tpl_" + std::to_string(t) + "/Content.xml";
      // Template IDs start at 10, so t = 0 has ID 10, the value that the check in
      // BM_TemplateDigestsOverRawHashing looks up.
      common += "<ofd:TemplatePage ID=\"" + std::to_string(10 + t) + "\" BaseLoc=\"" + location + "\"/>";
      std::string objects;
      // Object and layer IDs depend on t, so no two templates have the same bytes and a digest
      // should lead back to a single template. With t at most 999, object IDs end at 29997, below
      // the layer IDs from 30000.
      for (int o = 0; o < 8; ++o)
        objects += "<ofd:PathObject ID=\"" + std::to_string(20000 + t * 10 + o) + "\" Boundary=\"" + std::to_string(o) +
                   " " + std::to_string(t % 97) + " 100 20\"><ofd:AbbreviatedData>M 0 0 L 100 0 L 100 20 C" +
                   "</ofd:AbbreviatedData></ofd:PathObject>";
      parts.emplace_back("Doc_0/" + location,
                         Part("Page", "", "<ofd:Content><ofd:Layer ID=\"" + std::to_string(30000 + t) + "\">" + objects +
                                              "</ofd:Layer></ofd:Content>"));
    }
    common += "</ofd:CommonData>";
    parts.emplace_back("Doc_0/Pages/Page_0/Content.xml", Part("Page", "", "<ofd:Content/>"));
    return Zipped(Part("Document", "",
                       common + "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"),
                  parts);
  }();
  return bytes;
}

// The floor: every template's content part read raw and hashed; first gets
// the first template's digest.
int HashEveryTemplate(COFD_Package& package, CCA_String& first) {
  int hashed = 0;
  for (int t = 0; t < kTemplates; ++t) {
    const std::string location = "/Doc_0/Tpls/Tpl_" + std::to_string(t) + "/Content.xml";
    CA_ReleasePtr<ICA_StreamReader> stream(package.LoadRawStream(nullptr, location.c_str(), 0));
    // Declared outside the call, so that bytes placed in it would still be valid when they are
    // hashed below.
    CCA_BinaryBuf copy;
    // A missing stream or an empty part leaves data null and the digest empty. That template is
    // not counted, and the caller sees a total below kTemplates.
    const int64_t size = stream ? stream->GetSize() : 0;
    const uint8_t* data = size > 0 ? CA_ReaderBytes(stream.get(), 0, size_t(size), copy) : nullptr;
    // The cast to int fits because each generated part is under 2 KB.
    CCA_String digest = data ? ofdkit_test::TestMD5(const_cast<uint8_t*>(data), int(size)) : CCA_String();
    if (digest.IsEmpty()) continue;
    if (t == 0) first = digest;
    ++hashed;
  }
  return hashed;
}

void BM_TemplateDigestsOverRawHashing(benchmark::State& state) {
  // Gives the library the same hash function as the floor. This must be set before
  // InitTemplatesMD5 runs, or the lookup by the floor's digest could not match.
  COFD_ResourceContainer::SetMD5DigestFunc(&ofdkit_test::TestMD5);
  double floorSeconds = 0;
  double digestSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    COFD_Package floorPackage, digestPackage;
    // Both documents are loaded anew for each iteration, so InitTemplatesMD5 always starts on one
    // it has not yet run on.
    std::unique_ptr<COFD_Document> floorDocument = Load(floorPackage, TemplatesPackage());
    std::unique_ptr<COFD_Document> document = Load(digestPackage, TemplatesPackage());
    if (!floorDocument || !document) {
      state.SkipWithError("the generated package does not load");
      return;
    }
    int hashed = 0;
    CCA_String first;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (iteration % 2 == 0)) {
        Clock::time_point start = Clock::now();
        hashed = HashEveryTemplate(floorPackage, first);
        floorSeconds += bench::SecondsBetween(start, Clock::now());
      } else {
        Clock::time_point start = Clock::now();
        document->InitTemplatesMD5();
        digestSeconds += bench::SecondsBetween(start, Clock::now());
      }
    }
    ++iteration;
    // Checks the two sides against each other: the digest the floor computed for the first
    // template must be known to the library under ID 10.
    if (hashed != kTemplates || document->GetTemplateIDbyMD5(first) != 10) {
      state.SkipWithError("the digests are missing");
      return;
    }
  }
  COFD_ResourceContainer::SetMD5DigestFunc(nullptr);
  state.counters["floor_ms"] = floorSeconds / double(state.iterations()) * 1e3;
  state.counters["digests_ms"] = digestSeconds / double(state.iterations()) * 1e3;
  state.counters["digests/floor"] = digestSeconds / floorSeconds;
}

// The iteration counts are fixed and even, so each order of floor and work runs equally often:
// twice here, five times for the digests.
BENCHMARK(BM_ReduceOverParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_TemplateDigestsOverRawHashing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
