#!/usr/bin/env bash
# The table font beside the program: placed when missing, brought up to
# date while it is the build's own copy, and a lucon.ttf of the user's is
# never touched.
#   table_font_test.sh PLACE_TABLE_FONT_CMAKE
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # what expected-content
  if [ "$(cat "$work/lucon.ttf" 2>/dev/null)" = "$2" ]; then echo "ok: $1"; else
    echo "FAIL: $1: lucon.ttf holds '$(cat "$work/lucon.ttf" 2>/dev/null)', expected '$2'"
    failures=$((failures + 1))
  fi
}
place() {
  cmake -DSOURCE="$work/source.ttf" -DTARGET="$work/lucon.ttf" -DRECORD="$work/lucon.ttf.placed" \
    -P "$script" >/dev/null 2>&1
}

echo "font 1" > "$work/source.ttf"
place
check "a missing font is placed" "font 1"
echo "font 2" > "$work/source.ttf"
place
check "the build's own copy follows its source" "font 2"
echo "mine" > "$work/lucon.ttf"
place
check "the user's own font stays" "mine"
echo "font 3" > "$work/source.ttf"
place
check "the user's own font stays when the source changes" "mine"
rm "$work/lucon.ttf"
place
check "a deleted font is placed again" "font 3"
rm "$work/source.ttf"
place
check "without a source the copy stays" "font 3"

[ $failures = 0 ]
