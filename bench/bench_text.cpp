// Parsing every page of the text-heavy real files c007, c019, c021 and c051:
// a document loaded, each page loaded and its content parsed into objects,
// text measured through fonts made on first use; beside the floor of the same
// work done bare, the parts that takes (OFD.xml, Document.xml, the resource
// files, the page and template contents) inflated and parsed with the XML
// layer and each embedded font program opened once with FreeType. The
// text/floor counter is the ratio, whose target is 1.5 or less.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Layer.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_TextObject.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

using bench::Clock;
using bench::SecondsBetween;

const char* const kFiles[] = {"c007.ofd", "c019.ofd", "c021.ofd", "c051.ofd"};

bool EndsWith(const CCA_String& name, const char* suffix) {
  CCA_String lower = name;
  lower.MakeLower();
  int length = int(std::strlen(suffix));
  return lower.GetLength() >= length && lower.Right(length) == suffix;
}

struct OpenFile {
  const bench::CorpusFile* file = nullptr;
  COFD_Package package;
  // The entries the floor reads: XML parts, then font programs.
  std::vector<std::string> parts;
  std::vector<std::string> fonts;
};

ICA_XMLDoc* ParseEntry(ICA_Zip* zip, const std::string& name) {
  ICA_ZipEntry* entry = zip->GetEntry(name.c_str());
  ICA_StreamReader* reader = entry && !entry->IsExcluded() ? entry->GetDataReader() : nullptr;
  if (!reader) return nullptr;
  ICA_XMLDoc* doc = CCA_Context::Get()->GetXMLFactory()->ParseXMLDoc(reader);
  reader->Release();
  return doc;
}

// The entry name of a location written relative to a directory.
std::string EntryOf(const std::string& directory, const CCA_String& text) {
  CCA_String trimmed = text;
  trimmed.Trim();
  std::string location = trimmed.c_str();
  if (location.empty()) return location;
  if (location[0] == '/') return location.substr(1);
  return directory.empty() ? location : directory + "/" + location;
}

std::string DirOf(const std::string& entry) {
  size_t slash = entry.rfind('/');
  return slash == std::string::npos ? std::string() : entry.substr(0, slash);
}

// What the library reads of the package for its pages, found once: each
// document's Document.xml, resource files and contents, and the contents'
// own resource files.
void FindParts(OpenFile& open) {
  ICA_Zip* zip = open.package.GetZip();
  open.parts.push_back("OFD.xml");
  ICA_XMLDoc* ofd = ParseEntry(zip, "OFD.xml");
  for (int d = 0; ofd && ofd->GetRoot()->GetElement("DocBody", d); ++d) {
    ICA_XMLNode* root = ofd->GetRoot()->GetElement("DocBody", d)->GetElement("DocRoot");
    std::string document = root ? EntryOf("", root->GetText()) : std::string();
    ICA_XMLDoc* doc = document.empty() ? nullptr : ParseEntry(zip, document);
    if (!doc) continue;
    open.parts.push_back(document);
    std::string dir = DirOf(document);
    std::vector<std::string> contents;
    ICA_XMLNode* common = doc->GetRoot()->GetElement("CommonData");
    for (int i = 0; common && i < common->CountChildren(); ++i) {
      ICA_XMLNode* child = common->GetChild(i);
      CCA_String tag = child->GetTag();
      if (tag == "PublicRes" || tag == "DocumentRes") open.parts.push_back(EntryOf(dir, child->GetText()));
      if (tag == "TemplatePage") contents.push_back(EntryOf(dir, child->GetAttrValue("BaseLoc")));
    }
    ICA_XMLNode* pages = doc->GetRoot()->GetElement("Pages");
    for (int i = 0; pages && i < pages->CountChildren(); ++i)
      contents.push_back(EntryOf(dir, pages->GetChild(i)->GetAttrValue("BaseLoc")));
    for (const std::string& content : contents) {
      open.parts.push_back(content);
      ICA_XMLDoc* page = ParseEntry(zip, content);
      for (int i = 0; page && page->GetRoot()->GetElement("PageRes", i); ++i)
        open.parts.push_back(EntryOf(DirOf(content), page->GetRoot()->GetElement("PageRes", i)->GetText()));
      if (page) page->Release();
    }
    doc->Release();
  }
  if (ofd) ofd->Release();
  for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
    CCA_String name;
    zip->GetNextEntry(position, name);
    if (EndsWith(name, ".ttf") || EndsWith(name, ".otf") || EndsWith(name, ".cff")) open.fonts.push_back(name.c_str());
  }
}

