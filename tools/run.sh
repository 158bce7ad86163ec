#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then plays or tests.
#   bash tools/run.sh play   build the game and start it
#   bash tools/run.sh test   build everything and run every test
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-play}
case "$mode" in
  play | test) ;;
  *)
    echo "usage: bash tools/run.sh play|test" >&2
    exit 2
    ;;
esac

# What building and running the game needs; the tests, benchmarks and
# fuzz scripts need the rest as well.
packages=(build-essential cmake pkg-config libglut-dev libglew-dev libopenal-dev
  libfreetype-dev libstb-dev libspeexdsp-dev libmpg123-dev libgl1-mesa-dri
  sox libsox-fmt-all fonts-dejavu-core console-data)
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev libxtst-dev xvfb xauth xdotool x11-utils imagemagick
    vorbis-tools clang)
fi
installed=" $(dpkg-query -W -f='${Package}:${db:Status-Status} ' "${packages[@]}" 2>/dev/null || true) "
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p:installed "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
# One build folder for both: the game and its high scores live in it.
configure() { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"; }

case "$mode" in
  play)
    # Configured once; after that the build tool itself reruns the
    # configuration when a CMake file changes. A folder whose configuration
    # never finished has no build files.
    if [ ! -f build/CMakeCache.txt ] || { [ ! -f build/Makefile ] && [ ! -f build/build.ninja ]; }; then
      configure -DKRELLDROP_TESTS=OFF -DKRELLDROP_BENCH=OFF
    fi
    cmake --build build -j "$jobs" --target krelldrop
    exec ./build/krelldrop
    ;;
  test)
    # Also turns the tests and benchmarks back on in a folder that play
    # configured.
    configure -DKRELLDROP_TESTS=ON -DKRELLDROP_BENCH=ON
    cmake --build build -j "$jobs"
    # Tests that open a window need a display: always an X server of our
    # own, never the one DISPLAY names (the window test sends keys to its
    # window).
    source tools/x_server.sh
    xdir=$(mktemp -d) server_pid=
    trap 'kill "$server_pid" 2>/dev/null && wait "$server_pid"; rm -rf "$xdir"' EXIT
    start_server "$xdir" || { echo "run.sh: Xvfb did not start: $(tail -n 3 "$xdir/server.log")" >&2; exit 1; }
    export DISPLAY=:$server_display
    (cd build && ctest --output-on-failure -j "$jobs" --timeout 900)
    # The whole suite once more, built with AddressSanitizer and
    # UndefinedBehaviorSanitizer, leaks reported.
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRELLDROP_SANITIZE=ON \
      -DKRELLDROP_TESTS=ON -DKRELLDROP_BENCH=OFF
    cmake --build build-sanitize -j "$jobs"
    (cd build-sanitize &&
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j "$jobs" --timeout 900)
    ;;
esac
