/*
 * Holds one zip entry, whose content is either bytes held in memory, a range of the stream it was
 * parsed from, or nothing; held bytes win over the source. SetData and SetRawData replace the
 * content, GetDataReader gives it decoded, and PrepareWrite describes it for the creator, encoding
 * anew only if the wanted method differs from the one the bytes are in. Changes to name, method or
 * data draw a new stamp, by which a creator can tell whether it has written the current state. A
 * rename is also reported to the owning model, whose index depends on the name.
 */
#include "base/zip/CA_ZipInternal.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

// DOS dates count years from 1980 and seconds in twos, so 13:45:30 becomes 13 << 11 | 45 << 5 | 15
// = 28079. An earlier or unreadable clock gives midnight on 1 January 1980, since a month or day
// of 0 is no date.
void DosNow(uint16_t& dosTime, uint16_t& dosDate) {
  time_t now = std::time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local) || local.tm_year < 80) {
    dosTime = 0;
    dosDate = (1 << 5) | 1;
    return;
  }
  dosTime = (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  dosDate = (uint16_t)(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

bool HasHighBytes(const CCA_String& text) {
  for (int i = 0; i < text.GetLength(); ++i)
    if ((unsigned char)text[i] >= 0x80) return true;
  return false;
}

// Empty input still gets a block of one byte, so callers can take null as a failed allocation.
uint8_t* CopyBlock(const uint8_t* data, size_t size) {
  uint8_t* block = static_cast<uint8_t*>(CA_AllocMemory(size ? size : 1));
  if (block && size) std::memcpy(block, data, size);
  return block;
}

// A reader over deflated bytes (a CA_AllocMemory block it takes over).
ICA_StreamReader* MakeInflatingReader(uint8_t* compressed, size_t compressedSize, uint64_t length, uint32_t crc) {
  // The CRC of no bytes is 0, so any other value contradicts the length. The block is freed on
  // each path that doesn't pass it to a reader.
  if (length == 0) {
    CA_FreeMemory(compressed);
    return crc == 0 ? CCA_ZipEntryReader::CreatePlain(nullptr, 0) : nullptr;
  }
  // A length that these bytes could not inflate to is refused before a reader is made for it.
  if (length > CA_FlateInflatedBound(compressedSize)) {
    CA_FreeMemory(compressed);
    return nullptr;
  }
  return CCA_ZipEntryReader::CreateInflating(compressed, compressedSize, (size_t)length, crc);
}

// A reader over stored bytes (a block it takes over), checked against the CRC first.
ICA_StreamReader* MakePlainReader(uint8_t* data, size_t size, uint32_t crc) {
  if (CA_Crc32(0, data, size) != crc) {
    CA_FreeMemory(data);
    return nullptr;
  }
  return CCA_ZipEntryReader::CreatePlain(data, size);
}

}  // namespace

// Serves creators and entries alike. Only uniqueness matters, not order between threads, so
// relaxed ordering is enough.
uint64_t CA_ZipNewStamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Hashes the empty name, so that name and hash agree before SetName is called.
CCA_ZipEntryImpl::CCA_ZipEntryImpl() : m_NameHash(CA_ZipHashName("", 0)), m_Stamp(CA_ZipNewStamp()) {}

CCA_ZipEntryImpl* CCA_ZipEntryImpl::CreateNew() {
  CCA_ZipEntryImpl* entry = new CCA_ZipEntryImpl;
  if (entry) DosNow(entry->m_DosTime, entry->m_DosDate);
  return entry;
}

CCA_ZipEntryImpl::~CCA_ZipEntryImpl() {
  ReleaseHeld();
  if (m_pWindow) m_pWindow->Release();
}

// Leaves the model first, or its array would keep a pointer to a deleted entry. A model that drops
// an entry itself clears the owner beforehand.
void CCA_ZipEntryImpl::Release() {
  if (m_pOwner) m_pOwner->Detach(this);
  delete this;
}

void CCA_ZipEntryImpl::Touch() { m_Stamp = CA_ZipNewStamp(); }

// Afterwards the getters answer from the source again, if there is one. The stream made over the
// held block goes before the block.
void CCA_ZipEntryImpl::ReleaseHeld() {
  if (m_pHeldStream) m_pHeldStream->Release();
  m_pHeldStream = nullptr;
  CA_FreeMemory(m_pHeld);
  m_pHeld = nullptr;
  m_HeldSize = 0;
  m_HeldLength = 0;
  m_HeldCRC = 0;
  m_bHeld = false;
  m_bHeldUnknown = false;
}

// Takes over the block. The method is stored beside it because a later SetMethod changes what is
// wanted, not what these bytes are.
void CCA_ZipEntryImpl::Hold(uint8_t* held, size_t size, uint64_t length, uint32_t crc, bool lengthUnknown) {
  ReleaseHeld();
  m_pHeld = held;
  m_HeldSize = size;
  m_HeldLength = length;
  m_HeldCRC = crc;
  m_HeldMethod = m_Method;
  m_bHeld = true;
  m_bHeldUnknown = lengthUnknown;
  Touch();
  DosNow(m_DosTime, m_DosDate);
}

// Null counts as an empty name. Name and hash must be final before the owner is told, as it
// rebuilds its index from them; it may also release another entry with the same name.
void CCA_ZipEntryImpl::SetName(const char* name) {
  m_Name = name ? name : "";
  m_NameHash = CA_ZipHashName(m_Name.c_str(), (size_t)m_Name.GetLength());
  m_RawName = m_Name;
  m_bRawNameUTF8 = HasHighBytes(m_Name);
  Touch();
  if (m_pOwner) m_pOwner->Renamed(this);
}

// Converts nothing yet: bytes in another method are encoded anew when PrepareWrite needs them.
void CCA_ZipEntryImpl::SetMethod(int method) {
  if (method == m_Method) return;
  m_Method = method;
  Touch();
}

bool CCA_ZipEntryImpl::IsDirectory() const {
  int n = m_Name.GetLength();
  return n > 0 && m_Name[n - 1] == '/';
}

// Held deflate data given without a length reports 0 here until it has been decoded once.
uint64_t CCA_ZipEntryImpl::GetLength() const {
  if (m_bHeld) return m_HeldLength;
  return HasSource() ? m_Source.length : 0;
}

uint64_t CCA_ZipEntryImpl::GetCompressedLength() const {
  if (m_bHeld) return m_HeldSize;
  return HasSource() ? m_Source.compressedSize : 0;
}

uint32_t CCA_ZipEntryImpl::GetCRC() const {
  if (m_bHeld) return m_HeldCRC;
  return HasSource() ? m_Source.crc : 0;
}

// Excluded means that GetDataReader gives nothing: directories, held bytes in a method other than
// stored or deflate, and sources marked so when parsed.
int CCA_ZipEntryImpl::IsExcluded() const {
  if (IsDirectory()) return 1;
  if (m_bHeld) return m_HeldMethod != CA_ZIP_STORED && m_HeldMethod != CA_ZIP_DEFLATE;
  return HasSource() && m_Source.excluded != 0;
}

// New data set on such an entry makes it whole again, as its source is then no longer in use.
int CCA_ZipEntryImpl::IsDataMissing() const {
  const CA_ZipSourceInfo* source = GetSourceInUse();
  return source && (source->excluded & CA_ZIP_EXCLUDE_OUTSIDE) ? 1 : 0;
}

// The caller releases the reader. Held bytes are copied or inflated for it, so it stays usable
// when the entry gets new data. Null means excluded, unreadable or not matching the CRC.
ICA_StreamReader* CCA_ZipEntryImpl::GetDataReader() {
  if (IsExcluded()) return nullptr;
  if (m_bHeld) {
    if (m_HeldMethod == CA_ZIP_STORED) {
      uint8_t* copy = CopyBlock(m_pHeld, m_HeldSize);
      return copy ? MakePlainReader(copy, m_HeldSize, m_HeldCRC) : nullptr;
    }
    if (m_bHeldUnknown) {
      CA_ZipBuffer plain;
      // With no length to go by, everything is inflated at once, and the length and CRC found are
      // kept for the getters and PrepareWrite. The content is the same, so no new stamp is drawn.
      if (!CA_FlateInflate(m_pHeld, m_HeldSize, (size_t)CA_FlateInflatedBound(m_HeldSize), plain)) return nullptr;
      m_HeldLength = plain.Size();
      m_HeldCRC = CA_Crc32(0, plain.Data(), plain.Size());
      m_bHeldUnknown = false;
      size_t size = plain.Size();
      return CCA_ZipEntryReader::CreatePlain(plain.Detach(), size);
    }
    uint8_t* copy = CopyBlock(m_pHeld, m_HeldSize);
    return copy ? MakeInflatingReader(copy, m_HeldSize, m_HeldLength, m_HeldCRC) : nullptr;
  }
  // An entry that never got data reads as empty, not as an error.
  if (!HasSource()) return CCA_ZipEntryReader::CreatePlain(nullptr, 0);
  // Bytes already in the window spare a read from the stream.
  if (const uint8_t* bytes = m_pWindow ? m_pWindow->Find(m_Source.dataOffset, m_Source.compressedSize) : nullptr)
    return ReaderFromWindow(bytes);
  size_t size = (size_t)m_Source.compressedSize;
  uint8_t* raw = static_cast<uint8_t*>(CA_AllocMemory(size ? size : 1));
  if (!raw) return nullptr;
  if (!CA_ZipReadAt(m_Source.stream, m_Source.dataOffset, raw, size)) {
    CA_FreeMemory(raw);
    return nullptr;
  }
  if (m_Source.method == CA_ZIP_STORED) return MakePlainReader(raw, size, m_Source.crc);
  return MakeInflatingReader(raw, size, m_Source.length, m_Source.crc);
}

// The same checks as for bytes read from the stream, without a copy.
ICA_StreamReader* CCA_ZipEntryImpl::ReaderFromWindow(const uint8_t* bytes) {
  size_t size = (size_t)m_Source.compressedSize;
  if (m_Source.method == CA_ZIP_STORED) {
    if (CA_Crc32(0, bytes, size) != m_Source.crc) return nullptr;
    return CCA_ZipEntryReader::CreateWindowView(m_pWindow, bytes, size);
  }
  if (m_Source.length == 0) return m_Source.crc == 0 ? CCA_ZipEntryReader::CreatePlain(nullptr, 0) : nullptr;
  if (m_Source.length > CA_FlateInflatedBound(size)) return nullptr;
  return CCA_ZipEntryReader::CreateWindowInflating(m_pWindow, bytes, size, (size_t)m_Source.length, m_Source.crc);
}

// Takes the stream from its current position to its end: at position 10 of 100, 90 bytes. Whatever
// fails does so before Hold, so the old content stays in place.
int CCA_ZipEntryImpl::SetData(ICA_StreamReader* data, int option) {
  if (!data || (m_Method != CA_ZIP_STORED && m_Method != CA_ZIP_DEFLATE)) return 0;
  int64_t position = data->GetPosition();
  int64_t total = data->GetSize();
  if (position < 0 || total < position) return 0;
  size_t size = (size_t)(total - position);
  CA_ZipBuffer plain;
  const uint8_t* bytes = data->GetData();
  if (bytes) {
    // GetData points at the start of the stream, not at its position.
    bytes += position;
  } else {
    if (!plain.Resize(size) || !CA_ZipReadAt(data, position, plain.Data(), size)) return 0;
    bytes = plain.Data();
  }
  uint32_t crc = CA_Crc32(0, bytes, size);
  uint8_t* held;
  size_t heldSize;
  if (m_Method == CA_ZIP_DEFLATE) {
    CA_ZipBuffer compressed;
    if (!CA_FlateCompress(bytes, size, compressed)) return 0;
    heldSize = compressed.Size();
    held = compressed.Detach();
  } else if (bytes == plain.Data() && size) {
    // These bytes were read into a buffer of our own, so it is taken over without a copy.
    heldSize = size;
    held = plain.Detach();
  } else {
    heldSize = size;
    // Bytes in the caller's stream must be copied to outlive it. Empty data comes here too, to get
    // a real block for the null test below.
    held = CopyBlock(bytes, size);
  }
  if (!held) return 0;
  Hold(held, heldSize, size, crc, false);
  return 1;
}

// Takes bytes already encoded in the entry's method. Null data drops the held content, so that the
// source, if any, counts again.
int CCA_ZipEntryImpl::SetRawData(const uint8_t* data, size_t size, uint32_t crc, uint64_t length) {
  if (!data) {
    ReleaseHeld();
    return 1;
  }
  bool unknown = false;
  if (m_Method == CA_ZIP_STORED) {
    // A length of 0 with bytes present means the caller didn't know it. For stored data it is the
    // size, and the CRC passed in is replaced as well.
    if (length == 0 && size > 0) {
      length = size;
      crc = CA_Crc32(0, data, size);
    }
    if (length != size) return 0;
  } else if (m_Method == CA_ZIP_DEFLATE) {
    // Deflate data reveals its length only when decoded, so that is put off until a reader or
    // PrepareWrite needs it. A deflate stream of nothing also has bytes; it passes through here
    // and is then found to have length 0.
    unknown = length == 0 && size > 0;
    if (length > CA_FlateInflatedBound(size)) return 0;
  }
  uint8_t* held = CopyBlock(data, size);
  if (!held) return 0;
  Hold(held, size, length, crc, unknown);
  return 1;
}

// Gives the held bytes as they are, still compressed if the method is deflate. The entry keeps the
// stream and returns the same one each time; it is gone once the data is replaced or dropped.
ICA_StreamReader* CCA_ZipEntryImpl::GetDataStream() {
  if (!m_bHeld) return nullptr;
  if (!m_pHeldStream) m_pHeldStream = CCA_ZipEntryReader::CreateView(m_pHeld, m_HeldSize);
  return m_pHeldStream;
}

bool CCA_ZipEntryImpl::InitFromSource(const uint8_t* rawName, size_t rawNameSize, const CCA_String& name,
                                      const CA_ZipSourceInfo& info) {
  m_Name = name;
  m_NameHash = CA_ZipHashName(m_Name.c_str(), (size_t)m_Name.GetLength());
  // Most names are stored as they are looked up: share the one string.
  if ((size_t)name.GetLength() == rawNameSize && std::memcmp(name.c_str(), rawName, rawNameSize) == 0)
    m_RawName = name;
  else
    m_RawName = CCA_String(rawName, (int)rawNameSize);
  // A shorter copy means the string could not be made, and writing it back would change the name.
  if ((size_t)m_RawName.GetLength() != rawNameSize) return false;
  m_bRawNameUTF8 = (info.flags & kCA_ZipFlagUTF8) != 0;
  m_Source = info;
  m_Method = info.method;
  m_DosTime = info.dosTime;
  m_DosDate = info.dosDate;
  return true;
}

void CCA_ZipEntryImpl::SetWindow(CCA_ZipWindow* window) {
  // AddRef comes before Release, so setting the same window again can't drop its last reference.
  if (window) window->AddRef();
  if (m_pWindow) m_pWindow->Release();
  m_pWindow = window;
}

// The result points into this entry and into `out` itself, so both must stay unchanged until the
// bytes are written.
bool CCA_ZipEntryImpl::PrepareWrite(CA_ZipWriteSource& out) {
  out.name = reinterpret_cast<const uint8_t*>(m_RawName.c_str());
  out.nameSize = (size_t)m_RawName.GetLength();
  out.dosTime = m_DosTime;
  out.dosDate = m_DosDate;
  if (HasSource()) {
    out.versionMadeBy = m_Source.versionMadeBy;
    out.internalAttributes = m_Source.internalAttributes;
    out.externalAttributes = m_Source.externalAttributes;
  } else {
    // Made on Unix, a plain file or a directory with usual permissions.
    out.versionMadeBy = 0x0314;
    // The Unix mode sits in the upper 16 bits, and 0x10 is the DOS directory bit.
    out.externalAttributes = IsDirectory() ? (0040755u << 16) | 0x10 : 0100644u << 16;
  }
  uint16_t nameFlag = m_bRawNameUTF8 ? kCA_ZipFlagUTF8 : 0;
  out.flags = nameFlag;
  // The header needs length and CRC up front. The reader is made only because creating it fills
  // them in.
  if (m_bHeld && m_bHeldUnknown) {
    ICA_StreamReader* learn = GetDataReader();
    if (!learn) return false;
    learn->Release();
  }
  // Bytes already in the wanted method go out untouched, even in a method that can't be decoded
  // here.
  if (m_bHeld && m_HeldMethod == m_Method) {
    out.data = m_pHeld;
    out.compressedSize = m_HeldSize;
    out.length = m_HeldLength;
    out.crc = m_HeldCRC;
    out.method = m_HeldMethod;
    return true;
  }
  if (!m_bHeld && HasSource()) {
    // Bytes outside the source can't be copied.
    if (m_Source.excluded & CA_ZIP_EXCLUDE_OUTSIDE) return false;
    // Entries we cannot decode are copied as they are, whatever their method.
    bool opaque = m_Source.excluded != 0;
    if (opaque || m_Source.method == m_Method) {
      out.stream = m_Source.stream;
      out.offset = m_Source.dataOffset;
      out.compressedSize = m_Source.compressedSize;
      out.length = m_Source.length;
      out.crc = m_Source.crc;
      out.method = m_Source.method;
      // Sizes go into the local header, so no descriptor follows, except for
      // encrypted data, whose password check depends on the flag.
      uint16_t kept = m_Source.flags & ~(kCA_ZipFlagUTF8 | kCA_ZipFlagDescriptor);
      if (m_Source.flags & kCA_ZipFlagEncrypted) kept |= m_Source.flags & kCA_ZipFlagDescriptor;
      out.flags = kept | nameFlag;
      return true;
    }
  }
  if (!m_bHeld && !HasSource()) {
    out.method = CA_ZIP_STORED;
    return true;
  }
  // The data is not in the entry's method: decode it and encode it again.
  if (m_Method != CA_ZIP_STORED && m_Method != CA_ZIP_DEFLATE) return false;
  // Reached, for example, when deflate data was held and SetMethod then asked for stored.
  ICA_StreamReader* reader = GetDataReader();
  const uint8_t* plain = reader ? reader->GetData() : nullptr;
  bool ok = plain != nullptr;
  if (ok) {
    size_t size = (size_t)reader->GetSize();
    out.length = size;
    out.crc = GetCRC();  // the reader gave the data only once it matched
    out.method = m_Method;
    ok = m_Method == CA_ZIP_DEFLATE ? CA_FlateCompress(plain, size, out.transcoded) : out.transcoded.Append(plain, size);
    // Points into `out`, not into the reader, which is released below.
    out.data = out.transcoded.Data();
    out.compressedSize = out.transcoded.Size();
  }
  if (reader) reader->Release();
  return ok;
}
