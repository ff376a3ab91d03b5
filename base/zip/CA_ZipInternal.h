#ifndef OFDKIT_BASE_ZIP_CA_ZIPINTERNAL_H
#define OFDKIT_BASE_ZIP_CA_ZIPINTERNAL_H

#include <atomic>
#include <mutex>

#include "base/zip/CA_Flate.h"
#include "ofdkit/base/CCA_MutexObject.h"
#include "ofdkit/base/CCA_Object.h"
#include "ofdkit/base/CCA_ZipFactory.h"
#include "ofdkit/base/ICA_StreamReader.h"
#include "ofdkit/base/ICA_StreamWriter.h"

// Zip records and their fixed sizes.
constexpr uint32_t kCA_ZipLocalSig = 0x04034b50;
constexpr uint32_t kCA_ZipCentralSig = 0x02014b50;
constexpr uint32_t kCA_ZipEndSig = 0x06054b50;
constexpr uint32_t kCA_ZipEnd64Sig = 0x06064b50;
constexpr uint32_t kCA_ZipEnd64LocatorSig = 0x07064b50;
constexpr uint32_t kCA_ZipDescriptorSig = 0x08074b50;
constexpr size_t kCA_ZipLocalSize = 30;
constexpr size_t kCA_ZipCentralSize = 46;
constexpr size_t kCA_ZipEndSize = 22;
constexpr size_t kCA_ZipEnd64Size = 56;
constexpr size_t kCA_ZipEnd64LocatorSize = 20;
constexpr uint16_t kCA_ZipFlagEncrypted = 0x0001;
constexpr uint16_t kCA_ZipFlagDescriptor = 0x0008;
constexpr uint16_t kCA_ZipFlagStrongEncryption = 0x0040;
constexpr uint16_t kCA_ZipFlagUTF8 = 0x0800;
constexpr uint16_t kCA_ZipFlagMaskedHeaders = 0x2000;
constexpr uint16_t kCA_ZipExtraZip64 = 0x0001;

// Results of ICA_ZipParser::Parse.
enum CA_ZipParseResult {
  CA_ZIP_PARSE_OK = 0,
  CA_ZIP_PARSE_ARGUMENT = -1,
  CA_ZIP_PARSE_FORMAT = -2,
  CA_ZIP_PARSE_MEMORY = -3,
  CA_ZIP_PARSE_READ = -4,
};

inline uint16_t CA_ZipGet16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t CA_ZipGet32(const uint8_t* p) { return (uint32_t)CA_ZipGet16(p) | ((uint32_t)CA_ZipGet16(p + 2) << 16); }
inline uint64_t CA_ZipGet64(const uint8_t* p) { return (uint64_t)CA_ZipGet32(p) | ((uint64_t)CA_ZipGet32(p + 4) << 32); }

// FNV-1a over a name's bytes, for the model's index.
inline size_t CA_ZipHashName(const char* name, size_t length) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ (unsigned char)name[i]) * 1099511628211ull;
  return (size_t)(hash ^ (hash >> 32));
}

// Reads exactly size bytes at offset with positional reads; false when short.
bool CA_ZipReadAt(ICA_StreamReader* stream, int64_t offset, void* buffer, size_t size);

// A stretch of a stream's bytes read in one go while its zip was parsed: the
// local headers it holds are checked from it, and the entries whose data lies
// in it read from it later instead of from the stream. Shared by those
// entries and their readers; the last reference frees it.
class CCA_ZipWindow {
public:
  // Uninitialised bytes for [offset, offset + size); null when memory runs out.
  static CCA_ZipWindow* Create(int64_t offset, size_t size);
  void AddRef() { m_Refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  int64_t GetOffset() const { return m_Offset; }
  size_t GetSize() const { return m_Size; }
  uint8_t* GetData() { return reinterpret_cast<uint8_t*>(this + 1); }
  // The bytes of [offset, offset + size) when the window holds all of them.
  const uint8_t* Find(int64_t offset, uint64_t size) const;

private:
  CCA_ZipWindow(int64_t offset, size_t size) : m_Offset(offset), m_Size(size) {}
  ~CCA_ZipWindow() = default;

  std::atomic<long> m_Refs{1};
  int64_t m_Offset;
  size_t m_Size;
};

// The reader GetDataReader hands out. It owns its bytes. Deflated data is
// inflated as far as reads reach (a small entry, or a read that nearly reaches
// the end, is inflated whole at once); a read that reaches the end, and
// GetData, need the whole entry, which is then checked against its CRC: a
// mismatch, a short stream or one that runs past the length fails the read.
class CCA_ZipEntryReader final : public ICA_StreamReader, public CCA_Object {
public:
  // Takes over a CA_AllocMemory block of plain bytes (already checked).
  static CCA_ZipEntryReader* CreatePlain(uint8_t* data, size_t size);
  // A view over bytes the caller keeps alive (an entry's held data).
  static CCA_ZipEntryReader* CreateView(const uint8_t* data, size_t size);
  // Takes over a CA_AllocMemory block of raw deflate data.
  static CCA_ZipEntryReader* CreateInflating(uint8_t* compressed, size_t compressedSize, size_t length, uint32_t crc);
  // Over bytes of a window, which the reader keeps alive (plain bytes, already
  // checked, or raw deflate data).
  static CCA_ZipEntryReader* CreateWindowView(CCA_ZipWindow* window, const uint8_t* data, size_t size);
  static CCA_ZipEntryReader* CreateWindowInflating(CCA_ZipWindow* window, const uint8_t* compressed,
                                                   size_t compressedSize, size_t length, uint32_t crc);

