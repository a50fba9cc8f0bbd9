#!/usr/bin/env bash
# Runs one command on a virtual display of its own, so GUI tests running side by side never share
# a screen, focus or clipboard. Xvfb picks a free display number itself (-displayfd): no races.
# The number comes through a pipe: the read returns as soon as Xvfb is ready (or gone), with no
# polling loop, which cost more CPU than the server's own start.
#
# Users run the program under a window manager and on small screens: a GUI test whose suite name
# holds "UnderWM" runs under openbox, one whose name holds "At1280" on a 1280x720 screen
# (VANTELO_XVFB_WM=openbox and VANTELO_XVFB_SCREEN=WxHxD do the same for any command).
set -u
screen="${VANTELO_XVFB_SCREEN:-1600x1000x24}"
wm="${VANTELO_XVFB_WM:-}"
for arg in "$@"; do
  case "$arg" in
    --gtest_filter=*)
      case "$arg" in *UnderWM*) wm=openbox ;; esac
      case "$arg" in *At1280*) screen=1280x720x24 ;; esac
      ;;
  esac
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# Without GLX: loading the server's GL (Mesa, LLVM) was 40% of its start, and nothing under test
# draws with GL (the web view's GTK runs without it either way).
Xvfb -displayfd 5 -screen 0 "$screen" -dpi 96 -nolisten tcp -extension GLX 5>"$dir/display" 2>"$dir/log" &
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
wmpid=""
if [ -n "$wm" ]; then
  # A private configuration folder: the user's own openbox settings never reach a test. Under
  # load it was seen failing to open a display that had just started: it is started again then.
  for _ in 1 2 3; do
    XDG_CONFIG_HOME="$dir/wmconfig" "$wm" --sm-disable >"$dir/wmlog" 2>&1 &
    wmpid=$!
    # Managing once it names itself on the root window; bounded, and the test says so if it never does.
    for _ in $(seq 1 500); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break 2
      kill -0 "$wmpid" 2>/dev/null || break
      sleep 0.02
    done
    kill -0 "$wmpid" 2>/dev/null && break  # alive but slow: no second one
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || {
    echo "window manager $wm did not start" >&2
    cat "$dir/wmlog" >&2
  }
fi
"$@"
rc=$?
[ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
