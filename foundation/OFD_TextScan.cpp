#include "foundation/OFD_TextScan.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ofdkit/base/CA_Memory.h"

namespace {

// The decimal at p (digits, a point, digits, no exponent) when it has at most
// 15 significant digits and 22 after the point: its digits then make an
// integer and a power of ten that doubles hold exactly, so one division
// gives the correctly rounded value strtod gives. Null for other texts.
const char* ScanShortDecimal(const char* p, double* value) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  uint64_t mantissa = 0;
  int digits = 0;
  int fraction = 0;
  bool point = false;
  const char* q = p;
  for (;; ++q) {
    if (OFD_IsDigit(*q)) {
      if (mantissa || *q != '0') ++digits;
      mantissa = mantissa * 10 + uint64_t(*q - '0');
      if (point) ++fraction;
      if (digits > 15 || fraction > 22) return nullptr;
    } else if (*q == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (*q == 'e' || *q == 'E') return nullptr;
  *value = double(mantissa) / kPowers[fraction];
  return q;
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
  if (const char* end = ScanShortDecimal(q, value)) {
    if (*start == '-') *value = -*value;
    return end;
  }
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

const char* OFD_NumberWriter::Format(double value, int* length) {
  // "nan" and "inf" are no numbers to other readers: NaN is written as 0 and
  // an infinity as the largest float of its sign, as out-of-range text reads.
  if (std::isnan(value)) value = 0;
  if (std::isinf(value)) value = std::copysign((double)FLT_MAX, value);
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

CCA_String OFD_NumberWriter::Join(const double* values, int count) {
  CCA_String text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    int length = 0;
    const char* number = Format(values[i], &length);
    text.Append(number, length);
  }
  text.TrimMeanlessDigits();
  return text;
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
  CCA_String text(m_pData, (int)m_Length);
  text.TrimMeanlessDigits();
  return text;
}
