// Packages that fuzz targets make from parts, and parts they read back.
#ifndef OFDKIT_FUZZ_FUZZPARTS_H
#define OFDKIT_FUZZ_FUZZPARTS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/core/CA_ReleasePtr.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"

namespace fuzzparts {

// The zip bytes of the parts (name, bytes), stored in that order.
inline std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  CCA_ZipFactory factory;
  ICA_Zip* zip = factory.CreateZip();
  for (const auto& part : parts) {
    ICA_ZipEntry* entry = factory.CreateZipEntry();
    ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(
        reinterpret_cast<const uint8_t*>(part.second.data()), part.second.size());
    entry->SetName(part.first.c_str());
    entry->SetMethod(CA_ZIP_STORED);
    entry->SetData(reader, 0);
    reader->Release();
    zip->AddEntry(entry);
  }
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  ICA_ZipCreator* creator = factory.CreateZipCreator(writer);
  creator->WriteZip(zip, nullptr, 0, 0);
  creator->Finish();
  std::vector<uint8_t> out(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  creator->Release();
  writer->Release();
  zip->Release();
  return out;
}

// The bytes of a part of the document's package; empty when it is missing.
inline std::string ReadPart(COFD_Document* document, const CCA_String& location) {
  ICA_StreamReader* reader = document->GetPackage()->LoadRawStream(document, location, 1);
  if (!reader) return std::string();
  std::string bytes(size_t(reader->GetSize()), '\0');
  bytes.resize(bytes.empty() ? 0 : reader->ReadBlockAt(&bytes[0], 0, bytes.size()));
  reader->Release();
  return bytes;
}

// The package saved to memory; empty when the save failed.
inline std::vector<uint8_t> SavedBytes(COFD_Package& package) {
  CA_ReleasePtr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter());
  std::vector<uint8_t> bytes;
  if (writer && package.SaveToStream(writer.get()))
    bytes.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  return bytes;
}

}  // namespace fuzzparts

#endif
