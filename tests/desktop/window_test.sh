#!/usr/bin/env bash
# The real window as a user meets it, under X (Xvfb in the test run): the
# probe's window found by its caption, its class and process for the
# desktop, centred, 640 x 400; what it shows
# equals the frame built from the same page; held modifier keys show in the
# key flags, a release frees what its key's press set, whatever else is
# held, and all drop when the focus goes; the error dialog appears and goes
# on; a queued tone reaches the sound device; closing the window ends the
# program with status 0. While the program waits nothing but the game thread
# wakes, and that no more than its pace asks. After the device has paused,
# a tone and a clip reach it whole, a tone also while every core is kept
# busy and while the program's sound feeder is held off the processor, and a
# sum beyond full scale is limited, not clipped. With the files
# the build puts beside the program,
# the game's own storm reaches the sound device below -1 dBFS, and its
# high-score table shows in the TrueType font's cells, the banner clear of
# the header.
#   window_test.sh PROBE [PROGRAM_DIR]
set -uo pipefail
probe=$1
program_dir=${2:-}
skip=77
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit $skip; }
for tool in xdotool xwininfo xdpyinfo import compare convert sox; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit $skip; }
done
xdpyinfo >/dev/null 2>&1 || { echo "display $DISPLAY not reachable: skipped"; exit $skip; }

