#!/usr/bin/env bash
# Installs what is missing, builds the test flavour (Debug, ASan, UBSan) and runs every test:
# headless ones directly, those labelled "gui" each on its own Xvfb display.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# GTK and fontconfig keep caches for the life of the process; their one-time allocations are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
# CI runs as root; the script tests run scripts all the same.
export VANTELO_ALLOW_ROOT_SCRIPTS=1
jobs=$(nproc)
t0=$(date +%s)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTELO_SANITIZE=ON -DVANTELO_TESTS=ON
cmake --build build/test -j "$jobs"
t1=$(date +%s)
status=0
log=build/test/ctest-summary.log
: > "$log"
(cd build/test && ctest -LE gui -j "$jobs" --output-on-failure) 2>&1 | tee -a "$log" || status=1
# GUI tests: each process runs on a virtual display of its own (scripts/xvfb-exec.sh).
(cd build/test && ctest -L gui -j "$jobs" --output-on-failure) 2>&1 | tee -a "$log" || status=1
t2=$(date +%s)
echo "Build time: $((t1 - t0)) s; test time: $((t2 - t1)) s"
# One closing line over both runs.
read -r passed failed < <(awk '/tests passed, [0-9]+ tests? failed out of/ {
    for (i = 1; i <= NF; i++) { if ($i == "failed") f += $(i - 2); if ($i == "of") t += $(i + 1) }
  } END { print t - f, f + 0 }' "$log")
[ "$failed" -eq 0 ] || status=1
echo "Tests: $passed passed, $failed failed"
exit $status
