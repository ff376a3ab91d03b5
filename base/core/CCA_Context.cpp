#include "ofdkit/base/CCA_Context.h"

#include <new>

#include "ofdkit/base/CCA_CodecFactory.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/CCA_ZipFactory.h"

// Each object is made on first use (function-local statics are thread-safe)
// and deliberately never destroyed, so it stays usable while the process exits.
CCA_Context* CCA_Context::Get() {
  static CCA_Context* const context = new (std::nothrow) CCA_Context;
  return context;
}

CCA_XMLFactory* CCA_Context::GetXMLFactory() {
  static CCA_XMLFactory* const factory = new (std::nothrow) CCA_XMLFactory;
  return factory;
}

CCA_ZipFactory* CCA_Context::GetZipFactory() {
  static CCA_ZipFactory* const factory = new (std::nothrow) CCA_ZipFactory;
  return factory;
}

CCA_CodecFactory* CCA_Context::GetCodecFactory() {
  static CCA_CodecFactory* const factory = new (std::nothrow) CCA_CodecFactory;
  return factory;
}
