// Opens a package from the input and reads every part, through the encryption
// routing too when the package has an encryption list; after some writes, a
// save that succeeds must hold every entry of the package with its bytes.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "FuzzSaveCheck.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"
#include "ofdkit/document/COFD_Document.h"
#include "ofdkit/package/COFD_Package.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_EncryptList.h"
#include "ofdkit/security/COFD_OECPlugin.h"

namespace {

// XOR with one constant byte undoes itself, so both directions share Run and the class keeps no
// state between calls: 0x01 becomes 0x5B, and a second pass gives 0x01 back.
class XorPlugin : public COFD_OECPlugin {
public:
  int Encrypt(void*, const unsigned char* in, int length, unsigned char* out, int& outLength) override {
    return Run(in, length, out, outLength);
  }
  int Decrypt(void*, const unsigned char* in, int length, unsigned char* out, int& outLength) override {
    return Run(in, length, out, outLength);
  }

private:
  int Run(const unsigned char* in, int length, unsigned char* out, int& outLength) {
    // A null out asks for the size alone: nothing is written, and outLength still gets the input
    // length.
    if (out)
      for (int i = 0; i < length; ++i) out[i] = in[i] ^ 0x5A;
    outLength = length;
    return 0;
  }
};

// Takes over the caller's reference and releases it; null is accepted, so a load result can be
// passed straight in. A short block ends the loop.
void Drain(ICA_StreamReader* reader) {
  if (!reader) return;
  uint8_t chunk[4096];
  while (reader->ReadBlock(chunk, sizeof chunk) == sizeof chunk) {
  }
  reader->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT_MAX) return 0;
  // Declared before the package, so it is destroyed after it and outlives the pointers handed to
  // SetOECPlugin.
  XorPlugin plugin;
  COFD_Package package;
  int result = package.LoadFromBuffer(data, unsigned(size), "");
  if (result == -7) {
    COFD_EncryptList* list = package.GetEncryptList();
    int index = list->GetEncryptIndex();
    // The index is checked against the list first; when it is out of range, LoadEncryptStream
    // still runs, but with no plugin set here.
    if (index >= 0 && index < list->GetEncryptCount()) list->GetEncrypt(index)->SetOECPlugin(&plugin, &plugin);
    package.LoadEncryptStream();
  }
  ICA_Zip* zip = package.GetZip();
  if (!zip) return 0;
  // Nothing but GetNextEntry moves position, so the continue below relies on it advancing on
  // failure too.
  for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
    CCA_String name;
    if (!zip->GetNextEntry(position, name)) continue;
    CCA_String location = CCA_String("/") + name;
    package.ExistStream(location);
    Drain(package.LoadRawStream(nullptr, location, 1));
  }
  CCA_ObjArrayTemplate<CCA_String> parts;
  package.RetrieveAllLocationsForDir("/Doc_0", parts);
  package.ContainsDir("/Doc_0_Sec_0");
  ICA_StreamReader* part = ICA_StreamReader::CreateMemoryStreamReader(data, size < 64 ? size : 64);
  if (part) {
    package.SetRawStream(nullptr, "/Doc_0/Res/fuzz.xml", part, 0, 0, 0, CA_ZIP_DEFLATE);
    package.SetRawStream(nullptr, "/Doc_0/Res/fuzz.xml", part, 0, 0, 0, CA_ZIP_DEFLATE);
    // The local reference goes before the part is read back, so that read cannot lean on it.
    part->Release();
    Drain(package.LoadRawStream(nullptr, "/Doc_0/Res/fuzz.xml", 1));
    package.RemoveStream(nullptr, "/Doc_0/Res/fuzz.xml", 1);
  }
  if (COFD_EncryptList* list = package.GetEncryptList()) list->FlushToPackage();
  for (int i = 0; i < package.GetDocumentCount() && i < 4; ++i) delete package.LoadDocument(i, -1);
  if (ICA_StreamWriter* writer = ICA_StreamWriter::CreateMemoryStreamWriter()) {
    if (package.SaveToStream(writer))
      fuzzcheck::ExpectEveryEntryKept(package.GetZip(), writer->GetBuffer(), (size_t)writer->GetSize());
    // Released only now, since the check above reads the writer's own buffer.
    writer->Release();
  }
  return 0;
}
