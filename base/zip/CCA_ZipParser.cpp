#include "base/zip/CA_ZipInternal.h"

#include <algorithm>
#include <cstring>

#include "base/stream/CA_StreamInternal.h"
#include "ofdkit/base/CCA_StringConverter.h"

namespace {

constexpr uint32_t kSaturated32 = 0xFFFFFFFFu;
constexpr uint32_t kDigitalSignatureSig = 0x05054b50;
constexpr size_t kMaxCommentSize = 0xFFFF;

// Lookups use UTF-8. Names flagged UTF-8 or valid as UTF-8 stand as they are;
// others come from tools writing the Chinese code page and are decoded from
// GB18030 (kept raw when even that fails).
CCA_String LookupName(const uint8_t* raw, size_t size, uint16_t flags) {
  const char* text = reinterpret_cast<const char*>(raw);
  if (!(flags & kCA_ZipFlagUTF8) && !CCA_StringConverter::IsValidUTF8(text, size)) {
    CCA_String decoded;
    if (CCA_StringConverter::Transcode("GB18030", "UTF-8", text, size, decoded) && !decoded.IsEmpty()) return decoded;
  }
  return CCA_String(text, (int)size);
}

// Replaces the saturated 32-bit fields with their ZIP64 extra values.
void ApplyZip64Extra(const uint8_t* extra, size_t size, uint64_t& length, uint64_t& compressedSize,
                     uint64_t& localOffset) {
  size_t at = 0;
  while (size - at >= 4) {
    uint16_t id = CA_ZipGet16(extra + at);
    size_t fieldSize = CA_ZipGet16(extra + at + 2);
    at += 4;
    if (fieldSize > size - at) return;
    if (id == kCA_ZipExtraZip64) {
      const uint8_t* field = extra + at;
      size_t left = fieldSize;
      uint64_t* targets[] = {&length, &compressedSize, &localOffset};
      for (uint64_t* target : targets) {
        if (*target != kSaturated32) continue;
        if (left < 8) return;
        *target = CA_ZipGet64(field);
        field += 8;
        left -= 8;
      }
      return;
    }
    at += fieldSize;
  }
}

// Finds where the entry's data starts from its local header, given what the
// stream holds from the local offset on (null when the offset leaves no room
// for a header), at most the header and the name it should hold; false when
// the bytes are missing (no local header there, or data running past the
// end). A header that names another entry or method only marks the entry:
// its bytes are still there to copy. So does a missing header of an entry
// without bytes (a folder, an empty part), which loses nothing.
bool LocateData(const uint8_t* local, size_t size, int64_t streamSize, const uint8_t* name, size_t nameSize,
                CA_ZipSourceInfo& info) {
  bool header = local && CA_ZipGet32(local) == kCA_ZipLocalSig;
  size_t localNameSize = header ? CA_ZipGet16(local + 26) : 0;
  uint64_t dataOffset =
      header ? (uint64_t)info.localOffset + kCA_ZipLocalSize + localNameSize + CA_ZipGet16(local + 28) : 0;
  if (!header || dataOffset > (uint64_t)streamSize || info.compressedSize > (uint64_t)streamSize - dataOffset) {
    info.excluded |= CA_ZIP_EXCLUDE_HEADER;
    info.dataOffset = 0;
    return info.compressedSize == 0;
  }
  info.dataOffset = (int64_t)dataOffset;
  bool agrees = CA_ZipGet16(local + 8) == info.method && localNameSize == nameSize &&
                size == kCA_ZipLocalSize + nameSize && std::memcmp(local + kCA_ZipLocalSize, name, nameSize) == 0;
  if (!agrees) info.excluded |= CA_ZIP_EXCLUDE_HEADER;
  return true;
}

// An entry parsed from the central directory whose local header is yet to be
// checked.
struct PendingEntry {
  CCA_ZipEntryImpl* entry;
  const uint8_t* name;
  size_t nameSize;
  // Where the header and what is worth reading with it end: the data too,
  // when it is small enough to keep.
  int64_t headerEnd;
  int64_t dataEnd;
};

// Bytes between two needed stretches that are read rather than skipped:
// while the windows read so far stay within the budget (a file keeps them for
// later reads), and after it; data above the first is never kept. A window is
// read in one call of at most kMaxWindow bytes.
constexpr uint64_t kKeptGap = 64 * 1024;
constexpr uint64_t kSparseGap = 4 * 1024;
constexpr uint64_t kMaxWindow = 4 * 1024 * 1024;
constexpr uint64_t kKeptBudget = 32 * 1024 * 1024;

bool PendingBefore(const PendingEntry& a, const PendingEntry& b) {
  return a.entry->ParsedSource().localOffset < b.entry->ParsedSource().localOffset;
}

// Copies [offset, offset + size) from the tail already read, or reads it.
bool ReadRange(ICA_StreamReader* stream, const CA_ZipDirectoryPrint& print, const uint8_t* tail, int64_t offset,
               uint8_t* out, size_t size) {
  int64_t tailStart = print.streamSize - (int64_t)print.tailSize;
  if (offset >= tailStart) {
    std::memcpy(out, tail + (offset - tailStart), size);
    return true;
  }
  return CA_ZipReadAt(stream, offset, out, size);
}

// Checks every pending entry's local header with few reads: headers close to
// each other are read in one window, which also holds the data of the small
// entries among them. For a file, whose every read is a system call, windows
// are kept, up to a budget, for the entries whose data they hold; a host
// stream is read as the entries are. A stream held in memory is checked in
// place.
bool CheckLocalHeaders(ICA_StreamReader* stream, const CA_ZipDirectoryPrint& print, const uint8_t* tail,
                       PendingEntry* pending, size_t count) {
  int64_t streamSize = print.streamSize;
  const uint8_t* whole = stream->GetData();
  const bool file = CA_IsFileStream(stream);
  PendingEntry** order = static_cast<PendingEntry**>(CA_AllocMemory(sizeof(PendingEntry*) * (count ? count : 1)));
  if (!order) return false;
  size_t checked = 0;
  for (size_t i = 0; i < count; ++i) {
    CA_ZipSourceInfo& info = pending[i].entry->ParsedSource();
    bool room = info.localOffset >= 0 && streamSize >= (int64_t)kCA_ZipLocalSize &&
                info.localOffset <= streamSize - (int64_t)kCA_ZipLocalSize;
    if (!room || whole) {
      size_t size = room ? (size_t)std::min<uint64_t>((uint64_t)(streamSize - info.localOffset),
                                                      kCA_ZipLocalSize + pending[i].nameSize)
                         : 0;
      if (!LocateData(room ? whole + info.localOffset : nullptr, size, streamSize, pending[i].name, pending[i].nameSize,
                      info))
        info.excluded |= CA_ZIP_EXCLUDE_OUTSIDE;
      continue;
    }
    PendingEntry& p = pending[i];
    p.headerEnd =
        (int64_t)std::min<uint64_t>((uint64_t)streamSize, (uint64_t)info.localOffset + kCA_ZipLocalSize + p.nameSize);
    // The local extra field usually matches the central one; a little more
    // covers one that does not.
    uint64_t dataRoom = info.compressedSize <= kKeptGap ? kCA_ZipLocalSize + p.nameSize + 256 + info.compressedSize : 0;
    p.dataEnd = (int64_t)std::min<uint64_t>((uint64_t)streamSize, (uint64_t)info.localOffset + dataRoom);
    if (p.dataEnd < p.headerEnd) p.dataEnd = p.headerEnd;
    order[checked++] = &p;
  }
  std::sort(order, order + checked, [](const PendingEntry* a, const PendingEntry* b) { return PendingBefore(*a, *b); });

  bool ok = true;
  uint64_t kept = 0;
  for (size_t first = 0; first < checked && ok;) {
    bool keeping = kept < kKeptBudget;
    uint64_t gap = keeping ? kKeptGap : kSparseGap;
    int64_t start = order[first]->entry->ParsedSource().localOffset;
    int64_t end = keeping ? order[first]->dataEnd : order[first]->headerEnd;
    size_t last = first + 1;
    for (; last < checked; ++last) {
      int64_t at = order[last]->entry->ParsedSource().localOffset;
      int64_t wanted = keeping ? order[last]->dataEnd : order[last]->headerEnd;
      if (at > end && (uint64_t)(at - end) > gap) break;
      int64_t grown = wanted > end ? wanted : end;
      if ((uint64_t)(grown - start) > kMaxWindow) break;
      end = grown;
    }
    CCA_ZipWindow* window = CCA_ZipWindow::Create(start, (size_t)(end - start));
    if (!window) {
      ok = false;
      break;
    }
    bool read = ReadRange(stream, print, tail, start, window->GetData(), window->GetSize());
    bool keep = read && keeping && file;
    for (size_t i = first; i < last; ++i) {
      PendingEntry& p = *order[i];
      CA_ZipSourceInfo& info = p.entry->ParsedSource();
      const uint8_t* local =
          read ? window->Find(info.localOffset, (uint64_t)(p.headerEnd - info.localOffset)) : nullptr;
      if (!LocateData(local, (size_t)(p.headerEnd - info.localOffset), streamSize, p.name, p.nameSize, info))
        info.excluded |= CA_ZIP_EXCLUDE_OUTSIDE;
      if (keep && info.dataOffset && window->Find(info.dataOffset, info.compressedSize)) p.entry->SetWindow(window);
    }
    if (keeping) kept += window->GetSize();
    window->Release();
    first = last;
  }
  CA_FreeMemory(order);
  return ok;
}

}  // namespace

