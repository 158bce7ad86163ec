#!/usr/bin/env bash
# The ways the real program ends. SIGTERM and SIGINT end it through its
# normal shutdown: the sound device closed, status 128 + the signal, nothing
# on stderr (a SIGINT ignored from the start stays ignored); the game's own
# end (EndProgram, in the probe) closes the device too, with status 0.
# Closing the window through the window manager's protocol
# (WM_DELETE_WINDOW) ends it with status 0, the sound device closed, and so
# does a window destroyed from outside; each within three seconds of the
# request reaching the server (a gross bound: the times are printed, median
# and maximum). No thread of the program runs at a priority below normal: on
# a busy machine the end of the process waits for every thread to run once
# more. An end whose write-back of a file fails (its folder removed) says
# so in one line on stderr and ends as quickly, the window closed or on
# SIGTERM: no dialog is asked for, on a thread that could not show it. The
# program runs in an X server of the test's own.
#   ending_test.sh PROGRAM PROBE
set -uo pipefail
program=$1
probe=$2
source "$(dirname "$0")/own_server.sh"
need_tools Xvfb xdotool od
make_work_folder

start_server "$work" 0 || { echo "FAIL: no X server started"; exit 1; }
export DISPLAY=:$server_display

# OpenAL Soft's wave back end stands in for the sound card. Its log says
# "FreeDevice" only when the device is closed; the end of the process does
# not close it. (The wave file itself cannot tell: pausing the device
# rewrites its header as closing does.)
printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$work/sound.wav" >"$work/alsoft.conf"
# A job started in the background by a script ignores SIGINT; `start INT`
# starts the program with SIGINT at its default, as from a terminal.
# What runs: the program, or the probe (run_probe).
run=("$program")
start() {
  rm -f "$work/sound.wav" "$work/openal.log"
  local defaults=()
  [ $# -gt 0 ] && defaults=(env --default-signal="$1")
  ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave ALSOFT_LOGLEVEL=3 ALSOFT_LOGFILE=$work/openal.log \
    "${defaults[@]}" "${run[@]}" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
}
sound_closed() { grep -q 'FreeDevice:' "$work/openal.log" 2>/dev/null; }
find_window() {
  id=$(xdotool search --onlyvisible --name '^Krelldrop / Gloamtide Edition$' 2>/dev/null | head -1)
  [ -n "$id" ]
}
game_thread() { grep -qx kd-game /proc/$pid/task/*/comm 2>/dev/null; }
# The program's end, within 10 s.
end_program() {
  finish $pid
  pid=
}
check_end() {  # what expected-status
  if [ "$status" = "$2" ]; then pass "$1: status $2"; else fail "$1: status $status, expected $2"; fi
  [ -s "$work/err.txt" ] && fail "$1: stderr: $(cat "$work/err.txt")"
  sound_closed && pass "$1: the sound device was closed" || fail "$1: the sound device was not closed"
}

# A signal while the window is still being made, and during the intro.
start
wait_for 10 game_thread || fail "no game thread"
kill -TERM $pid
end_program
check_end "SIGTERM at start-up" 143
for sig in TERM INT; do
  start $sig
  wait_for 10 find_window || fail "no window for SIG$sig"
  sleep 1.5
  kill -$sig $pid
  end_program
  [ $sig = TERM ] && want=143 || want=130
  check_end "SIG$sig in the intro" $want
done

# Started with SIGINT ignored, it keeps it ignored.
start
wait_for 10 find_window || fail "no window"
kill -INT $pid
sleep 0.5
kill -0 $pid 2>/dev/null && pass "SIGINT ignored from the start stays ignored" || fail "an ignored SIGINT ended the program"
# Scheduling policy (3 batch, 5 idle) and nice value of every thread.
low=$(for t in /proc/$pid/task/*; do
  read -r name < "$t/comm"
  awk -v name="$name" '{ sub(/^.*\) /, ""); if ($39 == 3 || $39 == 5 || $17 > 0) print name }' "$t/stat"
done 2>/dev/null)
[ -z "$low" ] && pass "no thread below normal priority" || fail "threads below normal priority: $(echo $low)"
kill -TERM $pid
end_program

# The game's own end (EndProgram; the probe's "q" key): status 0, the sound
# device closed.
run=("$probe" run "$work/expect.png")
start
wait_for 10 find_window || fail "no probe window"
wait_for 10 grep -qx ready "$work/out.txt" || fail "the probe never got ready"
xdotool windowfocus "$id" key q
end_program
check_end "EndProgram" 0
run=("$program")

# Milliseconds from the close request reaching the server to the end, as a
# user meets them (the tool that sends it starts before the clock does).
times=()
close_case() {  # what how
  start
  wait_for 10 find_window || { fail "$1: no window: $(cat "$work/err.txt")"; kill -KILL $pid; end_program; return; }
  sleep "$3"
  local sent t1
  sent=$("$probe" "$2" "$id" | sed -n 's/^sent //p')
  end_program
  t1=${EPOCHREALTIME/./}
  if [ -z "$sent" ]; then
    fail "$1: the $2 request was not sent"
  else
    local ms=$(((t1 - sent) / 1000))
    times+=("$ms")
    [ "$ms" -lt 3000 ] && pass "$1: ended $ms ms after the $2 request" || fail "$1: ended $ms ms after the $2 request"
  fi
  check_end "$1" 0
}
for at in 0.5 1 2 3 5; do close_case "window closed after ${at}s" close $at; done
summary() {
  local sorted
  mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
  echo "$1: ${#sorted[@]} runs, median ${sorted[$((${#sorted[@]} / 2))]} ms, max ${sorted[-1]} ms"
  times=()
}
summary "close to exit"
close_case "window destroyed after 2s" destroy 2
summary "destroyed to exit"

# The write-back fails: the file's folder is gone.
save_case() {  # what close|TERM expected-status
  mkdir -p "$work/held"
  run=("$probe" idle save "$work/held/held.dat")
  start
  wait_for 10 find_window && wait_for 10 grep -qx "idle save" "$work/out.txt" ||
    { fail "$1: the probe never held its file: $(cat "$work/err.txt")"; kill -KILL $pid; end_program; return; }
  rm -rf "$work/held"
  local sent t1
  if [ "$2" = close ]; then
    sent=$("$probe" close "$id" | sed -n 's/^sent //p')
  else
    sent=${EPOCHREALTIME/./}
    kill -TERM $pid
  fi
  end_program
  t1=${EPOCHREALTIME/./}
  local ms=$(((t1 - ${sent:-$t1}) / 1000))
  [ "$status" = "$3" ] && pass "$1: status $3" || fail "$1: status $status, expected $3"
  [ -n "$sent" ] && [ "$ms" -lt 2000 ] && pass "$1: ended $ms ms after the request" ||
    fail "$1: ended $ms ms after the request"
  local said
  said=$(cat "$work/err.txt")
  [ "$said" = "krelldrop: run-time error: Error 53: File not found" ] && pass "$1: the error said once" ||
    fail "$1: stderr: $said"
  run=("$program")
}
save_case "a failed write-back, the window closed" close 0
save_case "a failed write-back, SIGTERM" TERM 143

[ $failures = 0 ] || exit 1
echo "all ending checks passed"
