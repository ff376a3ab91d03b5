#ifndef OFDKIT_FOUNDATION_OFD_TEXTSCAN_H
#define OFDKIT_FOUNDATION_OFD_TEXTSCAN_H

#include <climits>
#include <cstddef>

#include "base/string/CA_CLocale.h"
#include "ofdkit/base/CCA_String.h"

// Scanning and number-writing helpers shared by the text conversions.

inline bool OFD_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool OFD_IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
inline int OFD_HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline const char* OFD_SkipBlanks(const char* p) {
  while (OFD_IsBlank(*p)) ++p;
  return p;
}

inline const char* OFD_SkipToken(const char* p) {
  while (*p && !OFD_IsBlank(*p)) ++p;
  return p;
}

// Reads a decimal number ([sign] digits [. digits] [exponent]) after optional
// blanks, in the "C" locale. The words inf and nan and hexadecimal forms are
// not numbers here, so no text can bring a NaN or a hex float in. Without a
// number, value is 0 and p itself is returned.
const char* OFD_ScanDecimal(const char* p, double* value);

// Reads [blanks] [sign] digits as an int, saturating at the int range; 0 and p
// itself when no digit follows.
const char* OFD_ScanInt(const char* p, int* value);

// A number read as a float: values beyond the float range become the largest
// float of their sign rather than an infinity that no reader takes back.
float OFD_ToFloat(double value);

// Truncating conversions that saturate instead of overflowing; NaN gives 0.
int OFD_SaturateToInt(double value);
unsigned int OFD_SaturateToUInt32(double value);

// Walks a list of numbers split at one separator character, the way the ID
// and int lists are read: leading blanks are skipped, a number is read, then
// everything up to the next separator and the whole run of separators. Only
// that character separates: with ' ', "1\t2" holds the one number 1.
class OFD_ListCursor {
public:
  OFD_ListCursor(const char* text, char separator) : m_p(text ? OFD_SkipBlanks(text) : ""), m_Separator(separator) {}
  bool AtEnd() const { return !*m_p; }
  // Decimal integers with blanks and a sign, saturating.
  int NextInt() {
    int value = 0;
    Step(OFD_ScanInt(m_p, &value));
    return value;
  }
  // Numbers with a fraction dropped, saturating at 0 and 2^32 - 1.
  unsigned int NextID() {
    double value = 0;
    Step(OFD_ScanDecimal(m_p, &value));
    return OFD_SaturateToUInt32(value);
  }

private:
  void Step(const char* p) {
    while (*p && *p != m_Separator) ++p;
    while (*p && *p == m_Separator) ++p;
    m_p = p;
  }
  const char* m_p;
  char m_Separator;
};

// Appends valueAt(0) .. valueAt(count - 1), in one step when the array can
// grow at once, else one by one until an Add fails; returns how many were
// added. Long runs and ranges so stay linear.
template <class Array, class ValueAt>
int OFD_AddValues(Array& array, int count, ValueAt valueAt) {
  const int start = array.GetSize();
  if (count <= INT_MAX - start && array.SetSize(start + count)) {
    for (int i = 0; i < count; ++i) array[start + i] = valueAt(i);
    return count;
  }
  int added = 0;
  while (added < count && array.Add(valueAt(added)) >= 0) ++added;
  return added;
}

// The process-wide number format, never null; the text stays valid for the
// whole life of the process.
const char* OFD_GetNumberFormat();

// Writes numbers with the number format read once at construction; what
// the C library formats, it formats in the "C" locale, which the writer sets
// on first need and gives back when it goes.
class OFD_NumberWriter {
public:
  OFD_NumberWriter();
  ~OFD_NumberWriter();
  OFD_NumberWriter(const OFD_NumberWriter&) = delete;
  OFD_NumberWriter& operator=(const OFD_NumberWriter&) = delete;

