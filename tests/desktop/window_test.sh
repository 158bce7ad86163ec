#!/usr/bin/env bash
# The real window as a user meets it, under X (Xvfb in the test run): the
# probe's window found by its caption, centred, 640 x 400; what it shows
# equals the frame built from the same page; held modifier keys show in the
# key flags and drop when the focus goes; the error dialog appears and goes
# on; a queued tone reaches the sound device; closing the window ends the
# program with status 0.
#   window_test.sh PROBE
set -uo pipefail
probe=$1
skip=77
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped"; exit $skip; }
for tool in xdotool xwininfo xdpyinfo import compare sox; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit $skip; }
done
xdpyinfo >/dev/null 2>&1 || { echo "display $DISPLAY not reachable: skipped"; exit $skip; }

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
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

# OpenAL Soft's wave back end stands in for the sound card.
printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$work/sound.wav" > "$work/alsoft.conf"
ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave \
  "$probe" run "$work/expect.png" 1000 18.2 > "$work/out.txt" 2> "$work/err.txt" &
pid=$!

wait_for 20 said ready || { fail "the probe never got ready"; cat "$work/err.txt"; exit 1; }
find_window() { id=$(xdotool search --name '^Krelldrop / Gloamtide Edition$' 2>/dev/null | head -1); [ -n "$id" ]; }
wait_for 10 find_window || { fail "no window captioned 'Krelldrop / Gloamtide Edition'"; exit 1; }
pass "window $id found by its caption"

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
xdotool windowfocus "$id"
key_case() {  # keycodes... expected-flags
  local expect=${*: -1} codes=("${@:1:$#-1}") c
  for c in "${codes[@]}"; do xdotool keydown "$c"; done
  wait_for 5 flags_are "$expect" && pass "keys ${codes[*]} held: flags $expect" ||
    fail "keys ${codes[*]} held: flags $(last_flags), expected $expect"
  for c in "${codes[@]}"; do xdotool keyup "$c"; done
  wait_for 5 flags_are 0 || fail "keys ${codes[*]} released: flags $(last_flags)"
}
key_case 64 8
key_case 108 8
key_case 62 1
key_case 50 2
key_case 105 4
key_case 50 62 37 7

# A key held past the keyboard's repeat delay is still one press (modifier
# keys do not repeat in X, so a letter: keycode 38, "a").
xdotool keydown 38
sleep 1.5  # longer than the X server's repeat delay
xdotool keyup 38
wait_for 5 said "key 97"
sleep 0.2
presses=$(grep -c '^key 97$' "$work/out.txt")
[ "$presses" = 1 ] && pass "key repeat invents no presses" || fail "holding a key gave $presses presses"

# Alt held while the focus moves away must not stay held.
xdotool keydown 64
wait_for 5 flags_are 8 || fail "Alt not seen"
xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ {print $4}')"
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
"$probe" close "$id"
end=$((SECONDS + 10))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
  fail "the program still runs after its window was closed"
else
  wait "$pid"; status=$?; pid=
  [ $status = 0 ] && pass "closing the window ends the program with status 0" || fail "exit status $status"
fi

# Length and frequency (zero crossings of the left channel) of what a
# sound file holds between its leading and trailing silence.
measure() {  # file -> "seconds hz"
  sox "$1" "$work/trimmed.wav" silence 1 0.001 1% reverse silence 1 0.001 1% reverse 2>/dev/null || return 1
  local length
  length=$(sox "$work/trimmed.wav" -n stat 2>&1 | awk '/Length/ {print $3}')
  sox "$work/trimmed.wav" -t dat - 2>/dev/null | awk -v len="$length" '
    /^;/ {next} { s = ($2 >= 0); if (NR > 3 && s != p) n++; p = s } END { printf "%s %.0f", len, n / 2 / len }'
}
check_sound() {  # what file seconds hz
  local got length hz
  if [ -s "$2" ] && got=$(measure "$2"); then
    read -r length hz <<<"$got"
    awk -v l="$length" -v w="$3" 'BEGIN { exit !(l > w - 0.01 && l < w + 0.01) }' &&
      pass "$1 lasts $length s" || fail "$1 lasts $length s, expected $3"
    awk -v f="$hz" -v w="$4" 'BEGIN { exit !(f > w * 0.995 && f < w * 1.005) }' &&
      pass "$1 at $hz Hz" || fail "$1 at $hz Hz, expected $4"
  else
    fail "$1: nothing reached the sound device"
  fi
}

# The queued tone, 1000 Hz for 18.2 ticks (1 s), as the sound device got it.
check_sound "the tone" "$work/sound.wav" 1 1000

# A sound clip (Ogg Vorbis, as the thunder is) played beside the tone stream.
if sox -n -r 44100 -c 2 "$work/clip.ogg" synth 0.5 sine 500 2>/dev/null; then
  rm -f "$work/sound.wav" "$work/out.txt"
  ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave \
    "$probe" run "$work/expect.png" 0 0 "$work/clip.ogg" > "$work/out.txt" 2> "$work/err.txt" &
  pid=$!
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
  check_sound "the clip" "$work/sound.wav" 0.5 500
else
  echo "sox writes no Ogg Vorbis here: clip check skipped"
fi

[ $failures = 0 ] || { echo "stderr of the probe:"; cat "$work/err.txt"; exit 1; }
echo "all desktop checks passed"