  void Release() override;
  int64_t GetSize() override;
  int64_t GetPosition() override;
  bool SetPosition(int64_t position) override;
  size_t ReadBlock(void* buffer, size_t size) override;
  size_t ReadBlockAt(void* buffer, int64_t offset, size_t size) override;
  const uint8_t* GetData() override;

  // Bytes inflated so far (all of them for plain data).
  size_t GetAvailableSize() const;

private:
  CCA_ZipEntryReader() = default;
  ~CCA_ZipEntryReader() override;
  // With the lock held: makes bytes up to `end` available, `whole` when the
  // caller wants the entire entry; false on failure.
  bool Reach(size_t end, bool whole);
  bool Finish();
  void DropCompressed();
  size_t ReadLocked(void* buffer, size_t offset, size_t size);

  // A reader is made and released for every part read: a lock made in place
  // costs nothing until it is contended.
  mutable std::mutex m_Lock;
  uint8_t* m_pData = nullptr;
  bool m_bOwned = true;
  size_t m_Size = 0;
  size_t m_Available = 0;
  size_t m_Position = 0;
  const uint8_t* m_pCompressed = nullptr;
  bool m_bCompressedOwned = true;
  size_t m_CompressedSize = 0;
  CCA_ZipWindow* m_pWindow = nullptr;
  CA_ZlibInflater* m_pInflater = nullptr;
  uint32_t m_ExpectedCRC = 0;
  uint32_t m_RunningCRC = 0;
  bool m_bFailed = false;
};

class CCA_ZipImpl;
class CCA_ZipCreatorImpl;

// What the creator needs to write one entry.
struct CA_ZipWriteSource {
  // Raw bytes in the written method: held bytes or a transcoded copy ...
  const uint8_t* data = nullptr;
  // ... or a byte range of the stream an entry was parsed from.
  ICA_StreamReader* stream = nullptr;
  int64_t offset = 0;
  uint64_t compressedSize = 0;
  uint64_t length = 0;
  uint32_t crc = 0;
  int method = 0;
  uint16_t flags = 0;
  uint16_t versionMadeBy = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  const uint8_t* name = nullptr;
  size_t nameSize = 0;
  CA_ZipBuffer transcoded;
};

// What a parse read of its stream's directory: the central directory and the
// stream's last bytes (the end record). A stream that no longer holds them is
// no longer the zip that was parsed, and its entries are not copied.
struct CA_ZipDirectoryPrint {
  int64_t streamSize = 0;
  int64_t centralOffset = 0;
  uint64_t centralSize = 0;
  uint64_t tailSize = 0;
  uint32_t crc = 0;

