#include "ofdkit/base/CCA_Plex.h"

#include <climits>

#include "ofdkit/base/CA_Memory.h"

static_assert(sizeof(CCA_Plex) % alignof(std::max_align_t) == 0, "nodes after the header must stay aligned");

CCA_Plex* CCA_Plex::Create(CCA_Plex*& chainHead, unsigned int count, unsigned int nodeSize) {
  // Both factors are 32-bit, so the product cannot overflow a 64-bit size.
  static_assert(sizeof(size_t) >= 8, "block sizes are computed in size_t");
  size_t bytes = sizeof(CCA_Plex) + size_t(count) * nodeSize;
  auto* block = static_cast<CCA_Plex*>(CA_AllocMemory(bytes));
  if (!block) return nullptr;
  block->pNext = chainHead;
  chainHead = block;
  return block;
}

void CCA_Plex::FreeDataChain() {
  CCA_Plex* block = this;
  while (block) {
    CCA_Plex* next = block->pNext;
    CA_FreeMemory(block);
    block = next;
  }
}

namespace {
// Primes, each the first one above one and a half times its predecessor, up to
// INT_MAX (itself prime). Prime bucket counts spread the pointer keys, whose
// low bits are mostly alignment zeros; the step of about 1.5 matches the maps'
// growth, which asks for one and a half times the entry count. Ending at
// INT_MAX means every int has an answer that is at least as large.
constexpr int kTableSizes[] = {
    17,        29,        47,        71,        107,       163,        251,        379,
    569,       857,       1289,      1949,      2927,      4391,       6599,       9901,
    14867,     22303,     33457,     50207,     75323,     112997,     169501,     254257,
    381389,    572087,    858149,    1287233,   1930879,   2896319,    4344479,    6516739,
    9775111,   14662727,  21994111,  32991187,  49486793,  74230231,   111345347,  167018021,
    250527047, 375790601, 563685907, 845528867, 1268293309, 1902439967, 2147483647,
};
static_assert(kTableSizes[sizeof(kTableSizes) / sizeof(kTableSizes[0]) - 1] == INT_MAX,
              "the table must cover every int");
}  // namespace

int CalcHashTableSize(int n) {
  const int* size = kTableSizes;
  while (*size < n) ++size;
  return *size;
}
