#!/usr/bin/env bash
# Sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer) and the whole
# suite through CTest, then the fuzz targets over their seeds and saved inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)

# The layer order of the library's includes (scripts/layer-exceptions.txt lists
# the allowed upward edges).
python3 scripts/check_layers.py

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOFDKIT_SANITIZE=ON -DOFDKIT_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A hang fails its test instead of stalling the run; the slowest test takes
# well under a minute.
ctest --test-dir build-asan --output-on-failure --timeout 300 -j"$jobs"

# The concurrency tests once more under ThreadSanitizer, in a build of their
# own that makes only the test programs holding them.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOFDKIT_BUILD_BENCH=OFF -DOFDKIT_BUILD_EXAMPLES=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
cmake --build build-tsan -j"$jobs" --target ofdkit_document_tests ofdkit_content_tests
for program in ofdkit_document_tests ofdkit_content_tests; do
  TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/$program --gtest_filter='*Concurrency*'
done

scripts/fuzz.sh
