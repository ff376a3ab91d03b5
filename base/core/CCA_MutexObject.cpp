#include "ofdkit/base/CCA_MutexObject.h"

#include <mutex>
#include <new>

CCA_MutexObject::~CCA_MutexObject() { delete static_cast<std::recursive_mutex*>(m_pLock.load()); }

void* CCA_MutexObject::Get() const {
  void* lock = m_pLock.load(std::memory_order_acquire);
  if (lock) return lock;
  auto* fresh = new (std::nothrow) std::recursive_mutex;
  if (!fresh) return nullptr;
  void* expected = nullptr;
  if (m_pLock.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return fresh;
  delete fresh;  // another thread made it first
  return expected;
}

void CCA_MutexObject::Lock() const {
  if (void* lock = Get()) static_cast<std::recursive_mutex*>(lock)->lock();
}

void CCA_MutexObject::Unlock() const {
  if (void* lock = m_pLock.load(std::memory_order_acquire)) static_cast<std::recursive_mutex*>(lock)->unlock();
}
