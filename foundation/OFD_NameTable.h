#ifndef OFDKIT_FOUNDATION_OFD_NAMETABLE_H
#define OFDKIT_FOUNDATION_OFD_NAMETABLE_H

#include <cstddef>
#include <cstring>

// The texts of an enumeration, read and written through one table so that
// what is written always reads back as the same value. A value may stand under
// several texts (another spelling that is read too); the first is the one
// written. Tables are constant data, so no code runs when the library loads.
template <class E>
struct OFD_NameEntry {
  const char* name;
  E value;
};

// The value of the entry whose text equals the text exactly: true with value
// set, false with value left as it was (for a null or unknown text too). An
// unrecognised text thus keeps the field's current value.
template <class E, size_t N, class V>
bool OFD_ValueOfName(const OFD_NameEntry<E> (&table)[N], const char* text, V& value) {
  if (!text) return false;
  for (const OFD_NameEntry<E>& entry : table) {
    if (std::strcmp(entry.name, text) == 0) {
      value = V(entry.value);
      return true;
    }
  }
  return false;
}

// The text written for the value: that of its first entry; null when the table
// has none.
template <class E, size_t N, class V>
const char* OFD_NameOfValue(const OFD_NameEntry<E> (&table)[N], V value) {
  for (const OFD_NameEntry<E>& entry : table)
    if (entry.value == E(value)) return entry.name;
  return nullptr;
}

// The Type of every Dest element, read by the document's destinations and by
// Goto actions; the values are those of Dest_Type and OFD_ActionGotoType.
inline constexpr OFD_NameEntry<int> kOFDDestTypeNames[] = {
    {"XYZ", 0}, {"Fit", 1}, {"FitH", 2}, {"FitV", 3}, {"FitR", 4},
};

#endif
