/*
 * Writes a zip front to back onto a stream writer: each entry's local header, name and data go out
 * at once, while its central record gathers in memory until Finish writes the records and the end
 * of the zip. WriteEntry and WriteZip both go through WriteOne and may be mixed before a single
 * Finish. A running offset, starting at the writer's size, supplies the positions the records
 * need. A failed write sets a flag that makes later calls fail, as the output can no longer be
 * trusted to match the offsets.
 */
#include "base/zip/CA_ZipInternal.h"

#include "base/stream/CA_StreamInternal.h"

namespace {

// This value itself is the marker for "see the zip64 field", so a size of exactly 0xFFFFFFFF
// already needs zip64.
constexpr uint64_t kZip64Limit = 0xFFFFFFFFu;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kVersionNeededZip64 = 45;
constexpr size_t kCopyStep = 1 << 20;

// Little-endian field writer over a caller's array.
class FieldWriter {
public:
  // Checks no bounds: the array must have room for all fields written. Values wider than a field
  // lose their high bits, so callers clamp them first.
  explicit FieldWriter(uint8_t* out) : m_p(out) {}
  FieldWriter& U16(uint64_t v) {
    m_p[0] = (uint8_t)v;
    m_p[1] = (uint8_t)(v >> 8);
    m_p += 2;
    return *this;
  }
  FieldWriter& U32(uint64_t v) { return U16(v & 0xFFFF).U16((v >> 16) & 0xFFFF); }
  FieldWriter& U64(uint64_t v) { return U32(v & 0xFFFFFFFFu).U32(v >> 32); }
  size_t Size(const uint8_t* start) const { return (size_t)(m_p - start); }

private:
  uint8_t* m_p;
};

uint64_t Clamp32(uint64_t v) { return v < kZip64Limit ? v : kZip64Limit; }

// Whether the entry's source stream still holds the zip it was parsed from:
// a file rewritten in place would hand out bytes that fail their CRC.
bool SourceUnchanged(const CA_ZipSourceInfo& source) {
  // The size is compared before the print is read again, so a file of another length costs no
  // reading.
  uint32_t crc = 0;
  return CA_IsFileStreamUnchanged(source.stream) && source.stream->GetSize() == source.print.streamSize &&
         CA_ZipPrintCrc(source.stream, source.print, &crc) && crc == source.print.crc;
}

// Null matches nothing, so the first source of a run is checked.
bool SameSource(const CA_ZipSourceInfo* a, const CA_ZipSourceInfo* b) {
  return a && b && a->stream == b->stream && a->print == b->print;
}

}  // namespace

// With 500 bytes already in the writer, the first local header is recorded at offset 500. The
// serial comes from the same counter as the entries' stamps.
CCA_ZipCreatorImpl::CCA_ZipCreatorImpl(ICA_StreamWriter* writer) : m_pWriter(writer), m_Serial(CA_ZipNewStamp()) {
  int64_t start = writer->GetSize();
  m_Offset = start > 0 ? (uint64_t)start : 0;
}

void CCA_ZipCreatorImpl::Release() { delete this; }

// The offset moves only after a successful write, so it is where the next byte lands. Empty writes
// return early, as their data pointer may be null.
bool CCA_ZipCreatorImpl::Write(const void* data, size_t size) {
  if (m_bFailed) return false;
  if (size == 0) return true;
  if (!m_pWriter->WriteBlock(data, size)) {
    m_bFailed = true;
    return false;
  }
  m_Offset += size;
  return true;
}

// Copies in steps of at most 1 MiB, so memory use doesn't grow with the entry: 2.5 MiB goes as 1,
// 1 and 0.5.
bool CCA_ZipCreatorImpl::CopyRange(ICA_StreamReader* stream, int64_t offset, uint64_t size) {
  CA_ZipBuffer chunk;
  if (!chunk.Resize(size < kCopyStep ? (size_t)size : kCopyStep)) return false;
  while (size > 0) {
    size_t n = size < chunk.Size() ? (size_t)size : chunk.Size();
    if (!CA_ZipReadAt(stream, offset, chunk.Data(), n) || !Write(chunk.Data(), n)) return false;
    offset += (int64_t)n;
    size -= n;
  }
  return true;
}

