#!/usr/bin/env bash
# The high-score file locked by another program (flock, as a game of another
# process holds it in its save): the game waits for it, and after a second
# says so once on stderr, naming the file. An end during the wait does not
# wait for the lock: SIGTERM ends the program with 143 and a window closed
# with 0, each within a second (a gross bound: the times are printed); an
# end that cuts the save short says that the new entry was not saved. A
# lock let go without an end lets the table be read and the save land. The
# desktop probe plays the storm and then the table with a score of 005000,
# its initials typed with Alt through the X server; an X server of its own.
#   score_lock_test.sh PROBE BUILD
set -uo pipefail
probe=$(realpath "$1")
build=$(realpath "$2")
source "$(dirname "$0")/own_server.sh"
need_tools Xvfb xdotool flock
make_work_folder

start_server "$work" 0 || { echo "FAIL: no X server started"; exit 1; }
export DISPLAY=:$server_display

file=krelldrop-high-score.dat
waiting_line="krelldrop: waiting for $file, which another program holds locked"
lost_line="krelldrop: ended while waiting for $file: the new entry was not saved"
mkdir "$work/game"
cp "$probe" "$work/game/"
cp "$build"/Thunder[1-8].ogg "$build/lucon.ttf" "$work/game/" 2>/dev/null

# The lock, held by this shell as another program would hold it; the
# programs it starts do not get the descriptor.
lockfd=
hold() {
  exec {lockfd}>>"$work/game/$file"
  flock -x "$lockfd"
}
let_go() {
  flock -u "$lockfd"
  exec {lockfd}>&-
  lockfd=
}
start() {
  : >"$work/out.txt"
  : >"$work/err.txt"
  (
    [ -n "$lockfd" ] && exec {lockfd}>&-
    cd "$work/game" && exec env ALSOFT_DRIVERS=null "./$(basename "$probe")" game 005000 >>"$work/out.txt" 2>>"$work/err.txt"
  ) &
  pid=$!
}
said() { [ "$(grep -cxF "$1" "$work/err.txt")" = "${2:-1}" ]; }
find_window() {
  id=$(xdotool search --onlyvisible --name '^Krelldrop / Gloamtide Edition$' 2>/dev/null | head -1)
  [ -n "$id" ]
}
storm_over() { grep -qx "storm over" "$work/out.txt"; }
# Milliseconds since $1, microseconds since the epoch.
since() { echo $(((${EPOCHREALTIME/./} - $1) / 1000)); }
check_end() {  # what status expected ms
  [ "$2" = "$3" ] && pass "$1: status $2" || fail "$1: status $2, expected $3"
  [ "$2" != running ] && [ "$4" -lt 1000 ] && pass "$1: ended $4 ms after it" || fail "$1: ended $4 ms after it"
}
# Three initials, each a tap of Alt left to stand; then the blink accepts
# them.
type_initials() {
  xdotool windowfocus --sync "$id" 2>/dev/null
  for _ in 1 2 3; do
    xdotool keydown Alt_L sleep 0.08 keyup Alt_L
    sleep 2
  done
}

# The table's read waits, said once; then SIGTERM, or the window closed.
for how in TERM close; do
  : >"$work/game/$file"
  hold
  start
  if wait_for 90 said "$waiting_line"; then
    pass "the read waits ($how): said on stderr"
  else
    fail "the read waits ($how): not said; stderr: $(cat "$work/err.txt"); $(server_state)"
  fi
  sleep 1
  said "$waiting_line" && pass "the read waits ($how): said once" || fail "the read waits ($how): stderr: $(cat "$work/err.txt")"
  find_window || fail "the read waits ($how): no window"
  if [ $how = TERM ]; then
    t0=${EPOCHREALTIME/./}
    kill -TERM "$pid"
    finish "$pid"
    check_end "SIGTERM while the read waits" "$status" 143 "$(since "$t0")"
  else
    t0=$("$probe" close "$id" | sed -n 's/^sent //p')
    finish "$pid"
    check_end "the window closed while the read waits" "$status" 0 "$(since "${t0:-0}")"
  fi
  pid=
  [ "$(cat "$work/err.txt")" = "$waiting_line" ] && pass "the read waits ($how): nothing else said" ||
    fail "the read waits ($how): stderr: $(cat "$work/err.txt")"
  let_go
done

# Let go: the read goes on, the table comes; the save waits in its turn.
# Let go again, it lands; or SIGTERM, and the entry is said to be lost.
for how in release TERM; do
  rm -f "$work/game/$file"
  : >"$work/game/$file"
  hold
  start
  wait_for 90 said "$waiting_line" || fail "the save ($how): the read did not wait; stderr: $(cat "$work/err.txt")"
  let_go
  sleep 0.5
  hold
  find_window || fail "the save ($how): no window"
  sleep 2.5  # the table drawn
  type_initials
  if wait_for 20 said "$waiting_line" 2; then
    pass "the save waits ($how): said on stderr"
  else
    fail "the save waits ($how): not said; stderr: $(cat "$work/err.txt"); out: $(cat "$work/out.txt")"
  fi
  if [ $how = release ]; then
    let_go
    finish "$pid"
    [ "$status" = 0 ] && pass "the lock let go: the probe ends with 0" || fail "the lock let go: status $status"
    grep -qx "table over" "$work/out.txt" && pass "the lock let go: the table is over" ||
      fail "the lock let go: out: $(cat "$work/out.txt")"
    record=$(head -c 17 "$work/game/$file")
    [ "$record" = "01  AAA  005000  " ] && pass "the lock let go: the save landed, first record '$record'" ||
      fail "the lock let go: first record '$record'"
    [ "$(stat -c %s "$work/game/$file")" = 125 ] || fail "the lock let go: the file is $(stat -c %s "$work/game/$file") bytes"
  else
    t0=${EPOCHREALTIME/./}
    kill -TERM "$pid"
    finish "$pid"
    check_end "SIGTERM while the save waits" "$status" 143 "$(since "$t0")"
    said "$lost_line" && pass "SIGTERM while the save waits: the lost entry said" ||
      fail "SIGTERM while the save waits: stderr: $(cat "$work/err.txt")"
    [ ! -s "$work/game/$file" ] && pass "SIGTERM while the save waits: the file untouched" ||
      fail "SIGTERM while the save waits: the file holds $(stat -c %s "$work/game/$file") bytes"
    let_go
  fi
  pid=
done

[ $failures = 0 ] || exit 1
echo "all score-lock checks passed"