  bool operator==(const CA_ZipDirectoryPrint& other) const {
    return streamSize == other.streamSize && centralOffset == other.centralOffset &&
           centralSize == other.centralSize && tailSize == other.tailSize && crc == other.crc;
  }
};

// The CRC of the printed bytes as the stream holds them now; false when they
// cannot be read.
bool CA_ZipPrintCrc(ICA_StreamReader* stream, const CA_ZipDirectoryPrint& print, uint32_t* crc);

// Where a parsed entry's data lies in its stream, and what the central
// directory says of it.
struct CA_ZipSourceInfo {
  ICA_StreamReader* stream = nullptr;
  CA_ZipDirectoryPrint print;
  int64_t localOffset = 0;
  int64_t dataOffset = 0;
  uint64_t compressedSize = 0;
  uint64_t length = 0;
  uint32_t crc = 0;
  int method = 0;
  uint16_t flags = 0;
  uint16_t versionMadeBy = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  // CA_ZIP_EXCLUDE_* reasons found while parsing.
  uint32_t excluded = 0;
};

// Every reason keeps the entry from being read; all but OUTSIDE leave its
// bytes to be copied as the central directory describes them.
enum CA_ZipExcludeReason : uint32_t {
  CA_ZIP_EXCLUDE_ENCRYPTED = 1,
  CA_ZIP_EXCLUDE_METHOD = 2,
  // No local header where the central directory points, or data running past
  // the end of the stream: the bytes are missing, there is nothing to copy.
  CA_ZIP_EXCLUDE_OUTSIDE = 4,
  // Sizes no honest entry has (a stored entry whose sizes differ, a deflated
  // one above the inflation bound).
  CA_ZIP_EXCLUDE_SIZE = 8,
  // The local header names another entry or method than the central record,
  // or an entry without bytes has none.
  CA_ZIP_EXCLUDE_HEADER = 16,
};

// An entry holds either new data (in memory, in its method's form: deflated
// for method 8) or a reference to its bytes in the stream it was parsed from,
// or nothing (an empty entry). Each change of what it would write takes a new
// stamp, so a creator can tell whether it already wrote the current content.
class CCA_ZipEntryImpl final : public ICA_ZipEntry, public CCA_Object {
public:
  // Undated: a parsed entry takes its date from its record, a new one from
  // CreateNew.
  CCA_ZipEntryImpl();
  // A new entry dated now; null when memory runs out.
  static CCA_ZipEntryImpl* CreateNew();

  void Release() override;
  CCA_String GetName() const override { return m_Name; }
  void SetName(const char* name) override;
  int GetMethod() const override { return m_Method; }
  void SetMethod(int method) override;
  uint64_t GetLength() const override;
  uint64_t GetCompressedLength() const override;
  uint32_t GetCRC() const override;
  int IsExcluded() const override;
  int IsDataMissing() const override;
  ICA_StreamReader* GetDataReader() override;
  int SetData(ICA_StreamReader* data, int option) override;
  int SetRawData(const uint8_t* data, size_t size, uint32_t crc, uint64_t length) override;
  ICA_StreamReader* GetDataStream() override;

  // Parser: the entry's name bytes as stored and its place in the stream;
  // then what its local header says (dataOffset and the HEADER and OUTSIDE
  // reasons), and the window its data may be read from.
  bool InitFromSource(const uint8_t* rawName, size_t rawNameSize, const CCA_String& name, const CA_ZipSourceInfo& info);
  CA_ZipSourceInfo& ParsedSource() { return m_Source; }
  void SetWindow(CCA_ZipWindow* window);
  // Creator: fills out what to write; false when the entry cannot be written.
  bool PrepareWrite(CA_ZipWriteSource& out);
  // The parsed source that writing the entry reads from; null when it holds
  // new data or was never parsed.
  const CA_ZipSourceInfo* GetSourceInUse() const { return !m_bHeld && HasSource() ? &m_Source : nullptr; }

  // Whether the given creator wrote the entry's current content.
  bool WasWrittenBy(uint64_t creator) const { return m_WrittenBy == creator && m_WrittenStamp == m_Stamp; }
  void MarkWrittenBy(uint64_t creator) {
    m_WrittenBy = creator;
    m_WrittenStamp = m_Stamp;
  }
  CCA_ZipImpl* GetOwner() const { return m_pOwner; }
  void SetOwner(CCA_ZipImpl* owner) { m_pOwner = owner; }
  const CCA_String& GetNameRef() const { return m_Name; }
  size_t GetNameHash() const { return m_NameHash; }

private:
  ~CCA_ZipEntryImpl() override;
  void Touch();
  void ReleaseHeld();
  // Takes the block (CA_AllocMemory, method m_Method) as the entry's new data,
  // in place of what it held, and stamps the entry as changed now.
  void Hold(uint8_t* held, size_t size, uint64_t length, uint32_t crc, bool lengthUnknown);
  bool HasSource() const { return m_Source.stream != nullptr; }
  bool IsDirectory() const;
  ICA_StreamReader* ReaderFromWindow(const uint8_t* bytes);

