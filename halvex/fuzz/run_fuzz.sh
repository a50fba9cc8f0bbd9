#!/bin/sh
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) and runs each for a bounded time.
# Usage: halvex/fuzz/run_fuzz.sh [seconds per target, default 600]
set -eu
SECONDS_PER_TARGET=${1:-600}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$ROOT/build/h-halvex-fuzz
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTELO_FUZZ=ON -DVANTELO_SANITIZE=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target halvex_image_fuzz halvex_store_fuzz halvex_fuzz_seeds -j 4
mkdir -p "$BUILD/corpus"
"$BUILD/bin/halvex_fuzz_seeds" "$BUILD/corpus/image" "$BUILD/corpus/store"
status=0
for t in image store; do
  "$BUILD/bin/halvex_${t}_fuzz" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$BUILD/crash-$t-" "$BUILD/corpus/$t" >"$BUILD/fuzz-$t.log" 2>&1 || status=1
  tail -n 3 "$BUILD/fuzz-$t.log"
done
exit $status
