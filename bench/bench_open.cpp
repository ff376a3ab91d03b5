// Time to the pages: open a package from its file, count the pages of each
// document and take every page's size, beside the floor of that task measured
// in the same run: the file read once, its central directory walked, the
// parts that document loading parses inflated with libdeflate and run through
// bare expat, and each page's content inflated as far as its size needs (the
// first 100 KB). On a generated package of 412 pages and on every corpus
// file; task/floor is the ratio (targets: 1.1 on the generated package, 1.5
// over the corpus). The generated run also counts the read calls that opening
// makes (open_reads) and that the whole task makes (task_reads).
#include <expat.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/random.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/package/COFD_Package.h"
#include "tests/support/ProcessReads.h"

namespace {

constexpr int kGeneratedPages = 412;
// A page part of up to 100 * 1024 bytes is inflated whole and a longer one only this far; Inflate
// makes the choice.
constexpr size_t kPagePrefix = 102400;
const char kNamespace[] = "http://www.ofdspec.org/2016";

// What the library does.
double Task(const std::string& path) {
  COFD_Package package;
  if (package.LoadFromFile(path.c_str(), "", 0) != 0) return -1;
  double sum = 0;
  bench::ForEachPage(package, [&sum](COFD_Page* page) { sum += page->GetPageWidth() + page->GetPageHeight(); });
  return sum;
}

// The parts the task reads, by entry name: XML parts that document loading
// parses, and page contents, of which only the prefix counts.
struct Plan {
  std::string path;
  std::vector<std::string> xmlParts;
  std::vector<std::string> pageParts;
};

std::string EntryName(const CCA_String& location) { return location.c_str() + (location[0] == '/' ? 1 : 0); }

// Made once through the library's own zip and XML layers (not timed): OFD.xml,
// each Document.xml, its PublicRes, DocumentRes and CustomTags parts, the
// Signatures part and each signature's part, and the pages' contents.
Plan MakePlan(const std::string& path) {
  Plan plan{path, {}, {}};
  CCA_ZipFactory zipFactory;
  CCA_XMLFactory factory;
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0);
  ICA_ZipParser* parser = zipFactory.CreateZipParser();
  // Without a stream the parser is not asked to parse. A file that cannot be read leaves a plan
  // with a path and no parts, so its floor has nothing to inflate or parse.
  if (!stream || parser->Parse(stream) != 0) {
    parser->Release();
    if (stream) stream->Release();
    return plan;
  }
  ICA_Zip* zip = parser->GetZip();
  // Gives null when the entry is missing or does not parse; otherwise the caller has to release
  // the document. The part enters the plan only when it has a root element, and once more each
  // time it is referred to, as nothing removes duplicates.
  auto parse = [&](const CCA_String& location) -> ICA_XMLDoc* {
    ICA_ZipEntry* entry = zip->GetEntry(EntryName(location).c_str());
    ICA_StreamReader* reader = entry ? entry->GetDataReader() : nullptr;
    ICA_XMLDoc* doc = reader ? factory.ParseXMLDoc(reader) : nullptr;
    if (reader) reader->Release();
    if (doc && doc->GetRoot()) plan.xmlParts.push_back(EntryName(location));
    return doc;
  };
  if (ICA_XMLDoc* ofd = parse("/OFD.xml")) {
    ICA_XMLNode* root = ofd->GetRoot();
    for (int b = 0; root && b < root->CountElements("DocBody"); ++b) {
      ICA_XMLNode* body = root->GetElement("DocBody", b);
      ICA_XMLNode* docRoot = body->GetElement("DocRoot");
      if (!docRoot) continue;
      // DocRoot is resolved against the package root, while paths inside Document.xml are resolved
      // against that part's own directory, so PublicRes.xml there means Doc_0/PublicRes.xml in the
      // generated package.
      CCA_String location = OFD_LocRelativeToFull("/", docRoot->GetText());
      ICA_XMLDoc* document = parse(location);
      if (!document) continue;
      CCA_String dir = OFD_GetFileDir(location);
      ICA_XMLNode* top = document->GetRoot();
      ICA_XMLNode* common = top->GetElement("CommonData");
      for (const char* kind : {"PublicRes", "DocumentRes"})
        for (int r = 0; common && r < common->CountElements(kind); ++r)
          if (ICA_XMLDoc* res = parse(OFD_LocRelativeToFull(dir, common->GetElement(kind, r)->GetText())))
            res->Release();
      if (ICA_XMLNode* tags = top->GetElement("CustomTags"))
        if (ICA_XMLDoc* doc = parse(OFD_LocRelativeToFull(dir, tags->GetText()))) doc->Release();
      // Signatures hangs from the DocBody in OFD.xml, hence the package root as its base; the
      // signatures it lists are relative to the list's own directory.
      if (ICA_XMLNode* signatures = body->GetElement("Signatures")) {
        CCA_String sigsLoc = OFD_LocRelativeToFull("/", signatures->GetText());
        if (ICA_XMLDoc* sigs = parse(sigsLoc)) {
          ICA_XMLNode* list = sigs->GetRoot();
          for (int s = 0; s < list->CountElements("Signature"); ++s) {
            CCA_String baseLoc = list->GetElement("Signature", s)->GetAttrValue("BaseLoc");
            if (ICA_XMLDoc* doc = parse(OFD_LocRelativeToFull(OFD_GetFileDir(sigsLoc), baseLoc))) doc->Release();
          }
          sigs->Release();
        }
      }
      ICA_XMLNode* pages = top->GetElement("Pages");
      for (int p = 0; pages && p < pages->CountElements("Page"); ++p)
        plan.pageParts.push_back(
            EntryName(OFD_LocRelativeToFull(dir, pages->GetElement("Page", p)->GetAttrValue("BaseLoc"))));
      document->Release();
    }
    ofd->Release();
  }
  parser->Release();
  stream->Release();
  if (std::getenv("OFDKIT_BENCH_SHOW_PLAN")) {
    for (const std::string& part : plan.xmlParts) std::fprintf(stderr, "%s xml %s\n", path.c_str(), part.c_str());
    std::fprintf(stderr, "%s pages %zu\n", path.c_str(), plan.pageParts.size());
  }
  return plan;
}

