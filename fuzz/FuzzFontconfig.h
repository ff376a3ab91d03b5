// For the targets that parse text, whose fonts may be chosen by name:
// fontconfig leaks blocks while it parses its own configuration the first
// time a face is chosen, and those are not the library's. Included by one
// file of each such target.
#ifndef OFDKIT_FUZZ_FUZZFONTCONFIG_H
#define OFDKIT_FUZZ_FUZZFONTCONFIG_H

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#endif
