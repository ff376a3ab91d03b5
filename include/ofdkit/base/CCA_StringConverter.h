#ifndef OFDKIT_BASE_CCA_STRINGCONVERTER_H
#define OFDKIT_BASE_CCA_STRINGCONVERTER_H

#include "ofdkit/base/CCA_String.h"

// Multibyte encodings known to the converter.
enum CA_StringEncoding {
  CA_ENCODING_UTF8 = 1,
  CA_ENCODING_UTF16LE = 2,
  CA_ENCODING_UTF16BE = 3,
  CA_ENCODING_GB18030 = 8,
};

// Text conversions. The local code page is UTF-8 on this platform and is read
// strictly: invalid bytes give an empty result. "Unicode" text is the wide
// string; it may carry UTF-16 surrogate pairs (from UTF-16 sources or from
// ucs4_to_unicode), which encoding combines, while a lone surrogate is encoded
// as U+FFFD.
class OFDKIT_API CCA_StringConverter {
public:
  static CCA_WString local_to_unicode(const char* text, int length = -1);
  static CCA_String unicode_to_local(const wchar_t* text, int length = -1);
  // Combines surrogate pairs into code points.
  static CCA_WString unicode_to_ucs4(const wchar_t* text, int length = -1);
  // Splits code points above U+FFFF into surrogate pairs.
  static CCA_WString ucs4_to_unicode(const wchar_t* text, int length = -1);
  static CCA_WString ucs4_to_unicode(uint32_t codePoint);

  // Conversions from and to another encoding (GB18030 through iconv). Invalid
  // input gives an empty result.
  static CCA_WString encoding_to_unicode(CA_StringEncoding encoding, const char* text, int length = -1);
  static CCA_String unicode_to_encoding(CA_StringEncoding encoding, const wchar_t* text, int length = -1);
  // Raw transcoding between two iconv encoding names; false when the input is invalid.
  static bool Transcode(const char* fromEncoding, const char* toEncoding, const char* data, size_t size,
                        CCA_String& out);
  static bool IsValidUTF8(const char* text, size_t size);
};

#endif
