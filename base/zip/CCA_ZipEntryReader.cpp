#include "base/zip/CA_ZipInternal.h"

#include <cstring>
#include <new>

namespace {

// GetData and a read of the whole entry from its start inflate it in one
// checked pass (the fast path); any other read inflates only a prefix, so a
// part whose tail is damaged still gives its head. A prefix read inflates in
// steps of this size, so small sequential reads do not each pay for a call
// into zlib.
constexpr size_t kPrefixStep = 64 * 1024;

}  // namespace

CCA_ZipEntryReader* CCA_ZipEntryReader::CreatePlain(uint8_t* data, size_t size) {
  if (!data) {
    data = static_cast<uint8_t*>(CA_AllocMemory(1));
    if (!data) return nullptr;
    size = 0;
  }
  CCA_ZipEntryReader* reader = new CCA_ZipEntryReader;
  if (!reader) {
    CA_FreeMemory(data);
    return nullptr;
  }
  reader->m_pData = data;
  reader->m_Size = reader->m_Available = size;
  return reader;
}

CCA_ZipEntryReader* CCA_ZipEntryReader::CreateView(const uint8_t* data, size_t size) {
  CCA_ZipEntryReader* reader = new CCA_ZipEntryReader;
  if (!reader) return nullptr;
  static const uint8_t kEmpty = 0;
  reader->m_pData = const_cast<uint8_t*>(data ? data : &kEmpty);
  reader->m_bOwned = false;
  reader->m_Size = reader->m_Available = data ? size : 0;
  return reader;
}

CCA_ZipEntryReader* CCA_ZipEntryReader::CreateInflating(uint8_t* compressed, size_t compressedSize, size_t length,
                                                        uint32_t crc) {
  CCA_ZipEntryReader* reader = new CCA_ZipEntryReader;
  if (!reader) {
    CA_FreeMemory(compressed);
    return nullptr;
  }
  reader->m_pCompressed = compressed;
  reader->m_CompressedSize = compressedSize;
  reader->m_Size = length;
  reader->m_ExpectedCRC = crc;
  return reader;
}

CCA_ZipEntryReader* CCA_ZipEntryReader::CreateWindowView(CCA_ZipWindow* window, const uint8_t* data, size_t size) {
  CCA_ZipEntryReader* reader = CreateView(data, size);
  if (!reader) return nullptr;
  window->AddRef();
  reader->m_pWindow = window;
  return reader;
}

CCA_ZipEntryReader* CCA_ZipEntryReader::CreateWindowInflating(CCA_ZipWindow* window, const uint8_t* compressed,
                                                              size_t compressedSize, size_t length, uint32_t crc) {
  CCA_ZipEntryReader* reader = new CCA_ZipEntryReader;
  if (!reader) return nullptr;
  window->AddRef();
  reader->m_pWindow = window;
  reader->m_pCompressed = compressed;
  reader->m_bCompressedOwned = false;
  reader->m_CompressedSize = compressedSize;
  reader->m_Size = length;
  reader->m_ExpectedCRC = crc;
  return reader;
}

CCA_ZipEntryReader::~CCA_ZipEntryReader() {
  delete m_pInflater;
  DropCompressed();
  if (m_bOwned) CA_FreeMemory(m_pData);
  if (m_pWindow) m_pWindow->Release();
}

void CCA_ZipEntryReader::DropCompressed() {
  if (m_bCompressedOwned) CA_FreeMemory(const_cast<uint8_t*>(m_pCompressed));
  m_pCompressed = nullptr;
}

void CCA_ZipEntryReader::Release() { delete this; }

int64_t CCA_ZipEntryReader::GetSize() { return (int64_t)m_Size; }

int64_t CCA_ZipEntryReader::GetPosition() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return (int64_t)m_Position;
}

bool CCA_ZipEntryReader::SetPosition(int64_t position) {
  if (position < 0 || (uint64_t)position > m_Size) return false;
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Position = (size_t)position;
  return true;
}

size_t CCA_ZipEntryReader::ReadBlock(void* buffer, size_t size) {
  std::lock_guard<std::mutex> lock(m_Lock);
  size_t n = ReadLocked(buffer, m_Position, size);
  m_Position += n;
  return n;
}

size_t CCA_ZipEntryReader::ReadBlockAt(void* buffer, int64_t offset, size_t size) {
  if (offset < 0) return 0;
  std::lock_guard<std::mutex> lock(m_Lock);
  return ReadLocked(buffer, (uint64_t)offset > m_Size ? m_Size : (size_t)offset, size);
}

const uint8_t* CCA_ZipEntryReader::GetData() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return Reach(m_Size, true) ? m_pData : nullptr;
}

size_t CCA_ZipEntryReader::GetAvailableSize() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Available;
}

size_t CCA_ZipEntryReader::ReadLocked(void* buffer, size_t offset, size_t size) {
  if (!buffer || offset >= m_Size) return 0;
  size_t n = size < m_Size - offset ? size : m_Size - offset;
  if (n == 0 || !Reach(offset + n, offset == 0 && n == m_Size)) return 0;
  std::memcpy(buffer, m_pData + offset, n);
  return n;
}

bool CCA_ZipEntryReader::Reach(size_t end, bool whole) {
  if (m_bFailed) return false;
  // The last byte is given out only once the whole entry has been checked.
  if (end < m_Size && end <= m_Available) return true;
  if (m_Available == m_Size && !m_pCompressed) return true;
  if (!m_pData) {
    m_pData = static_cast<uint8_t*>(CA_AllocMemory(m_Size ? m_Size : 1));
    if (!m_pData) return false;
  }
  // A prefix already streamed is inflated again by the one-pass inflater
  // unless it is most of the entry; the bytes come out the same.
  if (whole && (!m_pInflater || m_Available < m_Size / 2)) {
    delete m_pInflater;
    m_pInflater = nullptr;
    bool ok = CA_FlateInflateExact(m_pCompressed, m_CompressedSize, m_pData, m_Size) &&
              CA_Crc32(0, m_pData, m_Size) == m_ExpectedCRC;
    DropCompressed();
    m_bFailed = !ok;
    if (ok) m_Available = m_Size;
    return ok;
  }
  if (!m_pInflater) {
    m_pInflater = new (std::nothrow) CA_ZlibInflater;
    if (!m_pInflater || !m_pInflater->Init(m_pCompressed, m_CompressedSize)) {
      delete m_pInflater;
      m_pInflater = nullptr;
      return false;
    }
  }
  // A step ahead never reaches the end of the entry, whose check only a read
  // of the end asks for.
  size_t step = m_Available + kPrefixStep;
  size_t target = end > step || step >= m_Size ? end : step;
  size_t produced = 0;
  int status = m_pInflater->Inflate(m_pData + m_Available, target - m_Available, &produced);
  m_RunningCRC = CA_Crc32(m_RunningCRC, m_pData + m_Available, produced);
  m_Available += produced;
  if (status == CA_ZlibInflater::kFailed || m_Available < target) {
    m_bFailed = true;
    return false;
  }
  return m_Available < m_Size || Finish();
}

bool CCA_ZipEntryReader::Finish() {
  // The stream must end exactly at the declared length.
  uint8_t extra;
  size_t produced = 0;
  int status = m_pInflater->Inflate(&extra, 1, &produced);
  bool ok = status == CA_ZlibInflater::kEnd && produced == 0 && m_RunningCRC == m_ExpectedCRC;
  delete m_pInflater;
  m_pInflater = nullptr;
  DropCompressed();
  m_bFailed = !ok;
  return ok;
}
