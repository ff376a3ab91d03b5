// What the library makes of every real file, compared line by line with a
// table recorded from an earlier build (tests/data/corpus_results.tsv): open
// result and error bits, documents, page and template locations, boxes and
// rotations, every XML part parsed and written back, and the bytes SaveAs
// writes. Work that only makes the library faster must leave every line as it
// is. OFDKIT_RECORD_CORPUS_RESULTS=1 writes the table anew instead.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/zip/CA_Flate.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/content/COFD_TemplatePage.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "support/RecordedTable.h"
#include "support/TestSupport.h"
#include "support/ZipFixture.h"

namespace {

// Lowercase hex with no prefix and no padding, so 0 gives "0". Error bits and CRCs both go into
// the tables in this form.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Writes left and top, then width and height instead of right and bottom. Nine significant digits
// tell any two different floats apart, so even a change in a float's last bit changes the recorded
// line.
std::string Box(const CCA_GRect& box) {
  char text[96];
  std::snprintf(text, sizeof text, "%.9g %.9g %.9g %.9g", box.left, box.top, box.right - box.left,
                box.bottom - box.top);
  return text;
}

// Serves pages and templates alike and leaves the page with the caller. FileLines and LayoutLines
// delete what LoadPage gave them after this returns, so nothing here may keep a pointer into the
// page.
std::string PageLine(COFD_Page* page) {
  std::string line = std::string(page->GetPageBaseLoc().c_str()) + " dir=" + page->GetPageDir().c_str();
  line += " id=" + std::to_string(page->GetID());
  char size[64];
  std::snprintf(size, sizeof size, " size=%.9g %.9g rotate=%d", page->GetPageWidth(), page->GetPageHeight(),
                page->GetPageRotation());
  line += size;
  static const OFD_PageBoxType kinds[] = {OFD_PAGEBOX_PHYSICAL, OFD_PAGEBOX_APPLICATION, OFD_PAGEBOX_CONTENT,
                                          OFD_PAGEBOX_BLEED, OFD_PAGEBOX_CROP};
  for (OFD_PageBoxType kind : kinds) {
    // A box that GetPageBox does not report becomes "-", which keeps a missing box apart from one
    // of size zero. The label holds the enum's number, so renumbering OFD_PageBoxType would change
    // every recorded page line.
    CCA_GRect box;
    line += " box" + std::to_string(int(kind)) + "=" + (page->GetPageBox(kind, box) ? Box(box) : std::string("-"));
  }
  return line;
}

// A null reader gives size 0 and CRC 0. A reader whose GetData is null keeps its reported size but
// also gives CRC 0, so a caller that must tell the cases apart has to ask GetData itself, as
// ReadResult does. The reader is not released here.
uint32_t ReaderCrc(ICA_StreamReader* reader, size_t* size) {
  *size = reader ? size_t(reader->GetSize()) : 0;
  const uint8_t* bytes = reader ? reader->GetData() : nullptr;
  return bytes ? CA_Crc32(0, bytes, *size) : 0;
}

// Every XML entry parsed on its own and written back.
void XMLLines(const std::string& path, std::vector<std::string>& lines) {
  CCA_ZipFactory zipFactory;
  CCA_XMLFactory factory;
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0);
  // Without a stream no parser is made, and the function then adds no lines; the "open" line of
  // FileLines is what records such a file.
  ICA_ZipParser* parser = stream ? zipFactory.CreateZipParser() : nullptr;
  if (parser && parser->Parse(stream) == 0) {
    ICA_Zip* zip = parser->GetZip();
    // GetNextEntry moves the position on and fills in the name, so the continue statements below
    // cannot loop on the same entry.
    for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
      CCA_String name;
      ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
      std::string text = name.c_str();
      // The length test also protects the substr below, whose start would wrap around for a name
      // shorter than four characters.
      if (!entry || text.size() < 4) continue;
      std::string extension = text.substr(text.size() - 4);
      // The cast matters for names with bytes above 127: tolower is undefined for a negative char
      // other than EOF.
      for (char& c : extension) c = char(std::tolower((unsigned char)c));
      if (extension != ".xml") continue;
      std::string line = "xml " + text + " ";
      // Each step runs only when the one before gave something. The line therefore ends in size
      // and CRC, in "unparsed" when there was data but no written result, or in "unreadable" when
      // the entry gave no reader.
      ICA_StreamReader* data = entry->GetDataReader();
      ICA_XMLDoc* doc = data ? factory.ParseXMLDoc(data) : nullptr;
      ICA_StreamReader* written = doc ? CA_CreateReaderFromXMLDoc(doc) : nullptr;
      size_t size = 0;
      uint32_t crc = ReaderCrc(written, &size);
      line += written ? std::to_string(size) + " " + Hex(crc) : std::string(data ? "unparsed" : "unreadable");
      // Released in the reverse order of creation, since the written reader came from the document
      // and the document from the data reader.
      if (written) written->Release();
      if (doc) doc->Release();
      if (data) data->Release();
      lines.push_back(line);
    }
  }
  if (parser) parser->Release();
  if (stream) stream->Release();
}

