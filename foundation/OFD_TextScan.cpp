#include "foundation/OFD_TextScan.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ofdkit/base/CA_Memory.h"

namespace {

// Plain decimals ([digits] [. digits], no exponent) whose digits form an
// integer below 2^53 with at most 22 of them after the point: the integer and
// the power of ten are then exact doubles, and their one correctly rounded
// quotient is what strtod gives, at a fraction of its cost. False, reading
// nothing, for any other form.
bool ScanShortDecimal(const char* q, bool negative, double* value, const char** end) {
  static const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t kExactLimit = uint64_t(1) << 53;
  uint64_t digits = 0;
  unsigned digit;
  // The whole part, then the fraction, each in a loop of its own.
  while ((digit = unsigned(*q) - '0') <= 9) {
    if (digits >= kExactLimit / 10) return false;
    digits = digits * 10 + digit;
    ++q;
  }
  int fraction = 0;
  if (*q == '.') {
    const char* first = ++q;
    while ((digit = unsigned(*q) - '0') <= 9) {
      if (digits >= kExactLimit / 10) return false;
      digits = digits * 10 + digit;
      ++q;
    }
    fraction = int(q - first);
    if (fraction > 22) return false;
  }
  if (*q == 'e' || *q == 'E') return false;
  const double magnitude = double(digits) / kPowersOfTen[fraction];
  *value = negative ? -magnitude : magnitude;
  *end = q;
  return true;
}

}  // namespace

const char* OFD_ScanDecimal(const char* p, double* value) {
  *value = 0;
  const char* start = OFD_SkipBlanks(p);
  const char* q = start;
  if (*q == '+' || *q == '-') ++q;
  if (!OFD_IsDigit(*q) && !(*q == '.' && OFD_IsDigit(q[1]))) return p;
  // strtod would read "0x..." as hexadecimal; here it is the number 0.
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
    if (*start == '-') *value = -0.0;
    return q + 1;
  }
  const char* shortEnd = nullptr;
  if (ScanShortDecimal(q, *start == '-', value, &shortEnd)) return shortEnd;
  char* end = nullptr;
  *value = strtod_l(start, &end, CA_GetCLocale());
  return end;
}

const char* OFD_ScanInt(const char* p, int* value) {
  *value = 0;
  const char* q = OFD_SkipBlanks(p);
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!OFD_IsDigit(*q)) return p;
  long long magnitude = 0;
  const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
  for (; OFD_IsDigit(*q); ++q) {
    magnitude = magnitude * 10 + (*q - '0');
    if (magnitude > limit) magnitude = limit;
  }
  *value = (int)(negative ? -magnitude : magnitude);
  return q;
}

float OFD_ToFloat(double value) {
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return (float)value;
}

int OFD_SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= (double)INT_MAX) return INT_MAX;
  if (value <= (double)INT_MIN) return INT_MIN;
  return (int)value;
}

unsigned int OFD_SaturateToUInt32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= (double)UINT_MAX) return UINT_MAX;
  return (unsigned int)value;
}

OFD_NumberWriter::~OFD_NumberWriter() {
  if (m_bLocaleSet) uselocale(m_PreviousLocale);
}

OFD_NumberWriter::OFD_NumberWriter()
    : m_PreviousLocale(nullptr), m_bLocaleSet(false), m_pFormat(OFD_GetNumberFormat()), m_nFixedDecimals(-1) {
  const char* f = m_pFormat;
  if (f[0] == '%' && f[1] == '.' && OFD_IsDigit(f[2]) && f[3] == 'f' && f[4] == 0) m_nFixedDecimals = f[2] - '0';
}

