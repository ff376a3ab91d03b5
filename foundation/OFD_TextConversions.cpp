#include "ofdkit/foundation/OFD_TextConversions.h"

#include <climits>

#include "foundation/OFD_TextScan.h"

int OFD_IsCorrectVersion(const char* minimum, const char* version) {
  OFD_ListCursor wanted(minimum, '.');
  OFD_ListCursor actual(version, '.');
  if (actual.AtEnd()) return 0;
  while (!wanted.AtEnd() || !actual.AtEnd()) {
    int need = wanted.AtEnd() ? 0 : wanted.NextInt();
    int have = actual.AtEnd() ? 0 : actual.NextInt();
    if (have != need) return have > need ? 1 : 0;
  }
  return 1;
}

namespace {

int HexDigit(wchar_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CCA_WString OFD_ReplaceHexStr(CCA_WString text) {
  const int n = text.GetLength();
  if (n == 0 || text.Find(L"\\0x") < 0) return text;
  wchar_t* buf = text.GetBuffer(n);
  if (!buf) return text;
  // The text being worked on is buf[0, w) followed by buf[r, n); no escape to
  // replace starts inside buf[0, w). Each replacement shortens the text by at
  // least three characters and reads at most three earlier ones again, so the
  // work stays linear.
  int w = 0;
  int r = 0;
  while (r < n) {
    bool escape = buf[r] == '\\' && r + 2 < n && buf[r + 1] == '0' && buf[r + 2] == 'x';
    if (!escape) {
      buf[w++] = buf[r++];
      continue;
    }
    if (r + 3 == n) break;
    int code = 0;
    int digits = 0;
    while (digits < 4 && r + 3 + digits < n && HexDigit(buf[r + 3 + digits]) >= 0)
      code = code * 16 + HexDigit(buf[r + 3 + digits++]);
    if (digits == 0) {
      for (int k = 0; k < 3; ++k) buf[w++] = buf[r++];
      continue;
    }
    r += 3 + digits;
    // The new character may complete an escape with the three before it.
    buf[--r] = (wchar_t)code;
    for (int k = 0; k < 3 && w > 0; ++k) buf[--r] = buf[--w];
  }
  text.ReleaseBuffer(w);
  return text;
}

unsigned int OFD_StringSignID2DWORD(CCA_String text) {
  if (text.IsEmpty()) return 0;
  const char* p = text.c_str();
  if (*p != 's') return (unsigned int)text.GetInteger();
  while (*p && !(*p >= '1' && *p <= '9')) ++p;
  unsigned long long value = 0;
  for (; OFD_IsDigit(*p); ++p) {
    value = value * 10 + (unsigned)(*p - '0');
    if (value > UINT_MAX) return UINT_MAX;
  }
  return (unsigned int)value;
}

int OFD_CheckBoolValidity(CCA_String text) {
  return text == "true" || text == "false" || text == "1" || text == "0";
}

float OFD_INCH2OFD(float inches) { return inches * 25.4f; }
float OFD_OFD2INCH(float millimetres) { return millimetres * 0.03937008f; }
