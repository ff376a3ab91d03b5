#ifndef OFDKIT_BASE_CA_UTIL_H
#define OFDKIT_BASE_CA_UTIL_H

#include "ofdkit/base/CCA_String.h"

// True when |a - b| <= 0.0001.
OFDKIT_API bool CA_FloatEqual(float a, float b);

OFDKIT_API CCA_String CA_Base64Encode(const uint8_t* data, size_t size);
// False on characters outside the alphabet.
OFDKIT_API bool CA_Base64Decode(const char* text, size_t length, CCA_String& out);

// Creates a new empty file with a unique name, safely (never reusing or
// following an existing name), in $TMPDIR or the system default, and returns
// its absolute path; empty on failure. The caller deletes the file.
OFDKIT_API CCA_String CA_GenerateAbsTempName(const char* prefix, int option);

// Copies a file; false when the copy is not complete. The destination is
// replaced only by a complete copy.
OFDKIT_API bool CA_CopyFile(const char* source, const char* destination);
OFDKIT_API bool CA_CopyFile(const wchar_t* source, const wchar_t* destination);

// Local date "YYYY-MM-DD" and date-time "YYYY-MM-DDThh:mm:ss".
OFDKIT_API CCA_String CA_GetSystemDateString();
OFDKIT_API CCA_String CA_GetSystemDatetimeString();

// A wide path as the file system's narrow (UTF-8) path.
OFDKIT_API CCA_String CA_PathToNative(const wchar_t* path);

#endif
