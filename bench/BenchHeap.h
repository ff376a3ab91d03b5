#ifndef OFDKIT_BENCH_BENCHHEAP_H
#define OFDKIT_BENCH_BENCHHEAP_H

// Counts the heap of a benchmark program by standing in for malloc and its
// kin. It defines those functions, so a program includes it from one file,
// and only a program that reports heap counters.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace bench {

inline std::atomic<int64_t> g_HeapInUse{0};
inline std::atomic<int64_t> g_HeapPeak{0};

// Counts a block just allocated (null for a failed call) and gives it back.
inline void* CountAllocated(void* block) {
  if (!block) return nullptr;
  int64_t size = int64_t(malloc_usable_size(block));
  int64_t now = g_HeapInUse.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t peak = g_HeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_HeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
  return block;
}

// The heap in use now; the peak starts again from it.
inline int64_t RestartHeapPeak() {
  int64_t now = g_HeapInUse.load();
  g_HeapPeak.store(now);
  return now;
}

}  // namespace bench

extern "C" {
void* malloc(size_t size) noexcept { return bench::CountAllocated(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) noexcept { return bench::CountAllocated(__libc_calloc(count, size)); }
void* memalign(size_t alignment, size_t size) noexcept {
  return bench::CountAllocated(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }
void* realloc(void* block, size_t size) noexcept {
  size_t before = block ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  // A failed realloc keeps the block; one of size 0 may free it.
  if (moved || size == 0) bench::g_HeapInUse.fetch_sub(int64_t(before), std::memory_order_relaxed);
  return bench::CountAllocated(moved);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  void* block = memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}
void free(void* block) noexcept {
  if (block) bench::g_HeapInUse.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
  __libc_free(block);
}
}

#endif
