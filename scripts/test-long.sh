#!/usr/bin/env bash
# The long forms of the stress tests (kill loops, 3,000-set stores): the test command runs their
# short forms. Needs the test build of scripts/test.sh; extra arguments go to ctest.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/test-env.sh
export VANTELO_LONG_TESTS=1
cmake --build build/test -j "$(nproc)" || exit 1
# the clang fuzz build, which no other run builds
bash scripts/fuzz-build.sh || fuzz=1
(cd build/test && ctest -L long -j "$(nproc)" --output-on-failure "$@") || exit 1
exit ${fuzz:-0}