// The lines of one file, each starting with the file's name.
std::vector<std::string> FileLines(const std::string& path, const std::string& saveDir) {
  std::vector<std::string> lines;
  // Declared before the documents loaded from it, which are deleted by hand further down while the
  // package still exists.
  COFD_Package package;
  int opened = package.LoadFromFile(path.c_str(), "", 0);
  lines.push_back("open " + std::to_string(opened) + " err=" + Hex(package.GetErrorCode()) +
                  " docs=" + std::to_string(package.GetDocumentCount()));
  std::vector<COFD_Document*> documents;
  // The loop tests the open result too, so a file that fails to open contributes its "open" line
  // and whatever XMLLines finds, and nothing in between.
  for (int d = 0; opened == 0 && d < package.GetDocumentCount(); ++d) {
    COFD_Document* document = package.LoadDocument(d, -1);
    std::string prefix = "doc" + std::to_string(d);
    if (!document) {
      lines.push_back(prefix + " none err=" + Hex(package.GetErrorCode()));
      // One document that does not load leaves its error line and the remaining documents are
      // still tried.
      continue;
    }
    // Kept until all documents have been loaded, so several documents of one package are open at
    // the same time.
    documents.push_back(document);
    lines.push_back(
        prefix + " dir=" + document->GetDocDir().c_str() + " pages=" + std::to_string(document->GetPageCount()) +
        " templates=" + std::to_string(document->GetTemplateCount()) + " err=" + Hex(package.GetErrorCode()));
    for (int t = 0; t < document->GetTemplateCount(); ++t) {
      // Template pages are not deleted here, unlike the pages that LoadPage returns below.
      COFD_TemplatePage* page = document->GetTemplate(t);
      lines.push_back(prefix + ".template" + std::to_string(t) + " " + (page ? PageLine(page) : std::string("none")));
    }
    for (int p = 0; p < document->GetPageCount(); ++p) {
      COFD_Page* page = document->LoadPage(p);
      lines.push_back(prefix + ".page" + std::to_string(p) + " " + (page ? PageLine(page) : std::string("none")));
      delete page;
    }
    // The error bits are recorded a second time because loading templates and pages may add some;
    // comparing with the document's first line shows which stage set them.
    lines.push_back(prefix + " loaded err=" + Hex(package.GetErrorCode()));
  }
  // Documents go before SaveAs, so the save is made from a package with no document left open.
  for (COFD_Document* document : documents) delete document;
  if (opened == 0) {
    // Only the file name is kept. For a path without a slash rfind gives npos, npos + 1 is 0, and
    // the whole path is taken.
    std::string copy = saveDir + "/" + path.substr(path.rfind('/') + 1);
    int saved = package.SaveAs(CCA_WString::FromUTF8(copy.c_str()));
    // The saved file is read back from disk, so the recorded size and CRC are those of the bytes
    // that really arrived there.
    std::vector<uint8_t> bytes = ofdkit_test::ReadFileBytes(copy);
    lines.push_back("saved " + std::to_string(saved) + " " + std::to_string(bytes.size()) + " " +
                    Hex(CA_Crc32(0, bytes.data(), bytes.size())) + " err=" + Hex(package.GetErrorCode()));
  }
  // Reads the original file, not the saved copy, and does so even when the package did not open,
  // so XML parsing is recorded independently of the package code.
  XMLLines(path, lines);
  std::string name = path.substr(path.rfind('/') + 1);
  for (std::string& line : lines) line = name + "\t" + line;
  return lines;
}

