/*
 * Keeps a zip's entries in an array, in order, and finds them by name through an open-addressing
 * hash table that stores array indexes. The model owns its entries, and each one points back to it
 * as its owner. Adding a name already present replaces the old entry, and renaming an entry onto a
 * taken name drops the other one, so a lookup has one answer. Whatever shifts the array must
 * rebuild the table before the next lookup, because the slots hold positions, not pointers.
 */
#include "base/zip/CA_ZipInternal.h"

#include <cstring>

namespace {

// Positions are entry index + 1, so the end is null.
__CA_POSITION* ToPosition(int index) { return reinterpret_cast<__CA_POSITION*>((uintptr_t)index + 1); }
int FromPosition(__CA_POSITION* position) { return (int)(reinterpret_cast<uintptr_t>(position) - 1); }

}  // namespace

// The owner is cleared first: an entry's Release calls back into Detach while it has one, which
// would shift the array under this loop.
CCA_ZipImpl::~CCA_ZipImpl() {
  for (int i = 0; i < m_Count; ++i) {
    m_pEntries[i]->SetOwner(nullptr);
    m_pEntries[i]->Release();
  }
  CA_FreeMemory(m_pEntries);
  CA_FreeMemory(m_pSlots);
}

void CCA_ZipImpl::Release() { delete this; }

// Probes from the hash until the name or a free slot turns up. Slots hold index + 1, so 0 means
// free. The mask needs a slot count that is a power of two, and the loop ends only because Reindex
// and Add leave free slots.
int CCA_ZipImpl::Find(const char* name, size_t length, size_t hash) const {
  if (!m_SlotCount) return -1;
  size_t mask = m_SlotCount - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    int value = m_pSlots[slot];
    if (!value) return -1;
    const CCA_String& entryName = m_pEntries[value - 1]->GetNameRef();
    if ((size_t)entryName.GetLength() == length && std::memcmp(entryName.c_str(), name, length) == 0)
      return value - 1;
  }
}

int CCA_ZipImpl::IndexOf(const CCA_ZipEntryImpl* entry) const {
  for (int i = 0; i < m_Count; ++i)
    if (m_pEntries[i] == entry) return i;
  return -1;
}

// Rebuilds the index for the current entries, sized so that `count` entries
// use at most half its slots; it never shrinks, so rebuilding after a removal
// cannot fail.
bool CCA_ZipImpl::Reindex(int count) {
  // Doubling from 16 keeps the count a power of two. Seven entries want 7 * 2 + 2 = 16 slots and
  // fit; eight want 18 and get 32.
  size_t want = m_SlotCount ? m_SlotCount : 16;
  while (want < (size_t)count * 2 + 2) want *= 2;
  if (want != m_SlotCount) {
    int* slots = static_cast<int*>(CA_AllocMemory(want * sizeof(int)));
    if (!slots) return false;
    CA_FreeMemory(m_pSlots);
    m_pSlots = slots;
    m_SlotCount = want;
  }
  std::memset(m_pSlots, 0, m_SlotCount * sizeof(int));
  for (int i = 0; i < m_Count; ++i) InsertSlot(i);
  return true;
}

// Compares no names: the caller must know that the name is not in the table yet and that a slot is
// free.
void CCA_ZipImpl::InsertSlot(int index) {
  size_t mask = m_SlotCount - 1;
  size_t slot = m_pEntries[index]->GetNameHash() & mask;
  while (m_pSlots[slot]) slot = (slot + 1) & mask;
  m_pSlots[slot] = index + 1;
}

ICA_ZipEntry* CCA_ZipImpl::GetEntry(const char* name) const {
  if (!name) return nullptr;
  size_t length = std::strlen(name);
  int index = Find(name, length, CA_ZipHashName(name, length));
  return index < 0 ? nullptr : m_pEntries[index];
}

