# Sourced by the desktop tests that run the program in X servers of their
# own (never the display of the test run, where the window test looks for
# the window by its caption).
#
# KRELLDROP_TEST_DISPLAYS="61 62 ..." names the display numbers the tests may
# use (a shared machine); without it each server picks a free number itself.
read -ra test_displays <<<"${KRELLDROP_TEST_DISPLAYS:-}"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Skips the test (status 77) unless every tool named is installed.
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
  done
}

# The test's folder, $work, removed when the test ends, together with the
# program ($pid) and the X server ($server_pid, woken first should the test
# have stopped it).
make_work_folder() {
  work=$(mktemp -d)
  server_pid= pid=
  trap remove_work_folder EXIT
}
remove_work_folder() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  if [ -n "$server_pid" ]; then
    kill -CONT "$server_pid" 2>/dev/null
    kill "$server_pid" 2>/dev/null
  fi
  wait 2>/dev/null
  rm -rf "$work"
}

# Polls a condition for up to $1 seconds.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.02
  done
}

# start_server DIR [FIRST [OPTION...]]: an Xvfb, with its number written to
# DIR/display once it accepts connections. It listens on the abstract local
# socket alone, which goes with the server however it ends (a file socket
# would stay behind a server killed by SIGKILL). It never resets: a server
# left by its last client resets, and refuses the connections that meet it
# resetting (the program opens several in turn, and the tests' tools come and
# go). With KRELLDROP_TEST_DISPLAYS it
# tries those numbers in turn from the FIRST-th on (another test may hold
# one), else it lets the server pick. Sets server_pid and server_display;
# returns 1 when no server came up.
start_server() {
  local dir=$1 first=${2:-0} count=${#test_displays[@]} k number _
  shift 2 2>/dev/null || shift $#
  for ((k = 0; k < (count > 0 ? count : 1); k++)); do
    number=
    [ "$count" -gt 0 ] && number=${test_displays[$(((first + k) % count))]}
    rm -f "$dir/display"
    server_log=$dir/server.log
    Xvfb ${number:+":$number"} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -nolisten unix -noreset "$@" \
      3>"$dir/display" >"$server_log" 2>&1 &
    server_pid=$!
    for _ in $(seq 200); do
      grep -q . "$dir/display" 2>/dev/null && break
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.05
    done
    server_display=$(head -1 "$dir/display" 2>/dev/null)
    [ -n "$server_display" ] && return 0
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  done
  return 1
}

# For a failure's message: whether the server still runs, and its last words.
server_state() {
  local state=gone
  kill -0 "$server_pid" 2>/dev/null && state=running
  echo "server :$server_display $state, it said: $(tail -n 3 "$server_log" 2>/dev/null | tr '\n' ' ')"
}

# Waits up to 10 s for process $1, a child of this shell, to end: sets
# status to its exit status, or to "running" when it had to be killed. The
# wait is a program of its own, never a subshell of this one: a subshell
# that a signal reaches before it has reset its traps runs this shell's
# EXIT trap, the test's own clean-up.
finish() {
  if timeout 10 tail -s 0.01 --pid="$1" -f /dev/null; then
    wait "$1"
    status=$?
  else
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    status=running
  fi
}