// Glyphs drawn in the blocks, nested ones included.
int CountGlyphs(const COFD_PageBlock* block) {
  int glyphs = 0;
  for (int i = 0; i < block->GetPageObjectCount(); ++i) {
    const COFD_PageObject* object = block->GetPageObject(i);
    if (object->GetType() == OFD_PAGEOBJECT_TEXT)
      glyphs += static_cast<const COFD_TextObject*>(object)->GetCharInfoArray().GetSize();
    else if (object->GetType() == OFD_PAGEOBJECT_PAGEBLOCK)
      glyphs += CountGlyphs(static_cast<const COFD_PageBlock*>(object));
  }
  return glyphs;
}

// The library: a fresh document, so that its fonts are made again, and every
// page parsed.
int ParseAllPages(COFD_Package& package) {
  int glyphs = 0;
  bench::ForEachPage(package, [&glyphs](COFD_Page* page) {
    if (page->ParseContents() == 1)
      for (int k = 0; k < page->GetLayerCount(); ++k) glyphs += CountGlyphs(page->GetLayer(k));
  });
  return glyphs;
}

// The floor: the same parts inflated and parsed, the font programs inflated
// and opened.
int ParseBare(OpenFile& open, FT_Library library) {
  int faces = 0;
  ICA_Zip* zip = open.package.GetZip();
  for (const std::string& part : open.parts)
    if (ICA_XMLDoc* doc = ParseEntry(zip, part)) doc->Release();
  for (const std::string& font : open.fonts) {
    ICA_ZipEntry* entry = zip->GetEntry(font.c_str());
    ICA_StreamReader* reader = entry ? entry->GetDataReader() : nullptr;
    if (!reader) continue;
    FT_Face face = nullptr;
    if (const uint8_t* data = reader->GetData())
      if (FT_New_Memory_Face(library, data, FT_Long(reader->GetSize()), 0, &face) == 0) {
        ++faces;
        FT_Done_Face(face);
      }
    reader->Release();
  }
  return faces;
}

void BM_ParseTextPages(benchmark::State& state) {
  std::vector<OpenFile*> files;
  for (const bench::CorpusFile& file : bench::CorpusFiles())
    for (const char* name : kFiles)
      if (file.name == name) {
        OpenFile* open = new OpenFile;
        open->file = &file;
        if (open->package.LoadFromBuffer(file.bytes.data(), unsigned(file.bytes.size()), "") == 0) {
          FindParts(*open);
          files.push_back(open);
        } else {
          delete open;
        }
      }
  if (files.size() != sizeof kFiles / sizeof *kFiles) {
    for (OpenFile* open : files) delete open;
    state.SkipWithError("c007, c019, c021 and c051 are not all in the corpus");
    return;
  }
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  double ours = 0, floor = 0;
  int glyphs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (OpenFile* open : files) glyphs = ParseAllPages(open->package);
    auto t1 = Clock::now();
    for (OpenFile* open : files) benchmark::DoNotOptimize(ParseBare(*open, library));
    auto t2 = Clock::now();
    ours += SecondsBetween(t0, t1);
    floor += SecondsBetween(t1, t2);
  }
  FT_Done_FreeType(library);
  for (OpenFile* open : files) delete open;
  double iterations = double(state.iterations());
  state.counters["text_ms"] = ours * 1e3 / iterations;
  state.counters["floor_ms"] = floor * 1e3 / iterations;
  state.counters["text/floor"] = floor > 0 ? ours / floor : 0;
  state.counters["glyphs_c051"] = glyphs;
}
BENCHMARK(BM_ParseTextPages)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