  // The text of one number, NaN as 0 and an infinity as the largest float of
  // its sign, with the digits that carry no value dropped ("1.5000" is
  // "1.5", "-0.0000" is "0"); valid until the next call.
  const char* Format(double value, int* length);
  // The same text written at out, which has room for kScratchSize
  // characters; its length.
  int FormatTo(double value, char* out) {
    const int length = m_nFixedDecimals >= 0 ? FormatFixed(value, out) : -1;
    return length >= 0 ? length : FormatByLibrary(value, out);
  }
  // The numbers joined by single blanks.
  CCA_String Join(const double* values, int count);
  // The same text written at out, which has room for count times
  // kScratchSize + 1 characters; its length.
  int JoinTo(const double* values, int count, char* out);

  // Room for any number an accepted format can produce.
  static constexpr size_t kScratchSize = 512;

private:
  // FormatTo for the "%.Nf" formats, without the C library's formatting: -1,
  // writing nothing, for a value that is not finite, too large for exact
  // steps or too near a rounding tie to tell apart here.
  int FormatFixed(double value, char* out);
  // FormatTo by the C library.
  int FormatByLibrary(double value, char* out);

  // The locale in force before the writer set the "C" one; set only then.
  locale_t m_PreviousLocale;
  bool m_bLocaleSet;
  const char* m_pFormat;
  // N of a format "%.Nf" with N from 0 to 9, else -1.
  int m_nFixedDecimals;
  char m_Scratch[kScratchSize];
};

// A text built in one growing buffer (doubling from its first capacity) and
// made into a CCA_String at the end. Put writes only into room that Reserve
// made; once the buffer cannot grow, Reserve keeps failing.
class OFD_TextBuilder {
public:
  explicit OFD_TextBuilder(size_t capacity = 256)
      : m_FirstCapacity(capacity < 256 ? 256 : capacity > kMaxFirstCapacity ? kMaxFirstCapacity : capacity) {}
  OFD_TextBuilder(const OFD_TextBuilder&) = delete;
  OFD_TextBuilder& operator=(const OFD_TextBuilder&) = delete;
  ~OFD_TextBuilder();

  bool Reserve(size_t extra);
  void Put(const char* text, size_t length);
  CCA_String Finish();
  // The text so far, ended by a 0 past it; "" when no room is left for it.
  const char* Text();

private:
  static constexpr size_t kMaxFirstCapacity = 1 << 24;
  size_t m_FirstCapacity;
  char* m_pData = nullptr;
  size_t m_Length = 0;
  size_t m_Capacity = 0;
  bool m_bFull = false;
};

// Reads the colour components of a text the way OFD_StringToColorComponents
// does, handing each byte to sink (which may keep them without an array): 0
// for an empty text or a value outside 0 .. 2^depth - 1 (the bytes handed
// before it stay handed), else 1.
template <class Sink>
int OFD_ScanColorComponents(const char* text, int bitsPerComponent, Sink sink) {
  if (!text) return 0;
  const char* p = OFD_SkipBlanks(text);
  if (!*p) return 0;
  int bits = bitsPerComponent;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 16) bits = 8;
  const long long limit = (1LL << bits) - 1;
  while (*p) {
    long long value = 0;
    if (*p == '#') {
      // Once past the limit the value stays there, so no digit count can wrap
      // it back into range. A character that is no digit counts as 0.
      for (const char* q = p + 1; *q && !OFD_IsBlank(*q); ++q) {
        const int digit = OFD_HexDigit(*q);
        value = value * 16 + (digit < 0 ? 0 : digit);
        if (value > limit) value = limit + 1;
      }
    } else {
      int decimal = 0;
      OFD_ScanInt(p, &decimal);
      value = decimal;
    }
    if (value < 0 || value > limit) return 0;
    if (bits != 8) value = 255 * value / limit;
    sink((unsigned char)(value & 0xFF));
    p = OFD_SkipBlanks(OFD_SkipToken(p));
  }
  return 1;
}

class CCA_Path;

// Appends the abbreviated path data of the path, the text OFD_PathToString
// gives, for a writer that takes it from the builder.
void OFD_AppendPathText(const CCA_Path& path, OFD_TextBuilder& text);

#endif
