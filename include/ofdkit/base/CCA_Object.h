#ifndef OFDKIT_BASE_CCA_OBJECT_H
#define OFDKIT_BASE_CCA_OBJECT_H

#include <new>

#include "ofdkit/base/CA_Memory.h"

// Root of the library's allocated classes. Its allocator never throws: a failed
// allocation makes the new-expression yield null, which factories test for.
class OFDKIT_API CCA_Object {
public:
  static void* operator new(size_t size) noexcept;
  static void* operator new[](size_t size) noexcept;
  static void* operator new(size_t size, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept;
  static void operator delete[](void* block) noexcept;
  static void operator delete(void*, void*) noexcept {}
};

#endif
