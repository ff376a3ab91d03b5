#ifndef OFDKIT_BASE_CA_MEMORY_H
#define OFDKIT_BASE_CA_MEMORY_H

#include "ofdkit/base/CA_Defines.h"

// Raw memory blocks. A block handed to the library for freeing must come from
// CA_AllocMemory or CA_ReallocMemory.
OFDKIT_API void* CA_AllocMemory(size_t size);
// Null when memory runs out; the old block then stays valid and unchanged.
OFDKIT_API void* CA_ReallocMemory(void* block, size_t size);
OFDKIT_API void CA_FreeMemory(void* block);

#endif
