#ifndef OFDKIT_SECURITY_CA_SECURITYINTERNAL_H
#define OFDKIT_SECURITY_CA_SECURITYINTERNAL_H

class COFD_Encrypt;

// Index of the section's first entry whose Path equals the location, ignoring
// case; -1 when none does.
int CA_FindEntry(const COFD_Encrypt* section, const char* location);

#endif
