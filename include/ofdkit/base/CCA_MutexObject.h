#ifndef OFDKIT_BASE_CCA_MUTEXOBJECT_H
#define OFDKIT_BASE_CCA_MUTEXOBJECT_H

#include <atomic>
#include <cstdint>

#include "ofdkit/base/CA_Defines.h"

// A re-entrant critical section carried by an object. The lock is one word
// held in the object, which is all zero while it is free: nothing is made
// for it or freed with it, an owner can be moved bytewise while it is not
// locked (the arrays reallocate their elements), and copying an owner gives
// a fresh lock. A thread that finds it held waits without spinning long.
class OFDKIT_API CCA_MutexObject {
public:
  CCA_MutexObject() noexcept : m_State(0) {}
  CCA_MutexObject(const CCA_MutexObject&) noexcept : m_State(0) {}
  CCA_MutexObject& operator=(const CCA_MutexObject&) noexcept { return *this; }
  ~CCA_MutexObject() = default;

  void Lock() const;
  void Unlock() const;

private:
  // The owning thread's number in the low 32 bits (0 while free), how many
  // times it entered again in the bits above them, and the top bit while
  // other threads wait to be woken.
  mutable std::atomic<uint64_t> m_State;
};

class OFDKIT_API CCA_MutexLock {
public:
  explicit CCA_MutexLock(const CCA_MutexObject* mutex) : m_pMutex(mutex) {
    if (m_pMutex) m_pMutex->Lock();
  }
  explicit CCA_MutexLock(const CCA_MutexObject& mutex) : CCA_MutexLock(&mutex) {}
  ~CCA_MutexLock() {
    if (m_pMutex) m_pMutex->Unlock();
  }
  CCA_MutexLock(const CCA_MutexLock&) = delete;
  CCA_MutexLock& operator=(const CCA_MutexLock&) = delete;

private:
  const CCA_MutexObject* m_pMutex;
};

#endif
