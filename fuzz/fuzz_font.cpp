// Loads the input as an embedded font program and asks it for glyphs,
// advances and names. A zip input (an OFD package) has each of its entries
// that is not XML loaded instead, so the real files' fonts seed the run.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ofdkit/base/CCA_Font.h"
#include "ofdkit/base/CCA_FontMgr.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"

namespace {

// Entries declaring more than this are passed over to keep runs fast.
constexpr uint64_t kEntryLimit = 32 << 20;

void Exercise(CCA_FontMgr& manager, ICA_StreamReader* reader, int takeOver) {
  CCA_Font font(&manager);
  font.LoadFromStream(reader, takeOver);
  static const unsigned int kCodes[] = {0x20, 0x41, 0x61, 0x7E, 0xA9, 0x4E00, 0x5B8B, 0xF041, 0xFFFD, 0x1D400};
  for (unsigned int code : kCodes) font.GetGlyphWidth(font.GlyphIndexFromCharCode(code));
  for (unsigned int glyph = 0; glyph < 256; ++glyph) font.GetGlyphWidth(glyph);
  font.GetFullName(2052);
  font.GetFullName(1033);
}

bool IsXML(const CCA_String& name) {
  int length = name.GetLength();
  return length >= 4 && name.Right(4).CompareNoCase(".xml") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCA_FontMgr manager;
  if (size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0) {
    ICA_StreamReader* stream = ICA_StreamReader::CreateMemoryStreamReader(data, size);
    ICA_ZipParser* parser = stream ? CCA_ZipFactory().CreateZipParser() : nullptr;
    if (parser && parser->Parse(stream) == 0) {
      ICA_Zip* zip = parser->GetZip();
      for (__CA_POSITION* position = zip->GetStartPosition(); position;) {
        CCA_String name;
        ICA_ZipEntry* entry = zip->GetNextEntry(position, name);
        if (!entry || entry->IsExcluded() || entry->GetLength() > kEntryLimit || IsXML(name)) continue;
        if (ICA_StreamReader* reader = entry->GetDataReader()) Exercise(manager, reader, 1);
      }
    }
    if (parser) parser->Release();
    if (stream) stream->Release();
    return 0;
  }
  // Both ways of handing over the bytes: kept by the caller (copied) and
  // taken over (read in place).
  ICA_StreamReader* reader = ICA_StreamReader::CreateMemoryStreamReader(data, size);
  if (!reader) return 0;
  Exercise(manager, reader, size % 2);
  if (size % 2 == 0) reader->Release();
  return 0;
}