work=$(mktemp -d)
pid=
readers=()
spinners=()
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null
  [ ${#readers[@]} -gt 0 ] && kill "${readers[@]}" 2>/dev/null
  xdotool keyup 64 keyup 62 keyup 50 keyup 37 keyup 105 keyup 108 keyup 38 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Polls a condition for up to $1 seconds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}
last_flags() { grep '^flags ' "$work/out.txt" | tail -1 | cut -d' ' -f2; }
flags_are() { [ "$(last_flags)" = "$1" ]; }
said() { grep -q "^$1\$" "$work/out.txt"; }

# OpenAL Soft's wave back end stands in for the sound card. It writes into
# a FIFO, drained into $work/NAME.wav: when the device pauses, the back end
# rewinds a plain file to mend its header and then writes over that header.
# A sound card never waits for its reader: on a busy machine the FIFO's
# reader runs at real-time priority, above the sound threads, where the
# system allows it, else a full FIFO would hold the mixer up, which no card
# does.
#   with_sound NAME COMMAND...  (in the background; sets pid)
reader=(cat)
chrt -r 3 true 2>/dev/null && reader=(chrt -r 3 cat)
with_sound() {
  local name=$1; shift
  rm -f "$work/$name.fifo" "$work/$name.wav"
  mkfifo "$work/$name.fifo"
  "${reader[@]}" "$work/$name.fifo" > "$work/$name.wav" &
  readers+=($!)
  printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$work/$name.fifo" > "$work/$name.conf"
  ALSOFT_CONF=$work/$name.conf ALSOFT_DRIVERS=wave "$@" > "$work/out.txt" 2> "$work/err.txt" &
  pid=$!
}
# The capture is whole once its reader has seen the device close.
sound_done() {  # NAME
  local end=$((SECONDS + 10))
  while pgrep -f "cat $work/$1.fifo" >/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
}

: > "$work/out.txt"
with_sound sound "$probe" run "$work/expect.png" 1000 18.2

wait_for 20 said ready || { fail "the probe never got ready"; cat "$work/err.txt"; exit 1; }
find_window() { id=$(xdotool search --name '^Krelldrop / Gloamtide Edition$' 2>/dev/null | head -1); [ -n "$id" ]; }
wait_for 10 find_window || { fail "no window captioned 'Krelldrop / Gloamtide Edition'"; exit 1; }
pass "window $id found by its caption"

# What a window manager or task bar groups the window by, and ties it to
# the process with.
props=$(xprop -id "$id" WM_CLASS _NET_WM_PID WM_CLIENT_MACHINE)
grep -qx 'WM_CLASS(STRING) = "krelldrop", "Krelldrop"' <<<"$props" && pass "class krelldrop, Krelldrop" ||
  fail "$(grep WM_CLASS <<<"$props")"
grep -qx "_NET_WM_PID(CARDINAL) = $pid" <<<"$props" && pass "_NET_WM_PID $pid" ||
  fail "$(grep _NET_WM_PID <<<"$props"), not $pid"
grep -qx "WM_CLIENT_MACHINE(STRING) = \"$(uname -n)\"" <<<"$props" && pass "on machine $(uname -n)" ||
  fail "$(grep WM_CLIENT_MACHINE <<<"$props"), not $(uname -n)"

info=$(xwininfo -id "$id")
width=$(awk '/Width:/ {print $2}' <<<"$info")
height=$(awk '/Height:/ {print $2}' <<<"$info")
left=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
top=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
[ "$width" = 640 ] && [ "$height" = 400 ] && pass "640 x 400" || fail "window is $width x $height"
[ "$left" = $(((sw - 640) / 2)) ] && [ "$top" = $(((sh - 400) / 2)) ] && pass "centred at $left,$top" ||
  fail "window at $left,$top on a $sw x $sh desktop"

# The window shows exactly the frame that the frame builder makes of the page.
same_picture() {
  import -window "$id" "$work/shot.png" 2>/dev/null &&
    [ "$(compare -metric AE "$work/shot.png" "$work/expect.png" null: 2>&1)" = 0 ]
}
wait_for 10 same_picture && pass "the window shows the built frame pixel for pixel" ||
  fail "screenshot differs from the built frame by $(compare -metric AE "$work/shot.png" "$work/expect.png" null: 2>&1) pixels"

# Modifier keys, sent by keycode (37 Ctrl_L, 50 Shift_L, 62 Shift_R, 64 Alt_L,
# 105 Ctrl_R, 108 Alt_R): KeyFlags bits 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt.
# Each step (+ down, - up) against the flags it must leave. With Shift held
# the Alt keys read as Meta: their press still sets Alt, their release frees it.
xdotool windowfocus "$id"
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
keys_case() {  # "64+ 50+ 64- ..." "8 10 2 ..."
  local steps=($1) want=($2) got=() i
  for i in "${!steps[@]}"; do
    case ${steps[i]} in *+) xdotool keydown "${steps[i]%+}" ;; *) xdotool keyup "${steps[i]%-}" ;; esac
    wait_for 3 flags_are "${want[i]}"
    got+=("$(last_flags)")
  done
  [ "${got[*]}" = "$2" ] && pass "keys $1: flags $2" || {
    fail "keys $1: flags ${got[*]}, expected $2"
    # A key left held would spoil the cases after this one.
    xdotool windowfocus "$root"; wait_for 5 flags_are 0; xdotool windowfocus "$id"
  }
}
keys_case "64+ 64-" "8 0"
keys_case "108+ 108-" "8 0"
keys_case "62+ 62-" "1 0"
keys_case "50+ 50-" "2 0"
keys_case "105+ 105-" "4 0"
keys_case "50+ 62+ 37+ 50- 62- 37-" "2 3 7 5 4 0"
keys_case "64+ 50+ 64- 50-" "8 10 2 0"
keys_case "50+ 64+ 50- 64-" "2 10 8 0"
keys_case "108+ 62+ 108- 62-" "8 9 1 0"
keys_case "62+ 108+ 62- 108-" "1 9 8 0"
keys_case "64+ 62+ 64- 62-" "8 9 1 0"
keys_case "62+ 64+ 62- 64-" "1 9 8 0"
keys_case "108+ 50+ 50- 108-" "8 10 8 0"

# A key held past the keyboard's repeat delay is still one press (modifier
# keys do not repeat in X, so a letter: keycode 38, "a"), also when the
# program reads the key's events late: stopped while the key repeats and is
# released, it finds every repeat and the release waiting at once.
pressed_since() { [ "$(grep -c '^key 97$' "$work/out.txt")" -gt "$1" ]; }
repeat_case() {  # what stop|-
  local before presses
  before=$(grep -c '^key 97$' "$work/out.txt")
  xdotool keydown 38
  sleep 1  # longer than the X server's repeat delay
  [ "$2" = stop ] && { kill -STOP "$pid"; sleep 0.5; }
  xdotool keyup 38
  [ "$2" = stop ] && kill -CONT "$pid"
  wait_for 5 pressed_since "$before"
  sleep 0.3
  presses=$(($(grep -c '^key 97$' "$work/out.txt") - before))
  [ "$presses" = 1 ] && pass "$1: key repeat invents no presses" || fail "$1: holding a key gave $presses presses"
}
repeat_case "read at once" -
repeat_case "read late" stop

