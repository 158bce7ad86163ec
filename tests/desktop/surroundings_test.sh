#!/usr/bin/env bash
# The real program in surroundings that fail it, each run in an X server of
# its own:
# - a server that takes the connection and never answers (stopped): SIGTERM
#   and SIGINT still end the program within three seconds (a gross bound),
#   with status 128 + the signal and nothing on stderr; a server stopped
#   for a while is waited for, and the window comes once it goes on;
# - standard streams closed or a stderr whose reader has gone: the closed
#   ones are /dev/null, and a lost display ends the program with status 1,
#   never by SIGPIPE (141);
# - stderr closed and the high-score file a FIFO (an error at the table):
#   the error dialog shows, and Esc at it ends the program with status 0;
# - options on the command line, which the program does not take: the
#   window still comes on $DISPLAY, where its keys are read;
# - a folder too deep for the kernel to name: the program says that it
#   cannot find its folder;
# - OpenAL refusing the sources of clips: one line on stderr, however many
#   clips fail;
# - no sound device: the program's one line alone on stderr, the sound
#   libraries' lines only when OpenAL's log is asked for, and a long tone's
#   wait as long as its sound.
#   surroundings_test.sh PROGRAM PROBE
set -uo pipefail
program=$(realpath "$1")
probe=$(realpath "$2")
source "$(dirname "$0")/own_server.sh"
need_tools Xvfb xdotool import convert
make_work_folder
ulimit -c 0

# A server of its own for each run, gone after it.
new_server() {
  start_server "$work" 0 || { fail "no X server started"; return 1; }
  export DISPLAY=:$server_display
}
end_server() {
  kill -CONT "$server_pid" 2>/dev/null
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=
}
end_program() {
  finish "$pid"
  pid=
}
find_window() {
  id=$(xdotool search --onlyvisible --name '^Krelldrop / Gloamtide Edition$' 2>/dev/null | head -1)
  [ -n "$id" ]
}
connected() { find "/proc/$pid/fd" -lname 'socket:*' 2>/dev/null | grep -q .; }
check_status() {  # what status expected
  [ "$2" = "$3" ] && pass "$1: status $2" || fail "$1: status $2, expected $3"
}

# The window comes within SECONDS; SIGTERM then ends the program with 143.
window_then_term() {  # seconds what expected
  wait_for "$1" find_window && pass "$2: $3" || fail "$2: no window: $(cat "$work/err.txt"); $(server_state)"
  kill -TERM "$pid"
  end_program
  check_status "$2, then SIGTERM" "$status" 143
  end_server
}

# The server stopped before the program starts: its first connection waits
# for a reply that never comes.
stuck_case() {  # signal status
  new_server || return
  kill -STOP "$server_pid"
  ALSOFT_DRIVERS=null env --default-signal=INT "$program" >/dev/null 2>"$work/err.txt" &
  pid=$!
  wait_for 10 connected || fail "SIG$1, server stopped: the program never connected"
  sleep 1
  local t0=${EPOCHREALTIME/./} ms
  kill -"$1" "$pid"
  end_program
  ms=$(((${EPOCHREALTIME/./} - t0) / 1000))
  check_status "SIG$1 while the stopped server is waited for" "$status" "$2"
  [ "$status" != running ] && [ "$ms" -lt 3000 ] && pass "SIG$1: ended $ms ms after the signal" ||
    fail "SIG$1: ended $ms ms after the signal"
  [ -s "$work/err.txt" ] && fail "SIG$1, server stopped: stderr: $(cat "$work/err.txt")"
  end_server
}
stuck_case TERM 143
stuck_case INT 130

# Stopped for 3 s, then going on: the program waits, and its window comes.
new_server && {
  kill -STOP "$server_pid"
  ALSOFT_DRIVERS=null "$program" >/dev/null 2>"$work/err.txt" &
  pid=$!
  wait_for 10 connected || fail "server stopped for a while: the program never connected"
  sleep 3
  kill -CONT "$server_pid"
  window_then_term 20 "server stopped for 3 s" "the window comes when it goes on"
}

# Options are not the program's: FreeGLUT's -display would put the window
# on another server than the keys' (here one that does not exist).
new_server && {
  ALSOFT_DRIVERS=null "$program" -display :bogus -iconic >/dev/null 2>"$work/err.txt" &
  pid=$!
  window_then_term 10 "started with -display :bogus -iconic" "the window is on \$DISPLAY"
}

# The display lost with the standard streams closed (as some launchers
# start programs), or with stderr a pipe whose reader has gone; the server
# killed by SIGKILL and by SIGTERM.
lost_case() {  # closed|broken signal
  new_server || return
  if [ "$1" = closed ]; then
    ALSOFT_DRIVERS=null "$program" <&- >&- 2>&- &
    pid=$!
  else
    rm -f "$work/err.fifo"
    mkfifo "$work/err.fifo"
    exec {reader}<>"$work/err.fifo"
    ALSOFT_DRIVERS=null "$program" 2>"$work/err.fifo" {reader}<&- &
    pid=$!
    exec {reader}<&-
  fi
  local what="stderr $1, server killed by SIG$2"
  wait_for 10 find_window || fail "$what: no window"
  if [ "$1" = closed ]; then
    local fds
    fds=$(readlink "/proc/$pid/fd/0" "/proc/$pid/fd/1" "/proc/$pid/fd/2" | tr '\n' ' ')
    [ "$fds" = "/dev/null /dev/null /dev/null " ] && pass "$what: the closed streams are /dev/null" ||
      fail "$what: the closed streams became $fds"
  fi
  sleep 1
  kill -"$2" "$server_pid"
  wait "$server_pid" 2>/dev/null
  server_pid=
  end_program
  check_status "$what" "$status" 1
}
for sig in KILL TERM; do
  lost_case closed $sig
  lost_case broken $sig
