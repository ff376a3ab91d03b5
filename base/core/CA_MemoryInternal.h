#ifndef OFDKIT_BASE_CORE_CA_MEMORYINTERNAL_H
#define OFDKIT_BASE_CORE_CA_MEMORYINTERNAL_H

#include <cstddef>

// A zero-filled CA_AllocMemory block (freed with CA_FreeMemory); null when
// memory runs out. Large blocks come zeroed from the system, so callers that
// need a clean buffer pay no fill for them.
void* CA_AllocZeroedMemory(size_t size);

#endif
