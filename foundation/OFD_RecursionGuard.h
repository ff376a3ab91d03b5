#ifndef OFDKIT_FOUNDATION_OFD_RECURSIONGUARD_H
#define OFDKIT_FOUNDATION_OFD_RECURSIONGUARD_H

// Bounds a recursion that runs down one thread's call stack, such as templates
// that use templates or parts that name other parts: each guard is one level
// for as long as it lives. A level is entered while fewer than kLimit levels
// of the same Tag are open and, when it is given a key, while no open level
// holds an equal key, so that a cycle ends at its first repeat rather than at
// the depth limit. A level that is not entered must not go deeper.
//
// Tag is any type naming one recursion (an incomplete struct will do); Key is
// compared with ==, and the key a guard is given must outlive the guard.
template <class Tag, int kLimit, class Key = const void*>
class OFD_RecursionGuard {
public:
  OFD_RecursionGuard() : OFD_RecursionGuard(static_cast<const Key*>(nullptr)) {}
  explicit OFD_RecursionGuard(const Key& key) : OFD_RecursionGuard(&key) {}
  ~OFD_RecursionGuard() {
    if (!m_bEntered) return;
    --t_Depth;
    t_Keys[t_Depth] = nullptr;
  }
  OFD_RecursionGuard(const OFD_RecursionGuard&) = delete;
  OFD_RecursionGuard& operator=(const OFD_RecursionGuard&) = delete;

  bool IsEntered() const { return m_bEntered; }

  // The levels open on this thread.
  static int Depth() { return t_Depth; }
  // True when an open level of this thread holds a key equal to the key.
  static bool IsOpen(const Key& key) {
    for (int i = 0; i < t_Depth; ++i)
      if (t_Keys[i] && *t_Keys[i] == key) return true;
    return false;
  }

private:
  explicit OFD_RecursionGuard(const Key* key) : m_bEntered(t_Depth < kLimit && !(key && IsOpen(*key))) {
    if (m_bEntered) t_Keys[t_Depth++] = key;
  }

  static thread_local int t_Depth;
  static thread_local const Key* t_Keys[kLimit];
  bool m_bEntered;
};

template <class Tag, int kLimit, class Key>
thread_local int OFD_RecursionGuard<Tag, kLimit, Key>::t_Depth = 0;
template <class Tag, int kLimit, class Key>
thread_local const Key* OFD_RecursionGuard<Tag, kLimit, Key>::t_Keys[kLimit] = {};

#endif
