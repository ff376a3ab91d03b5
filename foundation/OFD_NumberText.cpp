/*
 * Turns numbers, matrices, points, rectangles and arrays into text and back. Floating-point output
 * goes through OFD_NumberWriter, integer output through JoinIntegers with a fixed format. Reading
 * steps through blank-separated tokens, or through an OFD_ListCursor where a separator is given.
 * The number format is shared by the whole process: OFD_SetPrecision checks a text and publishes
 * it, and OFD_GetNumberFormat reads it without taking the lock.
 */
#include "ofdkit/foundation/OFD_NumberText.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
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

// Moves the caller's pointer past the digits, so the check goes on at the character after them.
int CountDigits(const char*& p) {
  int n = 0;
  while (OFD_IsDigit(*p)) {
    ++p;
    ++n;
  }
  return n;
}

// Accepts a text that makes printf take exactly one double: %.4f passes, as does 100%% %g, while
// %d, %s, %*f and %ld fail at the conversion letter and %f %f fails at the final count. Width and
// precision have at most two digits each, which bounds the length of the output.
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

// Acquire pairs with the release stores in OFD_SetPrecision, so a reader that sees a new pointer
// also sees its text complete.
const char* OFD_GetNumberFormat() { return g_NumberFormat.load(std::memory_order_acquire); }

void OFD_SetPrecision(const char* format) {
  // A bad format, or a failed allocation below, leaves the current one in force.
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
  // Published last, once the copy is filled and linked.
  g_NumberFormat.store(copy->text, std::memory_order_release);
}

namespace {

// The first count numbers of a blank-separated text; returns how many it held.
int ReadLeadingNumbers(const char* text, float* values, int count) {
  // Slots past the numbers found are left alone, so callers fill the array beforehand: the text 5
  // gives the point 5, 0.
  int found = 0;
  if (!text) return 0;
  for (const char* p = OFD_SkipBlanks(text); *p && found < count; p = OFD_SkipBlanks(OFD_SkipToken(p))) {
    double value = 0;
    OFD_ScanDecimal(p, &value);
    values[found++] = OFD_ToFloat(value);
  }
  return found;
}

}  // namespace

CCA_String OFD_MatrixToString(const CCA_Matrix& m) {
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  return OFD_NumberWriter().Join(values, 6);
}

// Gives a matrix of exactly six numbers or a default one: [1 0 0 1 10 20] is read, while five or
// seven tokens yield CCA_Matrix().
CCA_Matrix OFD_StringToMatrix(const char* text) {
  if (!text) return CCA_Matrix();
  const char* p = text;
  while (*p == '[') ++p;
  const char* end = p + std::strlen(p);
  while (end > p && end[-1] == ']') --end;
  // Only tokens that start before the closing brackets count, so that the
  // text is read in place, with nothing to allocate; a seventh one makes it
  // no matrix.
  float values[6];
  int found = 0;
  for (p = OFD_SkipBlanks(p); p < end; p = OFD_SkipBlanks(OFD_SkipToken(p))) {
    if (found == 6) return CCA_Matrix();
    double value = 0;
    OFD_ScanDecimal(p, &value);
    values[found++] = OFD_ToFloat(value);
  }
  if (found != 6) return CCA_Matrix();
  return CCA_Matrix(values[0], values[1], values[2], values[3], values[4], values[5]);
}

CCA_String OFD_PointToString(const CCA_GPoint& point) {
  const double values[2] = {point.x, point.y};
  return OFD_NumberWriter().Join(values, 2);
}

CCA_GPoint OFD_StringToPoint(const char* text) {
  float values[2] = {0, 0};
  ReadLeadingNumbers(text, values, 2);
  return CCA_GPoint(values[0], values[1]);
}

// Writes left, top, width and height, not the far corner: left 10, top 20, right 110, bottom 70 is
// written as the numbers 10, 20, 100, 50.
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
  // Width and height are added to the corner; without them right and bottom keep what the
  // CCA_GRect constructor set.
  if (found > 2) rect.right = values[0] + values[2];
  if (found > 3) rect.bottom = values[1] + values[3];
  return rect;
}

namespace {

template <class T>
CCA_String JoinIntegers(const CCA_ArrayTemplate<T>& values, const char* format) {
  CCA_String text;
  for (int i = 0; i < values.GetSize(); ++i) {
    // Long enough for any 32-bit integer: -2147483648 takes 11 characters and the closing null.
    char number[16];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = std::snprintf(number, sizeof number, format, values[i]);
#pragma GCC diagnostic pop
    if (i) text += ' ';
    text.Append(number, length);
  }
  return text;
}

}  // namespace

