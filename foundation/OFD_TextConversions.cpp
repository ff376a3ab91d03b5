#include "ofdkit/foundation/OFD_TextConversions.h"

#include <climits>
#include <cstring>

#include "foundation/OFD_TextScan.h"
#include "ofdkit/base/CCA_Context.h"
#include "ofdkit/base/CCA_XMLFactory.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/foundation/OFD_NumberText.h"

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

CCA_WString OFD_ReplaceHexStr(CCA_WString text) {
  const int n = text.GetLength();
  if (n == 0 || text.Find(L"\\0x") < 0) return text;
  wchar_t* buf = text.GetBuffer(n);
  if (!buf) return text;
  // The text being worked on is buf[0, w) followed by buf[r, n); no escape to
  // replace starts inside buf[0, w). Each replacement shortens the text by at
  // least four characters and reads at most three earlier ones again, so the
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
    while (digits < 4 && r + 3 + digits < n && OFD_HexDigit(buf[r + 3 + digits]) >= 0)
      code = code * 16 + OFD_HexDigit(buf[r + 3 + digits++]);
    if (digits == 0) {
      for (int k = 0; k < 3; ++k) buf[w++] = buf[r++];
      continue;
    }
    // The escape spans seven characters whatever the scan read.
    r = r + 7 < n ? r + 7 : n;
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
  if (*p != 's') {
    // Read through 64 bits so IDs above 2^31 survive; a negative number keeps
    // its 32-bit two's-complement value as before.
    int64_t number = text.GetInteger64();
    return number > (int64_t)UINT_MAX ? UINT_MAX : (unsigned int)(uint32_t)number;
  }
  while (*p && !(*p >= '1' && *p <= '9')) ++p;
  unsigned long long value = 0;
  for (; OFD_IsDigit(*p); ++p) {
    value = value * 10 + (unsigned)(*p - '0');
    if (value > UINT_MAX) return UINT_MAX;
  }
  return (unsigned int)value;
}

namespace {

// Appends the numbers of a page-reference list; with clamp, values below 1
// count as 1.
void AppendPageRefs(CCA_ArrayTemplate<unsigned int>& target, const CCA_String& text, bool clamp) {
  if (text.IsEmpty()) return;
  long long budget = OFD_MAX_EXPANDED_VALUES;
  auto limit = [clamp](int value) { return clamp && value < 1 ? 1 : value; };
  CCA_ObjArrayTemplate<CCA_String> pieces = OFD_Split(text, ",");
  for (int i = 0; i < pieces.GetSize(); ++i) {
    const CCA_String& piece = pieces[i];
    int dash = piece.Find('-');
    if (dash < 0) {
      target.Add((unsigned int)limit(piece.GetInteger()));
      continue;
    }
    long long from = limit(piece.Left(dash).GetInteger());
    long long to = limit(piece.Mid(dash + 1).GetInteger());
    long long step = from < to ? 1 : -1;
    long long count = (to - from) * step + 1;
    if (count > budget) count = budget;
    budget -= count;
    OFD_AddValues(target, (int)count, [from, step](int k) { return (unsigned int)(from + k * step); });
  }
}

}  // namespace

CCA_ArrayTemplate<unsigned int> OFD_PageRefToIDArray(CCA_String text) {
  CCA_ArrayTemplate<unsigned int> ids;
  AppendPageRefs(ids, text, false);
  return ids;
}

void OFD_IDArrayFromString(CCA_ArrayTemplate<unsigned int>& target, const CCA_String& text) {
  AppendPageRefs(target, text, true);
}

CCA_ObjArrayTemplate<CCA_String> OFD_Split(const CCA_String& text, const CCA_String& separator) {
  CCA_ObjArrayTemplate<CCA_String> pieces;
  const int length = text.GetLength();
  if (length == 0) return pieces;
  const char* mark = separator.c_str();
  const int step = (int)std::strlen(mark);
  if (step == 0) {
    pieces.Add(text);
    return pieces;
  }
  int start = 0;
  for (int found = text.Find(mark, 0); found >= 0; found = text.Find(mark, start)) {
    if (found > start) pieces.Add(text.Mid(start, found - start));
    start = found + step;
  }
  if (start < length) pieces.Add(text.Mid(start));
  return pieces;
}

int OFD_CheckBoolValidity(CCA_String text) {
  return text == "true" || text == "false" || text == "1" || text == "0";
}

namespace {

struct CopyStep {
  ICA_XMLNode* source;
  ICA_XMLNode* target;
};

// The node type, text and attributes of one element.
void CopyOwnContent(ICA_XMLNode* source, ICA_XMLNode* target) {
  target->SetNodeType(source->GetNodeType());
  target->SetText(source->GetText());
  for (int i = 0; i < source->CountAttrs(); ++i) {
    CCA_String name = source->GetAttrName(i);
    target->SetAttrValueW(name, source->GetAttrValueW(name));
  }
}

// A new element named like the source; an unprefixed name stays unprefixed
// rather than taking the prefix of the element it joins.
ICA_XMLNode* MakeNamedLike(CCA_XMLFactory* factory, ICA_XMLNode* source) {
  CCA_String name = source->GetQualifiedName();
  return name.Find(':') >= 0 ? factory->CreateXMLNode(name) : factory->CreateXMLNode(name, nullptr, "");
}

bool IsWithin(const ICA_XMLNode* node, const ICA_XMLNode* ancestor) {
  for (; node; node = node->GetParent())
    if (node == ancestor) return true;
  return false;
}

void CopyTree(CCA_XMLFactory* factory, ICA_XMLNode* source, ICA_XMLNode* target) {
  // Depth-first with a list of its own, so deep trees need no deep recursion.
  CCA_ArrayTemplate<CopyStep> pending;
  pending.Add(CopyStep{source, target});
  while (pending.GetSize() > 0) {
    CopyStep step = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    CopyOwnContent(step.source, step.target);
    const int children = step.source->CountChildren();
    for (int i = 0; i < children; ++i) {
      ICA_XMLNode* child = step.source->GetChild(i);
      if (!child) continue;
      ICA_XMLNode* copy = MakeNamedLike(factory, child);
      if (!copy) break;
      if (!step.target->AppendChild(copy)) {
        copy->Release();
        break;
      }
      pending.Add(CopyStep{child, copy});
    }
  }
}

}  // namespace

void OFD_CopyXMLNode(ICA_XMLNode* source, ICA_XMLNode* target) {
  if (!source || !target) return;
  CCA_XMLFactory* factory = CCA_Context::Get()->GetXMLFactory();
  if (!factory) return;
  if (!IsWithin(target, source)) {
    CopyTree(factory, source, target);
    return;
  }
  // Copying into its own subtree would copy what it adds: copy a snapshot.
  ICA_XMLNode* snapshot = source->Clone();
  if (!snapshot) return;
  CopyTree(factory, snapshot, target);
  snapshot->Release();
}

float OFD_INCH2OFD(float inches) { return inches * 25.4f; }
float OFD_OFD2INCH(float millimetres) { return millimetres * 0.03937008f; }
