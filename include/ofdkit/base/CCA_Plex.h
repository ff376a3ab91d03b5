#ifndef OFDKIT_BASE_CCA_PLEX_H
#define OFDKIT_BASE_CCA_PLEX_H

#include <cstddef>

#include "ofdkit/base/CA_Defines.h"

// One block of equally sized nodes behind a link; the maps and the list take
// their nodes from a chain of these, newest block first. The header is padded
// to the strictest fundamental alignment so the nodes after it are aligned.
struct OFDKIT_API CCA_Plex {
  alignas(std::max_align_t) CCA_Plex* pNext;

  // The first of the block's nodes; they lie in address order after it.
  void* data() { return this + 1; }

  // Allocates a block of `count` nodes of `nodeSize` bytes (contents
  // uninitialised) and makes it the head of the chain. Null when memory runs
  // out, the chain then unchanged.
  static CCA_Plex* Create(CCA_Plex*& chainHead, unsigned int count, unsigned int nodeSize);

  // Frees this block and every block after it in the chain.
  void FreeDataChain();
};

// Bucket count for a hash table meant to hold about n entries: at least n (and
// at least 17), and never smaller for a larger n.
OFDKIT_API int CalcHashTableSize(int n);

#endif
