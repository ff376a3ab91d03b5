#include "package/COFD_SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/util/CA_FileInternal.h"
#include "ofdkit/base/CA_Memory.h"
#include "ofdkit/base/ICA_StreamWriter.h"

namespace {

const size_t kWriteBufferSize = 1 << 18;
const size_t kDirectWriteSize = 1 << 15;
const int kNameAttempts = 100;

// A buffered writer over the descriptor of the temporary file. Any failed
// write makes every later write and flush fail.
class CCA_SaveFileWriter final : public ICA_StreamWriter {
public:
  CCA_SaveFileWriter(int fd, const CCA_String& path, uint8_t* buffer)
      : m_Fd(fd), m_Path(CCA_WString::FromUTF8(path.c_str())), m_pBuffer(buffer) {}
  ~CCA_SaveFileWriter() override {
    CA_FreeMemory(m_pBuffer);
    if (m_Fd >= 0) ::close(m_Fd);
  }

  void Release() override { delete this; }

  bool WriteBlock(const void* data, size_t size) override {
    if (m_bFailed) return false;
    if (!size) return true;
    if (!data) return Fail();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Small pieces (headers, names) gather in the buffer; large ones go
    // straight through.
    if (size < kDirectWriteSize && m_Buffered + size <= kWriteBufferSize) {
      std::memcpy(m_pBuffer + m_Buffered, bytes, size);
      m_Buffered += size;
    } else if (!Drain() || !CA_WriteAll(m_Fd, bytes, size)) {
      return Fail();
    }
    m_Size += (int64_t)size;
    return true;
  }

  int64_t GetSize() override { return m_Size; }

  bool Flush() override {
    if (m_bFailed || !Drain() || ::fsync(m_Fd) != 0) return Fail();
    return true;
  }

  CCA_WString GetFilePath() override { return m_Path; }

  // Closes the descriptor; false when the close reports a lost write.
  bool Close() {
    int fd = m_Fd;
    m_Fd = -1;
    return ::close(fd) == 0 && !m_bFailed;
  }
  int GetDescriptor() const { return m_Fd; }

private:
  bool Drain() {
    if (m_Buffered && !CA_WriteAll(m_Fd, m_pBuffer, m_Buffered)) return false;
    m_Buffered = 0;
    return true;
  }
  bool Fail() {
    m_bFailed = true;
    return false;
  }

  int m_Fd;
  CCA_WString m_Path;
  uint8_t* m_pBuffer;
  size_t m_Buffered = 0;
  int64_t m_Size = 0;
  bool m_bFailed = false;
};

// Names differ within a process by a counter and between processes by the
// process id and the clock; O_EXCL makes the file ours whatever is there.
CCA_String CandidateName(const CCA_String& folder, const CCA_String& base) {
  static std::atomic<unsigned> s_counter(0);
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long mix = (unsigned long)now.tv_nsec ^ ((unsigned long)::getpid() << 12) ^ (unsigned long)s_counter++;
  // Long file names are shortened so the temporary name stays within NAME_MAX.
  CCA_String shortBase = base.GetLength() > 200 ? base.Left(200) : base;
  CCA_String name;
  name.Format("%s%s.%s.%06lx", folder.c_str(), folder == "/" ? "" : "/", shortBase.c_str(), mix & 0xFFFFFF);
  return name;
}

}  // namespace

COFD_SaveFile::COFD_SaveFile()
    : m_pWriter(nullptr), m_bTargetExists(false), m_TargetMode(0), m_TargetOwner(0), m_TargetGroup(0) {}

COFD_SaveFile::~COFD_SaveFile() { Discard(); }

bool COFD_SaveFile::Open(const char* target) {
  Discard();
  if (!target || !*target) return false;
  std::string resolved;
  struct stat info;
  if (!CA_ReplaceTarget(target, resolved, &info, &m_bTargetExists)) return false;
  m_TargetPath = resolved.c_str();
  if (m_bTargetExists) {
    m_TargetMode = info.st_mode & 07777;
    m_TargetOwner = info.st_uid;
    m_TargetGroup = info.st_gid;
  }
  CCA_String folder = CA_FolderOf(m_TargetPath.c_str()).c_str();
  CCA_String base = m_TargetPath.Mid(m_TargetPath.ReverseFind('/') + 1);
  if (base.IsEmpty()) return false;

  uint8_t* buffer = static_cast<uint8_t*>(CA_AllocMemory(kWriteBufferSize));
  if (!buffer) return false;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    m_TempPath = CandidateName(folder, base);
    do {
      fd = ::open(m_TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    CA_FreeMemory(buffer);
    return false;
  }
  m_pWriter = new (std::nothrow) CCA_SaveFileWriter(fd, m_TempPath, buffer);
  if (!m_pWriter) {
    CA_FreeMemory(buffer);
    ::close(fd);
    ::unlink(m_TempPath.c_str());
    return false;
  }
  return true;
}

ICA_StreamWriter* COFD_SaveFile::GetWriter() const { return m_pWriter; }

bool COFD_SaveFile::Commit() {
  CCA_SaveFileWriter* writer = static_cast<CCA_SaveFileWriter*>(m_pWriter);
  if (!writer) return false;
  bool ok = writer->Flush();
  int fd = writer->GetDescriptor();
  if (ok && m_bTargetExists) {
    // The file keeps its owner where we may give it (a save as root must not
    // hand it to root) and its mode.
    ok = (::fchown(fd, m_TargetOwner, m_TargetGroup) == 0 || errno == EPERM) && ::fchmod(fd, m_TargetMode) == 0;
  } else if (ok) {
    // The temporary file is private while it is written; a new file ends
    // with the mode any file the process creates gets.
    ok = ::fchmod(fd, CA_NewFileMode()) == 0;
  }
  if (!writer->Close()) ok = false;
  if (ok && ::rename(m_TempPath.c_str(), m_TargetPath.c_str()) != 0) ok = false;
  if (!ok) {
    Discard();
    return false;
  }
  m_pWriter->Release();
  m_pWriter = nullptr;
  // The rename itself reaches the disk with the folder.
  CA_SyncFolder(CA_FolderOf(m_TargetPath.c_str()).c_str());
  return true;
}

void COFD_SaveFile::Discard() {
  if (!m_pWriter) return;
  m_pWriter->Release();
  m_pWriter = nullptr;
  ::unlink(m_TempPath.c_str());
}
