#!/usr/bin/env bash
# What a window manager learns of the real program's window when the window
# is mapped, the only moment at which it reads the class: the class
# "krelldrop", "Krelldrop" and the program's process id. Under a stand-in
# window manager (the probe's wm mode) in an X server of the test's own,
# its screen (320 x 200) smaller than the window: centred, the window keeps
# its top-left corner on the screen. The window, managed, is then closed
# through the window manager's protocol and the program ends with status 0.
#   window_manager_test.sh PROGRAM PROBE
set -uo pipefail
program=$1
probe=$2
skip=77
source "$(dirname "$0")/own_server.sh"
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit $skip; }
done

work=$(mktemp -d)
server_pid= wmpid= pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The later -screen takes the place of start_server's own.
start_server "$work" 0 -screen 0 320x200x24 || { echo "FAIL: no X server started"; exit 1; }
export DISPLAY=:$server_display

"$probe" wm >"$work/wm.txt" 2>&1 &
wmpid=$!
wm_ready() { grep -qx "wm ready" "$work/wm.txt"; }
wait_for 10 wm_ready || { echo "FAIL: the stand-in window manager did not start: $(cat "$work/wm.txt")"; exit 1; }

ALSOFT_DRIVERS=null "$program" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
find_window() {
  id=$(xdotool search --onlyvisible --name '^Krelldrop / Gloamtide Edition$' 2>/dev/null | head -1)
  [ -n "$id" ]
}
wait_for 10 find_window || fail "no window mapped: $(cat "$work/wm.txt")"
# The window stays mapped as the window manager last mapped it.
last=$(grep '^map ' "$work/wm.txt" | tail -1)
[ "$last" = "map krelldrop,Krelldrop $pid" ] && pass "mapped with class krelldrop, Krelldrop and process $pid" ||
  fail "the window manager saw '$last', not 'map krelldrop,Krelldrop $pid'"

# The game centres the window as it starts; the stand-in passes moves through.
corner() {
  corner=$(xwininfo -id "$id" 2>/dev/null | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x "," y}')
  [ "$corner" = 0,0 ]
}
[ -n "${id:-}" ] && { wait_for 10 corner && pass "on a 320 x 200 screen the window is at 0,0" ||
  fail "on a 320 x 200 screen the window is at $corner"; }

[ -n "${id:-}" ] && "$probe" close "$id" >/dev/null
finish $pid
pid=
[ $status = 0 ] && pass "closed through the window manager's protocol: status 0" || fail "status $status after the close"
[ -s "$work/err.txt" ] && fail "stderr: $(cat "$work/err.txt")"

[ $failures = 0 ] || exit 1
echo "all window manager checks passed"
