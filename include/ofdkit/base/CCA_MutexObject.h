#ifndef OFDKIT_BASE_CCA_MUTEXOBJECT_H
#define OFDKIT_BASE_CCA_MUTEXOBJECT_H

#include <atomic>

#include "ofdkit/base/CA_Defines.h"

// A re-entrant critical section carried by an object. The lock itself lives
// behind a pointer, made on first use, so an owner can be moved bytewise (the
// arrays reallocate their elements) and copying an owner gives a fresh lock.
class OFDKIT_API CCA_MutexObject {
public:
  CCA_MutexObject() noexcept : m_pLock(nullptr) {}
  CCA_MutexObject(const CCA_MutexObject&) noexcept : m_pLock(nullptr) {}
  CCA_MutexObject& operator=(const CCA_MutexObject&) noexcept { return *this; }
  ~CCA_MutexObject();

  void Lock() const;
  void Unlock() const;

private:
  void* Get() const;
  mutable std::atomic<void*> m_pLock;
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
