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
