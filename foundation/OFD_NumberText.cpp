#include "ofdkit/foundation/OFD_NumberText.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "foundation/OFD_TextScan.h"
#include "ofdkit/base/CA_Memory.h"

namespace {

constexpr size_t kMaxFormatLength = 31;
constexpr char kDefaultFormat[] = "%.4f";

// Formats the host has set, kept for the life of the process: a writer may
// still be using an earlier one while the host sets the next, so none is ever
// freed. Setting a text already kept reuses it, so memory grows only with the
// number of different formats.
struct FormatCopy {
  FormatCopy* next;
  char text[kMaxFormatLength + 1];
};

std::atomic<const char*> g_NumberFormat{kDefaultFormat};
FormatCopy* g_FormatCopies = nullptr;  // guarded by FormatCopiesLock()

std::mutex& FormatCopiesLock() {
  static std::mutex lock;
  return lock;
}

bool IsConversion(char c) { return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G'; }

int CountDigits(const char*& p) {
  int n = 0;
  while (OFD_IsDigit(*p)) {
    ++p;
    ++n;
  }
  return n;
}

bool IsValidNumberFormat(const char* format) {
  if (!format || std::strlen(format) > kMaxFormatLength) return false;
  int conversions = 0;
  for (const char* p = format; *p;) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p && std::strchr("-+ #0", *p)) ++p;
    if (CountDigits(p) > 2) return false;
    if (*p == '.') {
      ++p;
      if (CountDigits(p) > 2) return false;
    }
    if (!IsConversion(*p)) return false;
    ++p;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

const char* OFD_GetNumberFormat() { return g_NumberFormat.load(std::memory_order_acquire); }

void OFD_SetPrecision(const char* format) {
  if (!IsValidNumberFormat(format)) return;
  std::lock_guard<std::mutex> guard(FormatCopiesLock());
  if (std::strcmp(format, kDefaultFormat) == 0) {
    g_NumberFormat.store(kDefaultFormat, std::memory_order_release);
    return;
  }
  for (FormatCopy* copy = g_FormatCopies; copy; copy = copy->next) {
    if (std::strcmp(copy->text, format) == 0) {
      g_NumberFormat.store(copy->text, std::memory_order_release);
      return;
    }
  }
  auto* copy = static_cast<FormatCopy*>(CA_AllocMemory(sizeof(FormatCopy)));
  if (!copy) return;
  std::strcpy(copy->text, format);
  copy->next = g_FormatCopies;
  g_FormatCopies = copy;
  g_NumberFormat.store(copy->text, std::memory_order_release);
}

CCA_String OFD_MatrixToString(const CCA_Matrix& m) {
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  return OFD_NumberWriter().Join(values, 6);
}

CCA_Matrix OFD_StringToMatrix(const char* text) {
  if (!text || !*text) return CCA_Matrix();
  const char* p = text;
  while (*p == '[') ++p;
  const char* end = p + std::strlen(p);
  while (end > p && end[-1] == ']') --end;
  // The numbers are read from a copy without the closing brackets.
  CCA_String inner(p, (int)(end - p));
  float values[6];
  int count = 0;
  for (const char* q = OFD_SkipBlanks(inner.c_str()); *q; q = OFD_SkipBlanks(OFD_SkipToken(q))) {
    if (count == 6) return CCA_Matrix();
    double value = 0;
    OFD_ScanDecimal(q, &value);
    values[count++] = (float)value;
  }
  if (count != 6) return CCA_Matrix();
  return CCA_Matrix(values[0], values[1], values[2], values[3], values[4], values[5]);
}

namespace {

// The first count numbers of a blank-separated text; returns how many it held.
int ReadLeadingNumbers(const char* text, float* values, int count) {
  int found = 0;
  if (!text) return 0;
  for (const char* p = OFD_SkipBlanks(text); *p && found < count; p = OFD_SkipBlanks(OFD_SkipToken(p))) {
    double value = 0;
    OFD_ScanDecimal(p, &value);
    values[found++] = (float)value;
  }
  return found;
}

}  // namespace

CCA_String OFD_PointToString(const CCA_GPoint& point) {
  const double values[2] = {point.x, point.y};
  return OFD_NumberWriter().Join(values, 2);
}

CCA_GPoint OFD_StringToPoint(const char* text) {
  float values[2] = {0, 0};
  ReadLeadingNumbers(text, values, 2);
  return CCA_GPoint(values[0], values[1]);
}

CCA_String OFD_RectToString(const CCA_GRect& rect) {
  float width = rect.right - rect.left;
  float height = rect.bottom - rect.top;
  const double values[4] = {rect.left, rect.top, width, height};
  return OFD_NumberWriter().Join(values, 4);
}

CCA_GRect OFD_StringToRect(const char* text) {
  float values[4] = {0, 0, 0, 0};
  int found = ReadLeadingNumbers(text, values, 4);
  CCA_GRect rect;
  rect.left = values[0];
  rect.top = values[1];
  if (found > 2) rect.right = values[0] + values[2];
  if (found > 3) rect.bottom = values[1] + values[3];
  return rect;
}