# Alt held while the focus moves away must not stay held.
xdotool keydown 64
wait_for 5 flags_are 8 || fail "Alt not seen"
xdotool windowfocus "$root"
wait_for 5 flags_are 0 && pass "focus lost: Alt released" || fail "focus lost: flags $(last_flags)"
xdotool keyup 64
xdotool windowfocus "$id"

# A run-time error: the dialog covers the page until Enter goes on.
xdotool key x
dialog_up() { import -window "$id" "$work/dialog.png" 2>/dev/null &&
  [ "$(compare -metric AE "$work/dialog.png" "$work/expect.png" null: 2>&1)" != 0 ]; }
wait_for 5 dialog_up && pass "the error dialog is shown" || fail "no error dialog"
grep -q 'Error 5: Illegal function call' "$work/err.txt" && pass "the error is written to stderr" ||
  fail "stderr: $(cat "$work/err.txt")"
said continued && fail "the program went on before the dialog was answered"
xdotool key Return
wait_for 5 said continued && pass "Enter goes on with the next statement" || fail "Enter did not go on"
wait_for 5 same_picture && pass "the dialog is gone" || fail "the dialog stays"

# Closing the window ends the program with status 0.
ends_with_status_0() {  # what
  local end=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$1: the program still runs after its window was closed"
  else
    wait "$pid"; local status=$?; pid=
    [ $status = 0 ] && pass "$1: closing the window ends the program with status 0" ||
      fail "$1: exit status $status"
  fi
}
"$probe" close "$id" >/dev/null
ends_with_status_0 "the probe"

# What a sound file holds between its first and last sound (a sample of
# the left channel above 1 % of full scale): its length in seconds, the
# longest run of silent samples within it (a gap), its frequency from the
# zero crossings, and the level of its first sound.
analyse() {  # file -> "seconds gap-samples hz first-level"
  sox "$1" -t dat - 2>/dev/null | awk '
    /^;/ { next }
    { v = $2; a = v < 0 ? -v : v; i++
      if (a > 0.01) {
        if (!first) { first = i; level = a } else if (i - last - 1 > gap) gap = i - last - 1
        last = i
      }
      s = (v >= 0); if (first && s != p) n++; p = s }
    END {
      if (!first) { print "none"; exit }
      len = (last - first + 1) / 44100
      printf "%.6f %d %.0f %.3f", len, gap, n / 2 / len, level }'
}
check_sound() {  # what file seconds hz
  local got length gap hz level
  if [ -s "$2" ] && got=$(analyse "$2") && [ "$got" != none ]; then
    read -r length gap hz level <<<"$got"
    awk -v l="$length" -v w="$3" 'BEGIN { exit !(l > w - 0.001 && l < w + 0.001) }' &&
      pass "$1 lasts $length s" || fail "$1 lasts $length s, expected $3"
    [ "$gap" -le 2 ] && pass "$1 has no gap" || fail "$1 has a gap of $gap samples"
    awk -v f="$hz" -v w="$4" 'BEGIN { exit !(f > w * 0.995 && f < w * 1.005) }' &&
      pass "$1 at $hz Hz" || fail "$1 at $hz Hz, expected $4"
  else
    fail "$1: nothing reached the sound device"
  fi
}

# The queued tone, 1000 Hz for 18.2 ticks (1 s), as the sound device got it.
sound_done sound
check_sound "the tone" "$work/sound.wav" 1 1000

