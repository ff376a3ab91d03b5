/*
 * Hands out heap blocks from malloc, calloc and realloc, asking one shared countdown first so that
 * tests can make a request return null at a chosen point. Freeing does not consult it.
 */
#include "ofdkit/base/CA_Memory.h"

#include <atomic>
#include <cstdlib>

#include "base/core/CA_MemoryInternal.h"
#include "base/core/CA_TestHooks.h"

namespace {
// Allocations left before failures start; negative means never fail.
std::atomic<long> g_allocationsBeforeFailure{-1};

bool ShouldFail() {
  long left = g_allocationsBeforeFailure.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return true;
    // A lost race reloads left, so a count of 2 lets exactly two requests through however many
    // threads compete.
    if (g_allocationsBeforeFailure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return false;
  }
  return false;
}
}  // namespace

void CA_TestFailAllocationsAfter(long count) { g_allocationsBeforeFailure.store(count); }

void* CA_AllocMemory(size_t size) {
  if (ShouldFail()) return nullptr;
  // Zero bytes become one, so null here means failure and not an empty block.
  return std::malloc(size ? size : 1);
}

void* CA_AllocZeroedMemory(size_t size) {
  if (ShouldFail()) return nullptr;
  return std::calloc(size ? size : 1, 1);
}

void* CA_ReallocMemory(void* block, size_t size) {
  if (ShouldFail()) return nullptr;
  return std::realloc(block, size ? size : 1);
}

void CA_FreeMemory(void* block) { std::free(block); }
