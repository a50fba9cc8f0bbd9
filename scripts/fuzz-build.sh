#!/usr/bin/env bash
# Builds every fuzz target as the fuzz scripts do (clang, -DVANTELO_FUZZ=ON, ASan + UBSan), so a
# change that only clang refuses is seen before someone needs to fuzz, then runs each target from
# its seed corpus: a target's <target>_seeds program (the code's own writers) fills
# <build>/corpus/<target>, and the target reads every seed and tries FUZZ_RUNS mutations of them
# (default 2000; 0 builds only). A crash, or a target without seeds, fails the script. With
# FUZZ_BARE=1 each target also runs as many times from an empty corpus, so the edges its seeds add
# show beside the edges it reaches alone. Run by scripts/test-long.sh.
# Usage: scripts/fuzz-build.sh [build folder, default build/fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/fuzz}
if ! command -v clang++ >/dev/null; then
  echo "fuzz build: clang++ is not installed (apt-get install clang)" >&2
  exit 1
fi
# the system libraries' own leaks (fontconfig under a canvas) are not the targets'
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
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

runs=${FUZZ_RUNS:-2000}
[ "$runs" -gt 0 ] || exit 0
status=0
corpus=$BUILD/corpus
for t in $(echo "$targets" | grep -v '_seeds$'); do
  rm -rf "${corpus:?}/$t"
  mkdir -p "$corpus/$t"
done
# halvex's writer fills the corpora of both its readers
[ -x "$BUILD/bin/halvex_fuzz_seeds" ] &&
  "$BUILD/bin/halvex_fuzz_seeds" "$corpus/halvex_image_fuzz" "$corpus/halvex_store_fuzz"
for t in $(echo "$targets" | grep -v '_seeds$'); do
  if [ -x "$BUILD/bin/${t}_seeds" ]; then
    "$BUILD/bin/${t}_seeds" "$corpus/$t" || { echo "fuzz: ${t}_seeds failed" >&2; status=1; }
  fi
  seeds=$(find "$corpus/$t" -type f | wc -l)
  if [ "$seeds" -eq 0 ]; then
    echo "fuzz: $t has no seed corpus (add ${t}_seeds)" >&2
    status=1
  fi
  bare=""
  if [ "${FUZZ_BARE:-0}" = 1 ]; then
    rm -rf "${corpus:?}/$t.bare" && mkdir -p "$corpus/$t.bare"
    "$BUILD/bin/$t" -runs="$runs" -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$BUILD/crash-$t-bare-" \
      "$corpus/$t.bare" >"$BUILD/$t.bare.log" 2>&1 || { echo "fuzz: $t failed from nothing (log $BUILD/$t.bare.log)" >&2; status=1; }
    bare=$(grep -Eo 'cov: [0-9]+' "$BUILD/$t.bare.log" | tail -n 1)
    bare=", from nothing ${bare:-cov: ?}"
  fi
  log=$BUILD/$t.log
  if "$BUILD/bin/$t" -runs="$runs" -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$BUILD/crash-$t-" \
       "$corpus/$t" >"$log" 2>&1; then
    # libFuzzer's last status line: the edges covered and the corpus it ended with
    cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -n 1)
    printf 'fuzz: %-32s %3d seeds, %s after %d runs%s\n' "$t" "$seeds" "${cov:-cov: ?}" "$runs" "$bare"
  else
    echo "fuzz: $t failed (log $log):" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
done
exit $status
