#ifndef OFDKIT_FOUNDATION_OFD_MAPHELPERS_H
#define OFDKIT_FOUNDATION_OFD_MAPHELPERS_H

// Map stores that must not be lost. SetAt reports nothing when the entry
// cannot be made, so the store is read back.

// True when, after the store, the map holds value under key.
template <class M, class K, class V>
bool OFD_SetAtChecked(M& map, const K& key, const V& value) {
  map.SetAt(key, value);
  V stored = V();
  return map.Lookup(key, stored) && stored == value;
}

#endif
