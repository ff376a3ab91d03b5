#ifndef OFDKIT_TESTS_SUPPORT_TESTSUPPORT_H
#define OFDKIT_TESTS_SUPPORT_TESTSUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ofdkit_test {

// The real-file corpus folder, or empty when it is not there.
std::string CorpusDir();
// The corpus's *.ofd files, sorted by name; empty without a corpus.
std::vector<std::string> CorpusFiles();
// A file under tests/data.
std::string DataPath(const std::string& name);
// A fresh, empty folder for the running test.
std::string MakeTempDir();
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Output of a shell command and its exit status.
int RunCommand(const std::string& command, std::string* output = nullptr);
// The text as one single-quoted shell word.
std::string ShellQuote(const std::string& text);
// Runs a Python script with the arguments (each one shell word); returns its
// output and stderr, with the exit status in *status.
std::string RunPython(const std::string& script, const std::vector<std::string>& arguments, int* status);
// The output lines of a fact script of tests/data run by python3 over the
// files; empty when it does not run or exits with an error.
std::vector<std::string> FactLines(const std::string& script, const std::vector<std::string>& files);
// Runs the body in a child process that is killed after `seconds`; its exit
// status (the body's result, 0 to 255), or -1 when it did not end in time.
int RunInChild(int seconds, const std::function<int()>& body);

}  // namespace ofdkit_test

#define OFDKIT_REQUIRE_CORPUS()                                                        \
  do {                                                                                 \
    if (ofdkit_test::CorpusDir().empty())                                              \
      GTEST_SKIP() << "real-file corpus not found at " OFDKIT_CORPUS_DIR "; skipping"; \
  } while (0)

#endif
