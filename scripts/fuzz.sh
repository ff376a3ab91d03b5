#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seeds and any
# saved crash inputs (a regression run), then a short bounded burst
# (OFDKIT_FUZZ_SECONDS, 30 by default; 0 runs the regression only).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
burst=${OFDKIT_FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOFDKIT_BUILD_FUZZ=ON -DOFDKIT_BUILD_TESTS=OFF -DOFDKIT_BUILD_BENCH=OFF -DOFDKIT_BUILD_EXAMPLES=OFF
cmake --build build-fuzz -j"$jobs"

shopt -s nullglob
targets=(build-fuzz/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
corpus_dir=$(sed -n 's/^OFDKIT_CORPUS_DIR:PATH=//p' build-fuzz/CMakeCache.txt)
for target in "${targets[@]}"; do
  name=$(basename "$target")
  short=${name#fuzz_}
  work=build-fuzz/work/"$short"
  mkdir -p "$work" fuzz/artifacts
  inputs=()
  for d in fuzz/corpus/"$short" fuzz/crashes/"$short"; do [ -d "$d" ] && inputs+=("$d"); done
  if [ -f fuzz/corpus/"$short".uses-corpus ] && [ -d "$corpus_dir" ]; then inputs+=("$corpus_dir"); fi
  echo "== $name: regression over ${inputs[*]:-no seeds}"
  if [ ${#inputs[@]} -gt 0 ]; then
    # Inputs read from folders are cut to -max_len (1 MiB by default): the
    # regression raises it to the longest input so that each runs whole.
    longest=$(find "${inputs[@]}" -type f -printf '%s\n' | sort -n | tail -1)
    "$target" -runs=0 -max_len="${longest:-0}" -rss_limit_mb=2048 -timeout=30 "${inputs[@]}"
  fi
  # libFuzzer reads a zero time limit as no limit.
  [ "$burst" -gt 0 ] || continue
  echo "== $name: ${burst}s burst"
  "$target" -max_total_time="$burst" -rss_limit_mb=2048 -timeout=30 -max_len=1048576 \
    -artifact_prefix=fuzz/artifacts/ "$work" "${inputs[@]}"
done
