#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then plays or tests.
#   bash tools/run.sh play   build and start the game
#   bash tools/run.sh test   build and run every test
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-play}

packages=(build-essential cmake pkg-config libglut-dev libglew-dev libopenal-dev
  libfreetype-dev libstb-dev libspeexdsp-dev libmpg123-dev libgtest-dev libbenchmark-dev
  libgl1-mesa-dri xvfb xauth xdotool x11-utils imagemagick sox libsox-fmt-all
  vorbis-tools fonts-dejavu-core console-data clang)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

case "$mode" in
  play)
    exec ./build/krelldrop
    ;;
  test)
    # Tests that open a window need a display: start our own X server.
    if [ -z "${DISPLAY:-}" ]; then
      display=:$((90 + RANDOM % 100))
      Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb=$!
      trap 'kill $xvfb 2>/dev/null || true' EXIT
      export DISPLAY=$display
      for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    cd build
    ctest --output-on-failure -j "$jobs" --timeout 900
    ;;
  *)
    echo "usage: bash tools/run.sh play|test" >&2
    exit 2
    ;;
esac
