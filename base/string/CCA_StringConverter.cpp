/*
 * Converts text between wide strings, UTF-8 and the encodings listed in IconvName. UTF-8 goes
 * straight through the base string helpers; the other encodings go through Transcode, which wraps
 * iconv, with UTF-32LE as the middle form on the way in and UTF-8 on the way out. No state is kept
 * between calls. encoding_to_unicode and unicode_to_encoding give an empty string when iconv
 * fails, so only Transcode's own result tells failure from empty text.
 */
#include "ofdkit/base/CCA_StringConverter.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/string/CA_UTF8.h"

namespace {

const char* IconvName(CA_StringEncoding encoding) {
  switch (encoding) {
    case CA_ENCODING_UTF8: return "UTF-8";
    case CA_ENCODING_UTF16LE: return "UTF-16LE";
    case CA_ENCODING_UTF16BE: return "UTF-16BE";
    case CA_ENCODING_GB18030: return "GB18030";
  }
  // Null marks an encoding without a converter; both callers turn it into an empty string.
  return nullptr;
}

CCA_WString FromUTF32LE(const CCA_String& bytes) {
  int n = bytes.GetLength() / 4;
  CCA_WString out;
  wchar_t* buffer = out.GetBuffer(n);
  if (!buffer) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
  // Joining the bytes by shifts keeps the result independent of the host's byte order: 00 F6 01 00
  // gives 0x1F600.
  for (int i = 0; i < n; ++i)
    buffer[i] = (wchar_t)(p[4 * i] | (p[4 * i + 1] << 8) | (p[4 * i + 2] << 16) | ((uint32_t)p[4 * i + 3] << 24));
  out.ReleaseBuffer(n);
  return out;
}

}  // namespace

CCA_WString CCA_StringConverter::local_to_unicode(const char* text, int length) {
  return CCA_WString::FromUTF8(text, length);
}

CCA_String CCA_StringConverter::unicode_to_local(const wchar_t* text, int length) {
  if (!text) return CCA_String();
  return CA_EncodeUTF8(text, length < 0 ? std::wcslen(text) : (size_t)length);
}

CCA_WString CCA_StringConverter::unicode_to_ucs4(const wchar_t* text, int length) {
  if (!text) return CCA_WString();
  size_t n = length < 0 ? std::wcslen(text) : (size_t)length;
  std::wstring out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back((wchar_t)CA_TakeCodePoint(text, n, i));
  return CCA_WString(out);
}

CCA_WString CCA_StringConverter::ucs4_to_unicode(const wchar_t* text, int length) {
  if (!text) return CCA_WString();
  int n = length < 0 ? (int)std::wcslen(text) : length;
  CCA_WString out;
  for (int i = 0; i < n; ++i) out += ucs4_to_unicode((uint32_t)text[i]);
  return out;
}

CCA_WString CCA_StringConverter::ucs4_to_unicode(uint32_t codePoint) {
  // Values above 0xFFFF become a surrogate pair: 0x1F600 leaves v = 0xF600, whose upper bits 0x3D
  // give 0xD83D and lower ten bits 0x200 give 0xDE00.
  if (codePoint > 0xFFFF && codePoint <= 0x10FFFF) {
    uint32_t v = codePoint - 0x10000;
    wchar_t pair[2] = {(wchar_t)(0xD800 + (v >> 10)), (wchar_t)(0xDC00 + (v & 0x3FF))};
    return CCA_WString(pair, 2);
  }
  wchar_t one = (wchar_t)(codePoint > 0x10FFFF ? 0xFFFD : codePoint);
  return CCA_WString(&one, 1);
}

bool CCA_StringConverter::Transcode(const char* fromEncoding, const char* toEncoding, const char* data, size_t size,
                                    CCA_String& out) {
  out.Empty();
  // Empty input succeeds before iconv is opened, so the encoding names go unchecked here.
  if (!size) return true;
  iconv_t cd = iconv_open(toEncoding, fromEncoding);
  if (cd == (iconv_t)-1) return false;
  std::string result;
  char chunk[4096];
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    result.append(chunk, sizeof chunk - outLeft);
    // E2BIG only means that chunk is full: iconv has advanced in and inLeft, and the next pass
    // goes on from there with an empty chunk.
    if (rc == (size_t)-1 && errno != E2BIG) {
      ok = false;  // invalid or truncated input
      break;
    }
  }
  if (ok) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    // A call without input makes iconv write whatever closing sequence a stateful encoding needs.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    result.append(chunk, sizeof chunk - outLeft);
  }
  iconv_close(cd);
  if (ok) out = CCA_String(result);
  return ok;
}

CCA_WString CCA_StringConverter::encoding_to_unicode(CA_StringEncoding encoding, const char* text, int length) {
  const char* name = IconvName(encoding);
  if (!text || !name) return CCA_WString();
  // The length counts bytes, not characters; a negative one is measured up to the first zero byte.
  size_t n = length < 0 ? std::strlen(text) : (size_t)length;
  if (encoding == CA_ENCODING_UTF8) return CCA_WString::FromUTF8(text, (int)n);
  CCA_String utf32;
  if (!Transcode(name, "UTF-32LE", text, n, utf32)) return CCA_WString();
  return FromUTF32LE(utf32);
}

CCA_String CCA_StringConverter::unicode_to_encoding(CA_StringEncoding encoding, const wchar_t* text, int length) {
  const char* name = IconvName(encoding);
  if (!text || !name) return CCA_String();
  CCA_String utf8 = unicode_to_local(text, length);
  if (encoding == CA_ENCODING_UTF8) return utf8;
  CCA_String out;
  if (!Transcode("UTF-8", name, utf8.c_str(), (size_t)utf8.GetLength(), out)) return CCA_String();
  return out;
}

bool CCA_StringConverter::IsValidUTF8(const char* text, size_t size) {
  // Empty text is valid even when the pointer is null.
  if (!size) return true;
  return text && CA_DecodeUTF8(text, size, nullptr);
}