// A refusal by PrepareWrite, or a name too long for its 16-bit field, comes before the first byte
// is written, so the creator can carry on with other entries.
bool CCA_ZipCreatorImpl::WriteOne(CCA_ZipEntryImpl* entry) {
  CA_ZipWriteSource source;
  if (!entry->PrepareWrite(source) || source.nameSize > 0xFFFF) return false;
  uint64_t localOffset = m_Offset;
  // The local header has sizes but no offset, so a far offset alone adds no local extra field. It
  // still raises the version needed, as the central record will carry one.
  bool zip64Sizes = source.length >= kZip64Limit || source.compressedSize >= kZip64Limit;
  bool zip64 = zip64Sizes || localOffset >= kZip64Limit;
  uint16_t needed = zip64 ? kVersionNeededZip64 : kVersionNeeded;

  uint8_t header[kCA_ZipLocalSize + 20];
  FieldWriter local(header);
  local.U32(kCA_ZipLocalSig).U16(needed).U16(source.flags).U16(source.method);
  local.U16(source.dosTime).U16(source.dosDate).U32(source.crc);
  // If either size is too large, both are marked, because the local zip64 field carries both.
  local.U32(zip64Sizes ? kZip64Limit : source.compressedSize).U32(zip64Sizes ? kZip64Limit : source.length);
  local.U16(source.nameSize).U16(zip64Sizes ? 20 : 0);
  if (!Write(header, kCA_ZipLocalSize) || !Write(source.name, source.nameSize)) return false;
  if (zip64Sizes) {
    FieldWriter extra(header);
    // Reuses the header array, already written out: 4 bytes of head and two 8-byte sizes make 20.
    extra.U16(kCA_ZipExtraZip64).U16(16).U64(source.length).U64(source.compressedSize);
    if (!Write(header, 20)) return false;
  }
  bool dataWritten = source.stream ? CopyRange(source.stream, source.offset, source.compressedSize)
                                   : Write(source.data, (size_t)source.compressedSize);
  if (!dataWritten) return false;
  // Only encrypted data copied as it was keeps this flag. The descriptor takes 16 bytes, or 24
  // with 8-byte sizes.
  if (source.flags & kCA_ZipFlagDescriptor) {
    FieldWriter descriptor(header);
    descriptor.U32(kCA_ZipDescriptorSig).U32(source.crc);
    if (zip64Sizes)
      descriptor.U64(source.compressedSize).U64(source.length);
    else
      descriptor.U32(source.compressedSize).U32(source.length);
    if (!Write(header, descriptor.Size(header))) return false;
  }

  uint8_t record[kCA_ZipCentralSize + 28];
  uint8_t* zip64Extra = record + kCA_ZipCentralSize;
  // The fields go in first, behind room for the head, since their total isn't known yet. Only
  // values clamped in the record below appear, in this order. With just the offset too large,
  // extraFields is 8 and extraSize 12; with none, extraSize is 0 and the head is not appended.
  FieldWriter extra(zip64Extra + 4);
  if (source.length >= kZip64Limit) extra.U64(source.length);
  if (source.compressedSize >= kZip64Limit) extra.U64(source.compressedSize);
  if (localOffset >= kZip64Limit) extra.U64(localOffset);
  size_t extraFields = extra.Size(zip64Extra + 4);
  size_t extraSize = extraFields ? extraFields + 4 : 0;
  FieldWriter(zip64Extra).U16(kCA_ZipExtraZip64).U16(extraFields);
  FieldWriter central(record);
  central.U32(kCA_ZipCentralSig).U16(source.versionMadeBy).U16(needed).U16(source.flags).U16(source.method);
  central.U16(source.dosTime).U16(source.dosDate).U32(source.crc);
  central.U32(Clamp32(source.compressedSize)).U32(Clamp32(source.length));
  central.U16(source.nameSize).U16(extraSize).U16(0).U16(0);
  central.U16(source.internalAttributes).U32(source.externalAttributes).U32(Clamp32(localOffset));
  // Half a record in the directory would spoil the ones after it, so this failure ends the whole
  // zip.
  if (!m_Central.Append(record, kCA_ZipCentralSize) || !m_Central.Append(source.name, source.nameSize) ||
      !m_Central.Append(zip64Extra, extraSize)) {
    m_bFailed = true;
    return false;
  }
  m_CentralCount++;
  entry->MarkWrittenBy(m_Serial);
  return true;
}

