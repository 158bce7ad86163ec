# Sourced by the tools and the desktop tests: an X server (Xvfb) of their
# own, never somebody's display.
#
# KRELLDROP_TEST_DISPLAYS="61 62 ..." names the display numbers that may be
# used (a shared machine); without it each server picks a free number itself.
read -ra test_displays <<<"${KRELLDROP_TEST_DISPLAYS:-}"

# start_server DIR [FIRST [OPTION...]]: an Xvfb, with its number written to
# DIR/display once it accepts connections. It listens on the abstract local
# socket alone, which goes with the server however it ends (a file socket
# would stay behind a server killed by SIGKILL). It never resets: a server
# left by its last client resets, and refuses the connections that meet it
# resetting (the program opens several in turn, and the tests' tools come and
# go). With KRELLDROP_TEST_DISPLAYS it tries those numbers in turn from the
# FIRST-th on (another may hold one), else it lets the server pick. Sets
# server_pid, server_display and server_log; returns 1 when no server came
# up.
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

