#!/usr/bin/env bash
# Runs one command on a virtual display of its own, so GUI tests running side by side never share
# a screen, focus or clipboard. Xvfb picks a free display number itself (-displayfd): no races.
# The number comes through a pipe: the read returns as soon as Xvfb is ready (or gone), with no
# polling loop, which cost more CPU than the server's own start.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# Without GLX: loading the server's GL (Mesa, LLVM) was 40% of its start, and nothing under test
# draws with GL (the web view's GTK runs without it either way).
Xvfb -displayfd 5 -screen 0 1600x1000x24 -dpi 96 -nolisten tcp -extension GLX 5>"$dir/display" 2>"$dir/log" &
xvfb=$!
display=""
read -r -t 30 display <"$dir/display"
if [ -z "$display" ]; then
  echo "Xvfb did not start" >&2
  cat "$dir/log" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
export DISPLAY=":$display"
"$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
