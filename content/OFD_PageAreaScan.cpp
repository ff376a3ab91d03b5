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

// A child of the Area, found in one walk over the tags from the Area's text
// on: it counts from the first "<ofd:name" there, which must end its tag
// (blanks, then '>'), up to the first "</ofd:name" after it, which must end
// its tag too. The walk ends at the first "</ofd:Area", the Area's end, which
// must end its tag as well.
struct AreaChild {
  const char* name;
  size_t length;
  // 0 looking for the start tag, 1 for the end tag, 2 done.
  int state = 0;
  bool found = false;
  const char* textBegin = nullptr;
  const char* textEnd = nullptr;
};

// Whether optional blanks and '>' end a tag at p; after is then past the '>'.
bool TagEnds(const char* p, const char* end, const char*& after) {
  while (p < end && OFD_IsBlank(*p)) ++p;
  if (p >= end || *p != '>') return false;
  after = p + 1;
  return true;
}

bool Follows(const char* p, const char* end, const char* text, size_t length) {
  return size_t(end - p) >= length && std::memcmp(p, text, length) == 0;
}

OFD_PageAreaScan ScanArea(const char* begin, const char* end) {
  OFD_PageAreaScan scan;
  const char* open = FindText(begin, end, "<ofd:Area", 9);
  const char* areaText = nullptr;
  if (!open || !TagEnds(open + 9, end, areaText)) return scan;
  AreaChild children[] = {{"PhysicalBox", 11}, {"ApplicationBox", 14}, {"CropBox", 7}, {"Rotate", 6}};
  bool closed = false;
  for (const char* p = areaText; p < end && !closed;) {
    p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
    if (!p) break;
    const char* tag = p++;
    const bool endTag = p < end && *p == '/';
    const char* name = endTag ? p + 1 : p;
    if (!Follows(name, end, "ofd:", 4)) continue;
    name += 4;
    if (endTag && Follows(name, end, "Area", 4)) {
      const char* after = nullptr;
      if (!TagEnds(name + 4, end, after)) return scan;
      closed = true;
      for (AreaChild& child : children)
        if (child.state == 1) child.state = 2;
      break;
    }
    for (AreaChild& child : children) {
      if (child.state == 2 || child.state != (endTag ? 1 : 0) || !Follows(name, end, child.name, child.length)) continue;
      const char* after = nullptr;
      const bool ends = TagEnds(name + child.length, end, after);
      if (endTag) {
        child.found = ends;
        child.textEnd = tag;
        child.state = 2;
      } else if (ends) {
        child.textBegin = after;
        child.state = 1;
      } else {
        child.state = 2;
      }
      break;
    }
  }
  if (!closed) return scan;
  bool ok = true;
  if (children[0].found) {
    scan.hasPhysical = true;
    ok = ok && ReadBox(children[0].textBegin, children[0].textEnd, scan.physical);
  }
  if (children[1].found) {
    scan.hasApplication = true;
    ok = ok && ReadBox(children[1].textBegin, children[1].textEnd, scan.application);
  }
  if (children[2].found) {
    scan.hasCrop = true;
    ok = ok && ReadBox(children[2].textBegin, children[2].textEnd, scan.crop);
  }
  if (children[3].found) {
    scan.hasRotate = true;
    ok = ok && ReadSlice(children[3].textBegin, children[3].textEnd,
                         [&scan](const char* text) { OFD_ScanInt(text, &scan.rotate); });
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