  CCA_String m_Name;
  size_t m_NameHash = 0;
  // The name's bytes as written to a zip: the stored bytes of a parsed entry
  // until it is renamed, UTF-8 otherwise.
  CCA_String m_RawName;
  bool m_bRawNameUTF8 = false;
  int m_Method = CA_ZIP_DEFLATE;
  CA_ZipSourceInfo m_Source;
  uint8_t* m_pHeld = nullptr;
  size_t m_HeldSize = 0;
  uint64_t m_HeldLength = 0;
  uint32_t m_HeldCRC = 0;
  int m_HeldMethod = 0;
  bool m_bHeld = false;
  // Held deflate data set raw without its length (decrypted parts): length and
  // CRC are learnt when it is first inflated.
  bool m_bHeldUnknown = false;
  uint16_t m_DosTime = 0;
  uint16_t m_DosDate = 0;
  ICA_StreamReader* m_pHeldStream = nullptr;
  CCA_ZipWindow* m_pWindow = nullptr;
  CCA_ZipImpl* m_pOwner = nullptr;
  uint64_t m_Stamp = 0;
  uint64_t m_WrittenBy = 0;
  uint64_t m_WrittenStamp = 0;
};

// The ordered model: entries in insertion order (a replaced entry's successor
// takes its place) with an open-addressing name index.
class CCA_ZipImpl final : public ICA_Zip, public CCA_Object {
public:
  CCA_ZipImpl() = default;

  void Release() override;
  int GetEntryCount() const override { return m_Count; }
  ICA_ZipEntry* GetEntry(const char* name) const override;
  int AddEntry(ICA_ZipEntry* entry) override { return Add(dynamic_cast<CCA_ZipEntryImpl*>(entry)); }
  int RemoveEntry(const char* name) override;
  int RemoveEntries(const char* const* names, int count) override;
  __CA_POSITION* GetStartPosition() const override;
  ICA_ZipEntry* GetNextEntry(__CA_POSITION*& position, CCA_String& name) const override;

  // A parsed entry may have an empty name; entries added later may not.
  int Add(CCA_ZipEntryImpl* entry, bool parsed = false);
  // Entry callbacks: the entry leaves the model (it is being released), or it
  // was renamed.
  void Detach(CCA_ZipEntryImpl* entry);
  void Renamed(CCA_ZipEntryImpl* entry);
  CCA_ZipEntryImpl* GetEntryAt(int index) const { return m_pEntries[index]; }

private:
  ~CCA_ZipImpl() override;
  int Find(const char* name, size_t length, size_t hash) const;
  int IndexOf(const CCA_ZipEntryImpl* entry) const;
  bool Reindex(int count);
  void InsertSlot(int index);
  void RemoveAt(int index);

  CCA_ZipEntryImpl** m_pEntries = nullptr;
  int m_Count = 0;
  int m_Capacity = 0;
  // Slot values are entry index + 1; 0 is empty.
  int* m_pSlots = nullptr;
  size_t m_SlotCount = 0;
};

class CCA_ZipParserImpl final : public ICA_ZipParser, public CCA_Object {
public:
  CCA_ZipParserImpl() = default;

  void Release() override;
  int Parse(ICA_StreamReader* stream) override;
  ICA_Zip* GetZip() override { return m_pZip; }

private:
  ~CCA_ZipParserImpl() override;
  int ParseCentral(ICA_StreamReader* stream, const CA_ZipDirectoryPrint& print, int64_t prefix, const uint8_t* central,
                   size_t size, const uint8_t* tail);

  CCA_ZipImpl* m_pZip = nullptr;
};

class CCA_ZipCreatorImpl final : public ICA_ZipCreator, public CCA_Object {
public:
  explicit CCA_ZipCreatorImpl(ICA_StreamWriter* writer);

  void Release() override;
  int WriteEntry(ICA_ZipEntry* entry) override;
  int WriteZip(ICA_Zip* zip, ICA_StreamReader* source, int reserved1, int reserved2) override;
  int Finish() override;

private:
  ~CCA_ZipCreatorImpl() override = default;
  bool Write(const void* data, size_t size);
  // Whether the sources the model's entries read from hold what was parsed.
  bool SourcesUnchanged(CCA_ZipImpl* model);
  bool WriteOne(CCA_ZipEntryImpl* entry);
  bool CopyRange(ICA_StreamReader* stream, int64_t offset, uint64_t size);

  ICA_StreamWriter* m_pWriter;
  // Tells this creator's writes apart from other creators' in the entries.
  uint64_t m_Serial;
  uint64_t m_Offset = 0;
  bool m_bFinished = false;
  bool m_bFailed = false;
  CA_ZipBuffer m_Central;
  uint64_t m_CentralCount = 0;
};

// A new, unique number for an entry's content or a creator.
uint64_t CA_ZipNewStamp();

#endif
