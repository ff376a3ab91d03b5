#ifndef OFDKIT_BASE_CORE_CA_TESTHOOKS_H
#define OFDKIT_BASE_CORE_CA_TESTHOOKS_H

// Test-only: after `count` more successful CA_AllocMemory/CA_ReallocMemory
// calls, every further call fails until reset with -1. Reached only by the
// tests, which link the static archive; the shared library does not export it.
void CA_TestFailAllocationsAfter(long count);

// Scope that makes allocations fail after `count` more and restores on exit.
struct CA_ScopedAllocationFailure {
  explicit CA_ScopedAllocationFailure(long count) { CA_TestFailAllocationsAfter(count); }
  ~CA_ScopedAllocationFailure() { CA_TestFailAllocationsAfter(-1); }
  CA_ScopedAllocationFailure(const CA_ScopedAllocationFailure&) = delete;
  CA_ScopedAllocationFailure& operator=(const CA_ScopedAllocationFailure&) = delete;
};

#endif
