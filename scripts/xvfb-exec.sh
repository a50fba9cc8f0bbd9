#!/usr/bin/env bash
# Runs one command on a virtual display of its own, so GUI tests running side by side never share
# a screen, focus or clipboard. Xvfb picks a free display number itself (-displayfd): no races.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
Xvfb -displayfd 5 -screen 0 1600x1000x24 -dpi 96 -nolisten tcp 5>"$dir/display" 2>"$dir/log" &
xvfb=$!
for _ in $(seq 1 400); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.025
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; kill "$xvfb"; exit 1; }
export DISPLAY=":$(cat "$dir/display")"
"$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