bool CA_ZipPrintCrc(ICA_StreamReader* stream, const CA_ZipDirectoryPrint& print, uint32_t* crc) {
  const int64_t starts[2] = {print.centralOffset, print.streamSize - (int64_t)print.tailSize};
  const uint64_t sizes[2] = {print.centralSize, print.tailSize};
  CA_ZipBuffer chunk;
  if (!chunk.Resize(64 * 1024)) return false;
  uint32_t value = 0;
  for (int part = 0; part < 2; ++part) {
    int64_t at = starts[part];
    for (uint64_t left = sizes[part]; left > 0;) {
      size_t n = left < chunk.Size() ? (size_t)left : chunk.Size();
      if (!CA_ZipReadAt(stream, at, chunk.Data(), n)) return false;
      value = CA_Crc32(value, chunk.Data(), n);
      at += (int64_t)n;
      left -= n;
    }
  }
  *crc = value;
  return true;
}

bool CA_ZipReadAt(ICA_StreamReader* stream, int64_t offset, void* buffer, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    size_t n = stream->ReadBlockAt(out, offset, size);
    if (n == 0 || n > size) return false;
    out += n;
    offset += (int64_t)n;
    size -= n;
  }
  return true;
}

CCA_ZipParserImpl::~CCA_ZipParserImpl() {
  if (m_pZip) m_pZip->Release();
}

