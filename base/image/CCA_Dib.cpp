/*
 * Allocates zero-filled pixel buffers of four bytes a pixel, each owned by one bitmap object whose
 * destructor frees it.
 */
#include "ofdkit/base/CCA_Dib.h"

#include <atomic>

#include "base/core/CA_MemoryInternal.h"
#include "base/image/CA_ImageTestHooks.h"

namespace {
std::atomic<long> g_dibAllocations{0};
}  // namespace

long CA_TestDibAllocationCount() { return g_dibAllocations.load(); }

CCA_Dib* CCA_Dib::Create(int width, int height) {
  if (width <= 0 || height <= 0 || (int64_t)width * height > kMaxPixels) return nullptr;
  // Counts attempts, since it runs before the allocation, and is not lowered when a bitmap is
  // freed.
  g_dibAllocations.fetch_add(1, std::memory_order_relaxed);
  // Zeroed so that rows a failed decode never reached read as transparent.
  auto* buffer = static_cast<uint8_t*>(CA_AllocZeroedMemory((size_t)width * (size_t)height * 4));
  if (!buffer) return nullptr;
  CCA_Dib* dib = new CCA_Dib(width, height, buffer);
  if (!dib) CA_FreeMemory(buffer);
  return dib;
}

CCA_Dib::~CCA_Dib() { CA_FreeMemory(m_pBuffer); }
