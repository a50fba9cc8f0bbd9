#!/usr/bin/env bash
# Installs what is missing, builds the test flavour (Debug, ASan, UBSan) and runs every test:
# headless ones directly, those labelled "gui" each on its own Xvfb display.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/test-env.sh
# One compiler cache for every checkout on this machine: paths under the source folder are hashed
# relative to it and the build folder's own path is left out, so a fresh clone elsewhere reuses
# the objects of an earlier build. Precompiled headers stay cacheable.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs=$(nproc)
t0=$(date +%s)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTELO_SANITIZE=ON -DVANTELO_TESTS=ON
t1=$(date +%s)
ninja_lines=$(wc -l < build/test/.ninja_log 2>/dev/null || echo 0)
status=0
# A failed build still runs what was built, but the run fails and says why first.
if ! cmake --build build/test -j "$jobs"; then
  status=1
  echo "BUILD FAILED: tests of targets that did not build show as *_NOT_BUILT" >&2
  df -h build/test >&2
fi
t2=$(date +%s)
ninja_end=$(wc -l < build/test/.ninja_log 2>/dev/null || echo 0)
log=build/test/ctest-summary.log
: > "$log"
# Each suite process writes its report here; old ones would be counted again.
rm -rf build/test/test-reports
(cd build/test && ctest -LE gui -j "$jobs" --output-on-failure) 2>&1 | tee -a "$log" || status=1
t3=$(date +%s)
# GUI tests: each process runs on a virtual display of its own (scripts/xvfb-exec.sh). One process
# more than there are cores: a GUI test waits on its display server and on its own loop's short
# time-outs, and on 2 cores two of them left about a quarter of the processor idle (a third of
# them running beside fills most of it; a fourth only adds contention).
(cd build/test && ctest -L gui -j "$((jobs + 1))" --output-on-failure) 2>&1 | tee -a "$log" || status=1
t4=$(date +%s)
echo "Build time: $((t2 - t0)) s; test time: $((t4 - t2)) s"
bash scripts/phase-times.sh build/test "$ninja_lines" "$ninja_end" $((t1 - t0)) $((t2 - t1)) $((t3 - t2)) $((t4 - t3)) "$log"
# One closing line over both runs, counted in test cases from the suites' reports.
python3 scripts/test-report.py build/test/test-reports "$log" || status=1
exit $status
