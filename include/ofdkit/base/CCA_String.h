/*
 * Holds text as two parallel value types, one of bytes and one of wide characters, each just a
 * pointer to a heap block made of a small header and the characters behind it. Length and text are
 * read through that pointer, and a null pointer stands for the empty string, so readers need no
 * null test of their own. Implicit conversions to and from C pointers let strings mix with
 * literals, which is why the operators come in several overloads. The wide type also carries the
 * UTF-8 conversions that link the two.
 */
#ifndef OFDKIT_BASE_CCA_STRING_H
#define OFDKIT_BASE_CCA_STRING_H

#include <atomic>
#include <cstdarg>
#include <string>

#include "ofdkit/base/CA_Defines.h"

// Byte and wide strings. Each is a single pointer to a shared, reference-counted
// buffer (copy on write), so the arrays may move them with realloc. Wide strings
// hold one code point per wchar_t (32 bits here). Numbers are formatted and
// parsed in the "C" locale whatever the process locale is.
class OFDKIT_API CCA_String {
public:
  CCA_String() noexcept : m_pData(nullptr) {}
  // Sharing the other string's buffer allocates nothing, which is what allows noexcept here.
  CCA_String(const CCA_String& other) noexcept;
  // Takes over the reference without touching the count. The source must be nulled, or both
  // destructors would give up the same single reference.
  CCA_String(CCA_String&& other) noexcept : m_pData(other.m_pData) { other.m_pData = nullptr; }
  CCA_String(const char* text);
  CCA_String(const char* text, int length);
  CCA_String(const unsigned char* bytes, int length);
  CCA_String(const std::string& text);
  ~CCA_String();

  CCA_String& operator=(const CCA_String& other) noexcept;
  CCA_String& operator=(CCA_String&& other) noexcept;
  CCA_String& operator=(const char* text);
  CCA_String& operator=(const std::string& text);

  int GetLength() const { return m_pData ? m_pData->length : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  // Never null. The pointer belongs to the string, so it must not be used after the string is
  // changed or destroyed, nor kept from a temporary.
  const char* c_str() const { return m_pData ? m_pData->Text() : ""; }
  // Not applied to arguments passed through "...": call c_str() when handing a string to Format.
  operator const char*() const { return c_str(); }
  // Goes by the stored length, so bytes behind an embedded zero are copied too.
  std::string ToStdString() const { return std::string(c_str(), (size_t)GetLength()); }
  void Empty();

  // The index is not checked. An empty string without a buffer reads from the literal "", where
  // only index 0, the terminator, may be read.
  char GetAt(int index) const { return c_str()[index]; }
  char operator[](int index) const { return c_str()[index]; }
  void SetAt(int index, char c);

  // Writable buffer of at least minLength bytes plus a terminator; ReleaseBuffer
  // sets the length (-1: up to the first zero byte).
  char* GetBuffer(int minLength);
  // Data with zero bytes needs its length passed: for the five bytes a, b, 0, c, d the default
  // gives length 2, and only 5 keeps them all.
  void ReleaseBuffer(int newLength = -1);

  CCA_String& operator+=(const CCA_String& text);
  CCA_String& operator+=(const char* text);
  CCA_String& operator+=(char c);
  void Append(const char* text, int length);

  // strcmp-like results; NoCase folds ASCII letters only.
  int Compare(const char* text) const;
  int Compare(const CCA_String& text) const;
  int CompareNoCase(const char* text) const;
  bool EqualNoCase(const char* text) const { return CompareNoCase(text) == 0; }

  // Index of the first match at or after start, or -1.
  int Find(char c, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char c) const;

  // Clamped to the string: out-of-range arguments never read outside it.
  CCA_String Mid(int first, int count) const;
  CCA_String Mid(int first) const;
  CCA_String Left(int count) const;
  CCA_String Right(int count) const;

  void MakeUpper();
  void MakeLower();
  void TrimLeft();
  void TrimRight();
  void Trim();
  void TrimLeft(const char* targets);
  void TrimRight(const char* targets);
  void TrimLeft(char target);
  void TrimRight(char target);

  int Replace(const char* oldText, const char* newText);
  int Insert(int index, const char* text);
  int Insert(int index, char c);
  int Delete(int index, int count = 1);
  int Remove(char c);

  // The attribute counts the implicit this as argument 1, so the format is 2 and the first value
  // is 3.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Leading blanks, optional sign and decimal digits; saturates at the int range.
  int GetInteger() const;
  int64_t GetInteger64() const;
  float GetFloat() const;
  double GetDouble() const;
  // Drops the zeros that end each fraction and a point left bare: "1.5000 2.000"
  // becomes "1.5 2"; "-0" becomes "0".
  void TrimMeanlessDigits();

  friend OFDKIT_API CCA_String operator+(const CCA_String& a, const CCA_String& b);
  friend OFDKIT_API CCA_String operator+(const CCA_String& a, const char* b);
  friend OFDKIT_API CCA_String operator+(const char* a, const CCA_String& b);
  // Without this overload, adding a character would still compile, as an offset on the pointer
  // from the implicit conversion.
  friend OFDKIT_API CCA_String operator+(const CCA_String& a, char b);

  // Header of the shared block. The count is atomic because strings in different threads may share
  // one buffer; length and capacity are plain ints.
  struct Data {
    std::atomic<int> refs;
    int length;
    int capacity;
    // The characters start one whole header past this, so a block must be allocated with room for
    // both.
    char* Text() { return reinterpret_cast<char*>(this + 1); }
  };

private:
  Data* m_pData;
};

OFDKIT_API bool operator==(const CCA_String& a, const CCA_String& b);
// The pointer overloads are needed: with conversions in both directions, comparing a string with a
// literal would otherwise be ambiguous between the string and the built-in pointer comparison.
OFDKIT_API bool operator==(const CCA_String& a, const char* b);
OFDKIT_API bool operator==(const char* a, const CCA_String& b);
inline bool operator!=(const CCA_String& a, const CCA_String& b) { return !(a == b); }
inline bool operator!=(const CCA_String& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CCA_String& b) { return !(a == b); }
// Orders by content. Without it, a < b would compile through the implicit conversion and compare
// addresses.
inline bool operator<(const CCA_String& a, const CCA_String& b) { return a.Compare(b) < 0; }

class OFDKIT_API CCA_WString {
public:
  CCA_WString() noexcept : m_pData(nullptr) {}
  CCA_WString(const CCA_WString& other) noexcept;
  CCA_WString(CCA_WString&& other) noexcept : m_pData(other.m_pData) { other.m_pData = nullptr; }
  CCA_WString(const wchar_t* text);
  CCA_WString(const wchar_t* text, int length);
  CCA_WString(const std::wstring& text);
  ~CCA_WString();