# A sound clip (Ogg Vorbis, as the thunder is) played beside the tone stream.
if sox -n -r 44100 -c 2 "$work/clip.ogg" synth 0.5 sine 500 2>/dev/null; then
  : > "$work/out.txt"
  with_sound sound "$probe" run "$work/expect.png" 0 0 "$work/clip.ogg"
  wait_for 20 said ready || fail "the probe never got ready for the clip"
  grep -q '^clip -\?[1-9]' "$work/out.txt" && pass "the clip loads" || fail "the clip did not load: $(grep '^clip' "$work/out.txt")"
  sleep 1.5  # the clip plays out
  # This time the error dialog's other answer: Esc ends the program.
  wait_for 10 find_window && xdotool windowfocus "$id" && xdotool key x
  wait_for 5 dialog_up || fail "no error dialog in the clip run"
  xdotool key Escape
  end=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "Esc at the error dialog did not end the program"
  else
    wait "$pid"; status=$?; pid=
    [ $status = 0 ] && pass "Esc at the error dialog ends the program with status 0" || fail "status $status after Esc"
    said continued && fail "the program went on after Esc"
  fi
  sound_done sound
  check_sound "the clip" "$work/sound.wav" 0.5 500
else
  echo "sox writes no Ogg Vorbis here: clip check skipped"
fi

