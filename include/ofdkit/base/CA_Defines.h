#ifndef OFDKIT_BASE_CA_DEFINES_H
#define OFDKIT_BASE_CA_DEFINES_H

#include <cstddef>
#include <cstdint>

// Symbols of the shared library are hidden unless marked for export.
#if defined(OFDKIT_BUILDING)
#define OFDKIT_API __attribute__((visibility("default")))
#else
#define OFDKIT_API
#endif

#define OFDKIT_VERSION_STRING "0.1.0"

// The namespace that GB/T 33190-2016 fixes for every OFD part.
inline constexpr char OFD_NAMESPACE_URI[] = "http://www.ofdspec.org/2016";

// Opaque iteration handle of the maps, the list and the zip model.
struct __CA_POSITION;

extern "C" OFDKIT_API const char* OFDKIT_GetVersion();

#endif