void CCA_ZipParserImpl::Release() { delete this; }

int CCA_ZipParserImpl::Parse(ICA_StreamReader* stream) {
  if (m_pZip) m_pZip->Release();
  m_pZip = nullptr;
  if (!stream) return CA_ZIP_PARSE_ARGUMENT;
  int64_t size = stream->GetSize();
  if (size < (int64_t)kCA_ZipEndSize) return CA_ZIP_PARSE_FORMAT;

  // The end record stands in the last 22 bytes plus at most a 64 KiB comment.
  // A record whose comment reaches exactly to the end is preferred, so bytes of
  // a comment that look like a record do not mislead.
  size_t tailSize = size < (int64_t)(kCA_ZipEndSize + kMaxCommentSize) ? (size_t)size : kCA_ZipEndSize + kMaxCommentSize;
  CA_ZipBuffer tail;
  if (!tail.Resize(tailSize)) return CA_ZIP_PARSE_MEMORY;
  if (!CA_ZipReadAt(stream, size - (int64_t)tailSize, tail.Data(), tailSize)) return CA_ZIP_PARSE_READ;
  int64_t found = -1;
  for (int pass = 0; pass < 2 && found < 0; ++pass) {
    for (int64_t i = (int64_t)(tailSize - kCA_ZipEndSize); i >= 0; --i) {
      const uint8_t* p = tail.Data() + i;
      if (CA_ZipGet32(p) != kCA_ZipEndSig) continue;
      size_t comment = CA_ZipGet16(p + 20);
      size_t rest = tailSize - (size_t)i - kCA_ZipEndSize;
      if (pass == 0 ? comment == rest : comment <= rest) {
        found = i;
        break;
      }
    }
  }
  if (found < 0) return CA_ZIP_PARSE_FORMAT;
  int64_t endOffset = size - (int64_t)tailSize + found;
  const uint8_t* end = tail.Data() + found;
  uint64_t centralSize = CA_ZipGet32(end + 12);
  uint64_t centralOffset = CA_ZipGet32(end + 16);
  // Where the central directory must end: the ZIP64 end record when there is one.
  int64_t centralLimit = endOffset;

  // Records near the end are usually in the tail already.
  int64_t tailStart = size - (int64_t)tailSize;
  auto readAt = [&](int64_t offset, uint8_t* out, size_t n) {
    if (offset >= tailStart && (uint64_t)(offset - tailStart) + n <= tailSize) {
      if (n) std::memcpy(out, tail.Data() + (offset - tailStart), n);
      return true;
    }
    return CA_ZipReadAt(stream, offset, out, n);
  };
  auto signatureAt = [&](int64_t offset, uint32_t signature) {
    uint8_t bytes[4];
    return offset >= 0 && readAt(offset, bytes, 4) && CA_ZipGet32(bytes) == signature;
  };

  uint8_t record[kCA_ZipEnd64Size];
  int64_t locatorOffset = endOffset - (int64_t)kCA_ZipEnd64LocatorSize;
  if (locatorOffset >= 0 && readAt(locatorOffset, record, kCA_ZipEnd64LocatorSize) &&
      CA_ZipGet32(record) == kCA_ZipEnd64LocatorSig) {
    // The locator's offset does not count bytes before the zip; a record right
    // before the locator is found either way.
    uint64_t stated = CA_ZipGet64(record + 8);
    int64_t candidates[2] = {stated <= (uint64_t)locatorOffset ? (int64_t)stated : -1,
                             locatorOffset - (int64_t)kCA_ZipEnd64Size};
    for (int64_t candidate : candidates) {
      if (candidate < 0 || candidate + (int64_t)kCA_ZipEnd64Size > locatorOffset) continue;
      if (!readAt(candidate, record, kCA_ZipEnd64Size) || CA_ZipGet32(record) != kCA_ZipEnd64Sig) continue;
      centralSize = CA_ZipGet64(record + 40);
      centralOffset = CA_ZipGet64(record + 48);
      centralLimit = candidate;
      break;
    }
  }
  if (centralSize > (uint64_t)centralLimit) return CA_ZIP_PARSE_FORMAT;

  // Bytes before the zip (a stub or junk) shift every stated offset; the
  // central directory then ends where the end record starts.
  int64_t prefix = 0;
  int64_t centralStart;
  if (centralOffset <= (uint64_t)(centralLimit - (int64_t)centralSize) &&
      (centralSize == 0 || signatureAt((int64_t)centralOffset, kCA_ZipCentralSig))) {
    centralStart = (int64_t)centralOffset;
  } else {
    centralStart = centralLimit - (int64_t)centralSize;
    if (centralSize == 0 || (uint64_t)centralStart <= centralOffset || !signatureAt(centralStart, kCA_ZipCentralSig))
      return CA_ZIP_PARSE_FORMAT;
    prefix = centralStart - (int64_t)centralOffset;
  }

  CA_ZipBuffer central;
  if (!central.Resize((size_t)centralSize)) return CA_ZIP_PARSE_MEMORY;
  if (!readAt(centralStart, central.Data(), central.Size())) return CA_ZIP_PARSE_READ;
  CA_ZipDirectoryPrint print;
  print.streamSize = size;
  print.centralOffset = centralStart;
  print.centralSize = centralSize;
  print.tailSize = tailSize;
  print.crc = CA_Crc32(CA_Crc32(0, central.Data(), central.Size()), tail.Data(), tail.Size());
  m_pZip = new CCA_ZipImpl;
  if (!m_pZip) return CA_ZIP_PARSE_MEMORY;
  int result = ParseCentral(stream, print, prefix, central.Data(), central.Size(), tail.Data());
  if (result != CA_ZIP_PARSE_OK) {
    m_pZip->Release();
    m_pZip = nullptr;
  }
  return result;
}