// On 1 the model owns the entry; on 0 nothing has changed and it stays with the caller. Only a
// parsed entry may have an empty name.
int CCA_ZipImpl::Add(CCA_ZipEntryImpl* added, bool parsed) {
  if (!added) return 0;
  if (added->GetOwner() == this) return 1;
  const CCA_String& name = added->GetNameRef();
  if (name.IsEmpty() && !parsed) return 0;
  int existing = Find(name.c_str(), (size_t)name.GetLength(), added->GetNameHash());
  if (existing < 0) {
    if (m_Count == m_Capacity) {
      int capacity = m_Capacity ? m_Capacity * 2 : 16;
      void* grown = CA_ReallocMemory(m_pEntries, (size_t)capacity * sizeof(CCA_ZipEntryImpl*));
      if (!grown) return 0;
      m_pEntries = static_cast<CCA_ZipEntryImpl**>(grown);
      m_Capacity = capacity;
    }
    // The first entry needs 4 slots of 0, so this also creates the table.
    if ((size_t)(m_Count + 1) * 2 + 2 > m_SlotCount && !Reindex(m_Count + 1)) return 0;
  }
  // Nothing can fail from here on.
  if (added->GetOwner()) added->GetOwner()->Detach(added);
  added->SetOwner(this);
  if (existing >= 0) {
    CCA_ZipEntryImpl* replaced = m_pEntries[existing];
    // Same name, same index: the table stays right, and the new entry takes the old one's place in
    // the order.
    m_pEntries[existing] = added;
    replaced->SetOwner(nullptr);
    replaced->Release();
    return 1;
  }
  m_pEntries[m_Count] = added;
  InsertSlot(m_Count++);
  return 1;
}

// Only takes the entry out of the array and table. The caller still has to clear the owner and
// release it.
void CCA_ZipImpl::RemoveAt(int index) {
  std::memmove(m_pEntries + index, m_pEntries + index + 1, (size_t)(m_Count - index - 1) * sizeof(CCA_ZipEntryImpl*));
  m_Count--;
  Reindex(m_Count);
}

int CCA_ZipImpl::RemoveEntry(const char* name) {
  if (!name) return 0;
  size_t length = std::strlen(name);
  int index = Find(name, length, CA_ZipHashName(name, length));
  if (index < 0) return 0;
  CCA_ZipEntryImpl* removed = m_pEntries[index];
  RemoveAt(index);
  removed->SetOwner(nullptr);
  removed->Release();
  return 1;
}

int CCA_ZipImpl::RemoveEntries(const char* const* names, int count) {
  if (!names || count <= 0 || m_Count == 0) return 0;
  // Each removal alone moves the entries after it and renumbers the index:
  // many at once are marked, then the model is compacted and indexed once.
  // Without room for the marks, one at a time.
  uint8_t* doomed = static_cast<uint8_t*>(CA_AllocMemory((size_t)m_Count));
  if (!doomed) return ICA_Zip::RemoveEntries(names, count);
  std::memset(doomed, 0, (size_t)m_Count);
  int removed = 0;
  for (int i = 0; i < count; ++i) {
    if (!names[i]) continue;
    size_t length = std::strlen(names[i]);
    int index = Find(names[i], length, CA_ZipHashName(names[i], length));
    // A name listed twice counts once.
    if (index >= 0 && !doomed[index]) {
      doomed[index] = 1;
      ++removed;
    }
  }
  if (removed) {
    int kept = 0;
    for (int i = 0; i < m_Count; ++i) {
      CCA_ZipEntryImpl* entry = m_pEntries[i];
      if (!doomed[i]) {
        m_pEntries[kept++] = entry;
        continue;
      }
      entry->SetOwner(nullptr);
      entry->Release();
    }
    m_Count = kept;
    Reindex(m_Count);
  }
  CA_FreeMemory(doomed);
  return removed;
}

void CCA_ZipImpl::Detach(CCA_ZipEntryImpl* entry) {
  int index = IndexOf(entry);
  if (index < 0) return;
  RemoveAt(index);
  entry->SetOwner(nullptr);
}

// The name has already changed while the table still files the entry under its old hash, so the
// clash is looked for by scanning, and the table is rebuilt in any case.
void CCA_ZipImpl::Renamed(CCA_ZipEntryImpl* entry) {
  const CCA_String& name = entry->GetNameRef();
  for (int i = 0; i < m_Count; ++i) {
    CCA_ZipEntryImpl* other = m_pEntries[i];
    if (other != entry && other->GetNameRef() == name) {
      RemoveAt(i);
      other->SetOwner(nullptr);
      other->Release();
      break;
    }
  }
  Reindex(m_Count);
}

__CA_POSITION* CCA_ZipImpl::GetStartPosition() const { return m_Count ? ToPosition(0) : nullptr; }

// The position is the index of the entry to return next, so removing entries during a walk shifts
// what it refers to.
ICA_ZipEntry* CCA_ZipImpl::GetNextEntry(__CA_POSITION*& position, CCA_String& name) const {
  int index = position ? FromPosition(position) : -1;
  if (index < 0 || index >= m_Count) {
    position = nullptr;
    return nullptr;
  }
  CCA_ZipEntryImpl* entry = m_pEntries[index];
  name = entry->GetName();
  position = index + 1 < m_Count ? ToPosition(index + 1) : nullptr;
  return entry;
}
