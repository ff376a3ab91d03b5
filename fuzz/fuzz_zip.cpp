// Parses the input as a zip, reads every entry (a prefix first, then whole),
// and writes the model back; what the creator writes must parse again and,
// when the write succeeded, hold every entry with its bytes. The input is also
// parsed from a stream that does not hold its bytes in memory (local headers
// then come from large reads): both parses must answer alike.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSaveCheck.h"
#include "tests/support/HostStreams.h"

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

// What a model answers for each entry: name, flags and the bytes read.
std::string Answers(ICA_Zip* zip) {
  std::string out;
  for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
    CCA_String name;
    ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
    out.append(name.c_str(), (size_t)name.GetLength());
    out += entry->IsExcluded() ? 'x' : '-';
    out += entry->IsDataMissing() ? 'm' : '-';
    if (entry->IsExcluded() || entry->GetLength() > kReadLimit) continue;
    ICA_StreamReader* reader = entry->GetDataReader();
    const uint8_t* bytes = reader ? reader->GetData() : nullptr;
    if (bytes) out.append(reinterpret_cast<const char*>(bytes), (size_t)reader->GetSize());
    else out += reader ? "<bad>" : "<none>";
    if (reader) reader->Release();
  }
  return out;
}

void ExpectTheSameFromAPlainStream(ICA_Zip* zip, const uint8_t* data, size_t size) {
  // Like a file, a host reader hands out no bytes in place.
  ICA_StreamReader* stream = new ofdkit_test::BytesStreamReader(std::string(reinterpret_cast<const char*>(data), size));
  ICA_ZipParser* parser = CCA_ZipFactory().CreateZipParser();
  if (parser->Parse(stream) != 0 || Answers(parser->GetZip()) != Answers(zip)) std::abort();
  parser->Release();
  stream->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(data, size);
  if (!stream) return 0;
  CCA_ZipFactory factory;
  ICA_ZipParser* parser = factory.CreateZipParser();
  if (parser && parser->Parse(stream) == 0) {
    ReadEntries(parser->GetZip());
    ExpectTheSameFromAPlainStream(parser->GetZip(), data, size);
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