done

# The high-score file a FIFO, with stderr closed: the table's error shows as
# the dialog (at x 100, left of its text, its blue title bar and grey face,
# whatever lies under it), and Esc at it ends the program.
dialog_shown() {
  find_window && import -window "$id" "$work/shot.png" 2>/dev/null || return 1
  [ "$(convert "$work/shot.png" -crop 1x15+100+137 +repage -unique-colors -depth 8 txt:- | tail -n +2 |
    grep -o '#[0-9A-F]\{6\}')" = "#0000AA" ] &&
    [ "$(convert "$work/shot.png" -crop 1x100+100+156 +repage -unique-colors -depth 8 txt:- | tail -n +2 |
      grep -o '#[0-9A-F]\{6\}')" = "#AAAAAA" ]
}
new_server && {
  mkdir "$work/game"
  cp "$probe" "$work/game/"
  mkfifo "$work/game/krelldrop-high-score.dat"
  ALSOFT_DRIVERS=null "$work/game/$(basename "$probe")" game 004250 >/dev/null 2>&- &
  pid=$!
  if wait_for 40 dialog_shown; then
    pass "a FIFO for the high scores, stderr closed: the error dialog shows"
    xdotool windowfocus "$id" key Escape
    end_program
    check_status "Esc at the dialog" "$status" 0
  else
    server_then=$(server_state)
    kill -TERM "$pid" 2>/dev/null
    end_program
    fail "a FIFO for the high scores, stderr closed: no error dialog (the probe: status $status); $server_then"
  fi
  end_server
}

# OpenAL allowed one source: the tone stream has it, and every clip fails.
sound_line="krelldrop: OpenAL could not start a sound clip (Out of Memory); some sound may be missing"
if command -v sox >/dev/null && sox -n -r 44100 -c 2 "$work/clip.ogg" synth 0.2 sine 500 2>/dev/null; then
  new_server && {
    printf '[general]\nsources=1\n' >"$work/alsoft.conf"
    ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=null "$probe" sound 1000 9.1 "$work/clip.ogg" "$work/clip.ogg" \
      >/dev/null 2>"$work/err.txt" &
    pid=$!
    end_program
    check_status "two clips without a source" "$status" 0
    [ "$(cat "$work/err.txt")" = "$sound_line" ] && pass "two clips without a source: one line on stderr" ||
      fail "two clips without a source: stderr: $(cat "$work/err.txt")"
    end_server
  }
else
  echo "sox writes no Ogg Vorbis here: the clip case is skipped"
fi

# No sound device: ALSA the only back end, configured with no device at
# all (on any machine). Asked for, OpenAL's log speaks, and ALSA's with it.
no_sound_line="krelldrop: no audio device could be opened; running without sound"
printf '# no devices\n' >"$work/asound.conf"
no_sound_case() {  # what [ALSOFT_LOGLEVEL]
  new_server || return
  env -u ALSOFT_LOGLEVEL ${2:+ALSOFT_LOGLEVEL=$2} ALSA_CONFIG_PATH="$work/asound.conf" ALSOFT_DRIVERS=alsa \
    "$program" >/dev/null 2>"$work/err.txt" &
  pid=$!
  window_then_term 10 "$1" "the window comes"
}
no_sound_case "no sound device"
[ "$(cat "$work/err.txt")" = "$no_sound_line" ] && pass "no sound device: the program's line alone on stderr" ||
  fail "no sound device: stderr: $(cat "$work/err.txt")"
no_sound_case "no sound device, ALSOFT_LOGLEVEL=1" 1
grep -qxF "$no_sound_line" "$work/err.txt" && grep -q '^AL lib: (EE) ' "$work/err.txt" &&
  grep -q '^ALSA lib ' "$work/err.txt" && pass "no sound device, ALSOFT_LOGLEVEL=1: the libraries speak" ||
  fail "no sound device, ALSOFT_LOGLEVEL=1: stderr: $(cat "$work/err.txt")"
# Silent, the tone stream is still taken at its rate: a long tone of 1.1 s
# waits for most of it, not for the second more that a stream nobody takes
# is given.
new_server && {
  ALSA_CONFIG_PATH="$work/asound.conf" ALSOFT_DRIVERS=alsa "$probe" sound 1000 20 >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  end_program
  check_status "a long tone without a sound device" "$status" 0
  waited=$(sed -n 's/^tone waited \([0-9]*\) ms$/\1/p' "$work/out.txt")
  [ -n "$waited" ] && [ "$waited" -ge 900 ] && [ "$waited" -le 1600 ] &&
    pass "a long tone without a sound device: waited $waited ms for 1099 ms of tone" ||
    fail "a long tone without a sound device: waited ${waited:-?} ms for 1099 ms of tone; $(cat "$work/out.txt")"
  end_server
}

# More than 4095 characters of path, beyond what the kernel names for
# /proc/self/exe; no display needed.
(
  cd "$work" || exit 1
  part=$(printf 'f%.0s' $(seq 250))
  for _ in $(seq 18); do mkdir "$part" && cd "$part" || exit 1; done
  cp "$program" . || exit 1
  DISPLAY= ./"$(basename "$program")" >/dev/null 2>"$work/deep.txt"
  echo $? >"$work/deep.status"
)
check_status "a folder too deep to name" "$(cat "$work/deep.status" 2>/dev/null)" 1
folder_line="krelldrop: cannot find the program's folder (File name too long); its files are read and written in the current folder"
grep -qxF "$folder_line" "$work/deep.txt" &&
  pass "a folder too deep to name: said so" || fail "a folder too deep to name: stderr: $(cat "$work/deep.txt")"

[ $failures = 0 ] || exit 1
echo "all surroundings checks passed"