// Zip fields are little-endian. Putting them together byte by byte, 0x34 0x12 as 0x1234, needs
// neither an aligned address nor a little-endian machine.
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

struct FloorEntry {
  uint32_t method, compressedSize, length, localOffset;
};

// What the floor keeps between parts: one decompressor, one zlib stream for
// prefixes, one expat parser, and their output buffer.
struct FloorTools {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // Zeroed because inflateInit2 reads the allocator fields before it sets anything up; null there
  // selects zlib's own allocator.
  z_stream zlib{};
  XML_Parser parser = XML_ParserCreate("UTF-8");
  std::vector<uint8_t> out;
  // The negative window size asks for raw deflate data, which is what a zip entry holds, without
  // zlib's header and checksum.
  FloorTools() { inflateInit2(&zlib, -MAX_WBITS); }
  ~FloorTools() {
    libdeflate_free_decompressor(decompressor);
    inflateEnd(&zlib);
    XML_ParserFree(parser);
  }
};

// The plain bytes of an entry, as far as `limit`; false when they cannot be had.
bool Inflate(FloorTools& tools, const std::vector<uint8_t>& file, const FloorEntry& entry, size_t limit, size_t* size) {
  if (size_t(entry.localOffset) + 30 > file.size()) return false;
  const uint8_t* local = file.data() + entry.localOffset;
  // The name and extra field lengths come from the local header, as the extra field there can
  // differ from the one in the central directory. With an offset of 100, a 7-byte name and no
  // extra field, the data begins at 137.
  size_t data = entry.localOffset + 30 + Get16(local + 26) + Get16(local + 28);
  if (data + entry.compressedSize > file.size()) return false;
  size_t wanted = entry.length < limit ? entry.length : limit;
  // The spare byte keeps the buffer from being empty for an entry of length 0. The buffer grows to
  // the largest output asked for and is then reused.
  if (tools.out.size() < wanted + 1) tools.out.resize(wanted + 1);
  if (entry.method == 0) {
    std::memcpy(tools.out.data(), file.data() + data, wanted);
  } else if (wanted == entry.length) {
    // With a null size pointer libdeflate fails unless exactly the wanted number of bytes comes
    // out, so a wrong length in the directory is caught too.
    if (libdeflate_deflate_decompress(tools.decompressor, file.data() + data, entry.compressedSize, tools.out.data(),
                                      wanted, nullptr) != LIBDEFLATE_SUCCESS)
      return false;
  } else {
    // libdeflate works on whole streams, so a prefix goes through zlib, which stops when the
    // output is full: a part of 250,000 bytes with a limit of 102,400 is inflated to the limit and
    // left there.
    inflateReset(&tools.zlib);
    tools.zlib.next_in = const_cast<uint8_t*>(file.data() + data);
    tools.zlib.avail_in = entry.compressedSize;
    tools.zlib.next_out = tools.out.data();
    tools.zlib.avail_out = uInt(wanted);
    inflate(&tools.zlib, Z_NO_FLUSH);
    // A full buffer is the test of success; room left over means that the data ended or broke
    // before the prefix was complete.
    if (tools.zlib.avail_out != 0) return false;
  }
  *size = wanted;
  return true;
}

