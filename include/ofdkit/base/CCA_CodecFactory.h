#ifndef OFDKIT_BASE_CCA_CODECFACTORY_H
#define OFDKIT_BASE_CCA_CODECFACTORY_H

#include "ofdkit/base/CCA_BinaryBuf.h"
#include "ofdkit/base/ICA_ImageDecoder.h"

// Whole-buffer encoder; 1 on success, output appended.
class OFDKIT_API ICA_Encoder {
public:
  virtual ~ICA_Encoder();
  virtual void Release() = 0;
  virtual int Encode(const uint8_t* data, size_t size, CCA_BinaryBuf& out) = 0;
};

class OFDKIT_API ICA_Decoder {
public:
  virtual ~ICA_Decoder();
  virtual void Release() = 0;
  // maxSize bounds the output (0: a default bound); 1 on success.
  virtual int Decode(const uint8_t* data, size_t size, CCA_BinaryBuf& out, size_t maxSize = 0) = 0;
};

class OFDKIT_API CCA_CodecFactory {
public:
  // Raw deflate (RFC 1951, no zlib wrapper) for method 8; null for other methods.
  ICA_Encoder* CreateFlateEncoder(int method = 8);
  ICA_Decoder* CreateFlateDecoder(int method = 8);
  // The decoder of a CA_ImageFormat code (CA_Image.h); null for a format that
  // is not built in (JBIG2 without OFDKIT_WITH_JBIG2, seal containers, 0).
  ICA_ImageDecoder* CreateImageDecoder(int format);
};

#endif
