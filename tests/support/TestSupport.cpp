/*
 * Gives tests their surroundings: the corpus and data folders, scratch folders, whole-file reads
 * and writes, and child processes. The Python helpers build on the rest, quoting each argument and
 * running the command through the shell, while RunInChild forks the test process itself to put a
 * time limit on a body.
 */
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace ofdkit_test {

std::string CorpusDir() {
  // The error code overload keeps an unreadable path from throwing; it counts as no corpus.
  std::error_code ec;
  if (fs::is_directory(OFDKIT_CORPUS_DIR, ec)) return OFDKIT_CORPUS_DIR;
  return std::string();
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  std::string dir = CorpusDir();
  if (dir.empty()) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".ofd") files.push_back(entry.path().string());
  // Directory iteration has no set order, so sorting keeps runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string DataPath(const std::string& name) { return std::string(OFDKIT_TEST_DATA_DIR) + "/" + name; }

std::string MakeTempDir() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("OFDKIT_TEST_TMP");
  fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "ofdkit-tests";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  // Parameterized tests have slashes in their names, which would otherwise make nested folders.
  std::replace(name.begin(), name.end(), '/', '_');
  // The process ID separates parallel runs and the counter separates calls within one test:
  // Suite/0 with test Reads in process 41 gives Suite_0.Reads-41-0.
  fs::path dir = root / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::error_code ec;
  // Clears what an earlier process with the same ID may have left.
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  return (bool)out;
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char chunk[4096];
  size_t n;
  // Reads to the end even when no output is wanted, so the command cannot block on a full pipe.
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
    if (output) output->append(chunk, n);
  int status = ::pclose(pipe);
  // A command ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the word, adds an escaped
  // quote and reopens: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunPython(const std::string& script, const std::vector<std::string>& arguments, int* status) {
  std::string scriptPath = MakeTempDir() + "/script.py";
  WriteFileBytes(scriptPath, std::vector<uint8_t>(script.begin(), script.end()));
  std::string command = "python3 " + ShellQuote(scriptPath);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  std::string output;
  *status = RunCommand(command + " 2>&1", &output);
  return output;
}

std::vector<std::string> FactLines(const std::string& script, const std::vector<std::string>& files) {
  std::string command = "python3 " + ShellQuote(DataPath(script));
  for (const std::string& file : files) command += " " + ShellQuote(file);
  std::string output;
  std::vector<std::string> lines;
  // Only standard output is captured here, so error text never mixes with the facts.
  if (RunCommand(command, &output) != 0) return lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int RunInChild(int seconds, const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  // The alarm's default action ends an overrunning child. Leaving through _exit skips the exit
  // handlers and stream buffers inherited from the parent, and the mask keeps the low eight bits,
  // so 256 reads as 0.
  if (child == 0) {
    ::alarm(unsigned(seconds));
    ::_exit(body() & 0xFF);
  }
  int status = 0;
  // A signal arriving in the parent interrupts the wait, which is then simply repeated.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ofdkit_test

// fontconfig leaks blocks while it parses its own configuration, the first
// time a face is selected. Its frames cannot be unwound by the fast unwinder,
// so the leak checker passes over what the library itself allocates.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
