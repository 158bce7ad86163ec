# Sourced by the desktop tests that run the program in X servers of their
# own (never the display of the test run, where the window test looks for
# the window by its caption). start_server comes from tools/x_server.sh.
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/x_server.sh"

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
