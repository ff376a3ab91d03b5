#include "ofdkit/base/CCA_MutexObject.h"

#include <thread>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

constexpr uint64_t kOwnerMask = 0xFFFFFFFFull;
constexpr uint64_t kDepthOne = uint64_t(1) << 32;
constexpr uint64_t kDepthMask = ((uint64_t(1) << 31) - 1) << 32;
constexpr uint64_t kWaiters = uint64_t(1) << 63;
// Looks before a waiting thread sleeps: most holds are short.
constexpr int kSpins = 100;

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// This thread's number, never 0; numbers are not reused.
uint32_t ThreadNumber() {
  static std::atomic<uint32_t> next{1};
  thread_local uint32_t number = 0;
  while (number == 0) number = next.fetch_add(1, std::memory_order_relaxed);
  return number;
}

// The half of the word that holds the waiters' bit, which a sleeper watches.
// Every release clears the bit, and a waiter sets it only while the lock is
// held, so a sleeper that found it set is woken by that holder's release,
// whichever thread takes the lock next (the owner half alone would not show
// the same thread taking it again).
uint32_t* WaitWord(std::atomic<uint64_t>& state) {
  static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "the lock is one plain word");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return reinterpret_cast<uint32_t*>(&state);
#else
  return reinterpret_cast<uint32_t*>(&state) + 1;
#endif
}

// Sleeps while the upper half still holds `upper` (or returns at once).
void WaitWhileUnchanged(std::atomic<uint64_t>& state, uint32_t upper) {
#if defined(__linux__)
  syscall(SYS_futex, WaitWord(state), FUTEX_WAIT_PRIVATE, upper, nullptr, nullptr, 0);
#else
  (void)state;
  (void)upper;
  std::this_thread::yield();
#endif
}

void WakeWaiters(std::atomic<uint64_t>& state) {
#if defined(__linux__)
  syscall(SYS_futex, WaitWord(state), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
#else
  (void)state;
#endif
}

}  // namespace

void CCA_MutexObject::Lock() const {
  const uint64_t me = ThreadNumber();
  uint64_t state = m_State.load(std::memory_order_relaxed);
  if ((state & kOwnerMask) == me) {
    // Only the owner changes the depth; waiters may set their bit meanwhile.
    m_State.fetch_add(kDepthOne, std::memory_order_relaxed);
    return;
  }
  for (int tries = 0;;) {
    if ((state & kOwnerMask) == 0) {
      // A thread taking the lock keeps the waiters' bit, so that its
      // unlock wakes them.
      if (m_State.compare_exchange_weak(state, (state & kWaiters) | me, std::memory_order_acquire,
                                        std::memory_order_relaxed))
        return;
      continue;
    }
    if (tries < kSpins) {
      ++tries;
      Relax();
      state = m_State.load(std::memory_order_relaxed);
      continue;
    }
    if (!(state & kWaiters)) {
      if (!m_State.compare_exchange_weak(state, state | kWaiters, std::memory_order_relaxed)) continue;
      state |= kWaiters;
    }
    WaitWhileUnchanged(m_State, uint32_t(state >> 32));
    state = m_State.load(std::memory_order_relaxed);
  }
}

void CCA_MutexObject::Unlock() const {
  uint64_t state = m_State.load(std::memory_order_relaxed);
  if (state & kDepthMask) {
    m_State.fetch_sub(kDepthOne, std::memory_order_relaxed);
    return;
  }
  // Every sleeper wakes and tries again; those that lose set the bit anew.
  if (m_State.exchange(0, std::memory_order_release) & kWaiters) WakeWaiters(m_State);
}