// The floor of the task over a plan.
size_t Floor(const Plan& plan, FloorTools& tools) {
  std::vector<uint8_t> file;
  int fd = ::open(plan.path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  off_t length = ::lseek(fd, 0, SEEK_END);
  file.resize(size_t(length));
  bool read = length > 0 && ::pread(fd, file.data(), file.size(), 0) == length;
  ::close(fd);
  if (!read || file.size() < 22) return 0;
  // The end record takes at least 22 bytes and may carry a comment after them, so the search for
  // its signature runs backwards from the last place where it could begin.
  size_t end = file.size() - 22;
  while (end > 0 && Get32(file.data() + end) != 0x06054b50) --end;
  std::unordered_map<std::string, FloorEntry> entries;
  size_t count = Get16(file.data() + end + 10);
  entries.reserve(count);
  // The end record gives the number of entries at offset 10 and the start of the directory at
  // offset 16. The walk also stops when fewer than 46 bytes, the fixed part of an entry, are left.
  for (size_t i = 0, at = Get32(file.data() + end + 16); i < count && at + 46 <= file.size(); ++i) {
    const uint8_t* r = file.data() + at;
    size_t nameSize = Get16(r + 28);
    entries.emplace(std::string(reinterpret_cast<const char*>(r + 46), nameSize),
                    FloorEntry{Get16(r + 10), Get32(r + 20), Get32(r + 24), Get32(r + 42)});
    // Name, extra field and comment follow the fixed part, so all three lengths are needed to
    // reach the next entry.
    at += 46 + nameSize + Get16(r + 30) + Get16(r + 32);
  }
  // One random salt serves all parts of a pass. Without it expat would gather entropy of its own
  // for each parse, and that cost would count in the floor. The call is repeated until all four
  // bytes are filled.
  uint32_t salt = 0;
  while (getrandom(&salt, sizeof salt, 0) != sizeof salt) {}
  size_t total = 0;
  for (const std::string& name : plan.xmlParts) {
    auto found = entries.find(name);
    size_t size = 0;
    if (found == entries.end() || !Inflate(tools, file, found->second, SIZE_MAX, &size)) continue;
    // The reset returns the parser to its initial state, so the salt has to be set again for each
    // part, before any data is parsed. No handlers are installed, so expat only scans and checks
    // the text.
    XML_ParserReset(tools.parser, "UTF-8");
    XML_SetHashSalt(tools.parser, salt);
    if (XML_Parse(tools.parser, reinterpret_cast<const char*>(tools.out.data()), int(size), XML_TRUE) == XML_STATUS_OK)
      total += size;
  }
  for (const std::string& name : plan.pageParts) {
    auto found = entries.find(name);
    size_t size = 0;
    if (found != entries.end() && Inflate(tools, file, found->second, kPagePrefix, &size)) total += size;
  }
  return total;
}

// Object IDs come in blocks of 100 a page, of which 40 are used, so they stay unique; the last
// page ends at 61139. Layer IDs run from 10000 to 10411, below those blocks, and all are under the
// MaxUnitID of 100000.
std::string PageContent(int page) {
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"") + kNamespace +
                     "\"><ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area><ofd:Content>"
                     "<ofd:Layer ID=\"" +
                     std::to_string(10000 + page) + "\">";
  uint32_t seed = 2166136261u ^ uint32_t(page);
  for (int id = 0; id < 40; ++id) {
    // The unsigned arithmetic wraps at 32 bits. The start depends on the page number alone, so
    // pages differ from one another while the package comes out the same in each run.
    seed = seed * 1664525u + 1013904223u;
    // The left edge is at most 179 and the top at most 279, so a box of 30 by 5 ends by 209 and
    // 284, inside the 210 by 297 page.
    text += "<ofd:TextObject ID=\"" + std::to_string(20000 + page * 100 + id) + "\" Boundary=\"" +
            std::to_string(seed % 180) + " " + std::to_string((seed >> 8) % 280) +
            " 30 5\" Font=\"3\" Size=\"3.5\">"
            "<ofd:TextCode X=\"0\" Y=\"4\" DeltaX=\"g 6 3.5\">" +
            std::to_string(seed) + "</ofd:TextCode></ofd:TextObject>";
  }
  return text + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// A package of the 412-page file's shape: OFD.xml, Document.xml, a
// PublicRes part and one content part per page, written once to a file.
const std::string& GeneratedPackage() {
  static const std::string path = [] {
    ICA_Zip* zip = CCA_ZipFactory().CreateZip();
    std::string ofd = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"") + kNamespace +
                      "\" DocType=\"OFD\" Version=\"1.0\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>x</ofd:DocID>"
                      "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
    bench::AddPart(zip, "OFD.xml", bench::MakePart(ofd, CA_ZIP_DEFLATE));
    std::string document = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document xmlns:ofd=\"") +
                           kNamespace +
                           "\"><ofd:CommonData><ofd:MaxUnitID>100000</ofd:MaxUnitID><ofd:PageArea>"
                           "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                           "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>";
    for (int i = 0; i < kGeneratedPages; ++i)
      document += "<ofd:Page ID=\"" + std::to_string(i + 1) + "\" BaseLoc=\"Pages/Page_" + std::to_string(i) +
                  "/Content.xml\"/>";
    document += "</ofd:Pages></ofd:Document>";
    bench::AddPart(zip, "Doc_0/Document.xml", bench::MakePart(document, CA_ZIP_DEFLATE));
    std::string res = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res xmlns:ofd=\"") + kNamespace +
                      "\" BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"3\" FontName=\"SimSun\" FamilyName=\"SimSun\"/>"
                      "</ofd:Fonts></ofd:Res>";
    bench::AddPart(zip, "Doc_0/PublicRes.xml", bench::MakePart(res, CA_ZIP_DEFLATE));
    for (int i = 0; i < kGeneratedPages; ++i)
      bench::AddPart(zip, "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml",
                     bench::MakePart(PageContent(i), CA_ZIP_DEFLATE));
    std::vector<uint8_t> bytes = bench::ZipBytes(zip);
    zip->Release();
    const char* tmp = std::getenv("TMPDIR");
    std::string file =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/ofdkit-bench-open-" + std::to_string(::getpid()) + ".ofd";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    std::fprintf(stderr, "generated package: %d pages, %zu entries, %.1f KB\n", kGeneratedPages,
                 size_t(kGeneratedPages + 3), double(bytes.size()) / 1e3);
    return file;
  }();
  return path;
}