  CCA_WString& operator=(const CCA_WString& other) noexcept;
  CCA_WString& operator=(CCA_WString&& other) noexcept;
  CCA_WString& operator=(const wchar_t* text);
  CCA_WString& operator=(const std::wstring& text);

  // Counts wchar_t units, not bytes: a length of 3 takes 12 bytes of text at 32 bits each.
  int GetLength() const { return m_pData ? m_pData->length : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  const wchar_t* c_str() const { return m_pData ? m_pData->Text() : L""; }
  operator const wchar_t*() const { return c_str(); }
  std::wstring ToStdWString() const { return std::wstring(c_str(), (size_t)GetLength()); }
  void Empty();

  wchar_t GetAt(int index) const { return c_str()[index]; }
  wchar_t operator[](int index) const { return c_str()[index]; }
  void SetAt(int index, wchar_t c);

  wchar_t* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);

  CCA_WString& operator+=(const CCA_WString& text);
  CCA_WString& operator+=(const wchar_t* text);
  CCA_WString& operator+=(wchar_t c);
  void Append(const wchar_t* text, int length);

  int Compare(const wchar_t* text) const;
  int Compare(const CCA_WString& text) const;
  int CompareNoCase(const wchar_t* text) const;
  bool EqualNoCase(const wchar_t* text) const { return CompareNoCase(text) == 0; }

  int Find(wchar_t c, int start = 0) const;
  int Find(const wchar_t* sub, int start = 0) const;
  int ReverseFind(wchar_t c) const;

  CCA_WString Mid(int first, int count) const;
  CCA_WString Mid(int first) const;
  CCA_WString Left(int count) const;
  CCA_WString Right(int count) const;

  void MakeUpper();
  void MakeLower();
  void TrimLeft();
  void TrimRight();
  void Trim();
  void TrimLeft(const wchar_t* targets);
  void TrimRight(const wchar_t* targets);
  void TrimLeft(wchar_t target);
  void TrimRight(wchar_t target);

  int Replace(const wchar_t* oldText, const wchar_t* newText);
  int Insert(int index, const wchar_t* text);
  int Insert(int index, wchar_t c);
  int Delete(int index, int count = 1);
  int Remove(wchar_t c);

  // Has no format attribute, as the compiler's printf check covers narrow formats only; mismatched
  // arguments go unreported.
  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, va_list args);

  int GetInteger() const;
  float GetFloat() const;
  double GetDouble() const;

  // UTF-8 forms; invalid input gives an empty result.
  CCA_String UTF8Encode() const;
  // Invalid input and empty input both give an empty string, so a caller that must tell them apart
  // has to look at the input as well.
  static CCA_WString FromUTF8(const char* text, int length = -1);

  friend OFDKIT_API CCA_WString operator+(const CCA_WString& a, const CCA_WString& b);
  friend OFDKIT_API CCA_WString operator+(const CCA_WString& a, const wchar_t* b);
  friend OFDKIT_API CCA_WString operator+(const wchar_t* a, const CCA_WString& b);
  friend OFDKIT_API CCA_WString operator+(const CCA_WString& a, wchar_t b);

  struct Data {
    std::atomic<int> refs;
    int length;
    int capacity;
    // The header's size is a multiple of the alignment of int, which also suits a 32-bit wchar_t,
    // so the text needs no padding.
    wchar_t* Text() { return reinterpret_cast<wchar_t*>(this + 1); }
  };

private:
  Data* m_pData;
};

OFDKIT_API bool operator==(const CCA_WString& a, const CCA_WString& b);
OFDKIT_API bool operator==(const CCA_WString& a, const wchar_t* b);
OFDKIT_API bool operator==(const wchar_t* a, const CCA_WString& b);
inline bool operator!=(const CCA_WString& a, const CCA_WString& b) { return !(a == b); }
inline bool operator!=(const CCA_WString& a, const wchar_t* b) { return !(a == b); }
inline bool operator!=(const wchar_t* a, const CCA_WString& b) { return !(a == b); }
inline bool operator<(const CCA_WString& a, const CCA_WString& b) { return a.Compare(b) < 0; }

// Stable 32-bit hashes of the string's bytes (code points for wide strings).
OFDKIT_API uint32_t HashKey(const CCA_String& key);
// The two hashes work on different units: for U+00E9 in UTF-8 the byte version sees C3 A9, this
// one the single value E9. A hash of one kind must not be used to look up keys of the other.
OFDKIT_API uint32_t HashKey(const CCA_WString& key);

#endif
