#ifndef OFDKIT_BENCH_BENCHSUPPORT_H
#define OFDKIT_BENCH_BENCHSUPPORT_H

// Helpers shared by the benchmark programs; header-only, since every .cpp
// here is a program of its own.
#include <dirent.h>

#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/core/CA_ReleasePtr.h"
#include "base/zip/CA_Flate.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/base/ICA_XMLDoc.h"
#include "ofdkit/content/COFD_Page.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The corpus's *.ofd files, sorted by name and read once; empty without a corpus.
inline const std::vector<CorpusFile>& CorpusFiles() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<std::string> names;
    if (DIR* dir = opendir(OFDKIT_CORPUS_DIR)) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ofd") == 0) names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<CorpusFile> loaded;
    for (const std::string& name : names) {
      CorpusFile file{name, {}};
      if (FILE* in = std::fopen((std::string(OFDKIT_CORPUS_DIR) + "/" + name).c_str(), "rb")) {
        uint8_t chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
          file.bytes.insert(file.bytes.end(), chunk, chunk + got);
        std::fclose(in);
      }
      if (!file.bytes.empty()) loaded.push_back(std::move(file));
    }
    if (loaded.empty()) std::fprintf(stderr, "no corpus at %s\n", OFDKIT_CORPUS_DIR);
    return loaded;
  }();
  return files;
}

// A part in the form its entry stores it, made once so that the many entries
// of a generated package can share it without compressing each.
struct StoredPart {
  int method = CA_ZIP_STORED;
  std::string bytes;
  uint32_t crc = 0;
  size_t length = 0;
};

inline StoredPart MakePart(const std::string& data, int method) {
  StoredPart part{method, data, CA_Crc32(0, data.data(), data.size()), data.size()};
  if (method == CA_ZIP_DEFLATE) {
    CA_ZipBuffer compressed;
    CA_FlateCompress(reinterpret_cast<const uint8_t*>(data.data()), data.size(), compressed);
    part.bytes.assign(reinterpret_cast<const char*>(compressed.Data()), compressed.Size());
  }
  return part;
}

inline void AddPart(ICA_Zip* zip, const std::string& name, const StoredPart& part) {
  ICA_ZipEntry* entry = CCA_ZipFactory().CreateZipEntry();
  entry->SetName(name.c_str());
  entry->SetMethod(part.method);
  entry->SetRawData(reinterpret_cast<const uint8_t*>(part.bytes.data()), part.bytes.size(), part.crc, part.length);
  zip->AddEntry(entry);
}

// Writes the model through the writer, which stays the caller's.
inline bool WriteZip(ICA_Zip* zip, ICA_StreamWriter* writer) {
  ICA_ZipCreator* creator = writer ? CCA_ZipFactory().CreateZipCreator(writer) : nullptr;
  bool ok = creator && creator->WriteZip(zip, nullptr, 0, 0) && creator->Finish();
  if (creator) creator->Release();
  return ok;
}

// The model's zip bytes, written in memory; empty when writing failed.
inline std::vector<uint8_t> ZipBytes(ICA_Zip* zip, size_t capacity = 0) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter(capacity);
  std::vector<uint8_t> out;
  if (WriteZip(zip, writer)) out.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  if (writer) writer->Release();
  return out;
}

// A part whose root, in the OFD namespace under "ofd", has the attributes
// (each with its leading blank) and holds the body.
inline std::string OFDPart(const std::string& root, const std::string& attributes, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:" + root + " xmlns:ofd=\"http://www.ofdspec.org/2016\"" +
         attributes + ">" + body + "</ofd:" + root + ">";
}

// Serialises the XML document and reads every byte of it: the floor of a
// part's write. The byte count.
inline size_t SerialiseXMLDoc(ICA_XMLDoc* doc) {
  CA_ReleasePtr<ICA_StreamReader> reader(CA_CreateReaderFromXMLDoc(doc));
  if (!reader) return 0;
  std::vector<char> buffer(1 << 16);
  size_t total = 0;
  for (size_t got; (got = reader->ReadBlock(buffer.data(), buffer.size())) > 0;) total += got;
  return total;
}

// The named corpus files, opened with every document, and their pages by
// document and index with the zip entry of each content part. The files stay
// open for as long as this lives; a name without its file gives nothing.
struct CorpusPages {
  struct Page {
    COFD_Package* package;
    COFD_Document* document;
    int index;
    std::string entry;
  };

  std::vector<std::unique_ptr<COFD_Package>> packages;
  // Declared after the packages, so destroyed before them.
  std::vector<std::unique_ptr<COFD_Document>> documents;
  std::vector<Page> pages;

  explicit CorpusPages(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      for (const CorpusFile& corpus : CorpusFiles()) {
        if (corpus.name != name) continue;
        std::unique_ptr<COFD_Package> package(new COFD_Package);
        if (package->LoadFromBuffer(corpus.bytes.data(), unsigned(corpus.bytes.size()), "") != 0) continue;
        for (int d = 0; d < package->GetDocumentCount(); ++d) {
          std::unique_ptr<COFD_Document> document(package->LoadDocument(d, -1));
          if (!document) continue;
          for (int i = 0; i < document->GetPageCount(); ++i) {
            std::unique_ptr<COFD_Page> page(document->LoadPage(i));
            if (page) pages.push_back({package.get(), document.get(), i, page->GetPageBaseLoc().c_str() + 1});
          }
          documents.push_back(std::move(document));
        }
        packages.push_back(std::move(package));
      }
    }
  }
};

// Each page of each document of the package, loaded in turn, handed to
// `visit` and freed after it; the documents are made afresh.
template <class Visit>
void ForEachPage(COFD_Package& package, Visit visit) {
  for (int d = 0; d < package.GetDocumentCount(); ++d) {
    std::unique_ptr<COFD_Document> document(package.LoadDocument(d, -1));
    if (!document) continue;
    for (int i = 0; i < document->GetPageCount(); ++i) {
      std::unique_ptr<COFD_Page> page(document->LoadPage(i));
      if (page) visit(page.get());
    }
  }
}

// The page's content part inflated through the zip layer into buffer; the
// byte count.
inline size_t InflatePart(const CorpusPages::Page& page, std::vector<char>& buffer) {
  ICA_ZipEntry* entry = page.package->GetZip()->GetEntry(page.entry.c_str());
  CA_ReleasePtr<ICA_StreamReader> reader(entry ? entry->GetDataReader() : nullptr);
  if (!reader) return 0;
  buffer.resize(size_t(reader->GetSize()));
  return buffer.empty() ? 0 : reader->ReadBlock(buffer.data(), buffer.size());
}

// The page's content part inflated and parsed with bare expat, no handlers:
// the floor of reading it.
inline bool BareParsePart(const CorpusPages::Page& page, std::vector<char>& buffer) {
  const size_t size = InflatePart(page, buffer);
  XML_Parser parser = XML_ParserCreate(nullptr);
  const bool ok = XML_Parse(parser, buffer.data(), int(size), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The body of main for programs that register their benchmarks at run time.
inline int RunRegistered(int argc, char** argv, void (*registerAll)()) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

#endif
