#include "document/OFD_PartClaims.h"

#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/document/COFD_Document.h"
#include "package/OFD_PartIO.h"

namespace {

// Spellings that read the same entry are one part: the key is the entry name
// after one '/', which most locations are already, so they are their own key.
CCA_String ClaimKey(const CCA_String& location) {
  const char* name = OFD_PartEntryName(location);
  if (!*name) return CCA_String();
  if (location[0] == '/' && name == location.c_str() + 1) return location;
  return "/" + CCA_String(name);
}

}  // namespace

OFD_PartClaims::Result OFD_PartClaims::Take(const CCA_String& location) {
  CCA_String key = ClaimKey(location);
  int seen = 0;
  if (m_Seen.Lookup(key, seen)) return OFD_CLAIM_REPEAT;
  if (!Claim(m_pDocument, location, m_Kind)) return OFD_CLAIM_OTHERKIND;
  m_Seen.SetAt(key, 1);
  return OFD_CLAIM_NEW;
}

bool OFD_PartClaims::Claim(COFD_Document* document, const CCA_String& location, OFD_PartKind kind) {
  if (!document) return true;
  CCA_String key = ClaimKey(location);
  if (key.IsEmpty()) return true;
  // Lists that load on demand may claim from several threads.
  CCA_ObjMap<CCA_String, int>& kinds = document->m_PartKinds;
  CCA_MutexLock lock(kinds);
  // Kinds start at 1: an entry holding 0 was just made.
  auto* entry = kinds.GetOrAddAssoc(key);
  if (!entry) return true;
  if (entry->value == 0) entry->value = kind;
  return entry->value == kind;
}

int OFD_PartClaims::KindOf(COFD_Document* document, const CCA_String& location) {
  CCA_String key = ClaimKey(location);
  if (!document || key.IsEmpty()) return 0;
  CCA_ObjMap<CCA_String, int>& kinds = document->m_PartKinds;
  CCA_MutexLock lock(kinds);
  int held = 0;
  return kinds.Lookup(key, held) ? held : 0;
}