void BM_TaskOverFloor(benchmark::State& state, const std::vector<Plan>* plans, bool countReads) {
  using bench::Clock;
  // Set up outside the clocks and kept across iterations, so the floor does not pay for creating
  // the decompressor, the zlib stream or the parser.
  FloorTools tools;
  double taskSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (const Plan& plan : *plans) benchmark::DoNotOptimize(Floor(plan, tools));
    Clock::time_point middle = Clock::now();
    for (const Plan& plan : *plans) benchmark::DoNotOptimize(Task(plan.path));
    Clock::time_point end = Clock::now();
    floorSeconds += bench::SecondsBetween(start, middle);
    taskSeconds += bench::SecondsBetween(middle, end);
  }
  double runs = double(state.iterations());
  state.counters["files"] = double(plans->size());
  state.counters["task_us"] = taskSeconds / runs * 1e6;
  state.counters["floor_us"] = floorSeconds / runs * 1e6;
  state.counters["task/floor"] = taskSeconds / floorSeconds;
  if (countReads) {
    // Reading the counter is a read call of its own.
    long counter = -ofdkit_test::ProcessReadCalls();
    // The difference of two readings is what one reading costs. If they give 100 and 103 the cost
    // is 3, which is taken off both counts below: 106 before and 113 after leave 4 calls for the
    // work itself.
    counter += ofdkit_test::ProcessReadCalls();
    long before = ofdkit_test::ProcessReadCalls();
    {
      COFD_Package package;
      package.LoadFromFile(plans->front().path.c_str(), "", 0);
      // Read while the package is still open, so closing it is not counted; task_reads covers a
      // whole Task, from opening to closing.
      state.counters["open_reads"] = double(ofdkit_test::ProcessReadCalls() - before - counter);
    }
    before = ofdkit_test::ProcessReadCalls();
    Task(plans->front().path);
    state.counters["task_reads"] = double(ofdkit_test::ProcessReadCalls() - before - counter);
  }
}

