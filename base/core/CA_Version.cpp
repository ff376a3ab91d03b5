/*
 * Returns the version text that was fixed when the library was compiled.
 */
#include "ofdkit/base/CA_Defines.h"

const char* OFDKIT_GetVersion() { return OFDKIT_VERSION_STRING; }
