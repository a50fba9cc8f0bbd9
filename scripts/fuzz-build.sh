#!/usr/bin/env bash
# Builds every fuzz target as the fuzz scripts do (clang, -DVANTELO_FUZZ=ON, ASan + UBSan), so a
# change that only clang refuses is seen before someone needs to fuzz. Run by scripts/test-long.sh.
# Usage: scripts/fuzz-build.sh [build folder, default build/fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/fuzz}
if ! command -v clang++ >/dev/null; then
  echo "fuzz build: clang++ is not installed (apt-get install clang)" >&2
  exit 1
fi
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# clang warns on other things than gcc, which the project's sources are kept clean for
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTELO_FUZZ=ON -DVANTELO_SANITIZE=ON -DVANTELO_TESTS=OFF -DVANTELO_WERROR=OFF >/dev/null
targets=$(sed -n 's/^build bin\/\([A-Za-z0-9_]*_fuzz\(_seeds\)\?\): .*/\1/p' "$BUILD/build.ninja" | sort -u)
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target $targets
echo "fuzz build: $(echo "$targets" | wc -l) targets built"