// Zip layouts the real files do not show: local headers that disagree with
// the central directory, bytes that are missing, junk before and between the
// entries, entries listed out of file order. Each is built here, and its
// entries, the package's reading of it and its save are recorded.
struct LayoutEntry {
  // The name the central directory lists; the local header repeats it unless localName is set.
  std::string name;
  std::string data;
  // The ZIP method number: 8 is deflate, 0 is stored. BuildLayout compresses for 8 and writes the
  // data unchanged for any other value.
  int method = 8;
  // What the local header says instead, or how the entry is written.
  std::string localName;
  // -1 leaves the central directory's method in the local header.
  int localMethod = -1;
  // Number of zero bytes in the local extra field. Its length is stored in two bytes, so it must
  // stay below 65536.
  size_t localExtra = 0;
  // When false, neither header nor data is written, yet the central directory still lists the
  // entry.
  bool local = true;
  // The offset the central directory claims; -1 means the true one.
  int64_t offset = -1;
  // Changes the central directory's size only; the local header keeps the real one. -1 means no
  // change.
  int64_t compressedSize = -1;
  // Bytes between the previous entry and this one. They count towards the true offsets, unlike
  // Layout's prefix.
  std::string junkBefore;
};

// One archive to build. The name becomes both the file's name and the first column of its recorded
// lines.
struct Layout {
  std::string name;
  std::vector<LayoutEntry> entries;
  std::string prefix;
  // Central directory order (indices); empty for file order.
  std::vector<int> order;
  // Bytes cut off the end of the last entry's data.
  size_t cut = 0;
};

