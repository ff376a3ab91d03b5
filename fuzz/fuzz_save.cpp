// Opens a package from the input, writes it to memory with SaveToStream and
// opens the output: every entry of the input must be in the output with its
// bytes, every part that read from the input must read the same from the
// output, and the output must open as the input did.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "FuzzSaveCheck.h"
#include "ofdkit/package/COFD_Package.h"

namespace {

// The whole part, or false when it cannot be read to its end.
bool ReadPart(COFD_Package& package, const std::string& location, std::string& out) {
  ICA_StreamReader* reader = package.LoadRawStream(nullptr, location.c_str(), 0);
  if (!reader) return false;
  out.assign(size_t(reader->GetSize()), '\0');
  bool whole = out.empty() || reader->ReadBlockAt(&out[0], 0, out.size()) == out.size();
  reader->Release();
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  COFD_Package package;
  if (package.LoadFromBuffer(data, unsigned(size), "") != 0) return 0;
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  if (!writer) return 0;
  if (package.SaveToStream(writer)) {
    std::vector<uint8_t> saved(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
    fuzzcheck::ExpectEveryEntryKept(package.GetZip(), saved.data(), saved.size());
    COFD_Package copy;
    if (copy.LoadFromBuffer(saved.data(), unsigned(saved.size()), "") != 0) std::abort();
    if (copy.GetDocumentCount() != package.GetDocumentCount()) std::abort();
    ICA_Zip* zip = package.GetZip();
    for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
      CCA_String name;
      zip->GetNextEntry(position, name);
      std::string location = "/" + name.ToStdString();
      std::string before, after;
      if (!ReadPart(package, location, before)) continue;
      if (!ReadPart(copy, location, after) || after != before) std::abort();
    }
  }
  writer->Release();
  return 0;
}
