#ifndef OFDKIT_FOUNDATION_OFD_RESERVECOMMIT_H
#define OFDKIT_FOUNDATION_OFD_RESERVECOMMIT_H

// Reserve, then commit. An add (a page, a template, a resource file, an
// attachment, an outline item, a custom tag, an extension, an annotation page,
// a document) either succeeds whole or leaves the lists, the XML and the
// package as they were. It first makes and reserves everything it needs: the
// detached element with its attributes, room in each array (Reserve), an entry
// in each map (OFD_MapEntryReservation), room among the parent's children
// (ICA_XMLNode::ReserveChildren), and the new part (OFD_PartReservation, which
// removes it again). Only then does it take the steps that cannot fail:
// inserting into the reserved room, filling the reserved entries, keeping the
// part. A reservation the add gives up undoes itself when it goes out of scope.

// A map entry made ahead of an add: the key gets the value now (memory is
// needed only here), and unless Keep() is called the entry is taken out again,
// or given back its former value when the key was there before.
template <class Map, class K, class V>
class OFD_MapEntryReservation {
public:
  OFD_MapEntryReservation(Map& map, const K& key, const V& value)
      : m_Map(map), m_Key(key), m_bExisted(map.Lookup(key, m_Former) != 0), m_bKept(false) {
    map.SetAt(key, value);
    V stored = V();
    m_bReserved = map.Lookup(key, stored) && stored == value;
  }
  ~OFD_MapEntryReservation() {
    if (m_bKept || !m_bReserved) return;
    if (m_bExisted)
      m_Map.SetAt(m_Key, m_Former);
    else
      m_Map.RemoveKey(m_Key);
  }
  OFD_MapEntryReservation(const OFD_MapEntryReservation&) = delete;
  OFD_MapEntryReservation& operator=(const OFD_MapEntryReservation&) = delete;

  explicit operator bool() const { return m_bReserved; }
  void Keep() { m_bKept = true; }

private:
  Map& m_Map;
  K m_Key;
  V m_Former = V();
  bool m_bExisted;
  bool m_bKept;
  bool m_bReserved = false;
};

#endif
