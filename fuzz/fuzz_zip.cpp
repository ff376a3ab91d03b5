// Parses the input as a zip, reads every entry (a prefix first, then whole),
// and writes the model back; what the creator writes must parse again and,
// when the write succeeded, hold every entry with its bytes.
#include <cstdlib>

#include "FuzzSaveCheck.h"

#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"

namespace {

// Entries declaring more than this are skipped to keep runs fast; the
// parser's own bounds are exercised by parsing them all the same.
constexpr uint64_t kReadLimit = 64 << 20;

void ReadEntries(ICA_Zip* zip) {
  __CA_POSITION* position = zip->GetStartPosition();
  while (position) {
    CCA_String name;
    ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
    if (!entry || entry->IsExcluded() || entry->GetLength() > kReadLimit) continue;
    ICA_StreamReader* reader = entry->GetDataReader();
    if (!reader) continue;
    uint8_t prefix[4096];
    reader->ReadBlock(prefix, sizeof prefix);
    const uint8_t* data = reader->GetData();
    if (data && reader->GetSize() > 0 && (uint64_t)reader->GetSize() != entry->GetLength()) std::abort();
    reader->Release();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(data, size);
  if (!stream) return 0;
  CCA_ZipFactory factory;
  ICA_ZipParser* parser = factory.CreateZipParser();
  if (parser && parser->Parse(stream) == 0) {
    ReadEntries(parser->GetZip());
    ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
    ICA_ZipCreator* creator = writer ? factory.CreateZipCreator(writer) : nullptr;
    if (creator && creator->WriteZip(parser->GetZip(), stream, 0, 0) && creator->Finish()) {
      fuzzcheck::ExpectEveryEntryKept(parser->GetZip(), writer->GetBuffer(), (size_t)writer->GetSize());
      ICA_StreamReader* written =
          ICA_StreamReader::CreateMemoryStreamReader(writer->GetBuffer(), (size_t)writer->GetSize());
      ICA_ZipParser* again = factory.CreateZipParser();
      if (written && again && again->Parse(written) != 0) std::abort();
      if (again) {
        if (again->GetZip()) ReadEntries(again->GetZip());
        again->Release();
      }
      if (written) written->Release();
    }
    if (creator) creator->Release();
    if (writer) writer->Release();
  }
  if (parser) parser->Release();
  stream->Release();
  return 0;
}
