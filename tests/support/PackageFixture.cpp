/*
 * Builds and reads packages in memory for tests. Bytes become a stream reader for writing a part,
 * and a part's reader is drained into a string and released, so callers handle plain strings.
 */
#include "support/PackageFixture.h"

#include <cstring>

#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"

namespace ofdkit_test {

ICA_StreamReader* MakeReader(const std::string& bytes) {
  // An empty input still allocates one byte, so the reader gets a real block. The block is not
  // freed here but handed over with the final true.
  uint8_t* copy = static_cast<uint8_t*>(CA_AllocMemory(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return ICA_StreamReader::CreateMemoryStreamReader(copy, bytes.size(), true);
}

std::string ReadAndRelease(ICA_StreamReader* reader) {
  if (!reader) return std::string();
  std::string out(size_t(reader->GetSize()), '\0');
  // A short read trims the string to the bytes actually delivered.
  size_t got = out.empty() ? 0 : reader->ReadBlockAt(&out[0], 0, out.size());
  out.resize(got);
  reader->Release();
  return out;
}

std::string ReadPart(COFD_Package& package, const char* location, int decrypt) {
  return ReadAndRelease(package.LoadRawStream(nullptr, location, decrypt));
}

std::vector<uint8_t> SavedBytes(COFD_Package& package) {
  ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter();
  std::vector<uint8_t> bytes;
  if (writer && package.SaveToStream(writer))
    bytes.assign(writer->GetBuffer(), writer->GetBuffer() + writer->GetSize());
  // The buffer belongs to the writer, so it is released only after the copy.
  if (writer) writer->Release();
  return bytes;
}

CCA_String WritePart(COFD_Package& package, const char* location, const std::string& data, COFD_Document* document,
                     int versioned) {
  ICA_StreamReader* reader = MakeReader(data);
  CCA_String written = package.SetRawStream(document, location, reader, 0, 0, versioned, CA_ZIP_DEFLATE);
  // Released here whether or not the write succeeded.
  reader->Release();
  return written;
}

OpenedPackage::OpenedPackage(const std::vector<ZipFixtureEntry>& entries) : bytes(MakeZip(entries)) {
  result = package->LoadFromBuffer(bytes.data(), unsigned(bytes.size()), "");
}

}  // namespace ofdkit_test
