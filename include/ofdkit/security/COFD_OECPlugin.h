#ifndef OFDKIT_SECURITY_COFD_OECPLUGIN_H
#define OFDKIT_SECURITY_COFD_OECPLUGIN_H

#include "ofdkit/base/CA_Defines.h"

// The host's cipher for encryption sections. The library calls Encrypt and
// Decrypt only, each twice per use: first with a null output buffer to learn
// the output length, then with a buffer of exactly that length. Both return 0
// on success; any other value is the plug-in's error code. The context is the
// pointer given to COFD_Encrypt::SetOECPlugin, passed through untouched. The
// library never deletes a plug-in.
class OFDKIT_API COFD_OECPlugin {
public:
  COFD_OECPlugin() {}
  COFD_OECPlugin(const COFD_OECPlugin&) {}
  COFD_OECPlugin& operator=(const COFD_OECPlugin&) { return *this; }

  virtual int Encrypt(void* context, const unsigned char* input, int inputLength, unsigned char* output,
                      int& outputLength) = 0;
  // The second to fourth and the sixth to eighth slots are not called by the
  // library; they keep the slot order for hosts that give them a use.
  virtual int Reserved2() { return -1; }
  virtual int Reserved3() { return -1; }
  virtual int Reserved4() { return -1; }
  virtual int Decrypt(void* context, const unsigned char* input, int inputLength, unsigned char* output,
                      int& outputLength) = 0;
  virtual int Reserved6() { return -1; }
  virtual int Reserved7() { return -1; }
  virtual int Reserved8() { return -1; }

protected:
  ~COFD_OECPlugin() {}
};

// A host factory of plug-ins; the package stores it (COFD_Package::SetGetOECPlugin)
// and never calls it.
class OFDKIT_API COFD_GetOECPlugin {
public:
  COFD_GetOECPlugin() {}
  COFD_GetOECPlugin(const COFD_GetOECPlugin&) {}
  COFD_GetOECPlugin& operator=(const COFD_GetOECPlugin&) { return *this; }
  virtual COFD_OECPlugin* GetOECPlugin() = 0;

protected:
  ~COFD_GetOECPlugin() {}
};

#endif
