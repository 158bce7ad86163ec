#!/usr/bin/env bash
# CPU of the real program while it waits, types or plays, per thread,
# measured from outside (/proc/PID/task/*/schedstat: nanoseconds on a CPU and
# the number of times each thread ran), on a quiet machine and with every
# core kept busy.
#
#   bash tools/measure_idle.sh [options] [STATE...]
#     STATE  prompt  the real game played to its closing prompt (about 60 s:
#                    intro, story, a level lost with no key held)
#            typer   the real game typing its story (the first launch's
#                    message typer), a fresh game for every window
#            play    the real game's first level, a fresh game for every
#                    window, with no key held (-k: Alt held)
#            wait    the desktop probe in WaitSeconds
#            limit   the desktop probe in the game's closing-prompt loop
#                    (LimitFrameRate 30), reached at once
#            confirm the game's own initials entry for a new best score
#                    (the desktop probe's storm and table), three initials
#                    typed with Alt through the X server, measured in the
#                    2.5 s they blink before they are accepted (at most
#                    2 s), a fresh probe for every window
#     (default: prompt wait limit)
#   -b DIR   the build folder (default: build)
#   -s SEC   length of each measuring window (default: 10; typer and play
#            take at most 5, which their phases outlast, confirm 2)
#   -n N     windows per state and load (default: 3)
#   -l LIST  loads to measure under: 0 quiet, N spinning processes; a
#            comma-separated list (default: 0,X where X is twice the cores)
#   -k       hold Alt through the X server (xdotool) in the play windows
#   -h       this help
#
# It runs in an X server of its own (Xvfb on a free display number, or one
# of KRELLDROP_TEST_DISPLAYS; tools/x_server.sh), never on the display that
# DISPLAY names.
#
# Typer and play are told from the window's pixels: the story's brown text
# at the top of the field without the ship, then the ship on row 24. A
# window after which its phase is no longer on the screen is marked so.
#
# Sound goes to OpenAL Soft's wave back end, written to /dev/null, so the
# mixer works as with a sound card. Prints one table per window and a
# summary line per state and load with the load average.
set -uo pipefail
cd "$(dirname "$0")/.."
build=build seconds=10 windows=3 loads="0,$(( 2 * $(nproc) ))" hold=
usage() { sed -n '2,/^[^#]/{/^#/p}' "$0"; }
while getopts "b:s:n:l:kh" opt; do
  case $opt in
    b) build=$OPTARG ;; s) seconds=$OPTARG ;;
    n) windows=$OPTARG ;; l) loads=$OPTARG ;; k) hold=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