// Writes entries in vector order, then the central directory, then the end record. Each deviation
// is applied at just one place, so everything else in the archive stays consistent with what was
// written.
std::vector<uint8_t> BuildLayout(const Layout& layout) {
  std::string out = layout.prefix;
  std::vector<ofdkit_test::ZipRecord> records;
  std::vector<uint32_t> offsets;
  for (const LayoutEntry& entry : layout.entries) {
    std::string stored = entry.method == 8 ? ofdkit_test::RawDeflate(entry.data) : entry.data;
    // The CRC covers the uncompressed data, as ZIP requires, and is not adapted when a layout
    // changes sizes or cuts bytes.
    ofdkit_test::ZipRecord record{entry.name, entry.method, CA_Crc32(0, entry.data.data(), entry.data.size()),
                                  uint32_t(stored.size()), uint32_t(entry.data.size())};
    out += entry.junkBefore;
    // Offsets are counted from the end of the prefix. With a 1000-byte prefix the first header
    // stands at byte 1000 of the file but is listed at 0.
    uint32_t offset = uint32_t(out.size() - layout.prefix.size());
    if (entry.local) {
      // A copy, so that the local deviations do not reach the record the central directory is made
      // from.
      ofdkit_test::ZipRecord local = record;
      if (!entry.localName.empty()) local.name = entry.localName;
      if (entry.localMethod >= 0) local.method = entry.localMethod;
      size_t at = out.size();
      ofdkit_test::PutLocalHeader(out, local);
      // The extra field's length, and the field, which the fixture leaves out.
      out[at + 28] = char(entry.localExtra & 0xFF);
      // The length is little-endian at bytes 28 and 29 of the header. For 40000, which is 0x9C40,
      // byte 28 gets 0x40 and byte 29 gets 0x9C.
      out[at + 29] = char(entry.localExtra >> 8);
      out += std::string(entry.localExtra, '\0');
      out += stored;
    }
    // Done after the local header was written, so only the central directory shows the false size.
    if (entry.compressedSize >= 0) record.compressedSize = uint32_t(entry.compressedSize);
    records.push_back(record);
    offsets.push_back(uint32_t(entry.offset >= 0 ? entry.offset : offset));
  }
  // Cut before the central directory is appended and before its offset is taken, so the end record
  // still points at the right place.
  if (layout.cut) out.resize(out.size() - layout.cut);
  std::vector<int> order = layout.order;
  if (order.empty())
    for (size_t i = 0; i < layout.entries.size(); ++i) order.push_back(int(i));
  std::string central;
  // The order holds entry indices, and records and offsets are indexed the same way, so reordering
  // the listing keeps each offset with its entry.
  for (int i : order) ofdkit_test::PutCentralHeader(central, records[size_t(i)], offsets[size_t(i)]);
  uint32_t centralOffset = uint32_t(out.size() - layout.prefix.size());
  out += central;
  ofdkit_test::PutEndRecord(out, uint32_t(order.size()), uint32_t(central.size()), centralOffset);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Layouts picks entries by index, so their order is part of the contract: 3 and 4 are the page
// files, 5 the stored attachment, 6 an empty file at the very end.
std::vector<LayoutEntry> PackageEntries() {
  const std::string ns = ofdkit_test::kOFDNamespace;
  // The document's page area is 100 by 200 while each page states 50 by 60, so a page line shows
  // which of the two boxes was used.
  std::string document = "<?xml version=\"1.0\"?><ofd:Document xmlns:ofd=\"" + ns +
                         "\"><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
                         "100 200</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>"
                         "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                         "<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages></ofd:Document>";
  std::string page = "<?xml version=\"1.0\"?><ofd:Page xmlns:ofd=\"" + ns +
                     "\"><ofd:Area><ofd:PhysicalBox>0 0 50 60</ofd:PhysicalBox></ofd:Area><ofd:Content>" +
                     std::string(400, ' ') + "</ofd:Content></ofd:Page>";
  std::string attachment;
  // The bytes repeat every 256, because 7 is odd, and each run of 256 holds every byte value once.
  for (int i = 0; i < 2048; ++i) attachment += char(i * 7);
  std::vector<LayoutEntry> entries(7);
  entries[0].name = "OFD.xml";
  entries[0].data = ofdkit_test::MakeOFDXml(1);
  entries[1].name = "Doc_0/";
  entries[1].method = 0;
  entries[2].name = "Doc_0/Document.xml";
  entries[2].data = document;
  entries[3].name = "Doc_0/Pages/Page_0/Content.xml";
  entries[3].data = page;
  entries[4].name = "Doc_0/Pages/Page_1/Content.xml";
  entries[4].data = page;
  entries[5].name = "Doc_0/Attachs/data.bin";
  entries[5].data = attachment;
  entries[5].method = 0;
  entries[6].name = "Doc_0/Empty.txt";
  entries[6].method = 0;
  return entries;
}

std::vector<Layout> Layouts() {
  std::vector<Layout> layouts;
  // Every layout starts from fresh entries, so one layout's damage does not carry over into the
  // next.
  auto add = [&layouts](const std::string& name, const std::function<void(Layout&)>& damage) {
    Layout layout{name, PackageEntries(), "", {}, 0};
    damage(layout);
    layouts.push_back(layout);
  };
  add("clean", [](Layout&) {});
  // Same length, but the last letter differs in case.
  add("local-name", [](Layout& l) { l.entries[3].localName = "Doc_0/Pages/Page_0/Content.xmL"; });
  add("local-name-longer", [](Layout& l) { l.entries[4].localName = "Doc_0/Pages/Page_1/Content.xml2"; });
  add("local-method", [](Layout& l) { l.entries[3].localMethod = 0; });
  add("stored-local-name", [](Layout& l) { l.entries[5].localName = "Doc_0/Attachs/data.bim"; });
  add("offset-past-end", [](Layout& l) { l.entries[4].offset = 1 << 24; });
  // OFD.xml's local header takes 30 bytes plus 7 for the name, so its data starts at 37 and offset
  // 40 points at the fourth byte of it.
  add("offset-into-data", [](Layout& l) { l.entries[4].offset = 40; });
  add("size-past-end", [](Layout& l) { l.entries[3].compressedSize = 1 << 24; });
  // The listed offset is then where the header would have stood, which is the start of the central
  // directory.
  add("empty-without-header", [](Layout& l) { l.entries[6].local = false; });
  add("empty-offset-past-end", [](Layout& l) { l.entries[6].offset = 1 << 24; });
  add("folder-offset-past-end", [](Layout& l) { l.entries[1].offset = 1 << 24; });
  // Offset 0 is the header of OFD.xml, so two listed entries share one header and the name there
  // differs from the page's.
  add("shared-header", [](Layout& l) { l.entries[4].offset = 0; });
  // 40000 is above 32767, so a reader that took the length as a signed 16-bit number would get
  // -25536.
  add("large-extra", [](Layout& l) { l.entries[3].localExtra = 40000; });
  add("junk-between", [](Layout& l) { l.entries[4].junkBefore = std::string(3 << 20, 'j'); });
  add("junk-before", [](Layout& l) { l.prefix = std::string(1000, 'p'); });
  add("reverse-order", [](Layout& l) { l.order = {6, 5, 4, 3, 2, 1, 0}; });
  add("truncated-last", [](Layout& l) {
    // This entry is stored, so cutting two bytes leaves "ta", followed at once by the central
    // directory.
    l.entries[6].data = "tail";
    l.cut = 2;
  });
  add("header-cut", [](Layout& l) {
    // With no data the entry is its header alone: 30 bytes plus 15 for the name. Cutting 20 leaves
    // 25, so the name and the header's last five bytes are gone.
    l.entries[6].data = "";
    l.cut = 20;
  });
  return layouts;
}

// Takes over the reader and releases it. "null" means there was no reader, "unchecked" a reader
// without bytes; the data is asked for before the release for that reason.
std::string ReadResult(ICA_StreamReader* reader) {
  if (!reader) return "null";
  size_t size = 0;
  uint32_t crc = ReaderCrc(reader, &size);
  bool whole = reader->GetData() != nullptr;
  reader->Release();
  return whole ? std::to_string(size) + ":" + Hex(crc) : "unchecked";
}

// Looks at the same bytes three ways: by the zip parser alone, by a package opened from memory and
// by one opened from the file.
std::vector<std::string> LayoutLines(const Layout& layout, const std::string& dir) {
  std::vector<std::string> lines;
  std::vector<uint8_t> bytes = BuildLayout(layout);
  std::string path = dir + "/" + layout.name + ".ofd";
  ofdkit_test::WriteFileBytes(path, bytes);

  CCA_ZipFactory zipFactory;
  ICA_StreamReader* stream = ICA_StreamReader::CreateFileStreamReader(path.c_str(), 0);
  ICA_ZipParser* parser = zipFactory.CreateZipParser();
  int parsed = parser->Parse(stream);
  lines.push_back("parse " + std::to_string(parsed));
  if (parsed == 0) {
    ICA_Zip* zip = parser->GetZip();
    for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
      CCA_String name;
      ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
      lines.push_back("entry '" + std::string(name.c_str()) + "' excluded=" + std::to_string(entry->IsExcluded()) +
                      " missing=" + std::to_string(entry->IsDataMissing()) +
                      " read=" + ReadResult(entry->GetDataReader()));
    }
  }
  // Parser and stream are released before the packages open the same path.
  parser->Release();
  stream->Release();

  for (int fromFile = 0; fromFile < 2; ++fromFile) {
    COFD_Package package;
    int opened = fromFile ? package.LoadFromFile(path.c_str(), "", 0)
                          : package.LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "");
    std::string line = std::string(fromFile ? "file" : "buffer") + " open " + std::to_string(opened) +
                       " err=" + Hex(package.GetErrorCode());
    // The names of parts the package reports as unreadable follow the error bits, separated by
    // blanks.
    CCA_ObjArrayTemplate<CCA_String> unreadable;
    package.GetUnreadableParts(unreadable);
    for (int i = 0; i < unreadable.GetSize(); ++i) line += std::string(" ") + unreadable[i].c_str();
    COFD_Document* document = opened == 0 ? package.LoadDocument(0, -1) : nullptr;
    if (document) {
      line += " pages=" + std::to_string(document->GetPageCount());
      for (int p = 0; p < document->GetPageCount(); ++p) {
        COFD_Page* page = document->LoadPage(p);
        line += " [" + (page ? PageLine(page) : std::string("none")) + "]";
        delete page;
      }
      delete document;
    }
    line += " err=" + Hex(package.GetErrorCode());
    ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
    // Nothing is saved from a package that did not open; its line then ends with save=0 and the
    // untouched writer's size.
    int saved = opened == 0 ? package.SaveToStream(writer) : 0;
    line += " save=" + std::to_string(saved) + " " + std::to_string(writer->GetSize()) + " " +
            Hex(writer->GetBuffer() ? CA_Crc32(0, writer->GetBuffer(), size_t(writer->GetSize())) : 0);
    writer->Release();
    lines.push_back(line);
  }
  for (std::string& line : lines) line = layout.name + "\t" + line;
  return lines;
}

