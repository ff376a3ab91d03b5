#ifndef OFDKIT_BASE_CORE_CA_RELEASEPTR_H
#define OFDKIT_BASE_CORE_CA_RELEASEPTR_H

#include <memory>

// An owning holder for the objects that are freed with Release(): streams,
// XML documents and nodes, zip models, parsers, creators and entries. The
// deleter is empty, so the holder is one pointer; it holds null on failure
// like the factories that fill it. Objects freed with delete stay in
// std::unique_ptr, blocks from CA_AllocMemory with CA_FreeMemory.
struct CA_Releaser {
  template <class T>
  void operator()(T* object) const {
    object->Release();
  }
};

template <class T>
using CA_ReleasePtr = std::unique_ptr<T, CA_Releaser>;

#endif
