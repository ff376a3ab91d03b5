#ifndef OFDKIT_BASE_XML_CA_XMLINTERNTABLE_H
#define OFDKIT_BASE_XML_CA_XMLINTERNTABLE_H

#include <cstdint>
#include <cstring>

#include "ofdkit/base/CA_Memory.h"

// Open-addressing table from name bytes to the record interned for them.
class CA_XMLInternTable {
public:
  ~CA_XMLInternTable() { CA_FreeMemory(m_pEntries); }

  // A hash of the bytes taken eight at a time (names are short, and only
  // this table sees the values); the text form gives its length too.
  static uint32_t Hash(const char* text, size_t* length) {
    *length = std::strlen(text);
    return Hash(text, *length);
  }
  static uint32_t Hash(const char* bytes, size_t length) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
      hash ^= hash >> 32;
    }
    if (i < length) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + i, length - i);
      hash = (hash ^ word) * 0xC4CEB9FE1A85EC53ull;
      hash ^= hash >> 29;
    }
    return uint32_t(hash ^ (hash >> 32));
  }

  // The record for the name, or null with the slot to fill remembered.
  void* Find(const char* text, size_t length, uint32_t hash) {
    if (!m_nCapacity) return nullptr;
    uint32_t mask = m_nCapacity - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
      Entry& entry = m_pEntries[i];
      if (!entry.value) return nullptr;
      if (entry.hash == hash && entry.length == length && std::memcmp(entry.key, text, length) == 0) return entry.value;
    }
  }

  // Empties the table for the next parse; a large one goes, so that a big
  // part does not make every small one after it pay for clearing.
  void Clear() {
    if (m_nCapacity > kKeptCapacity) {
      CA_FreeMemory(m_pEntries);
      m_pEntries = nullptr;
      m_nCapacity = 0;
    } else if (m_nCount) {
      std::memset(static_cast<void*>(m_pEntries), 0, sizeof(Entry) * m_nCapacity);
    }
    m_nCount = 0;
  }

  // `key` must live as long as the table (it is the record's own text).
  bool Add(const char* key, size_t length, uint32_t hash, void* value) {
    if ((m_nCount + 1) * 2 > m_nCapacity && !Grow()) return false;
    Insert({key, (uint32_t)length, hash, value});
    ++m_nCount;
    return true;
  }

private:
  static constexpr uint32_t kKeptCapacity = 1024;

  struct Entry {
    const char* key;
    uint32_t length;
    uint32_t hash;
    void* value;
  };

  void Insert(const Entry& fresh) {
    uint32_t mask = m_nCapacity - 1;
    uint32_t i = fresh.hash & mask;
    while (m_pEntries[i].value) i = (i + 1) & mask;
    m_pEntries[i] = fresh;
  }

  bool Grow() {
    uint32_t capacity = m_nCapacity ? m_nCapacity * 2 : 64;
    if (capacity < m_nCapacity) return false;
    auto* entries = static_cast<Entry*>(CA_AllocMemory(sizeof(Entry) * capacity));
    if (!entries) return false;
    std::memset(static_cast<void*>(entries), 0, sizeof(Entry) * capacity);
    Entry* old = m_pEntries;
    uint32_t oldCapacity = m_nCapacity;
    m_pEntries = entries;
    m_nCapacity = capacity;
    for (uint32_t i = 0; i < oldCapacity; ++i)
      if (old[i].value) Insert(old[i]);
    CA_FreeMemory(old);
    return true;
  }

  Entry* m_pEntries = nullptr;
  uint32_t m_nCapacity = 0;
  uint32_t m_nCount = 0;
};

#endif
