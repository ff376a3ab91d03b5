#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds the library, its
# examples and benchmarks, and runs the example on the bundled sample. The
# tests are built and run by scripts/test.sh, under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config clang libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libexpat1-dev zlib1g-dev libdeflate-dev libfreetype-dev libfontconfig-dev
  libpng-dev libjpeg-dev libjpeg62-turbo-dev libtiff-dev libgif-dev liblcms2-dev fonts-dejavu-core
  libopenjp2-7-dev libwebp-dev
  libssl-dev
  unzip zip python3 locales)
# Only for builds configured with -DOFDKIT_WITH_JBIG2=ON.
if [ "${OFDKIT_WITH_JBIG2:-OFF}" = ON ]; then packages+=(libjbig2dec0-dev); fi
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale lets the tests prove that numbers never follow the
# process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  ${sudo_cmd:-} localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: could not generate de_DE.UTF-8"
fi

jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOFDKIT_BUILD_TESTS=OFF
cmake --build build -j"$jobs"
./build/examples/ofdinfo
