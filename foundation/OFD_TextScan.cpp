#include "foundation/OFD_TextScan.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/string/CA_NumberTrim.h"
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
  int fraction = -1;
  for (;; ++q) {
    if (OFD_IsDigit(*q)) {
      if (digits >= kExactLimit / 10) return false;
      digits = digits * 10 + uint64_t(*q - '0');
      if (fraction >= 0 && ++fraction > 22) return false;
    } else if (*q == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (*q == 'e' || *q == 'E') return false;
  const double magnitude = double(digits) / kPowersOfTen[fraction < 0 ? 0 : fraction];
  *value = negative ? -magnitude : magnitude;
  *end = q;
  return true;
}

// CA_TrimMeanlessDigits of one number [-]digits[.digits] standing alone: the
// zeros ending its fraction and a bare point go, and the sign of a zero.
size_t TrimFixed(char* number, size_t length) {
  if (std::memchr(number, '.', length)) {
    while (number[length - 1] == '0') --length;
    if (number[length - 1] == '.') --length;
  }
  if (number[0] == '-') {
    bool zero = true;
    for (size_t i = 1; i < length && zero; ++i) zero = number[i] == '0';
    if (zero) {
      std::memmove(number, number + 1, length - 1);
      --length;
    }
  }
  return length;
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

int OFD_FixedPrecision(const char* format) {
  if (!format || format[0] != '%') return -1;
  const char* p = format + 1;
  int precision = 6;
  if (*p == '.') {
    ++p;
    precision = 0;
    // OFD_SetPrecision allows two digits at most.
    for (int n = 0; OFD_IsDigit(*p) && n < 2; ++n) precision = precision * 10 + (*p++ - '0');
  }
  if ((*p != 'f' && *p != 'F') || p[1] != 0 || precision > 19) return -1;
  return precision;
}

int OFD_FormatFixed(double value, int precision, char* out) {
  static const uint64_t kPowersOfTen[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull,
                                          10000000000000000000ull};
  if (precision < 0 || precision > 19) return -1;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = int((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0x7FF) return -1;
  // value = mantissa * 2^exponent exactly.
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= uint64_t(1) << 52;
    exponent = biased - 1075;
  }
  // The value scaled by 10^precision, an integer times a power of two below
  // 2^117; rounded to an integer half to even, as the C library rounds the
  // exact binary value.
  __extension__ typedef unsigned __int128 Wide;
  const Wide scaled = Wide(mantissa) * kPowersOfTen[precision];
  uint64_t digits = 0;
  if (exponent >= 0) {
    if (exponent >= 64 || (scaled >> (64 - exponent)) != 0) return -1;
    digits = uint64_t(scaled << exponent);
  } else if (-exponent < 118) {
    const int shift = -exponent;
    const Wide quotient = scaled >> shift;
    if ((quotient >> 64) != 0 || uint64_t(quotient) == UINT64_MAX) return -1;
    digits = uint64_t(quotient);
    const Wide rest = scaled - (quotient << shift);
    const Wide half = Wide(1) << (shift - 1);
    if (rest > half || (rest == half && (digits & 1))) ++digits;
  }
  // Whatever is left below 2^117 of a shift of 118 or more is under one half.
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // The digits from the last, two at a time; zeros lead up to one before the point.
  char text[24];
  char* end = text + sizeof text;
  char* first = end;
  while (digits >= 100) {
    const unsigned pair = unsigned(digits % 100);
    digits /= 100;
    first -= 2;
    std::memcpy(first, kPairs + 2 * pair, 2);
  }
  if (digits >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * digits, 2);
  } else {
    *--first = char('0' + digits);
  }
  while (end - first < precision + 1) *--first = '0';
  const int length = int(end - first);
  char* p = out;
  if (negative) *p++ = '-';
  std::memcpy(p, first, size_t(length - precision));
  p += length - precision;
  if (precision > 0) {
    *p++ = '.';
    std::memcpy(p, end - precision, size_t(precision));
    p += precision;
  }
  return int(p - out);
}

OFD_NumberWriter::OFD_NumberWriter() : m_pFormat(OFD_GetNumberFormat()), m_nFixed(-1), m_Previous(nullptr) {
  // The C library rounds in the current mode, the fixed writer to nearest.
  if (std::fegetround() == FE_TONEAREST) m_nFixed = OFD_FixedPrecision(m_pFormat);
}

OFD_NumberWriter::~OFD_NumberWriter() {
  if (m_Previous) uselocale(m_Previous);
}

const char* OFD_NumberWriter::Format(double value, int* length) {
  // "nan" and "inf" are no numbers to other readers: NaN is written as 0 and
  // an infinity as the largest float of its sign, as out-of-range text reads.
  if (std::isnan(value)) value = 0;
  if (std::isinf(value)) value = std::copysign((double)FLT_MAX, value);
  if (m_nFixed >= 0) {
    int n = OFD_FormatFixed(value, m_nFixed, m_Scratch);
    if (n >= 0) {
      *length = n;
      return m_Scratch;
    }
  }
  if (!m_Previous) m_Previous = uselocale(CA_GetCLocale());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format was checked by OFD_SetPrecision: one conversion of a double.
  int n = std::snprintf(m_Scratch, sizeof m_Scratch, m_pFormat, value);
#pragma GCC diagnostic pop
  if (n < 0) n = 0;
  if ((size_t)n >= sizeof m_Scratch) n = (int)sizeof m_Scratch - 1;
  *length = n;
  return m_Scratch;
}

const char* OFD_NumberWriter::JoinShort(const double* values, int count, int* length) {
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    int n = 0;
    const char* number = Format(values[i], &n);
    // Room for the blank before the number and the terminator after the text.
    if (used + size_t(n) + 2 > sizeof m_Joined) return nullptr;
    if (i) m_Joined[used++] = ' ';
    std::memcpy(m_Joined + used, number, size_t(n));
    // A fixed format writes every number as [-]digits[.digits], which trims
    // on its own as it would in the text.
    if (m_nFixed >= 0) n = int(TrimFixed(m_Joined + used, size_t(n)));
    used += size_t(n);
  }
  if (m_nFixed < 0) used = CA_TrimMeanlessDigits(m_Joined, used);
  m_Joined[used] = 0;
  *length = int(used);
  return m_Joined;
}

CCA_String OFD_NumberWriter::Join(const double* values, int count) {
  int length = 0;
  if (const char* text = JoinShort(values, count, &length)) return CCA_String(text, length);
  // Too long for the writer's buffer: put together in a builder.
  OFD_TextBuilder text;
  for (int i = 0; i < count; ++i) {
    int n = 0;
    const char* number = Format(values[i], &n);
    if (!text.Reserve(size_t(n) + 1)) break;
    if (i) text.Put(" ", 1);
    text.Put(number, size_t(n));
  }
  return text.Finish();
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

CCA_String OFD_TextBuilder::Finish() {
  if (!m_pData) return CCA_String();
  return CCA_String(m_pData, (int)CA_TrimMeanlessDigits(m_pData, m_Length));
}
