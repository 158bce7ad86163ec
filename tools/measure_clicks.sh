#!/usr/bin/env bash
# The game's clicks as a user hears them: the program run afresh in an X
# server of its own, its sound written by OpenAL Soft's wave back end and
# read back; on a quiet machine and with every core kept busy.
#
#   bash tools/measure_clicks.sh [-b DIR] [-n RUNS] [-l LOADS] [story|taps]
#     story   the real game's launch: the time from click to click of the
#             story it types (the default)
#     taps    the game's own initials entry (the desktop probe's storm and
#             table): 200 Alt taps of 80 ms, 5 a second, sent through the X
#             server, against the entry's clicks, one a press
#     -b DIR    the build folder (default: build)
#     -n RUNS   runs per load (default: 3)
#     -l LOADS  comma-separated: 0 quiet, N spinning processes (default:
#               0,C with C the number of cores)
#
# A click is a burst of sound shorter than 8 ms; the story's are those after
# at least 20 ms of silence in trains of five or more less than 0.4 s apart
# (its lines), the entry's those of 1000 Hz (eight or more zero crossings).
# Prints a line per run and a summary line per load with the load average.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/x_server.sh
usage() { sed -n "2,20p" "$0"; }
build=build runs=3 loads="0,$(nproc)"
while getopts "b:n:l:h" opt; do
  case $opt in
    b) build=$OPTARG ;; n) runs=$OPTARG ;; l) loads=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
what=${1:-story}
case $what in story | taps) ;; *) usage >&2; exit 2 ;; esac
for f in "$build/krelldrop" "$build/tests/desktop_probe"; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
tools=(Xvfb sox)
[ "$what" = taps ] && tools+=(xdotool)
for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }; done

work=$(mktemp -d)
program= spinners=()
stop_spinners() { [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null; spinners=(); }
stop_program() { [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null; program=; }
cleanup() { stop_spinners; stop_program; [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
start_server "$work" || { echo "measure_clicks.sh: Xvfb did not start: $(cat "$server_log")" >&2; exit 1; }
export DISPLAY=:$server_display

# The program's folder: the game, the probe, the clips and font, no high
# scores (every run's score enters the table).
mkdir "$work/game"
cp "$build/krelldrop" "$build/tests/desktop_probe" "$work/game/"
cp "$build"/Thunder[1-8].ogg "$build/lucon.ttf" "$work/game/" 2>/dev/null
# Through a FIFO: written to a plain file, the wave back end rewinds it at
# every pause of the device and writes on over what it wrote.
mkfifo "$work/sound.fifo"
printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$work/sound.fifo" > "$work/alsoft.conf"

# A sound card never waits for its reader: under load the FIFO's reader
# runs at real-time priority where the system allows it, else a full FIFO
# would hold the mixer up and move the clicks.
reader=(cat)
chrt -r 3 true 2>/dev/null && reader=(chrt -r 3 cat)
# The program in its folder, its sound captured into $work/sound.wav.
start() {  # program arguments...
  rm -f "$work/game/krelldrop-high-score.dat"
  "${reader[@]}" "$work/sound.fifo" > "$work/sound.wav" &
  reader_pid=$!
  (cd "$work/game" && ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave exec "$@" >"$work/out.txt" 2>&1) &
  program=$!
}
finish() {
  stop_program
  wait "$reader_pid"
}

# The bursts of the sound: "start seconds, length seconds, zero crossings,
# silence before it in seconds".
bursts() {
  sox "$1" -c 1 -t dat - 2>/dev/null | awk '
    /^;/ { next }
    { t = $1; v = $2; a = v < 0 ? -v : v }
    a > 0.01 {
      if (t - last > 0.003) { close_burst(); start = t; crossings = 0 }
      if ((v > 0) != (before > 0)) crossings++
      before = v; last = t
    }
    function close_burst() {
      if (start != "") { printf "%.6f %.6f %d %.6f\n", start, last - start, crossings, start - end; end = last }
      start = ""
    }
    END { close_burst() }'
}
# "count median max" of the story's clicks, in ms.
story_clicks() {
  bursts "$1" | awk '$2 < 0.008 && $4 >= 0.02 { onsets[n++] = $1 }
    END {
      from = 0
      for (i = 1; i <= n; i++) {
        if (i == n || onsets[i] - onsets[i - 1] >= 0.4) {
          if (i - from >= 5) {
            trains++
            for (j = from + 1; j < i; j++) printf "%.1f\n", (onsets[j] - onsets[j - 1]) * 1000
          }
          from = i
        }
      }
      print "trains", trains + 0
    }' | sort -n | awk '$1 == "trains" { trains = $2; next } { d[++m] = $1 } END {
      if (m == 0) print 0, 0, 0; else print m + trains, d[int((m + 1) / 2)], d[m] }'
}
entry_clicks() { bursts "$1" | awk '$2 < 0.008 && $3 >= 8 { n++ } END { print n + 0 }'; }

run_story() {
  start ./krelldrop
  # The story is typed by about 28 s after the launch.
  sleep 36
  finish
  read -r count median max < <(story_clicks "$work/sound.wav")
  echo "  run $1, load $load spinners: $count clicks, $median ms apart (median), $max ms at most; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  results+=("$count")
  worst=$(awk -v a="$worst" -v b="$max" 'BEGIN { print (b > a ? b : a) }')
}
run_taps() {
  start ./desktop_probe game 004250
  for _ in $(seq 600); do grep -q "^storm over" "$work/out.txt" && break; sleep 0.1; done
  sleep 2  # the table drawn
  local keys=() _
  for _ in $(seq 200); do keys+=(keydown Alt_L sleep 0.08 keyup Alt_L sleep 0.12); done
  xdotool search --name "Krelldrop / Gloamtide Edition" windowfocus --sync
  # One sender that keeps time, at real-time priority where allowed.
  chrt -r 1 xdotool "${keys[@]}" 2>/dev/null || xdotool "${keys[@]}"
  sleep 1
  finish
  local clicked
  clicked=$(entry_clicks "$work/sound.wav")
  echo "  run $1, load $load spinners: $clicked of 200 taps clicked; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  results+=("$clicked")
}

IFS=, read -r -a load_list <<<"$loads"
echo "machine: $(nproc) cores; $runs runs per load: $what"
for load in "${load_list[@]}"; do
  for _ in $(seq "$load"); do sh -c 'while :; do :; done' & spinners+=($!); done
  [ "$load" -gt 0 ] && sleep 2
  worst=0 results=()
  for r in $(seq "$runs"); do "run_$what" "$r"; done
  stop_spinners
  if [ "$what" = story ]; then
    echo "SUMMARY load=$load clicks: ${results[*]}; largest spacing $worst ms"
  else
    echo "SUMMARY load=$load taps clicked: ${results[*]} of 200"
  fi
done