namespace {

constexpr uint64_t Pow10(int n) { return n == 0 ? 1 : 10 * Pow10(n - 1); }

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last `count` digits of the value, leading zeros included, so
// that they end at end.
template <class T>
void WriteDigits(char* end, T value, int count) {
  while (count >= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
    count -= 2;
  }
  if (count) *--end = char('0' + value % 10);
}

template <class T>
int DigitCount(T value) {
  int count = 1;
  for (; value >= 10000; value /= 10000) count += 4;
  return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// The steps of 10^-D as a decimal with its trailing zeros dropped, a sign
// only when it is not 0; the length. Constant divisors make the digits cheap.
template <int D>
int WriteSteps(uint64_t steps, bool negative, char* out) {
  constexpr uint64_t kScale = Pow10(D);
  const uint64_t whole = steps / kScale;
  uint32_t fraction = uint32_t(steps % kScale);
  char* p = out;
  if (negative && steps) *p++ = '-';
  if (whole <= 0xFFFFFFFFu) {
    const int count = DigitCount(uint32_t(whole));
    WriteDigits(p + count, uint32_t(whole), count);
    p += count;
  } else {
    const int count = DigitCount(whole);
    WriteDigits(p + count, whole, count);
    p += count;
  }
  if (D > 0 && fraction) {
    int kept = D;
    for (; kept >= 2 && fraction % 100 == 0; kept -= 2) fraction /= 100;
    if (fraction % 10 == 0) {
      fraction /= 10;
      --kept;
    }
    *p++ = '.';
    WriteDigits(p + kept, fraction, kept);
    p += kept;
  }
  *p = 0;
  return int(p - out);
}

// The four decimals of each fraction of the default format, and how many of
// them stay once the trailing zeros go: made when compiled, read as data.
struct OFD_FourDecimals {
  char digits[4];
  unsigned char kept;
};

struct OFD_FourDecimalsTable {
  OFD_FourDecimals entries[10000];
  constexpr OFD_FourDecimalsTable() : entries() {
    for (int f = 0; f < 10000; ++f) {
      OFD_FourDecimals& entry = entries[f];
      entry.digits[0] = char('0' + f / 1000);
      entry.digits[1] = char('0' + f / 100 % 10);
      entry.digits[2] = char('0' + f / 10 % 10);
      entry.digits[3] = char('0' + f % 10);
      int kept = 4;
      while (kept > 0 && entry.digits[kept - 1] == '0') --kept;
      entry.kept = (unsigned char)kept;
    }
  }
};

constexpr OFD_FourDecimalsTable kFourDecimals;

// WriteSteps<4> by the table.
int WriteFourDecimalSteps(uint64_t steps, bool negative, char* out) {
  uint64_t whole = steps / 10000;
  const uint32_t fraction = uint32_t(steps % 10000);
  char* p = out;
  if (negative && steps) *p++ = '-';
  if (whole < 10) {
    *p++ = char('0' + whole);
  } else if (whole < 100) {
    std::memcpy(p, kDigitPairs + 2 * whole, 2);
    p += 2;
  } else {
    const int count = whole <= 0xFFFFFFFFu ? DigitCount(uint32_t(whole)) : DigitCount(whole);
    WriteDigits(p + count, whole, count);
    p += count;
  }
  if (fraction) {
    const OFD_FourDecimals& entry = kFourDecimals.entries[fraction];
    *p++ = '.';
    std::memcpy(p, entry.digits, 4);
    p += entry.kept;
  }
  *p = 0;
  return int(p - out);
}

}  // namespace

int OFD_NumberWriter::FormatFixed(double value, char* out) {
  static const double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scaled = std::fabs(value) * kScales[m_nFixedDecimals];
  // Below 2^40 the product is off by at most 2^-13 from the exact one, so a
  // fraction farther than 2^-12 from one half rounds as the exact value does.
  if (!(scaled < 1099511627776.0)) return -1;
  // Truncation is the floor of a value that is not negative.
  const int64_t whole = int64_t(scaled);
  const double fraction = scaled - double(whole);
  if (std::fabs(fraction - 0.5) <= 1.0 / 4096) return -1;
  const uint64_t steps = uint64_t(whole) + (fraction > 0.5 ? 1 : 0);
  const bool negative = value < 0;
  // The default format first.
  if (m_nFixedDecimals == 4) return WriteFourDecimalSteps(steps, negative, out);
  switch (m_nFixedDecimals) {
    case 0: return WriteSteps<0>(steps, negative, out);
    case 1: return WriteSteps<1>(steps, negative, out);
    case 2: return WriteSteps<2>(steps, negative, out);
    case 3: return WriteSteps<3>(steps, negative, out);
    case 5: return WriteSteps<5>(steps, negative, out);
    case 6: return WriteSteps<6>(steps, negative, out);
    case 7: return WriteSteps<7>(steps, negative, out);
    case 8: return WriteSteps<8>(steps, negative, out);
    default: return WriteSteps<9>(steps, negative, out);
  }
}

const char* OFD_NumberWriter::Format(double value, int* length) {
  *length = FormatTo(value, m_Scratch);
  return m_Scratch;
}

int OFD_NumberWriter::FormatByLibrary(double value, char* out) {
  // "nan" and "inf" are no numbers to other readers: NaN is written as 0 and
  // an infinity as the largest float of its sign, as out-of-range text reads.
  if (std::isnan(value)) value = 0;
  if (std::isinf(value)) value = std::copysign((double)FLT_MAX, value);
  if (m_nFixedDecimals >= 0) {
    const int length = FormatFixed(value, out);
    if (length >= 0) return length;
  }
  if (!m_bLocaleSet) {
    m_PreviousLocale = uselocale(CA_GetCLocale());
    m_bLocaleSet = true;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format was checked by OFD_SetPrecision: one conversion of a double.
  int n = std::snprintf(out, kScratchSize, m_pFormat, value);
#pragma GCC diagnostic pop
  if (n < 0) n = 0;
  if ((size_t)n >= kScratchSize) n = (int)kScratchSize - 1;
  CCA_String trimmed(out, n);
  trimmed.TrimMeanlessDigits();
  n = trimmed.GetLength() < (int)kScratchSize ? trimmed.GetLength() : (int)kScratchSize - 1;
  std::memcpy(out, trimmed.c_str(), (size_t)n);
  out[n] = 0;
  return n;
}

CCA_String OFD_NumberWriter::Join(const double* values, int count) {
  // Short lists (points, boxes, matrices) are made in place, then copied once.
  char text[8 * (kScratchSize + 1)];
  if (count > 8) {
    CCA_String joined;
    for (int i = 0; i < count; ++i) {
      if (i) joined += ' ';
      int length = 0;
      const char* number = Format(values[i], &length);
      joined.Append(number, length);
    }
    return joined;
  }
  return CCA_String(text, JoinTo(values, count, text));
}

int OFD_NumberWriter::JoinTo(const double* values, int count, char* out) {
  int length = 0;
  for (int i = 0; i < count; ++i) {
    if (i) out[length++] = ' ';
    length += FormatTo(values[i], out + length);
  }
  out[length] = 0;
  return length;
}

OFD_TextBuilder::~OFD_TextBuilder() { CA_FreeMemory(m_pData); }

bool OFD_TextBuilder::Reserve(size_t extra) {
  if (m_bFull) return false;
  size_t needed = m_Length + extra;
  if (needed <= m_Capacity) return true;
  size_t capacity = m_Capacity ? m_Capacity : m_FirstCapacity;
  while (capacity < needed) capacity *= 2;
  // The text must fit a CCA_String.
  void* data = capacity < (size_t)INT_MAX ? CA_ReallocMemory(m_pData, capacity) : nullptr;
  if (!data) {
    m_bFull = true;
    return false;
  }
  m_pData = static_cast<char*>(data);
  m_Capacity = capacity;
  return true;
}

void OFD_TextBuilder::Put(const char* text, size_t length) {
  if (length > m_Capacity - m_Length) return;
  std::memcpy(m_pData + m_Length, text, length);
  m_Length += length;
}

CCA_String OFD_TextBuilder::Finish() { return CCA_String(m_pData, (int)m_Length); }

const char* OFD_TextBuilder::Text() {
  if (!Reserve(1)) return "";
  m_pData[m_Length] = 0;
  return m_pData;
}
