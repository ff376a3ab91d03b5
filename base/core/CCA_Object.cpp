/*
 * Sends object and array allocation to CA_AllocMemory; because the operators are noexcept, a new
 * expression yields null on failure.
 */
#include "ofdkit/base/CCA_Object.h"

void* CCA_Object::operator new(size_t size) noexcept { return CA_AllocMemory(size); }
void* CCA_Object::operator new[](size_t size) noexcept { return CA_AllocMemory(size); }
void CCA_Object::operator delete(void* block) noexcept { CA_FreeMemory(block); }
void CCA_Object::operator delete[](void* block) noexcept { CA_FreeMemory(block); }
