#!/usr/bin/env bash
# The X server going away under the running game, at moments from start-up
# (before the window maps) through the intro to play: every time the
# program must print the one line "krelldrop: lost the display connection"
# on stderr and end with status 1, never with a crash (a signal in the
# status) or a hang. Each run has an X server of its own, which the test
# kills (by its pid, with SIGKILL or SIGTERM in turn).
#   lost_display_test.sh PROGRAM [all]
# Without "all" a spread of 8 of the 20 moments runs (the CI run); "all"
# runs the 20.
set -uo pipefail
program=$1
mode=${2:-quick}
skip=77
source "$(dirname "$0")/own_server.sh"
for tool in Xvfb xdpyinfo; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit $skip; }
done

# kind seconds: "startup" counts from the moment the game thread exists
# (the first connection has been made, FreeGLUT's is about to be; the window
# maps some 70 ms later), the others from the start of the program. The
# intro runs to about 25 s, then the game plays on by itself.
all_moments=(
  "startup 0" "startup 0.015" "startup 0.03" "startup 0.05" "startup 0.07" "startup 0.15"
  "intro 0.6" "intro 2.5" "intro 4" "intro 6" "intro 9" "intro 13" "intro 18" "intro 22"
  "play 27" "play 28.5" "play 30" "play 31.5" "play 33" "play 34.5"
)
if [ "$mode" = all ]; then
  moments=("${all_moments[@]}")
else
  moments=("startup 0.015" "startup 0.05" "startup 0.15" "intro 2.5" "intro 9" "intro 18" "play 28.5" "play 31.5")
fi
# The longest first, so that the slots finish together.
mapfile -t moments < <(printf '%s\n' "${moments[@]}" | sort -k2,2 -g -r)

# Runs side by side: as many as the cores, 2 to 4.
slots=$(nproc)
[ "$slots" -gt 4 ] && slots=4
[ "$slots" -lt 2 ] && slots=2

work=$(mktemp -d)
children=()
cleanup() {
  local p
  for p in "${children[@]}"; do kill "$p" 2>/dev/null; done
  # The servers and programs of runs cut short.
  for p in $(cat "$work/pids" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -c 0

# One run: its own server, the program, the kill at the moment, the end.
# Writes "status lines first-line" to $dir/result.
one_run() {  # dir kind seconds signal slot
  local dir=$1 kind=$2 at=$3 sig=$4 slot=$5 xpid pid n status
  mkdir -p "$dir"
  if ! start_server "$dir" "$slot"; then
    echo "noserver 0 -" >"$dir/result"
    return
  fi
  xpid=$server_pid n=$server_display
  echo $xpid >>"$work/pids"
  DISPLAY=:$n ALSOFT_DRIVERS=null "$program" >"$dir/out.txt" 2>"$dir/err.txt" &
  pid=$!
  echo $pid >>"$work/pids"
  if [ "$kind" = startup ]; then
    for _ in $(seq 400); do
      grep -qx kd-game /proc/$pid/task/*/comm 2>/dev/null && break
      kill -0 $pid 2>/dev/null || break
      sleep 0.005
    done
  fi
  sleep "$at"
  kill -"$sig" "$xpid"
  wait "$xpid" 2>/dev/null
  # Ten seconds to end; a program still running then has hung.
  finish $pid
  echo "$status $(wc -l <"$dir/err.txt") $(head -1 "$dir/err.txt")" >"$dir/result"
}

# Each slot runs its share of the moments one after another on its own display.
slot_runs() {  # slot
  local j kind at sig
  for ((j = $1; j < ${#moments[@]}; j += slots)); do
    read -r kind at <<<"${moments[$j]}"
    sig=KILL
    [ $((j % 2)) = 1 ] && sig=TERM
    printf '%s %s\n%s\n' "$kind" "$at" "$sig" >"$work/run$j.moment"
    one_run "$work/run$j" "$kind" "$at" "$sig" "$1"
  done
}
for ((s = 0; s < slots; s++)); do
  slot_runs $s &
  children+=($!)
done
wait

line="krelldrop: lost the display connection"
runs=0 clean=0 signalled=0 hung=0 oneline=0
for ((j = 0; j < ${#moments[@]}; j++)); do
  read -r kind at <"$work/run$j.moment"
  sig=$(sed -n 2p "$work/run$j.moment")
  read -r status lines first <"$work/run$j/result"
  what="server killed ($sig) at $kind +${at}s"
  runs=$((runs + 1))
  case $status in
    noserver) fail "$what: no X server started"; continue ;;
    running) hung=$((hung + 1)) ;;
    1) clean=$((clean + 1)) ;;
    *) [ "$status" -gt 128 ] && signalled=$((signalled + 1)) ;;
  esac
  [ "$lines" = 1 ] && [ "$first" = "$line" ] && oneline=$((oneline + 1))
  if [ "$status" = 1 ] && [ "$lines" = 1 ] && [ "$first" = "$line" ]; then
    pass "$what: status 1, one line"
  else
    fail "$what: status $status, $lines lines on stderr:"
    sed 's/^/    /' "$work/run$j/err.txt"
  fi
done
echo "runs $runs, status 1: $clean, ended by a signal: $signalled, still running after 10 s: $hung," \
  "the one line alone: $oneline"
[ $failures = 0 ] || exit 1
echo "all lost-display checks passed"
