#ifndef OFDKIT_BENCH_BENCHSUPPORT_H
#define OFDKIT_BENCH_BENCHSUPPORT_H

// Helpers shared by the benchmark programs; header-only, since every .cpp
// here is a program of its own.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The names of the corpus's *.ofd files, sorted; empty without a corpus.
inline std::vector<std::string> CorpusFileNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(OFDKIT_CORPUS_DIR)) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ofd") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The body of main for programs that register their benchmarks at run time.
inline int RunRegistered(int argc, char** argv, void (*registerAll)()) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

#endif
