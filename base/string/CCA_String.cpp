/*
 * Implements a narrow and a wide string over one shared set of copy-on-write operations. Each
 * object holds a single pointer to a reference-counted block, and an empty string normally has no
 * block at all. Copies share the block; a change either builds a new block and drops the old one,
 * or first calls Prepare to get a block of its own. The class methods are thin wrappers over
 * Buffer, so a rule changed there changes both classes. Numbers are formatted and parsed in the
 * "C" locale, whatever the host has set.
 */
#include "ofdkit/base/CCA_String.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string_view>

#include "base/string/CA_CLocale.h"
#include "base/string/CA_NumberTrim.h"
#include "base/string/CA_UTF8.h"
#include "ofdkit/base/CA_Memory.h"

namespace {

// Null counts as empty text, which lets callers pass null pointers straight through.
template <class C>
size_t TextLength(const C* text) {
  return text ? std::char_traits<C>::length(text) : 0;
}

template <class C>
bool IsBlank(C c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Shared buffer operations of both string classes; D is the class's Data.
template <class D, class C>
struct Buffer {
  using View = std::basic_string_view<C>;

  static D* Alloc(int capacity) {
    if (capacity < 0) return nullptr;
    // Room for the terminator is added here, so capacity counts characters only. The sum is done
    // in size_t because capacity + 1 could overflow an int.
    size_t bytes = sizeof(D) + ((size_t)capacity + 1) * sizeof(C);
    void* block = CA_AllocMemory(bytes);
    if (!block) return nullptr;
    D* data = new (block) D;
    // The caller owns this first reference.
    data->refs.store(1, std::memory_order_relaxed);
    data->length = 0;
    data->capacity = capacity;
    data->Text()[0] = 0;
    // ReleaseBuffer(-1) after a caller filled the whole buffer stops here.
    data->Text()[capacity] = 0;
    return data;
  }

  static void AddRef(D* data) {
    // Relaxed order is enough: a new reference is made from one already held, so the block cannot
    // vanish meanwhile.
    if (data) data->refs.fetch_add(1, std::memory_order_relaxed);
  }

  static void Unref(D* data) {
    // The release part publishes this owner's work and the acquire part lets the last owner see it
    // all before the block is destroyed.
    if (data && data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      data->~D();
      CA_FreeMemory(data);
    }
  }

  // Returns null both for empty text and on failure; Assign tells the two apart by the length.
  static D* Make(const C* text, size_t length) {
    if (!text || length == 0 || length > (size_t)INT_MAX - 1) return nullptr;
    D* data = Alloc((int)length);
    if (!data) return nullptr;
    std::memcpy(data->Text(), text, length * sizeof(C));
    data->Text()[length] = 0;
    data->length = (int)length;
    return data;
  }

  static View ViewOf(D* data) { return data ? View(data->Text(), (size_t)data->length) : View(); }

  static void Assign(D*& data, const C* text, size_t length) {
    // The copy is made before the old block is dropped, because text may point into that block, as
    // it does when a trim passes a part of the string itself.
    D* fresh = Make(text, length);
    if (!fresh && length > 0) return;  // memory exhausted: keep the old text
    Unref(data);
    data = fresh;
  }

  // Makes the buffer unshared with room for capacity characters; false on
  // memory exhaustion (the string is unchanged then).
  static bool Prepare(D*& data, int capacity) {
    // Only a sole owner may write in place. The acquire load pairs with the release in Unref, so a
    // former owner's last reads are over before the first write here.
    if (data && data->refs.load(std::memory_order_acquire) == 1 && data->capacity >= capacity) return true;
    int length = data ? data->length : 0;
    int grown = capacity;
    // Only a block that is unshared but too small doubles: from capacity 10, a request for 11
    // gives 20 and a request for 50 gives 50. A shared block is copied at the capacity asked for,
    // since the copy may never grow.
    if (data && data->refs.load(std::memory_order_acquire) == 1) {
      // Appending in a loop stays linear.
      long long doubled = (long long)data->capacity * 2;
      if (doubled > grown) grown = doubled > INT_MAX - 1 ? INT_MAX - 1 : (int)doubled;
    }
    D* fresh = Alloc(grown);
    if (!fresh) return false;
    // The old text is carried over, so callers can go on from the old length.
    if (length) std::memcpy(fresh->Text(), data->Text(), (size_t)length * sizeof(C));
    fresh->Text()[length] = 0;
    fresh->length = length;
    Unref(data);
    data = fresh;
    return true;
  }

  static void Append(D*& data, const C* text, size_t length) {
    if (!text || length == 0) return;
    int old = data ? data->length : 0;
    // Text that would take the total past INT_MAX - 1 is left out whole, not cut. Comparing with
    // the room that remains avoids an overflow in the sum.
    if (length > (size_t)(INT_MAX - 1 - old)) return;
    int total = old + (int)length;
    if (data && text >= data->Text() && text <= data->Text() + data->length) {
      // The text lies in our own buffer, which Prepare may move.
      D* keep = data;
      // This reference raises the count to at least 2, so Prepare has to copy to another block and
      // the source text stays readable until the Unref below. Without it, Prepare could free the
      // block that text points into.
      AddRef(keep);
      size_t offset = (size_t)(text - keep->Text());
      // If this fails, data still holds the old block and only the extra reference goes.
      if (Prepare(data, total)) {
        std::memmove(data->Text() + old, keep->Text() + offset, length * sizeof(C));
        data->length = total;
        data->Text()[total] = 0;
      }
      Unref(keep);
      return;
    }
    if (!Prepare(data, total)) return;
    std::memcpy(data->Text() + old, text, length * sizeof(C));
    data->length = total;
    data->Text()[total] = 0;
  }

  static void Replace(D*& data, View text) { Assign(data, text.data(), text.size()); }

  static C Fold(C c) { return (c >= 'A' && c <= 'Z') ? (C)(c - 'A' + 'a') : c; }

  // Characters compare as unsigned values; noCase folds ASCII letters.
  static int Compare(View a, View b, bool noCase = false) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    if constexpr (sizeof(C) == 1) {
      // memcmp compares bytes as unsigned values too.
      if (!noCase) {
        int order = n ? std::memcmp(a.data(), b.data(), n) : 0;
        if (order != 0) return order < 0 ? -1 : 1;
        // With equal beginnings the shorter text comes first, so "ab" sorts before "abc".
        if (a.size() == b.size()) return 0;
        return a.size() < b.size() ? -1 : 1;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      // The cast gives one order on every platform, whether char and wchar_t are signed there or
      // not.
      auto x = (typename std::make_unsigned<C>::type)(noCase ? Fold(a[i]) : a[i]);
      auto y = (typename std::make_unsigned<C>::type)(noCase ? Fold(b[i]) : b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }

  static int Find(View text, View sub, int start) {
    if (start < 0) start = 0;
    // A start equal to the length is allowed: an empty sub is found at 3 in "abc" when the search
    // starts at 3.
    if ((size_t)start > text.size()) return -1;
    size_t at = text.find(sub, (size_t)start);
    return at == View::npos ? -1 : (int)at;
  }

  static View Mid(View text, int first, int count) {
    // The wider type keeps from + n from overflowing when count is near INT_MAX. For "hello",
    // first 3 and count 9 give from 3 and n cut to 2, hence "lo". A negative first moves to 0
    // without shortening count, and a negative count runs to the end.
    long long size = (long long)text.size();
    long long from = first < 0 ? 0 : first;
    if (from > size) from = size;
    long long n = count < 0 ? size - from : count;
    if (from + n > size) n = size - from;
    return text.substr((size_t)from, (size_t)n);
  }

  // When blanks is set, targets is ignored and the fixed blank characters are used instead.
  static void TrimLeftIf(D*& data, View targets, bool blanks) {
    View text = ViewOf(data);
    size_t i = 0;
    while (i < text.size() && (blanks ? IsBlank(text[i]) : targets.find(text[i]) != View::npos)) ++i;
    // Text with nothing to trim keeps its block, shared or not. If everything is trimmed, Assign
    // gets an empty view and leaves data null.
    if (i) Replace(data, text.substr(i));
  }

  static void TrimRightIf(D*& data, View targets, bool blanks) {
    View text = ViewOf(data);
    size_t n = text.size();
    while (n > 0 && (blanks ? IsBlank(text[n - 1]) : targets.find(text[n - 1]) != View::npos)) --n;
    if (n != text.size()) Replace(data, text.substr(0, n));
  }

  static void MapCase(D*& data, bool upper) {
    int n = data ? data->length : 0;
    // Prepare comes before the first write so that other strings sharing the block keep their
    // case. If it fails, the text stays as it was.
    if (!n || !Prepare(data, n)) return;
    C* p = data->Text();
    for (int i = 0; i < n; ++i) {
      if (upper && p[i] >= 'a' && p[i] <= 'z') p[i] = (C)(p[i] - 'a' + 'A');
      if (!upper && p[i] >= 'A' && p[i] <= 'Z') p[i] = (C)(p[i] - 'A' + 'a');
    }
  }

  static int ReplaceAll(D*& data, const C* oldText, const C* newText) {
    View text = ViewOf(data);
    View from(oldText, TextLength(oldText));
    View to(newText, TextLength(newText));
    // An empty search text would match at every position without moving pos, and the loop below
    // would not end.
    if (from.empty() || text.empty()) return 0;
    std::basic_string<C> out;
    int count = 0;
    size_t pos = 0;
    while (true) {
      size_t at = text.find(from, pos);
      if (at == View::npos) break;
      out.append(text.substr(pos, at - pos));
      out.append(to);
      // The search goes on behind the match in the source, so inserted text is not searched again:
      // replacing "aa" by "a" in "aaaa" gives "aa" and a count of 2.
      pos = at + from.size();
      ++count;
    }
    if (!count) return 0;
    out.append(text.substr(pos));
    // text is a view of the current block, so data may change only now that the result is
    // complete.
    Assign(data, out.data(), out.size());
    return count;
  }

  static int InsertAt(D*& data, int index, View piece) {
    View text = ViewOf(data);
    if (index < 0) index = 0;
    if ((size_t)index > text.size()) index = (int)text.size();
    // The result is built apart, so piece may point into this very string.
    std::basic_string<C> out(text.substr(0, (size_t)index));
    out.append(piece);
    out.append(text.substr((size_t)index));
    Assign(data, out.data(), out.size());
    // Read after Assign, so a failed allocation reports the length of the text that was kept.
    return data ? data->length : 0;
  }

  static int DeleteAt(D*& data, int index, int count) {
    View text = ViewOf(data);
    if (index < 0) index = 0;
    if (count <= 0 || (size_t)index >= text.size()) return (int)text.size();
    size_t n = (size_t)count;
    // Comparing with what remains avoids the sum index + count. With 5 characters, index 3 and
    // count 10, n becomes 2.
    if (n > text.size() - (size_t)index) n = text.size() - (size_t)index;
    std::basic_string<C> out(text.substr(0, (size_t)index));
    out.append(text.substr((size_t)index + n));
    Assign(data, out.data(), out.size());
    return data ? data->length : 0;
  }

  static int RemoveChar(D*& data, C c) {
    View text = ViewOf(data);
    std::basic_string<C> out;
    out.reserve(text.size());
    for (C x : text)
      if (x != c) out.push_back(x);
    int removed = (int)(text.size() - out.size());
    // A text without c keeps its block.
    if (removed) Assign(data, out.data(), out.size());
    return removed;
  }

  static C* GetBuffer(D*& data, int minLength) {
    int length = data ? data->length : 0;
    // A request below the current length is raised, so the existing text is never cut. The length
    // itself stays unchanged until ReleaseBuffer, which has to follow any write that alters it.
    if (minLength < length) minLength = length;
    if (!Prepare(data, minLength)) return nullptr;
    return data->Text();
  }

  static void ReleaseBuffer(D*& data, int newLength) {
    if (!data) return;
    // A negative length means that the text ends at its first zero character.
    if (newLength < 0) newLength = (int)TextLength(data->Text());
    // Clamping puts the terminator at most in the extra slot that Alloc reserved.
    if (newLength > data->capacity) newLength = data->capacity;
    data->length = newLength;
    data->Text()[newLength] = 0;
    // Restores the rule that an empty string has no block.
    if (newLength == 0) {
      Unref(data);
      data = nullptr;
    }
  }

  static void SetAt(D*& data, int index, C c) {
    // The range is checked before Prepare, so a call without effect does not copy a shared block.
    // The terminator's position, index == length, is refused as well.
    if (!data || index < 0 || index >= data->length || !Prepare(data, data->length)) return;
    data->Text()[index] = c;
  }
};

using NarrowBuffer = Buffer<CCA_String::Data, char>;
using WideBuffer = Buffer<CCA_WString::Data, wchar_t>;

// Skips blanks, takes one sign and reads digits up to the first other character; no digits give 0.
// p must be terminated.
template <class C>
int64_t ParseInteger(const C* p) {
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t value = 0;
  bool saturated = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Up to INT64_MAX / 10, one more digit still fits in uint64_t, so value cannot wrap. The test
    // after the loop catches an excess in the last digit, such as 9223372036854775809.
    if (value > (uint64_t)INT64_MAX / 10) saturated = true;
    if (!saturated) value = value * 10 + (uint64_t)(*p - '0');
  }
  // The magnitude of INT64_MIN is one above INT64_MAX, so "-9223372036854775808" also ends here
  // and comes back exact.
  if (saturated || value > (uint64_t)INT64_MAX) return negative ? INT64_MIN : INT64_MAX;
  return negative ? -(int64_t)value : (int64_t)value;
}

int SaturateInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

// The locale is passed in, so "1.5" is not cut to 1 on a host that uses a decimal comma. Text
// without a number gives 0.
double ParseDouble(const char* text) { return strtod_l(text, nullptr, CA_GetCLocale()); }

double ParseWideDouble(const wchar_t* text) {
  // Numbers are ASCII; narrow the leading run that could belong to one.
  std::string narrow;
  // Without the bound, narrowing could turn another character into a digit: U+0131 would become
  // '1'.
  for (const wchar_t* p = text; *p && *p < 128; ++p) narrow.push_back((char)*p);
  return ParseDouble(narrow.c_str());
}

}  // namespace

// ---- CCA_String ----

CCA_String::CCA_String(const CCA_String& other) noexcept : m_pData(other.m_pData) { NarrowBuffer::AddRef(m_pData); }
// Null, empty text and a failed allocation all leave the string empty.
CCA_String::CCA_String(const char* text) : m_pData(NarrowBuffer::Make(text, TextLength(text))) {}
// The length is taken as given, so text needs no terminator and may contain zeros; a length of 0
// or less gives an empty string.
CCA_String::CCA_String(const char* text, int length)
    : m_pData(NarrowBuffer::Make(text, length > 0 ? (size_t)length : 0)) {}
CCA_String::CCA_String(const unsigned char* bytes, int length)
    : m_pData(NarrowBuffer::Make(reinterpret_cast<const char*>(bytes), length > 0 ? (size_t)length : 0)) {}
CCA_String::CCA_String(const std::string& text) : m_pData(NarrowBuffer::Make(text.data(), text.size())) {}
CCA_String::~CCA_String() { NarrowBuffer::Unref(m_pData); }

CCA_String& CCA_String::operator=(const CCA_String& other) noexcept {
  // If both already share a block, no count has to change; this covers self-assignment too.
  if (m_pData != other.m_pData) {
    NarrowBuffer::AddRef(other.m_pData);
    NarrowBuffer::Unref(m_pData);
    m_pData = other.m_pData;
  }
  return *this;
}

CCA_String& CCA_String::operator=(CCA_String&& other) noexcept {
  // Without this test, moving a string onto itself would drop its block and lose the text.
  if (this != &other) {
    NarrowBuffer::Unref(m_pData);
    m_pData = other.m_pData;
    other.m_pData = nullptr;
  }
  return *this;
}

CCA_String& CCA_String::operator=(const char* text) {
  NarrowBuffer::Assign(m_pData, text, TextLength(text));
  return *this;
}

CCA_String& CCA_String::operator=(const std::string& text) {
  NarrowBuffer::Assign(m_pData, text.data(), text.size());
  return *this;
}

void CCA_String::Empty() {
  NarrowBuffer::Unref(m_pData);
  m_pData = nullptr;
}

void CCA_String::SetAt(int index, char c) { NarrowBuffer::SetAt(m_pData, index, c); }
// The string should not be copied between this call and ReleaseBuffer: the copy would share the
// block that is still being written.
char* CCA_String::GetBuffer(int minLength) { return NarrowBuffer::GetBuffer(m_pData, minLength); }
void CCA_String::ReleaseBuffer(int newLength) { NarrowBuffer::ReleaseBuffer(m_pData, newLength); }

CCA_String& CCA_String::operator+=(const CCA_String& text) {
  // An empty string takes a share of the other block instead of copying characters.
  if (!m_pData) return *this = text;
  // Appending a string to itself works, because Append recognizes text that lies in its own block.
  NarrowBuffer::Append(m_pData, text.c_str(), (size_t)text.GetLength());
  return *this;
}
CCA_String& CCA_String::operator+=(const char* text) {
  NarrowBuffer::Append(m_pData, text, TextLength(text));
  return *this;
}
CCA_String& CCA_String::operator+=(char c) {
  NarrowBuffer::Append(m_pData, &c, 1);
  return *this;
}
void CCA_String::Append(const char* text, int length) {
  // A negative length would turn into a huge size_t in the cast.
  if (length > 0) NarrowBuffer::Append(m_pData, text, (size_t)length);
}

int CCA_String::Compare(const char* text) const {
  return NarrowBuffer::Compare(NarrowBuffer::ViewOf(m_pData), std::string_view(text ? text : ""));
}
int CCA_String::Compare(const CCA_String& text) const {
  return NarrowBuffer::Compare(NarrowBuffer::ViewOf(m_pData), NarrowBuffer::ViewOf(text.m_pData));
}
int CCA_String::CompareNoCase(const char* text) const {
  return NarrowBuffer::Compare(NarrowBuffer::ViewOf(m_pData), std::string_view(text ? text : ""), true);
}

int CCA_String::Find(char c, int start) const {
  return NarrowBuffer::Find(NarrowBuffer::ViewOf(m_pData), std::string_view(&c, 1), start);
}
int CCA_String::Find(const char* sub, int start) const {
  // Null acts as an empty sub, which is found at start itself if that lies within the text.
  return NarrowBuffer::Find(NarrowBuffer::ViewOf(m_pData), std::string_view(sub ? sub : ""), start);
}
int CCA_String::ReverseFind(char c) const {
  size_t at = NarrowBuffer::ViewOf(m_pData).rfind(c);
  return at == std::string_view::npos ? -1 : (int)at;
}

CCA_String CCA_String::Mid(int first, int count) const {
  // Buffer::Mid reads a negative count as "to the end", so it is raised to 0 here; that meaning
  // belongs to the overload without a count.
  std::string_view v = NarrowBuffer::Mid(NarrowBuffer::ViewOf(m_pData), first, count < 0 ? 0 : count);
  return CCA_String(v.data(), (int)v.size());
}
CCA_String CCA_String::Mid(int first) const {
  std::string_view v = NarrowBuffer::Mid(NarrowBuffer::ViewOf(m_pData), first, -1);
  return CCA_String(v.data(), (int)v.size());
}
CCA_String CCA_String::Left(int count) const { return Mid(0, count); }
CCA_String CCA_String::Right(int count) const {
  int n = GetLength();
  // Asking for 9 characters of "abc" gives count 3 and thus Mid(0, 3), the whole text.
  if (count < 0) count = 0;
  if (count > n) count = n;
  return Mid(n - count, count);
}

void CCA_String::MakeUpper() { NarrowBuffer::MapCase(m_pData, true); }
void CCA_String::MakeLower() { NarrowBuffer::MapCase(m_pData, false); }
void CCA_String::TrimLeft() { NarrowBuffer::TrimLeftIf(m_pData, {}, true); }
void CCA_String::TrimRight() { NarrowBuffer::TrimRightIf(m_pData, {}, true); }
void CCA_String::Trim() {
  TrimRight();
  TrimLeft();
}
// The targets form a set, not a prefix: with "ab", the text "abbac" becomes "c".
void CCA_String::TrimLeft(const char* targets) { NarrowBuffer::TrimLeftIf(m_pData, targets ? targets : "", false); }
void CCA_String::TrimRight(const char* targets) {
  NarrowBuffer::TrimRightIf(m_pData, targets ? targets : "", false);
}
void CCA_String::TrimLeft(char target) { NarrowBuffer::TrimLeftIf(m_pData, std::string_view(&target, 1), false); }
void CCA_String::TrimRight(char target) { NarrowBuffer::TrimRightIf(m_pData, std::string_view(&target, 1), false); }

// A null newText counts as empty, so every match is deleted.
int CCA_String::Replace(const char* oldText, const char* newText) {
  return NarrowBuffer::ReplaceAll(m_pData, oldText, newText);
}
int CCA_String::Insert(int index, const char* text) {
  return NarrowBuffer::InsertAt(m_pData, index, std::string_view(text ? text : ""));
}
int CCA_String::Insert(int index, char c) { return NarrowBuffer::InsertAt(m_pData, index, std::string_view(&c, 1)); }
int CCA_String::Delete(int index, int count) { return NarrowBuffer::DeleteAt(m_pData, index, count); }
int CCA_String::Remove(char c) { return NarrowBuffer::RemoveChar(m_pData, c); }

void CCA_String::FormatV(const char* format, va_list args) {
  // printf takes the decimal point from the thread's locale; the destructor restores the previous
  // one on every return path.
  CCA_ScopedCLocale cLocale;
  char small[256];
  va_list copy;
  // A va_list is used up by one pass. The first pass gets the copy, which leaves args fresh for a
  // second.
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A format or encoding error empties the string instead of keeping the old text.
  if (needed < 0) {
    Empty();
    return;
  }
  // needed leaves out the terminator, so 255 characters still fit in the local array and 256 do
  // not.
  if ((size_t)needed < sizeof small) {
    NarrowBuffer::Assign(m_pData, small, (size_t)needed);
    return;
  }
  // The arguments may point at this string's own text, so it has to stay in place until the second
  // pass is done.
  CCA_String out;
  char* buffer = out.GetBuffer(needed);
  if (!buffer) return;
  // The extra one is for the terminator, which has its own slot beyond the requested length.
  std::vsnprintf(buffer, (size_t)needed + 1, format, args);
  out.ReleaseBuffer(needed);
  *this = std::move(out);
}

void CCA_String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CCA_String::AppendFormat(const char* format, ...) {
  // Formatting into a separate piece lets the arguments refer to this string, and a format error
  // then appends nothing.
  CCA_String piece;
  va_list args;
  va_start(args, format);
  piece.FormatV(format, args);
  va_end(args);
  *this += piece;
}

// Values beyond int are clamped: "3000000000" gives INT_MAX.
int CCA_String::GetInteger() const { return SaturateInt(ParseInteger(c_str())); }
int64_t CCA_String::GetInteger64() const { return ParseInteger(c_str()); }
float CCA_String::GetFloat() const { return (float)ParseDouble(c_str()); }
double CCA_String::GetDouble() const { return ParseDouble(c_str()); }

void CCA_String::TrimMeanlessDigits() {
  if (!m_pData) return;
  std::string_view text = NarrowBuffer::ViewOf(m_pData);
  // Without a point or a "-0" there is nothing to trim, and a shared block need not be copied.
  if (text.find('.') == std::string_view::npos && text.find("-0") == std::string_view::npos) return;
  // Trimmed where it stands once the buffer is this string's alone.
  if (!NarrowBuffer::Prepare(m_pData, m_pData->length)) return;
  size_t length = CA_TrimMeanlessDigits(m_pData->Text(), (size_t)m_pData->length);
  // The trimmed text is never longer, so the new terminator lands inside the block: "1.50" becomes
  // "1.5" with the zero at index 3.
  m_pData->length = (int)length;
  m_pData->Text()[length] = 0;
}

CCA_String operator+(const CCA_String& a, const CCA_String& b) {
  // out shares a's block at first; appending then moves it to a block of its own, so a is not
  // touched.
  CCA_String out(a);
  out += b;
  return out;
}
CCA_String operator+(const CCA_String& a, const char* b) {
  CCA_String out(a);
  out += b;
  return out;
}
CCA_String operator+(const char* a, const CCA_String& b) {
  CCA_String out(a);
  out += b;
  return out;
}
CCA_String operator+(const CCA_String& a, char b) {
  CCA_String out(a);
  out += b;
  return out;
}

bool operator==(const CCA_String& a, const CCA_String& b) {
  // Equal lengths are required first, so memcmp stays within both texts, and zeros inside the text
  // are compared too.
  return a.GetLength() == b.GetLength() && std::memcmp(a.c_str(), b.c_str(), (size_t)a.GetLength()) == 0;
}
bool operator==(const CCA_String& a, const char* b) {
  // A null b equals an empty string.
  size_t n = TextLength(b);
  return (size_t)a.GetLength() == n && std::memcmp(a.c_str(), b ? b : "", n) == 0;
}
bool operator==(const char* a, const CCA_String& b) { return b == a; }

// ---- CCA_WString ----

CCA_WString::CCA_WString(const CCA_WString& other) noexcept : m_pData(other.m_pData) { WideBuffer::AddRef(m_pData); }
CCA_WString::CCA_WString(const wchar_t* text) : m_pData(WideBuffer::Make(text, TextLength(text))) {}
// length counts wchar_t units, not bytes.
CCA_WString::CCA_WString(const wchar_t* text, int length)
    : m_pData(WideBuffer::Make(text, length > 0 ? (size_t)length : 0)) {}
CCA_WString::CCA_WString(const std::wstring& text) : m_pData(WideBuffer::Make(text.data(), text.size())) {}
CCA_WString::~CCA_WString() { WideBuffer::Unref(m_pData); }

CCA_WString& CCA_WString::operator=(const CCA_WString& other) noexcept {
  if (m_pData != other.m_pData) {
    WideBuffer::AddRef(other.m_pData);
    WideBuffer::Unref(m_pData);
    m_pData = other.m_pData;
  }
  return *this;
}

CCA_WString& CCA_WString::operator=(CCA_WString&& other) noexcept {
  if (this != &other) {
    WideBuffer::Unref(m_pData);
    m_pData = other.m_pData;
    other.m_pData = nullptr;
  }
  return *this;
}

CCA_WString& CCA_WString::operator=(const wchar_t* text) {
  WideBuffer::Assign(m_pData, text, TextLength(text));
  return *this;
}

CCA_WString& CCA_WString::operator=(const std::wstring& text) {
  WideBuffer::Assign(m_pData, text.data(), text.size());
  return *this;
}

void CCA_WString::Empty() {
  WideBuffer::Unref(m_pData);
  m_pData = nullptr;
}

void CCA_WString::SetAt(int index, wchar_t c) { WideBuffer::SetAt(m_pData, index, c); }
wchar_t* CCA_WString::GetBuffer(int minLength) { return WideBuffer::GetBuffer(m_pData, minLength); }
void CCA_WString::ReleaseBuffer(int newLength) { WideBuffer::ReleaseBuffer(m_pData, newLength); }

CCA_WString& CCA_WString::operator+=(const CCA_WString& text) {
  // As in the narrow class, this shares the block instead of copying it.
  if (!m_pData) return *this = text;
  WideBuffer::Append(m_pData, text.c_str(), (size_t)text.GetLength());
  return *this;
}
CCA_WString& CCA_WString::operator+=(const wchar_t* text) {
  WideBuffer::Append(m_pData, text, TextLength(text));
  return *this;
}
CCA_WString& CCA_WString::operator+=(wchar_t c) {
  WideBuffer::Append(m_pData, &c, 1);
  return *this;
}
void CCA_WString::Append(const wchar_t* text, int length) {
  if (length > 0) WideBuffer::Append(m_pData, text, (size_t)length);
}

int CCA_WString::Compare(const wchar_t* text) const {
  return WideBuffer::Compare(WideBuffer::ViewOf(m_pData), std::wstring_view(text ? text : L""));
}
int CCA_WString::Compare(const CCA_WString& text) const {
  return WideBuffer::Compare(WideBuffer::ViewOf(m_pData), WideBuffer::ViewOf(text.m_pData));
}
// Only A to Z are folded, so other letters that differ in case compare as different.
int CCA_WString::CompareNoCase(const wchar_t* text) const {
  return WideBuffer::Compare(WideBuffer::ViewOf(m_pData), std::wstring_view(text ? text : L""), true);
}

int CCA_WString::Find(wchar_t c, int start) const {
  return WideBuffer::Find(WideBuffer::ViewOf(m_pData), std::wstring_view(&c, 1), start);
}
int CCA_WString::Find(const wchar_t* sub, int start) const {
  return WideBuffer::Find(WideBuffer::ViewOf(m_pData), std::wstring_view(sub ? sub : L""), start);
}
int CCA_WString::ReverseFind(wchar_t c) const {
  size_t at = WideBuffer::ViewOf(m_pData).rfind(c);
  return at == std::wstring_view::npos ? -1 : (int)at;
}

// Positions count units, so a cut can fall inside a UTF-16 pair if the text carries one.
CCA_WString CCA_WString::Mid(int first, int count) const {
  std::wstring_view v = WideBuffer::Mid(WideBuffer::ViewOf(m_pData), first, count < 0 ? 0 : count);
  return CCA_WString(v.data(), (int)v.size());
}
CCA_WString CCA_WString::Mid(int first) const {
  std::wstring_view v = WideBuffer::Mid(WideBuffer::ViewOf(m_pData), first, -1);
  return CCA_WString(v.data(), (int)v.size());
}
CCA_WString CCA_WString::Left(int count) const { return Mid(0, count); }
CCA_WString CCA_WString::Right(int count) const {
  int n = GetLength();
  if (count < 0) count = 0;
  if (count > n) count = n;
  return Mid(n - count, count);
}

void CCA_WString::MakeUpper() { WideBuffer::MapCase(m_pData, true); }
void CCA_WString::MakeLower() { WideBuffer::MapCase(m_pData, false); }
void CCA_WString::TrimLeft() { WideBuffer::TrimLeftIf(m_pData, {}, true); }
void CCA_WString::TrimRight() { WideBuffer::TrimRightIf(m_pData, {}, true); }
void CCA_WString::Trim() {
  TrimRight();
  TrimLeft();
}
void CCA_WString::TrimLeft(const wchar_t* targets) { WideBuffer::TrimLeftIf(m_pData, targets ? targets : L"", false); }
void CCA_WString::TrimRight(const wchar_t* targets) {
  WideBuffer::TrimRightIf(m_pData, targets ? targets : L"", false);
}
void CCA_WString::TrimLeft(wchar_t target) { WideBuffer::TrimLeftIf(m_pData, std::wstring_view(&target, 1), false); }
void CCA_WString::TrimRight(wchar_t target) {
  WideBuffer::TrimRightIf(m_pData, std::wstring_view(&target, 1), false);
}

// Both arguments may point into this string, since ReplaceAll has read them before the block is
// exchanged.
int CCA_WString::Replace(const wchar_t* oldText, const wchar_t* newText) {
  return WideBuffer::ReplaceAll(m_pData, oldText, newText);
}
int CCA_WString::Insert(int index, const wchar_t* text) {
  return WideBuffer::InsertAt(m_pData, index, std::wstring_view(text ? text : L""));
}
int CCA_WString::Insert(int index, wchar_t c) { return WideBuffer::InsertAt(m_pData, index, std::wstring_view(&c, 1)); }
// Returns the resulting length; an index past the end or a count of 0 or less deletes nothing.
int CCA_WString::Delete(int index, int count) { return WideBuffer::DeleteAt(m_pData, index, count); }
int CCA_WString::Remove(wchar_t c) { return WideBuffer::RemoveChar(m_pData, c); }

void CCA_WString::FormatV(const wchar_t* format, va_list args) {
  CCA_ScopedCLocale cLocale;
  // vswprintf cannot tell a short buffer from a conversion error; a growing
  // wide memory stream gives the exact text or the error at once.
  wchar_t* text = nullptr;
  // The stream sets this in wide characters, not bytes, as Assign expects.
  size_t size = 0;
  FILE* stream = open_wmemstream(&text, &size);
  if (!stream) return;
  int written = std::vfwprintf(stream, format, args);
  // Closing flushes the stream and makes text and size final, so it must come before they are
  // read.
  std::fclose(stream);
  if (written < 0)
    Empty();
  else
    WideBuffer::Assign(m_pData, text, size);
  // The stream's buffer comes from malloc and is left to the caller, also after a format error.
  std::free(text);
}

void CCA_WString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

int CCA_WString::GetInteger() const { return SaturateInt(ParseInteger(c_str())); }
float CCA_WString::GetFloat() const { return (float)ParseWideDouble(c_str()); }
double CCA_WString::GetDouble() const { return ParseWideDouble(c_str()); }

// The length is passed along, so zeros inside the text are encoded rather than ending it.
CCA_String CCA_WString::UTF8Encode() const { return CA_EncodeUTF8(c_str(), (size_t)GetLength()); }

CCA_WString CCA_WString::FromUTF8(const char* text, int length) {
  if (!text) return CCA_WString();
  // A negative length means that text is terminated by a zero.
  size_t n = length < 0 ? std::strlen(text) : (size_t)length;
  // ASCII, what most attribute texts are, is widened in place: one block and
  // no decoding.
  size_t ascii = 0;
  while (ascii < n && (unsigned char)text[ascii] < 0x80) ++ascii;
  if (ascii == n && n <= (size_t)INT_MAX) {
    CCA_WString widened;
    wchar_t* buffer = n ? widened.GetBuffer((int)n) : nullptr;
    // The bytes are all below 0x80 here, so a signed char cannot widen to a negative value.
    for (size_t i = 0; buffer && i < n; ++i) buffer[i] = (wchar_t)text[i];
    if (buffer) widened.ReleaseBuffer((int)n);
    return widened;
  }
  std::wstring out;
  // Each code point takes at least one byte, so n places are enough and out does not grow while
  // decoding.
  out.reserve(n);
  // One invalid sequence discards the whole text, including the part already decoded; the result
  // then looks the same as for empty input.
  if (!CA_DecodeUTF8(text, n, &out)) return CCA_WString();
  return CCA_WString(out);
}

CCA_WString operator+(const CCA_WString& a, const CCA_WString& b) {
  CCA_WString out(a);
  out += b;
  return out;
}
CCA_WString operator+(const CCA_WString& a, const wchar_t* b) {
  CCA_WString out(a);
  out += b;
  return out;
}
CCA_WString operator+(const wchar_t* a, const CCA_WString& b) {
  CCA_WString out(a);
  out += b;
  return out;
}
CCA_WString operator+(const CCA_WString& a, wchar_t b) {
  CCA_WString out(a);
  out += b;
  return out;
}

bool operator==(const CCA_WString& a, const CCA_WString& b) {
  // wmemcmp counts wide units, so the length needs no scaling by their size.
  return a.GetLength() == b.GetLength() &&
         std::wmemcmp(a.c_str(), b.c_str(), (size_t)a.GetLength()) == 0;
}
bool operator==(const CCA_WString& a, const wchar_t* b) {
  size_t n = TextLength(b);
  return (size_t)a.GetLength() == n && std::wmemcmp(a.c_str(), b ? b : L"", n) == 0;
}
bool operator==(const wchar_t* a, const CCA_WString& b) { return b == a; }

// FNV-1a over the bytes, or over the code points of wide text.
uint32_t HashKey(const CCA_String& key) {
  uint32_t h = 2166136261u;
  const auto* p = reinterpret_cast<const unsigned char*>(key.c_str());
  // Reading the bytes as unsigned keeps the hash independent of char's sign, and the product is
  // meant to wrap at 32 bits. An empty key returns the starting value.
  for (int i = 0, n = key.GetLength(); i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

uint32_t HashKey(const CCA_WString& key) {
  uint32_t h = 2166136261u;
  const wchar_t* p = key.c_str();
  // Each unit is mixed in whole, in one round, so an ASCII text hashes the same here as in the
  // narrow version.
  for (int i = 0, n = key.GetLength(); i < n; ++i) h = (h ^ (uint32_t)p[i]) * 16777619u;
  return h;
}
