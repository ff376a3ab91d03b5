/*
 * Finds an entry by scanning the section in order, skipping null slots; the section itself must
 * not be null.
 */
#include "security/CA_SecurityInternal.h"

#include "ofdkit/security/COFD_Encrypt.h"
#include "ofdkit/security/COFD_Entry.h"

int CA_FindEntry(const COFD_Encrypt* section, const char* location) {
  for (int i = 0; i < section->GetEntryCount(); ++i) {
    COFD_Entry* entry = section->GetEntry(i);
    if (entry && entry->GetPath().EqualNoCase(location)) return i;
  }
  return -1;
}