void Register() {
  // Static because the benchmarks run after this function has returned.
  static std::vector<std::vector<Plan>> groups;
  const std::vector<bench::CorpusFile>& files = bench::CorpusFiles();
  // The registered benchmarks keep pointers to the groups, and corpus below is a reference into
  // this vector, so it must not reallocate. The generated group, the corpus group and one group
  // per file fill the reserve exactly: 10 files need 12.
  groups.reserve(files.size() + 2);
  groups.push_back({MakePlan(GeneratedPackage())});
  benchmark::RegisterBenchmark("TaskOverFloor/generated412", BM_TaskOverFloor, &groups.back(), true)
      ->Unit(benchmark::kMillisecond);
  if (files.empty()) return;
  groups.emplace_back();
  for (const bench::CorpusFile& file : files) groups.back().push_back(MakePlan(OFDKIT_CORPUS_DIR "/" + file.name));
  const std::vector<Plan>& corpus = groups.back();
  benchmark::RegisterBenchmark("TaskOverFloor/corpus", BM_TaskOverFloor, &corpus, false)->Unit(benchmark::kMillisecond);
  for (const Plan& plan : corpus) {
    groups.push_back({plan});
    std::string name = plan.path.substr(plan.path.rfind('/') + 1);
    benchmark::RegisterBenchmark(("TaskOverFloor/" + name).c_str(), BM_TaskOverFloor, &groups.back(), false)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Floor and Task open the generated file by its path in each iteration, so it is removed only
  // once the runs have ended.
  int result = bench::RunRegistered(argc, argv, Register);
  ::unlink(GeneratedPackage().c_str());
  return result;
}
