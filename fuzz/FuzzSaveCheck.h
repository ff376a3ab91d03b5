// What the fuzz targets assert of a zip written from a model: a write that
// reported success lost no entry and changed no byte of one.
#ifndef OFDKIT_FUZZ_FUZZSAVECHECK_H
#define OFDKIT_FUZZ_FUZZSAVECHECK_H

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/zip/CA_ZipInternal.h"

namespace fuzzcheck {

// The compressed bytes, method and CRC the model gives an entry: its new
// data as held, else the bytes its central record names in its source.
inline bool ModelBytes(CCA_ZipEntryImpl* entry, std::string& bytes, int& method, uint32_t& crc) {
  if (const CA_ZipSourceInfo* source = entry->GetSourceInUse()) {
    bytes.assign((size_t)source->compressedSize, '\0');
    method = source->method;
    crc = source->crc;
    return bytes.empty() || CA_ZipReadAt(source->stream, source->dataOffset, &bytes[0], bytes.size());
  }
  bytes.clear();
  method = CA_ZIP_STORED;
  crc = 0;
  ICA_StreamReader* held = entry->GetDataStream();
  if (!held) return true;
  bytes.assign((size_t)held->GetSize(), '\0');
  method = entry->GetMethod();
  crc = entry->GetCRC();
  return bytes.empty() || CA_ZipReadAt(held, 0, &bytes[0], bytes.size());
}

// Aborts unless the written zip holds every entry of the model, each under
// its name with its method, CRC and compressed bytes, and nothing else. The
// model was written in its order, one record per entry; names may hold any
// byte, NUL included, so entries are paired by place.
inline void ExpectEveryEntryKept(ICA_Zip* model, const uint8_t* written, size_t size) {
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(written, size);
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  if (!stream || !parser || parser->Parse(stream) != 0) std::abort();
  ICA_Zip* output = parser->GetZip();
  if (output->GetEntryCount() != model->GetEntryCount()) std::abort();
  std::string expected, got;
  for (__CA_POSITION *position = model->GetStartPosition(), *at = output->GetStartPosition(); position;) {
    CCA_String name, writtenName;
    auto* entry = dynamic_cast<CCA_ZipEntryImpl*>(model->GetNextEntry(position, name));
    auto* copy = dynamic_cast<CCA_ZipEntryImpl*>(output->GetNextEntry(at, writtenName));
    if (name.GetLength() != writtenName.GetLength() ||
        std::memcmp(name.c_str(), writtenName.c_str(), (size_t)name.GetLength()) != 0)
      std::abort();
    const CA_ZipSourceInfo* stored = copy ? copy->GetSourceInUse() : nullptr;
    int method = 0;
    uint32_t crc = 0;
    if (!entry || !stored || !ModelBytes(entry, expected, method, crc)) std::abort();
    got.assign((size_t)stored->compressedSize, '\0');
    if (stored->excluded & CA_ZIP_EXCLUDE_OUTSIDE ||
        (!got.empty() && !CA_ZipReadAt(stream, stored->dataOffset, &got[0], got.size())))
      std::abort();
    if (stored->method != method || stored->crc != crc || got != expected) std::abort();
  }
  parser->Release();
  stream->Release();
}

}  // namespace fuzzcheck

#endif