int CCA_ZipParserImpl::ParseCentral(ICA_StreamReader* stream, const CA_ZipDirectoryPrint& print, int64_t prefix,
                                    const uint8_t* central, size_t size, const uint8_t* tail) {
  // The entries join the model once their local headers are checked, in
  // central order: a later record of a name replaces an earlier one.
  CA_ZipBuffer pendingBytes;
  size_t count = 0;
  int result = CA_ZIP_PARSE_OK;
  size_t at = 0;
  while (at < size) {
    if (size - at >= 4 && CA_ZipGet32(central + at) == kDigitalSignatureSig) break;
    if (size - at < kCA_ZipCentralSize || CA_ZipGet32(central + at) != kCA_ZipCentralSig) {
      result = CA_ZIP_PARSE_FORMAT;
      break;
    }
    const uint8_t* r = central + at;
    size_t nameSize = CA_ZipGet16(r + 28);
    size_t extraSize = CA_ZipGet16(r + 30);
    size_t commentSize = CA_ZipGet16(r + 32);
    if (size - at - kCA_ZipCentralSize < nameSize + extraSize + commentSize) {
      result = CA_ZIP_PARSE_FORMAT;
      break;
    }
    const uint8_t* name = r + kCA_ZipCentralSize;

    CA_ZipSourceInfo info;
    info.stream = stream;
    info.print = print;
    info.versionMadeBy = CA_ZipGet16(r + 4);
    info.flags = CA_ZipGet16(r + 8);
    info.method = CA_ZipGet16(r + 10);
    info.dosTime = CA_ZipGet16(r + 12);
    info.dosDate = CA_ZipGet16(r + 14);
    info.crc = CA_ZipGet32(r + 16);
    info.internalAttributes = CA_ZipGet16(r + 36);
    info.externalAttributes = CA_ZipGet32(r + 38);
    uint64_t compressedSize = CA_ZipGet32(r + 20);
    uint64_t length = CA_ZipGet32(r + 24);
    uint64_t localOffset = CA_ZipGet32(r + 42);
    ApplyZip64Extra(name + nameSize, extraSize, length, compressedSize, localOffset);
    info.compressedSize = compressedSize;
    info.length = length;

    if (info.flags & (kCA_ZipFlagEncrypted | kCA_ZipFlagStrongEncryption | kCA_ZipFlagMaskedHeaders))
      info.excluded |= CA_ZIP_EXCLUDE_ENCRYPTED;
    if (info.method != CA_ZIP_STORED && info.method != CA_ZIP_DEFLATE) info.excluded |= CA_ZIP_EXCLUDE_METHOD;
    if ((info.method == CA_ZIP_STORED && compressedSize != length) ||
        (info.method == CA_ZIP_DEFLATE && length > CA_FlateInflatedBound(compressedSize)))
      info.excluded |= CA_ZIP_EXCLUDE_SIZE;
    info.localOffset = localOffset > (uint64_t)(INT64_MAX - prefix) ? -1 : (int64_t)localOffset + prefix;

    CCA_ZipEntryImpl* entry = new CCA_ZipEntryImpl;
    PendingEntry pending{entry, name, nameSize, 0, 0};
    if (!entry || !entry->InitFromSource(name, nameSize, LookupName(name, nameSize, info.flags), info) ||
        !pendingBytes.Append(&pending, sizeof pending)) {
      if (entry) entry->Release();
      result = CA_ZIP_PARSE_MEMORY;
      break;
    }
    ++count;
    at += kCA_ZipCentralSize + nameSize + extraSize + commentSize;
  }
  PendingEntry* pending = reinterpret_cast<PendingEntry*>(pendingBytes.Data());
  if (result == CA_ZIP_PARSE_OK && !CheckLocalHeaders(stream, print, tail, pending, count))
    result = CA_ZIP_PARSE_MEMORY;
  size_t added = 0;
  // An entry without a name is kept too, so that it is saved.
  while (result == CA_ZIP_PARSE_OK && added < count) {
    if (m_pZip->Add(pending[added].entry, true))
      ++added;
    else
      result = CA_ZIP_PARSE_MEMORY;
  }
  for (size_t i = added; i < count; ++i) pending[i].entry->Release();
  return result;
}
