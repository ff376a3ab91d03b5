#ifndef OFDKIT_BASE_CCA_CONTEXT_H
#define OFDKIT_BASE_CCA_CONTEXT_H

#include "ofdkit/base/CA_Defines.h"

class CCA_XMLFactory;
class CCA_ZipFactory;
class CCA_CodecFactory;

// Process context handing out the base layer's factories. Each is made on first
// use and lives until the process ends.
class OFDKIT_API CCA_Context {
public:
  static CCA_Context* Get();
  CCA_XMLFactory* GetXMLFactory();
  CCA_ZipFactory* GetZipFactory();
  CCA_CodecFactory* GetCodecFactory();

private:
  CCA_Context() = default;
};

#endif