// With compress, equal neighbours become one run of the letter g, the count and the number: 2, 2,
// 2, 5 gives g 3 2 5 if the writer prints them as 2 and 5. OFD_StringToArray reads this back when
// expand is set.
CCA_String OFD_ArrayToString(const CCA_ArrayTemplate<float>& values, int compress) {
  const int count = values.GetSize();
  if (count == 0) return CCA_String();
  OFD_NumberWriter writer;
  // A number that no longer fits is dropped whole, so the text ends with the
  // numbers written.
  OFD_TextBuilder text;
  // Without compress every run is one number long.
  char run[OFD_NumberWriter::kScratchSize];
  int runLength = 0;
  int runCount = 0;
  bool first = true;
  auto writeRun = [&] {
    char prefix[32];
    int prefixLength = 0;
    if (runCount > 1)
      prefixLength = std::snprintf(prefix, sizeof prefix, "%sg %d ", first ? "" : " ", runCount);
    else if (!first)
      prefix[prefixLength++] = ' ';
    if (!text.Reserve((size_t)(prefixLength + runLength))) return;
    text.Put(prefix, (size_t)prefixLength);
    text.Put(run, (size_t)runLength);
    first = false;
  };
  // Runs go by the numbers as the format prints them, before their meaningless
  // digits go: a negative one that comes out as 0 starts a run of its own.
  bool runNegative = false;
  for (int i = 0; i < count; ++i) {
    int length = 0;
    const char* number = writer.Format(values[i], &length);
    // The sign of a NaN is ignored, so it does not split a run.
    const bool negative = std::signbit(values[i]) && !std::isnan(values[i]);
    if (compress && runCount > 0 && length == runLength && negative == runNegative &&
        std::memcmp(number, run, (size_t)length) == 0) {
      ++runCount;
      continue;
    }
    if (runCount > 0) writeRun();
    std::memcpy(run, number, (size_t)length);
    runLength = length;
    runNegative = negative;
    runCount = 1;
  }
  // The loop writes a run only when the next one starts, so the last is still pending here.
  writeRun();
  return text.Finish();
}

CCA_ArrayTemplate<float> OFD_StringToArray(const char* text, int expand) {
  CCA_ArrayTemplate<float> values;
  if (!text) return values;
  const char* p = OFD_SkipBlanks(text);
  // Without a g there is nothing to expand, and without expand a g is just one more token that
  // yields one value.
  if (!expand || !std::strchr(p, 'g')) {
    // One value per token: the array is sized once, not grown (and locked)
    // value by value.
    int count = 0;
    for (const char* q = p; *q; q = OFD_SkipBlanks(OFD_SkipToken(q))) ++count;
    if (!values.SetSize(count)) return values;
    for (int i = 0; i < count; ++i) {
      double value = 0;
      p = OFD_SkipBlanks(OFD_SkipToken(OFD_ScanDecimal(p, &value)));
      values[i] = OFD_ToFloat(value);
    }
    return values;
  }
  // Shared by all runs of the text, so that many large counts cannot add up past it; single values
  // do not use it up.
  int budget = OFD_MAX_EXPANDED_VALUES;
  while (*p) {
    if (expand && *p == 'g') {
      double count = 0;
      double value = 0;
      p = OFD_SkipBlanks(OFD_SkipToken(p));
      // A text that ends early leaves count or value at 0: g 3 adds three zeros, a lone g adds
      // nothing.
      if (*p) {
        OFD_ScanDecimal(p, &count);
        p = OFD_SkipBlanks(OFD_SkipToken(p));
      }
      if (*p) {
        OFD_ScanDecimal(p, &value);
        p = OFD_SkipBlanks(OFD_SkipToken(p));
      }
      int repeat = OFD_SaturateToInt(count);
      if (repeat > budget) repeat = budget;
      const float repeated = OFD_ToFloat(value);
      if (repeat > 0) budget -= OFD_AddValues(values, repeat, [repeated](int) { return repeated; });
      continue;
    }
    double value = 0;
    OFD_ScanDecimal(p, &value);
    values.Add(OFD_ToFloat(value));
    p = OFD_SkipBlanks(OFD_SkipToken(p));
  }
  return values;
}

CCA_ArrayTemplate<unsigned int> OFD_StringToIDArray(const char* text, char separator) {
  CCA_ArrayTemplate<unsigned int> ids;
  for (OFD_ListCursor cursor(text, separator); !cursor.AtEnd();) ids.Add(cursor.NextID());
  return ids;
}

CCA_ArrayTemplate<int> OFD_StringToIntArray(const char* text, char separator) {
  CCA_ArrayTemplate<int> values;
  for (OFD_ListCursor cursor(text, separator); !cursor.AtEnd();) values.Add(cursor.NextInt());
  return values;
}

CCA_String OFD_IDArrayToString(const CCA_ArrayTemplate<unsigned int>& ids) { return JoinIntegers(ids, "%u"); }

CCA_String OFD_IntArrayToString(const CCA_ArrayTemplate<int>& values) { return JoinIntegers(values, "%d"); }

CCA_String OFD_ColorComponentsToString(const CCA_ArrayTemplate<unsigned char>& components) {
  // An unsigned char is passed to snprintf as int, hence %d.
  return JoinIntegers(components, "%d");
}

int OFD_StringToColorComponents(const char* text, CCA_ArrayTemplate<unsigned char>& components, int bitsPerComponent) {
  // Components are appended; what the array already held stays.
  return OFD_ScanColorComponents(text, bitsPerComponent, [&](unsigned char component) { components.Add(component); });
}
