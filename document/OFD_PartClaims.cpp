#include "document/OFD_PartClaims.h"

#include <climits>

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

// A document's entry holds the kind in its low bits and, above them, the
// stamp of the load that made it, so that a load tells its own parts from the
// document's alone. Stamps count up in the entry of the empty key, which no
// location has; past the last one, a load keeps its parts in its own map.
constexpr int kStampShift = 8;
constexpr int kKindMask = (1 << kStampShift) - 1;
constexpr int kLastStamp = INT_MAX >> kStampShift;

int NextStamp(CCA_ObjMap<CCA_String, int>& kinds) {
  auto* counter = kinds.GetOrAddAssoc(CCA_String());
  if (!counter || counter->value >= kLastStamp) return 0;
  return ++counter->value;
}

}  // namespace

OFD_PartClaims::Result OFD_PartClaims::Take(const CCA_String& location) {
  CCA_String key = ClaimKey(location);
  if (m_pDocument && !key.IsEmpty()) {
    // Lists that load on demand may claim from several threads.
    CCA_ObjMap<CCA_String, int>& kinds = m_pDocument->m_PartKinds;
    CCA_MutexLock lock(kinds);
    if (m_Stamp < 0) m_Stamp = NextStamp(kinds);
    if (auto* entry = kinds.GetOrAddAssoc(key)) {
      if (entry->value == 0) {
        entry->value = m_Kind | (m_Stamp << kStampShift);
        if (m_Stamp) return OFD_CLAIM_NEW;
      } else if ((entry->value & kKindMask) != m_Kind) {
        return OFD_CLAIM_OTHERKIND;
      } else if (m_Stamp && entry->value >> kStampShift == m_Stamp) {
        return OFD_CLAIM_REPEAT;
      }
    }
  }
  // A part the document held before this load, or one it keeps no entry for.
  auto* seen = m_Seen.GetOrAddAssoc(key);
  if (seen && seen->value) return OFD_CLAIM_REPEAT;
  if (seen) seen->value = 1;
  return OFD_CLAIM_NEW;
}

bool OFD_PartClaims::Claim(COFD_Document* document, const CCA_String& location, OFD_PartKind kind) {
  if (!document) return true;
  CCA_String key = ClaimKey(location);
  if (key.IsEmpty()) return true;
  CCA_ObjMap<CCA_String, int>& kinds = document->m_PartKinds;
  CCA_MutexLock lock(kinds);
  // Kinds start at 1: an entry holding 0 was just made.
  auto* entry = kinds.GetOrAddAssoc(key);
  if (!entry) return true;
  if (entry->value == 0) entry->value = kind;
  return (entry->value & kKindMask) == kind;
}

int OFD_PartClaims::KindOf(COFD_Document* document, const CCA_String& location) {
  CCA_String key = ClaimKey(location);
  if (!document || key.IsEmpty()) return 0;
  CCA_ObjMap<CCA_String, int>& kinds = document->m_PartKinds;
  CCA_MutexLock lock(kinds);
  int held = 0;
  return kinds.Lookup(key, held) ? held & kKindMask : 0;
}
