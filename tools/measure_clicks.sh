#!/usr/bin/env bash
# The story's typing clicks of the real game as a user hears them: the game
# launched afresh in an X server of its own, its sound written by OpenAL
# Soft's wave back end, and the time from click to click of the story read
# back from that sound; on a quiet machine and with every core kept busy.
#
#   bash tools/measure_clicks.sh [-b DIR] [-n GAMES] [-l LOADS]
#     -b DIR    the build folder (default: build)
#     -n GAMES  games per load (default: 3)
#     -l LOADS  comma-separated: 0 quiet, N spinning processes (default:
#               0,C with C the number of cores)
#
# A click is a burst of sound shorter than 8 ms after at least 20 ms of
# silence; the story's lines are the trains of five clicks or more less than
# 0.4 s apart.
# Prints, for each game, the clicks counted and their spacing (median and
# largest), and a summary line per load with the load average.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/x_server.sh
usage() { sed -n "2,16p" "$0"; }
build=build games=3 loads="0,$(nproc)"
while getopts "b:n:l:h" opt; do
  case $opt in
    b) build=$OPTARG ;; n) games=$OPTARG ;; l) loads=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
[ -x "$build/krelldrop" ] || { echo "missing $build/krelldrop: build first" >&2; exit 1; }
for tool in Xvfb sox; do command -v $tool >/dev/null || { echo "$tool missing" >&2; exit 1; }; done

work=$(mktemp -d)
program= spinners=()
stop_spinners() { [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null; spinners=(); }
stop_program() { [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null; program=; }
cleanup() { stop_spinners; stop_program; [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
start_server "$work" || { echo "measure_clicks.sh: Xvfb did not start: $(cat "$server_log")" >&2; exit 1; }
export DISPLAY=:$server_display

# The program's folder: the game, its clips and font, no high scores.
mkdir "$work/game"
cp "$build/krelldrop" "$work/game/"
cp "$build"/Thunder[1-8].ogg "$build/lucon.ttf" "$work/game/" 2>/dev/null
# Through a FIFO: written to a plain file, the wave back end rewinds it at
# every pause of the device and writes on over what it wrote.
mkfifo "$work/sound.fifo"
printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$work/sound.fifo" > "$work/alsoft.conf"

# "count median max" of the story's clicks in a sound file, in ms.
clicks() {
  sox "$1" -c 1 -t dat - 2>/dev/null | awk '
    /^;/ { next }
    { t = $1; v = $2 < 0 ? -$2 : $2 }
    v > 0.01 {
      if (t - last > 0.003) { close_burst(); start = t }
      last = t
    }
    function close_burst() {
      if (start != "" && last - start < 0.008 && start - prev_end >= 0.02) onsets[n++] = start
      if (start != "") prev_end = last
      start = ""
    }
    END {
      close_burst()
      # Trains of at least five onsets less than 0.4 s apart: the story
      # lines (a pause of a second between them).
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

IFS=, read -r -a load_list <<<"$loads"
echo "machine: $(nproc) cores; $games games per load"
for load in "${load_list[@]}"; do
  for _ in $(seq "$load"); do sh -c 'while :; do :; done' & spinners+=($!); done
  [ "$load" -gt 0 ] && sleep 2
  worst=0 counts=()
  for g in $(seq "$games"); do
    # A sound card never waits for its reader: under load the FIFO's reader
    # runs at real-time priority where the system allows it, else a full
    # FIFO would hold the mixer up and move the clicks.
    { chrt -r 1 cat "$work/sound.fifo" 2>/dev/null || cat "$work/sound.fifo"; } > "$work/sound.wav" &
    reader=$!
    (cd "$work/game" && ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave exec ./krelldrop >/dev/null 2>&1) &
    program=$!
    # The story is typed by about 28 s after the launch.
    sleep 36
    stop_program
    wait "$reader"
    read -r count median max < <(clicks "$work/sound.wav")
    echo "  game $g, load $load spinners: $count clicks, $median ms apart (median), $max ms at most; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    counts+=("$count")
    worst=$(awk -v a="$worst" -v b="$max" 'BEGIN { print (b > a ? b : a) }')
  done
  stop_spinners
  echo "SUMMARY load=$load clicks: ${counts[*]}; largest spacing $worst ms"
done
