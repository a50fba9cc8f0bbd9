#!/usr/bin/env bash
# The long forms of the stress tests (kill loops, 3,000-set stores): the test command runs their
# short forms. Needs the test build of scripts/test.sh; extra arguments go to ctest.
set -uo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
export VANTELO_ALLOW_ROOT_SCRIPTS=1
export VANTELO_LONG_TESTS=1
cmake --build build/test -j "$(nproc)" || exit 1
# the clang fuzz build, which no other run builds
bash scripts/fuzz-build.sh || fuzz=1
(cd build/test && ctest -L long -j "$(nproc)" --output-on-failure "$@") || exit 1
exit ${fuzz:-0}
