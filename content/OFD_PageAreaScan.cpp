#include "content/OFD_PageAreaScan.h"

#include <cstring>

#include "foundation/OFD_TextScan.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/CCA_String.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/foundation/OFD_NumberText.h"

namespace {

// Stage one reads no more of a content part than this.
constexpr size_t kScanLimit = 102400;

const char* FindText(const char* begin, const char* end, const char* text, size_t length) {
  if (size_t(end - begin) < length) return nullptr;
  for (const char* last = end - length; begin <= last; ++begin) {
    begin = static_cast<const char*>(std::memchr(begin, text[0], size_t(last - begin) + 1));
    if (!begin) return nullptr;
    if (std::memcmp(begin, text, length) == 0) return begin;
  }
  return nullptr;
}

// The text between "<ofd:name" and "</ofd:name" in [begin, end), each tag
// closed by optional blanks and ">". Only the first start tag counts: one with
// attributes, another prefix or none is not recognised.
bool FindElementText(const char* begin, const char* end, const char* name, const char*& textBegin,
                     const char*& textEnd) {
  char openTag[32] = "<ofd:";
  char closeTag[32] = "</ofd:";
  size_t nameLength = std::strlen(name);
  std::memcpy(openTag + 5, name, nameLength + 1);
  std::memcpy(closeTag + 6, name, nameLength + 1);
  const char* open = FindText(begin, end, openTag, nameLength + 5);
  if (!open) return false;
  const char* p = open + nameLength + 5;
  while (p < end && OFD_IsBlank(*p)) ++p;
  if (p >= end || *p != '>') return false;
  textBegin = ++p;
  const char* close = FindText(p, end, closeTag, nameLength + 6);
  if (!close) return false;
  p = close + nameLength + 6;
  while (p < end && OFD_IsBlank(*p)) ++p;
  if (p >= end || *p != '>') return false;
  textEnd = close;
  return true;
}

// Reads the element text as a box or an integer. Short texts are copied to
// the stack, so that a scan needs no memory beyond its prefix; false when a
// long text cannot be copied.
template <class Reader>
bool ReadSlice(const char* begin, const char* end, Reader read) {
  size_t length = size_t(end - begin);
  char local[128];
  if (length < sizeof local) {
    std::memcpy(local, begin, length);
    local[length] = 0;
    read(local);
    return true;
  }
  CCA_String copy(begin, int(length));
  if (copy.GetLength() != int(length)) return false;
  read(copy.c_str());
  return true;
}

bool ReadBox(const char* begin, const char* end, CCA_GRect& box) {
  return ReadSlice(begin, end, [&box](const char* text) { box = OFD_StringToRect(text); });
}

OFD_PageAreaScan ScanArea(const char* begin, const char* end) {
  OFD_PageAreaScan scan;
  const char* areaBegin;
  const char* areaEnd;
  if (!FindElementText(begin, end, "Area", areaBegin, areaEnd)) return scan;
  const char* textBegin;
  const char* textEnd;
  bool ok = true;
  if (FindElementText(areaBegin, areaEnd, "PhysicalBox", textBegin, textEnd)) {
    scan.hasPhysical = true;
    ok = ok && ReadBox(textBegin, textEnd, scan.physical);
  }
  if (FindElementText(areaBegin, areaEnd, "ApplicationBox", textBegin, textEnd)) {
    scan.hasApplication = true;
    ok = ok && ReadBox(textBegin, textEnd, scan.application);
  }
  if (FindElementText(areaBegin, areaEnd, "CropBox", textBegin, textEnd)) {
    scan.hasCrop = true;
    ok = ok && ReadBox(textBegin, textEnd, scan.crop);
  }
  if (FindElementText(areaBegin, areaEnd, "Rotate", textBegin, textEnd)) {
    scan.hasRotate = true;
    ok = ok && ReadSlice(textBegin, textEnd, [&scan](const char* text) { OFD_ScanInt(text, &scan.rotate); });
  }
  scan.failed = !ok;
  return scan;
}

}  // namespace

OFD_PageAreaScan OFD_ScanPageArea(ICA_StreamReader* stream) {
  // Read, never GetData: a zip entry's reader inflates only as far as reads
  // reach, while GetData would inflate the whole part.
  int64_t size = stream->GetSize();
  size_t length = size <= 0 ? 0 : (uint64_t(size) < kScanLimit ? size_t(size) : kScanLimit);
  // A part the scan reads whole anyway is scanned where the reader holds it.
  if (length && length == uint64_t(size) && stream->GetPosition() == 0) {
    if (const char* whole = reinterpret_cast<const char*>(stream->GetData())) return ScanArea(whole, whole + length);
  }
  char* prefix = length ? static_cast<char*>(CA_AllocMemory(length)) : nullptr;
  if (length && (!prefix || stream->ReadBlock(prefix, length) != length)) {
    CA_FreeMemory(prefix);
    OFD_PageAreaScan failed;
    failed.failed = true;
    return failed;
  }
  OFD_PageAreaScan scan = ScanArea(prefix, prefix + length);
  CA_FreeMemory(prefix);
  return scan;
}