states=("$@")
[ ${#states[@]} -gt 0 ] || states=(prompt wait limit)
for f in "$build/krelldrop" "$build/tests/desktop_probe"; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
need_keys=$hold
for s in "${states[@]}"; do [ "$s" = confirm ] && need_keys=1; done
for tool in Xvfb import xwininfo ${need_keys:+xdotool}; do
  command -v $tool >/dev/null || { echo "$tool missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb= program= spinners=()
stop_spinners() { [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null; spinners=(); }
stop_program() { [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null; program=; }
release_key() { [ -n "$hold" ] && xdotool keyup Alt_L 2>/dev/null; }
cleanup() { release_key; stop_spinners; stop_program; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
source tools/x_server.sh
start_server "$work" || { echo "measure_idle.sh: Xvfb did not start: $(tail -n 3 "$work/server.log")" >&2; exit 1; }
xvfb=$server_pid
export DISPLAY=:$server_display

# The program's folder: the game, its clips and font, no high scores (a
# score of 0 then makes no table).
mkdir "$work/game"
cp "$build/krelldrop" "$build/tests/desktop_probe" "$work/game/"
cp "$build"/Thunder[1-8].ogg "$build/lucon.ttf" "$work/game/" 2>/dev/null
printf '[general]\ndrivers=wave\n[wave]\nfile=/dev/null\n' > "$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf

# Per-thread CPU over a window: "name tid percent runs-per-second".
sample() {  # pid
  local pid=$1 t
  for t in /proc/"$pid"/task/*; do
    printf '%s %s %s\n' "$(basename "$t")" "$(tr ' ' '_' < "$t/comm")" "$(cut -d' ' -f1,3 "$t/schedstat")"
  done 2>/dev/null
}
measure() {  # pid seconds -> table on stdout, total percent as the last line
  local pid=$1 before after
  before=$(sample "$pid"); local t0=$(date +%s.%N)
  sleep "$2"
  after=$(sample "$pid"); local t1=$(date +%s.%N)
  awk -v pid="$pid" -v dt="$(echo "$t1 - $t0" | bc)" '
    FNR == NR { ns[$1] = $3; runs[$1] = $4; next }
    { d = ($3 - ns[$1]) / 1e9 / dt * 100; r = ($4 - runs[$1]) / dt
      name = $2; if ($1 == pid) name = name "(window)"
      printf "  %-22s %8s %6.2f %%  %6.1f runs/s\n", name, $1, d, r; total += d }
    END { printf "TOTAL %.2f\n", total }' <(echo "$before") <(echo "$after") | sort -k3 -nr
}

# The real game with no key held: wait until its picture has stayed the same
# for 5 s after at least 30 s (the closing prompt; nothing before it stands
# still that long).
reach_prompt() {
  (cd "$work/game" && exec ./krelldrop >"$work/out.txt" 2>&1) &
  program=$!
  local start=$SECONDS last= same=0 h
  while [ $((SECONDS - start)) -lt 400 ]; do
    kill -0 "$program" 2>/dev/null || { echo "the game ended" >&2; return 1; }
    h=$(import -window root rgb:- 2>/dev/null | md5sum | cut -c1-12)
    if [ "$h" = "$last" ]; then same=$((same + 1)); else same=0; last=$h; fi
    [ $same -ge 10 ] && [ $((SECONDS - start)) -ge 30 ] && {
      echo "  closing prompt reached after $((SECONDS - start)) s (picture unchanged for 5 s)"; return 0; }
    sleep 0.5
  done
  echo "no closing prompt after 400 s" >&2
  return 1
}
# The game's window on the screen: "WINDOW_ID X Y", empty while there is none.
game_window() {
  xwininfo -name "Krelldrop / Gloamtide Edition" 2>/dev/null | awk '
    /Window id:/ { id = $4 } /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    END { if (id != "") print id, x, y }'
}
# Pixels of brown (text colour 6) and light red (12) in a text cell range of
# the window: row, first and last column.
colour_pixels() {  # x y row col1 col2
  import -window root -crop "$(( ($5 - $4 + 1) * 8 ))x16+$(( $1 + ($4 - 1) * 8 ))+$(( $2 + ($3 - 1) * 16 ))" \
    -depth 8 txt:- 2>/dev/null | grep -c -e '#AA5500' -e '#FF5555'
}
# What the game shows: typer (the story's text on row 3, no ship on row 24),
# play (the ship on row 24) or other.
phase() {
  local win x y
  win=$(game_window); [ -n "$win" ] || { echo other; return; }
  read -r _ x y <<<"$win"
  if [ "$(colour_pixels "$x" "$y" 24 2 79)" -gt 0 ]; then echo play
  elif [ "$(colour_pixels "$x" "$y" 3 3 20)" -gt 0 ]; then echo typer
  else echo other; fi
}
# Starts the real game and waits until it shows `phase` (typer or play) on
# two looks in a row.
reach_phase() {  # phase
  (cd "$work/game" && exec ./krelldrop >"$work/out.txt" 2>&1) &
  program=$!
  local start=$SECONDS seen=0
  while [ $((SECONDS - start)) -lt 200 ]; do
    kill -0 "$program" 2>/dev/null || { echo "the game ended" >&2; return 1; }
    if [ "$(phase)" = "$1" ]; then seen=$((seen + 1)); else seen=0; fi
    [ $seen -ge 2 ] && { echo "  $1 reached after $((SECONDS - start)) s"; return 0; }
    sleep 0.5
  done
  echo "no $1 after 200 s" >&2
  return 1
}
# One window of `phase` in a fresh game each, under the load already set.
measure_phases() {  # phase
  local state=$1 length=$(( seconds < 5 ? seconds : 5 )) table note w
  for w in $(seq "$windows"); do
    reach_phase "$state" || { stop_program; continue; }
    if [ "$state" = play ]; then
      sleep 1  # the level set-up's wait
      [ -n "$hold" ] && xdotool search --name "Krelldrop / Gloamtide Edition" windowfocus --sync keydown Alt_L
    fi
    table=$(measure "$program" "$length")
    note=; [ "$(phase)" = "$state" ] || note=" (the $state phase ended inside the window)"
    release_key
    stop_program
    echo "  -- $state${hold:+ with Alt held}, load $load spinners, window $w of $length s, load average $(cut -d' ' -f1-3 /proc/loadavg)$note"
    grep -v '^TOTAL' <<<"$table"
    totals+=("$(awk '/^TOTAL/ {print $2}' <<<"$table")${note:+?}")
  done
}
# The initials' blink in a fresh probe each: the storm, then the table for
# a score that beats the empty one; Alt tapped three times, each letter
# left to commit (1.5 s after its release), and the window begins once the
# third has committed.
measure_confirm() {
  local length=$(( seconds < 2 ? seconds : 2 )) table note w k
  for w in $(seq "$windows"); do
    rm -f "$work/game/krelldrop-high-score.dat"
    : > "$work/out.txt"
    "$work/game/desktop_probe" game 004250 >"$work/out.txt" 2>&1 &
    program=$!
    for _ in $(seq 600); do grep -q "^storm over" "$work/out.txt" && break; sleep 0.1; done
    grep -q "^storm over" "$work/out.txt" || { echo "the probe never ended its storm" >&2; stop_program; continue; }
    sleep 2  # the table drawn
    for k in 1 2 3; do
      xdotool search --name "Krelldrop / Gloamtide Edition" windowfocus --sync keydown Alt_L
      sleep 0.1
      xdotool keyup Alt_L
      [ $k -lt 3 ] && sleep 2
    done
    sleep 1.7
    table=$(measure "$program" "$length")
    note=; grep -q "^table over" "$work/out.txt" && note=" (the table was over inside the window)"
    stop_program
    echo "  -- confirm, load $load spinners, window $w of $length s, load average $(cut -d' ' -f1-3 /proc/loadavg)$note"
    grep -v '^TOTAL' <<<"$table"
    totals+=("$(awk '/^TOTAL/ {print $2}' <<<"$table")${note:+?}")
  done
}
reach_probe() {  # wait|prompt
  : > "$work/out.txt"
  "$work/game/desktop_probe" idle "$1" >"$work/out.txt" 2>&1 &
  program=$!
  for _ in $(seq 200); do grep -q "^idle $1" "$work/out.txt" && { sleep 1; return 0; }; sleep 0.1; done
  echo "the probe never reached its wait" >&2
  return 1
}

IFS=, read -r -a load_list <<<"$loads"
echo "machine: $(nproc) cores; each window $seconds s"
for state in "${states[@]}"; do
  echo "== $state"
  case $state in
    prompt) reach_prompt || continue ;;
    wait) reach_probe wait || continue ;;
    limit) reach_probe prompt || continue ;;
    typer|play|confirm) ;;
    *) echo "unknown state $state" >&2; continue ;;
  esac
  for load in "${load_list[@]}"; do
    for _ in $(seq "$load"); do sh -c 'while :; do :; done' & spinners+=($!); done
    [ "$load" -gt 0 ] && sleep 2
    totals=()
    case $state in
      typer|play) measure_phases "$state" ;;
      confirm) measure_confirm ;;
    esac
    for w in $(seq "$windows"); do
      case $state in typer|play|confirm) break ;; esac
      table=$(measure "$program" "$seconds")
      la=$(cut -d' ' -f1-3 /proc/loadavg)
      echo "  -- $state, load $load spinners, window $w, load average $la"
      grep -v '^TOTAL' <<<"$table"
      totals+=("$(awk '/^TOTAL/ {print $2}' <<<"$table")")
    done
    stop_spinners
    echo "SUMMARY $state${hold:+ (Alt held in play)} load=$load total%: ${totals[*]} (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  done
  stop_program
done