// Lines are compared in the order CorpusFiles gives, so that order is part of the recorded table.
TEST(CorpusResults, EveryFileGivesTheRecordedResults) {
  OFDKIT_REQUIRE_CORPUS();
  std::string dir = ofdkit_test::MakeTempDir();
  std::vector<std::string> lines;
  for (const std::string& file : ofdkit_test::CorpusFiles()) {
    std::vector<std::string> fileLines = FileLines(file, dir);
    lines.insert(lines.end(), fileLines.begin(), fileLines.end());
  }
  ofdkit_test::CompareWithRecordedTable(lines, "corpus_results.tsv",
                                        "recorded by tests/content/CorpusResultsTests.cpp");
}

// Builds its archives itself and so runs without the corpus.
TEST(CorpusResults, EveryZipLayoutGivesTheRecordedResults) {
  std::string dir = ofdkit_test::MakeTempDir();
  std::vector<std::string> lines;
  for (const Layout& layout : Layouts()) {
    std::vector<std::string> layoutLines = LayoutLines(layout, dir);
    lines.insert(lines.end(), layoutLines.begin(), layoutLines.end());
  }
  ofdkit_test::CompareWithRecordedTable(lines, "zip_layout_results.tsv",
                                        "recorded by tests/content/CorpusResultsTests.cpp");
}

}  // namespace