# Waiting costs no wake-ups: once the probe waits (and the device has
# paused, a second after the last sound), count how often each thread went
# to sleep and woke in 2 s (its voluntary context switches: a thread that a
# busy machine takes the processor from is not woken by that). In
# WaitSeconds nothing wakes; at the closing prompt only the game thread, at
# its 30 passes a second. The counts are taken over the time that really
# passed between the two readings.
# Every thread's count at once, from one process.
wakes() { awk '/^voluntary_ctxt_switches/ { split(FILENAME, p, "/"); print p[5], $2 }' /proc/"$1"/task/*/status 2>/dev/null; }
# The game thread's time on a processor so far, in nanoseconds.
game_cpu() { cut -d' ' -f1 /proc/"$1"/task/"$2"/schedstat 2>/dev/null; }
# The id of a process's first thread of a name.
thread_id() { grep -lx "$2" /proc/"$1"/task/*/comm 2>/dev/null | head -1 | awk -F/ '{print $5}'; }
game_tid() { thread_id "$1" kd-game; }
# A thread's scheduling policy (0 normal, 2 round-robin real time), by name.
policy() { awk '{ sub(/^.*\) /, ""); print $39 }' "/proc/$1/task/$(thread_id "$1" "$2")/stat" 2>/dev/null; }
# Its real-time level (0 for a normal thread).
level() { awk '{ sub(/^.*\) /, ""); print $38 }' "/proc/$1/task/$(thread_id "$1" "$2")/stat" 2>/dev/null; }
# Where the frame thread got real-time priority, the game thread has it
# while it sleeps between ticks.
check_game_policy() {  # what pid
  local frames game
  frames=$(policy "$2" kd-frames) game=$(policy "$2" kd-game)
  if [ "$frames" != 2 ]; then
    echo "$1: no real-time priority here (the frame thread's policy is $frames): not checked"
  elif [ "$game" = 2 ]; then
    pass "$1: the sleeping game thread runs at real-time priority"
  else
    fail "$1: the sleeping game thread's policy is $game, not real time"
  fi
  # Sound first: a late frame goes unseen, a late mix is heard.
  local sound pictures
  sound=$(level "$2" kd-audio) pictures=$(level "$2" kd-frames)
  if [ "$frames" = 2 ] && [ "${sound:-0}" -gt "${pictures:-0}" ]; then
    pass "$1: the sound thread's level $sound is above the frame thread's $pictures"
  elif [ "$frames" = 2 ]; then
    fail "$1: the sound thread's level ${sound:-none} is not above the frame thread's $pictures"
  fi
}
idle_case() {  # wait|prompt most-game-wakes-a-second
  : > "$work/out.txt"
  with_sound idle "$probe" idle "$1"
  wait_for 20 said "idle $1" || { fail "the probe never began its $1"; return; }
  # However long that takes on a busy machine: the frame thread asleep, the
  # sound device paused.
  wait_for 30 said settled || { fail "$1: the probe never settled"; return; }
  local game before after t0 t1 seconds
  game=$(game_tid "$pid")
  local cpu0 cpu1
  t0=$EPOCHREALTIME; before=$(wakes "$pid"); cpu0=$(game_cpu "$pid" "$game")
  sleep 2
  t1=$EPOCHREALTIME; after=$(wakes "$pid"); cpu1=$(game_cpu "$pid" "$game")
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  read -r others mine < <(awk -v game="$game" 'FNR == NR { r[$1] = $2; next }
    { d = $2 - r[$1]; if ($1 == game) g += d; else o += d } END { print o + 0, g + 0 }' \
    <(echo "$before") <(echo "$after"))
  awk -v n="$others" -v s="$seconds" 'BEGIN { exit !(n <= 2 * s) }' &&
    pass "$1: the other threads woke $others times in $seconds s" ||
    fail "$1: the other threads woke $others times in $seconds s: $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')"
  awk -v n="$mine" -v s="$seconds" -v most="$2" 'BEGIN { exit !(n <= most * s) }' &&
    pass "$1: the game thread woke $mine times in $seconds s" ||
    fail "$1: the game thread woke $mine times in $seconds s, more than $2 a second"
  # A thread that never sleeps wakes no more; its processor time tells.
  awk -v c="$((cpu1 - cpu0))" -v s="$seconds" 'BEGIN { exit !(c <= 0.05 * s * 1e9) }' &&
    pass "$1: the game thread ran $(((cpu1 - cpu0) / 1000000)) ms in $seconds s" ||
    fail "$1: the game thread ran $(((cpu1 - cpu0) / 1000000)) ms in $seconds s, more than 5 % of a core"
  check_game_policy "$1" "$pid"
  kill "$pid"; wait "$pid" 2>/dev/null; pid=
  sound_done idle
}
idle_case wait 1
idle_case prompt 40

# A game thread that never sleeps is back at normal priority at once, and
# stays there: it must not hold a processor above every normal program.
: > "$work/out.txt"
with_sound idle "$probe" idle spin
if wait_for 20 said "idle spin"; then
  sleep 0.5
  spin_game=$(policy "$pid" kd-game) spin_frames=$(policy "$pid" kd-frames)
  sleep 1
  spin_later=$(policy "$pid" kd-game)
  if [ "$spin_frames" != 2 ]; then
    echo "spin: no real-time priority here: not checked"
  elif [ "$spin_game" = 0 ] && [ "$spin_later" = 0 ]; then
    pass "spin: the game thread that never sleeps runs at normal priority"
  else
    fail "spin: the game thread that never sleeps has policy $spin_game, then $spin_later"
  fi
else
  fail "the probe never began its spin"
fi
kill "$pid"; wait "$pid" 2>/dev/null; pid=
sound_done idle

# Sound after the device has paused reaches it whole, from its first sample.
sound_case() {  # what seconds hz probe-arguments...
  local what=$1 seconds=$2 hz=$3; shift 3
  : > "$work/out.txt"
  with_sound late "$probe" sound "$@"
  wait_for 20 said queued || { fail "$what: the probe never queued its sound"; return; }
  said paused || fail "$what: the device never paused"
  local end=$((SECONDS + 20))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  wait "$pid" 2>/dev/null; pid=
  sound_done late
  check_sound "$what" "$work/late.wav" "$seconds" "$hz"
  echo "   ($what: $(grep '^underruns' "$work/out.txt"))"
}
sound_case "a tone after a pause" 1 1000 1000 18.2
[ -f "$work/clip.ogg" ] && sound_case "a clip after a pause" 0.5 500 0 0 "$work/clip.ogg"

# The same tone with every core kept busy: the stream grows its queue when
# it runs dry, and the tone still comes out whole.
for _ in $(seq $((2 * $(nproc)))); do sh -c 'while :; do :; done' & spinners+=($!); done
sound_case "a tone on a busy machine" 1 1000 1000 18.2
kill "${spinners[@]}" 2>/dev/null; spinners=()

# A 2 s tone whose feeder, the program's audio thread, is held off the
# processor for 0.15 s while it plays (a real-time spinner above it on the
# one processor it may use): what the stream holds queued ahead carries the
# sound over, and it comes out whole. Needs real-time priority and two
# processors.
held_case() {  # seconds
  local cpu=$(($(nproc) - 1)) feeder all t
  : > "$work/out.txt"
  with_sound held "$probe" sound 1000 36.4
  wait_for 20 said paused || { fail "a held feeder: the device never paused"; return; }
  sleep 0.4  # the tone has begun
  feeder=$(thread_id "$pid" kd-audio)
  all=$(taskset -pc "$pid" | sed 's/.*: //')
  # Everything else away from that processor: the other threads, the mixer
  # among them, and the FIFO's reader, the card.
  for t in /proc/"$pid"/task/* /proc/"${readers[-1]}"; do taskset -pc "0-$((cpu - 1))" "$(basename "$t")" >/dev/null; done
  taskset -pc "$cpu" "$feeder" >/dev/null
  chrt -f 60 timeout "$1" taskset -c "$cpu" chrt -f 50 sh -c 'while :; do :; done'
  said queued && fail "a held feeder: the tone was over before the hold ended"
  for t in /proc/"$pid"/task/*; do taskset -pc "$all" "$(basename "$t")" >/dev/null 2>&1; done
  local end=$((SECONDS + 20))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  wait "$pid" 2>/dev/null; pid=
  sound_done held
  check_sound "a tone whose feeder is held off for $1 s" "$work/held.wav" 2 1000
  echo "   ($(grep '^underruns' "$work/out.txt"))"
}
if [ "$(nproc)" -ge 2 ] && chrt -f 50 true 2>/dev/null && command -v taskset >/dev/null; then
  held_case 0.15
else
  echo "no real-time priority or a single processor: the held feeder is skipped"
fi

# Two full-scale clips and a tone at once: OpenAL's limiter holds the sum
# below full scale, where a plain sum would clip a third of the samples.
if sox -n -r 44100 -c 2 "$work/loud.ogg" synth 0.5 sine 440 gain -0.1 2>/dev/null; then
  cp "$work/loud.ogg" "$work/loud2.ogg"
  : > "$work/out.txt"
  with_sound loud "$probe" sound 1000 9.1 "$work/loud.ogg" "$work/loud2.ogg"
  wait_for 20 said queued || fail "the loud sound was never queued"
  end=$((SECONDS + 20))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  wait "$pid" 2>/dev/null; pid=
  sound_done loud
  read -r full total < <(sox "$work/loud.wav" -t dat - 2>/dev/null | awk '/^;/ {next}
    { a = $2 < 0 ? -$2 : $2; if (a > 0.01) n++; if (a >= 0.999) f++ } END { print f + 0, n + 0 }')
  awk -v f="$full" -v n="$total" 'BEGIN { exit !(n > 20000 && f < n * 0.05) }' &&
    pass "a sum beyond full scale is limited: $full of $total samples at full scale" ||
    fail "a sum beyond full scale: $full of $total samples at full scale"
fi

# The orange of the table and the white of its banner on the screen:
# "x0 x1 y0 y1" of each, then the header (the tallest band of rows that are
# mostly orange) as "top bottom width", its width the longest orange run on
# its top row, and the number of rows where white meets a band of orange.
measure_table() {  # png
  convert "$1" -depth 8 txt:- | awk -F'[,:() ]+' '
    function grow(k, x, y) {
      if (!(k in n)) { x0[k] = x1[k] = x; y0[k] = y1[k] = y }
      n[k]++
      if (x < x0[k]) x0[k] = x; if (x > x1[k]) x1[k] = x
      if (y < y0[k]) y0[k] = y; if (y > y1[k]) y1[k] = y
    }
    NR > 1 {
      x = $1; y = $2; r = $3; g = $4; b = $5
      if (r >= 250 && g >= 250 && b >= 250) { grow("white", x, y); white[y] = 1 }
      if (r >= 200 && g >= 100 && g <= 180 && b <= 60) { grow("orange", x, y); row[y]++; at[y, x] = 1 }
    }
    END {
      if (!("orange" in n) || !("white" in n)) { print "none"; exit }
      for (y = 0; y <= 400; y++) {
        if (row[y] >= 150) { if (start == "") start = y; continue }
        if (start != "" && y - start > bottom - top) { top = start; bottom = y - 1 }
        start = ""
      }
      for (x = 0; x < 640; x++) { run = at[top, x] ? run + 1 : 0; if (run > width) width = run }
      for (y in white) if (row[y] >= 50) shared++
      print x0["orange"], x1["orange"], y0["orange"], y1["orange"], x0["white"], x1["white"], y0["white"], y1["white"], top, bottom, width, shared + 0
    }'
}
# The game's storm and high-score table, run from a folder that holds the
# program's thunder clips and table font (the probe takes its folder as the
# program's, as the game does).
if [ -n "$program_dir" ] && [ -f "$program_dir/lucon.ttf" ] && [ -f "$program_dir/Thunder6.ogg" ]; then
  mkdir "$work/game"
  cp "$probe" "$program_dir/lucon.ttf" "$program_dir"/Thunder[1-8].ogg "$work/game/"
  : > "$work/out.txt"
  with_sound storm "$work/game/$(basename "$probe")" game 004250
  wait_for 20 said "storm over" && pass "the storm ran" || fail "the storm did not end"
  table_up() { find_window && import -window "$id" "$work/table.png" 2>/dev/null &&
    [ "$(measure_table "$work/table.png" | wc -w)" = 12 ]; }
  if wait_for 10 table_up; then
    read -r ox0 ox1 oy0 oy1 wx0 wx1 wy0 wy1 top bottom width shared < <(measure_table "$work/table.png")
    # 27 header cells from column 14 on row 5: 10 x 20 cells of DejaVu Sans Mono.
    h=$((bottom - top + 1)) w=$((width / 27))
    [ "$h" = 20 ] && [ "$w" = 10 ] && [ $((width % 27)) = 0 ] && [ "$top" = $((4 * h)) ] &&
      pass "the table in $w x $h cells (header $width x $h at row $top)" ||
      fail "table header $width x $h pixels at row $top, not 27 cells of 10 x 20 at row 80"
    # The borders in columns 13 and 41, rows 3 and 16.
    [ "$ox0" -ge 120 ] && [ "$ox0" -lt 130 ] && [ "$ox1" -ge 400 ] && [ "$ox1" -lt 410 ] &&
      [ "$oy0" -ge 40 ] && [ "$oy0" -lt 60 ] && [ "$oy1" -ge 300 ] && [ "$oy1" -lt 320 ] &&
      pass "the box from $ox0,$oy0 to $ox1,$oy1" || fail "the box from $ox0,$oy0 to $ox1,$oy1"
    [ "$wy0" -ge 58 ] && [ "$wy1" -lt "$top" ] && [ "$wx0" -ge 184 ] && [ "$wx1" -le 463 ] && [ "$shared" = 0 ] &&
      pass "the banner (rows $wy0 to $wy1) clear of the header (from row $top)" ||
      fail "the banner at $wx0,$wy0 to $wx1,$wy1 shares $shared rows with the header (from row $top)"
  else
    fail "no high-score table on the screen"
  fi
  "$probe" close "$id" >/dev/null
  ends_with_status_0 "the game run"
  sound_done storm
  if [ -s "$work/storm.wav" ]; then
    read -r peak dc < <(sox "$work/storm.wav" -n stats 2>&1 |
      awk '/^Min level/ {lo = $3} /^Max level/ {hi = $3} /^DC offset/ {dc = $3}
        END { print (-lo > hi ? -lo : hi), dc }')
    awk -v p="$peak" 'BEGIN { exit !(p > 0.1 && p <= 0.891) }' &&
      pass "the storm peaks at $peak, below -1 dBFS" || fail "the storm peaks at $peak (-1 dBFS is 0.891)"
    awk -v d="$dc" 'BEGIN { exit !(d > -0.002 && d < 0.002) }' &&
      pass "the storm's offset from zero is $dc" || fail "the storm is off zero by $dc"
  else
    fail "nothing of the storm reached the sound device"
  fi
else
  echo "no thunder clips or table font beside the program: the game run is skipped"
fi

[ $failures = 0 ] || { echo "stderr of the probe:"; cat "$work/err.txt"; exit 1; }
echo "all desktop checks passed"
