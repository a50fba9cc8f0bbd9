#!/bin/sh
# Builds the scripts-map fuzz target with clang (ASan + UBSan + libFuzzer) and runs it for a
# bounded time, starting from the map the replay test writes.
# Usage: app/scripting/fuzz/run_fuzz.sh <replay test binary> [seconds, default 600]
set -eu
REPLAY=$1
SECONDS_TOTAL=${2:-600}
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$ROOT/build/scripting-fuzz
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTELO_FUZZ=ON -DVANTELO_SANITIZE=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target scriptsmap_fuzz -j 2
mkdir -p "$BUILD/corpus"
SCRIPTSMAP_SEED_OUT="$BUILD/corpus/seed.Kelmpsm" "$REPLAY" >/dev/null
"$BUILD/bin/scriptsmap_fuzz" -max_total_time="$SECONDS_TOTAL" -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$BUILD/crash-" "$BUILD/corpus" >"$BUILD/fuzz.log" 2>&1 || { tail -n 40 "$BUILD/fuzz.log"; exit 1; }
tail -n 3 "$BUILD/fuzz.log"
