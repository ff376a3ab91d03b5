/*
 * Gathers the file, Base64, date and path helpers of the base library. Copying a file writes a
 * temporary file beside the target and renames it into place, so the target keeps its old content
 * until the new one is complete. The descriptor-level steps of that copy are separate functions,
 * declared in the internal header for other code to use. Wide paths are first turned into UTF-8 by
 * CA_PathToNative, where an empty result means failure. The functions share no state within the
 * process.
 */
#include "ofdkit/base/CA_Util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include "base/string/CA_UTF8.h"
#include "base/util/CA_FileInternal.h"
#include "ofdkit/base/CCA_StringConverter.h"

// The tolerance is absolute, whatever the size of the values: 1.0 and 1.00005 are equal. A NaN
// equals nothing, itself included.
bool CA_FloatEqual(float a, float b) { return std::fabs(a - b) <= 0.0001f; }

bool CA_WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure too, since retrying it could loop forever.
    if (n <= 0) return false;
    bytes += n;
    size -= (size_t)n;
  }
  return true;
}

// On success the caller owns the descriptor and must close it.
int CA_OpenRegularFile(const char* path, struct stat* info) {
  // Opened without blocking, so that a FIFO or a device is turned away at once
  // instead of waiting for a writer; reads of the file then block as usual.
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int flags = -1;
  // The status is taken from the open descriptor rather than the path, so it describes the very
  // file that will be read. Only after the type check is O_NONBLOCK cleared, leaving the other
  // flags as they were.
  if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || (flags = ::fcntl(fd, F_GETFL)) < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Both paths must exist, because realpath fails on a missing one and the answer is then false. The
// resolved strings are heap blocks, and free accepts the null left by a failure.
bool CA_IsSamePath(const char* a, const char* b) {
  if (!a || !b) return false;
  char* first = ::realpath(a, nullptr);
  char* second = first ? ::realpath(b, nullptr) : nullptr;
  bool same = first && second && std::strcmp(first, second) == 0;
  std::free(first);
  std::free(second);
  return same;
}

// When realpath fails, as for a file not yet created, the path is kept as given. Read info only if
// exists is true.
bool CA_ReplaceTarget(const char* path, std::string& target, struct stat* info, bool* exists) {
  target = path;
  if (char* resolved = ::realpath(path, nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  *exists = ::stat(target.c_str(), info) == 0;
  return !*exists || S_ISREG(info->st_mode);
}

mode_t CA_NewFileMode() {
  // Read from the process status: setting the umask to learn it and setting
  // it back would race with files other threads create meanwhile.
  mode_t mask = 022;
  // If the status file or its line cannot be read, the mask stays 022 and the mode is 0644. A line
  // giving 0027 yields 0640.
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "Umask:", 6) != 0) continue;
      mask = mode_t(std::strtoul(line + 6, nullptr, 8)) & 0777;
      break;
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

std::string CA_FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void CA_SyncFolder(const char* folder) {
  int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of a character, or -1 outside the alphabet; padding and blanks also give -1,
// so the decoder must handle them first.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }


// Makes a new file from a template ending in "XXXXXX"; the open descriptor, or -1.
int MakeUniqueFile(std::string& name) {
  int fd;
  do {
    // mkostemp writes the chosen characters over the X's, so on success name holds the path of the
    // created file.
    fd = ::mkostemp(&name[0], O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The folder for temporary files: $TMPDIR when it names a usable folder, else
// the system default. Always absolute.
std::string TempFolder() {
  const char* candidates[] = {std::getenv("TMPDIR"), P_tmpdir, "/tmp"};
  for (const char* dir : candidates) {
    if (!dir || !*dir) continue;
    char* resolved = ::realpath(dir, nullptr);
    if (!resolved) continue;
    std::string folder(resolved);
    std::free(resolved);
    struct stat info;
    // Creating a file in a folder takes both write and search permission; a candidate lacking
    // either is passed over for the next.
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0)
      return folder;
  }
  return std::string();
}

// Copies from the current position to the end of the input; closing both descriptors stays with
// the caller.
bool CopyContent(int in, int out) {
  char chunk[65536];
  while (true) {
    ssize_t n = ::read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!CA_WriteAll(out, chunk, (size_t)n)) return false;
  }
}

}  // namespace

CCA_String CA_Base64Encode(const uint8_t* data, size_t size) {
  // The limit keeps the encoded length, four characters for three bytes, within an int.
  if (!data || !size || size > (size_t)(INT_MAX - 4) / 4 * 3) return CCA_String();
  // Rounds up to whole groups: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
  int length = (int)((size + 2) / 3 * 4);
  CCA_String out;
  char* p = out.GetBuffer(length);
  if (!p) return out;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t v = (uint32_t)data[i] << 16 | (uint32_t)data[i + 1] << 8 | data[i + 2];
    *p++ = kBase64Alphabet[v >> 18];
    *p++ = kBase64Alphabet[(v >> 12) & 63];
    *p++ = kBase64Alphabet[(v >> 6) & 63];
    *p++ = kBase64Alphabet[v & 63];
  }
  // One or two bytes remain, and the missing ones count as zero bits. The single byte 0x4D gives
  // the values 19 and 16, so the text is "TQ==".
  if (i < size) {
    uint32_t v = (uint32_t)data[i] << 16 | (i + 1 < size ? (uint32_t)data[i + 1] << 8 : 0);
    *p++ = kBase64Alphabet[v >> 18];
    *p++ = kBase64Alphabet[(v >> 12) & 63];
    *p++ = i + 1 < size ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
  out.ReleaseBuffer(length);
  return out;
}

// Blanks (line breaks of wrapped text) are skipped; padding is optional but may
// only end the text; a lone character in the last group cannot be decoded.
bool CA_Base64Decode(const char* text, size_t length, CCA_String& out) {
  out.Empty();
  if (!length) return true;
  if (!text) return false;
  std::string bytes;
  bytes.reserve(length / 4 * 3 + 3);
  uint32_t group = 0;
  int filled = 0;
  size_t padding = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (IsBlank(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = Base64Value(c);
    // Any alphabet character after padding is an error, which keeps '=' at the end.
    if (v < 0 || padding) return false;
    group = group << 6 | (uint32_t)v;
    if (++filled == 4) {
      bytes.push_back((char)(group >> 16));
      bytes.push_back((char)(group >> 8));
      bytes.push_back((char)group);
      group = 0;
      filled = 0;
    }
  }
  // Padding, if present, must complete the group exactly: "TQ" and "TQ==" pass, "TQ=" does not.
  if (filled == 1 || padding > 2 || (padding && filled + padding != 4)) return false;
  // Two characters carry 12 bits, of which the low 4 are filler: "TQ" gives 0x4D0, and the shift
  // leaves 0x4D. Three characters carry 18 bits with 2 of filler.
  if (filled == 2) bytes.push_back((char)(group >> 4));
  if (filled == 3) {
    bytes.push_back((char)(group >> 10));
    bytes.push_back((char)(group >> 2));
  }
  out = CCA_String(bytes);
  // An empty string made from bytes that were not empty means that the copy failed.
  return bytes.empty() || !out.IsEmpty();
}

// The file is created and left in place, empty, so that the name stays taken; removing it is up to
// the caller.
CCA_String CA_GenerateAbsTempName(const char* prefix, int option) {
  std::string folder = TempFolder();
  if (folder.empty()) return CCA_String();
  // A prefix names a file, never a folder to climb into.
  std::string stem = prefix && *prefix ? prefix : "ofdkit";
  for (char& c : stem)
    if (c == '/') c = '_';
  std::string name = folder + (folder.back() == '/' ? "" : "/") + stem + "XXXXXX";
  int fd = MakeUniqueFile(name);
  if (fd < 0) return CCA_String();
  ::close(fd);
  return CCA_String(name);
}

// The source is opened before anything is replaced, so copying a file onto itself still reads the
// old content.
bool CA_CopyFile(const char* source, const char* destination) {
  if (!source || !*source || !destination || !*destination) return false;
  struct stat sourceInfo;
  int in = CA_OpenRegularFile(source, &sourceInfo);
  if (in < 0) return false;
  std::string target;
  struct stat targetInfo;
  bool exists = false;
  if (!CA_ReplaceTarget(destination, target, &targetInfo, &exists)) {
    ::close(in);
    return false;
  }
  // A replaced file keeps its mode; a new one takes the process default.
  mode_t mode = exists ? targetInfo.st_mode & 0777 : CA_NewFileMode();
  std::string folder = CA_FolderOf(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  // The temporary file must share the target's folder, because rename cannot cross file systems.
  // For "/d/a.txt" the template is "/d/.a.txt.XXXXXX".
  std::string temp = folder + "/." + base + ".XXXXXX";
  int out = MakeUniqueFile(temp);
  if (out < 0) {
    ::close(in);
    return false;
  }
  // Mode and content are settled before the rename, so the target's name never leads to a
  // half-written file.
  bool ok = CopyContent(in, out) && ::fchmod(out, mode) == 0 && ::fsync(out) == 0;
  ::close(in);
  // Some write errors are reported only at close, so a failure here also stops the rename.
  if (::close(out) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  CA_SyncFolder(folder.c_str());
  return true;
}

bool CA_CopyFile(const wchar_t* source, const wchar_t* destination) {
  CCA_String from = CA_PathToNative(source);
  CCA_String to = CA_PathToNative(destination);
  if (from.IsEmpty() || to.IsEmpty()) return false;
  return CA_CopyFile(from.c_str(), to.c_str());
}

namespace {

CCA_String FormatLocalTime(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local;
  if (!::localtime_r(&now, &local)) return CCA_String();
  char text[64];
  // strftime returns 0 when the text does not fit, which gives an empty string.
  size_t n = std::strftime(text, sizeof text, format, &local);
  return CCA_String(text, (int)n);
}

}  // namespace

CCA_String CA_GetSystemDateString() { return FormatLocalTime("%Y-%m-%d"); }

// Local time without a zone offset, in the form 2024-01-31T09:05:00.
CCA_String CA_GetSystemDatetimeString() { return FormatLocalTime("%Y-%m-%dT%H:%M:%S"); }

// Strict: a lone surrogate or a value outside Unicode has no file-system name,
// so it gives an empty path instead of the name of some other file.
CCA_String CA_PathToNative(const wchar_t* path) {
  if (!path) return CCA_String();
  size_t n = std::wcslen(path);
  for (size_t i = 0; i < n; ++i)
    if (!CA_IsScalarValue(CA_TakeCodePoint(path, n, i))) return CCA_String();
  return CCA_StringConverter::unicode_to_local(path, (int)n);
}