// Writes the entry even if this creator has written it before; only WriteZip skips such entries.
int CCA_ZipCreatorImpl::WriteEntry(ICA_ZipEntry* entry) {
  CCA_ZipEntryImpl* impl = dynamic_cast<CCA_ZipEntryImpl*>(entry);
  if (!impl || m_bFinished || m_bFailed) return 0;
  const CA_ZipSourceInfo* source = impl->GetSourceInUse();
  if (source && !SourceUnchanged(*source)) return 0;
  return WriteOne(impl) ? 1 : 0;
}

// Each source an entry reads from is checked once per run of entries from
// it; the entries of one parse share one.
bool CCA_ZipCreatorImpl::SourcesUnchanged(CCA_ZipImpl* model) {
  const CA_ZipSourceInfo* checked = nullptr;
  for (int i = 0; i < model->GetEntryCount(); ++i) {
    const CA_ZipSourceInfo* source = model->GetEntryAt(i)->GetSourceInUse();
    if (!source || SameSource(source, checked)) continue;
    if (!SourceUnchanged(*source)) return false;
    checked = source;
  }
  return true;
}

// The entries remember which creator wrote their current content, so entries
// that WriteEntry already wrote are skipped, while one given new data since is
// written again (the later record of a name wins when the zip is read).
// Parsed entries copy from the stream they were parsed from, which is the
// source the callers pass. Nothing is left out: a model that cannot be
// written whole is not written at all.
int CCA_ZipCreatorImpl::WriteZip(ICA_Zip* zip, ICA_StreamReader* source, int reserved1, int reserved2) {
  CCA_ZipImpl* model = dynamic_cast<CCA_ZipImpl*>(zip);
  if (!model || m_bFinished || m_bFailed) return 0;
  // Checked for the whole model before any byte goes out.
  for (int i = 0; i < model->GetEntryCount(); ++i)
    if (model->GetEntryAt(i)->IsDataMissing()) return 0;
  if (!SourcesUnchanged(model)) return 0;
  for (int i = 0; i < model->GetEntryCount(); ++i) {
    CCA_ZipEntryImpl* entry = model->GetEntryAt(i);
    if (entry->WasWrittenBy(m_Serial)) continue;
    if (!WriteOne(entry)) return 0;
  }
  // A source rewritten while it was copied may have given bytes of both.
  if (!SourcesUnchanged(model)) {
    m_bFailed = true;
    return 0;
  }
  return 1;
}

int CCA_ZipCreatorImpl::Finish() {
  if (m_bFinished || m_bFailed) return 0;
  // Set before writing, so a Finish that fails can't be tried again on a half-written end.
  m_bFinished = true;
  uint64_t centralOffset = m_Offset;
  uint64_t centralSize = m_Central.Size();
  if (!Write(m_Central.Data(), m_Central.Size())) return 0;
  uint8_t tail[kCA_ZipEnd64Size + kCA_ZipEnd64LocatorSize + kCA_ZipEndSize];
  FieldWriter out(tail);
  // 0xFFFF is itself the marker for the count, hence >= here too.
  if (m_CentralCount >= 0xFFFF || centralSize >= kZip64Limit || centralOffset >= kZip64Limit) {
    // The directory has been written by now, so this is the offset just behind it, where the zip64
    // record starts and the locator points.
    uint64_t recordOffset = m_Offset;
    // The size stored in the record leaves out its first 12 bytes, the signature and the size
    // field itself.
    out.U32(kCA_ZipEnd64Sig).U64(kCA_ZipEnd64Size - 12).U16(kVersionNeededZip64).U16(kVersionNeededZip64);
    out.U32(0).U32(0).U64(m_CentralCount).U64(m_CentralCount).U64(centralSize).U64(centralOffset);
    out.U32(kCA_ZipEnd64LocatorSig).U32(0).U64(recordOffset).U32(1);
  }
  // With 70000 entries the plain end record says 0xFFFF and the zip64 record the real number.
  uint64_t count = m_CentralCount < 0xFFFF ? m_CentralCount : 0xFFFF;
  out.U32(kCA_ZipEndSig).U16(0).U16(0).U16(count).U16(count);
  out.U32(Clamp32(centralSize)).U32(Clamp32(centralOffset)).U16(0);
  if (!Write(tail, out.Size(tail)) || !m_pWriter->Flush()) {
    m_bFailed = true;
    return 0;
  }
  return 1;
}
