#include "security/CA_SecurityInternal.h"

#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/foundation/OFD_LocationText.h"
#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_Entry.h"

CCA_String CA_AbsoluteLocation(const CCA_String& text) {
  return text.IsEmpty() ? CCA_String() : OFD_LocRelativeToFull("/", text.c_str());
}

CCA_String CA_RelativeLocation(const CCA_String& location) {
  return location.GetLength() > 0 && location[0] == '/' ? location.Mid(1) : location;
}

int CA_FindEntry(const COFD_Encrypt* section, const char* location) {
  for (int i = 0; i < section->GetEntryCount(); ++i) {
    COFD_Entry* entry = section->GetEntry(i);
    if (entry && entry->GetPath().EqualNoCase(location)) return i;
  }
  return -1;
}

const uint8_t* CA_ReaderBytes(ICA_StreamReader* reader, int64_t offset, size_t size, CCA_BinaryBuf& copy) {
  if (const uint8_t* held = reader->GetData()) return held + offset;
  if (!copy.SetSize(size) || reader->ReadBlockAt(copy.GetBuffer(), offset, size) != size) return nullptr;
  return copy.GetBuffer();
}
