#!/bin/sh
# Builds the workspace items fuzz target with clang (ASan + UBSan + libFuzzer) and runs it for a
# bounded time. Usage: app/workspace/fuzz/run_fuzz.sh [seconds, default 600]
set -eu
SECONDS_TOTAL=${1:-600}
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$ROOT/build/workspace-fuzz
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTELO_FUZZ=ON -DVANTELO_SANITIZE=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target workspace_items_fuzz workspace_items_fuzz_seeds -j 2
mkdir -p "$BUILD/corpus"
"$BUILD/bin/workspace_items_fuzz_seeds" "$BUILD/corpus"
"$BUILD/bin/workspace_items_fuzz" -max_total_time="$SECONDS_TOTAL" -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$BUILD/crash-" "$BUILD/corpus" >"$BUILD/fuzz.log" 2>&1 || { tail -n 40 "$BUILD/fuzz.log"; exit 1; }
tail -n 3 "$BUILD/fuzz.log"
