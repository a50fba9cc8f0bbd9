#!/usr/bin/env bash
# Prints the phase table of one test run: configure, compile and link (step times summed from
# Ninja's log, plus the wall time of the build), headless and GUI tests, and the slowest tests.
# Usage: phase-times.sh <build dir> <ninja log line counts before and after the build> <configure s> <build s>
#        <headless test s> <gui test s> <ctest log>
set -u
dir=$1 skip=$2 end=$3 cfg=$4 build=$5 unit=$6 gui=$7 log=$8
cores=$(nproc)
printf '\nPhase times (%s cores, ccache %s):\n' "$cores" "$([ "${CCACHE_DISABLE:-0}" = 1 ] && echo off || echo on)"
if [ -f "$dir/.ninja_log" ]; then
  # The lines the build added: this run's steps.
  awk -v a="$skip" -v b="$end" 'NR > a && NR <= b' "$dir/.ninja_log" | awk -F'\t' '
    /^#/ { next }
    { d = ($2 - $1) / 1000.0
      if ($4 ~ /\.(o|gch)$/) { c += d; nc++ } else if ($4 ~ /(^|\/)(bin|lib)\//) { l += d; nl++ } else { o += d } }
    END { printf "  compile   %4d steps %8.1f s summed\n  link      %4d steps %8.1f s summed\n", nc, c, nl, l }'
fi
printf '  configure %19d s\n  build     %19d s wall\n  headless  %19d s wall\n  gui       %19d s wall\n  total     %19d s\n' \
  "$cfg" "$build" "$unit" "$gui" "$((cfg + build + unit + gui))"
echo "Slowest tests:"
grep -E 'Test +#[0-9]+: .* sec$' "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
  sort -rn | head -8 | awk '{ printf "  %7.2f s  %s\n", $1, $2 }'
