#!/usr/bin/env bash
# The doors between the layers hold: with a target's own include folders,
# a header it may use compiles on its own and one across a door is not
# found. The compiler runs in an empty folder: nothing may be found beside
# it, wherever the test is run from.
#   door_test.sh COMPILER CASE...
#   CASE = "target|folder:folder:...|header it may use|header across a door"
#          (no header across: the first alone)
set -uo pipefail
compiler=$1
shift
failures=0
compiles() {  # folders header
  local flags=() folder
  IFS=: read -ra folders <<<"$1"
  for folder in "${folders[@]}"; do [ -n "$folder" ] && flags+=(-I "$folder"); done
  (cd "$work/empty" && printf '#include "%s"\n' "$2" |
    "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>"$work/err")
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
for case in "$@"; do
  IFS='|' read -r target folders inside across <<<"$case"
  if compiles "$folders" "$inside"; then
    echo "ok: $target sees $inside"
  else
    echo "FAIL: $target cannot include $inside: $(head -3 "$work/err")"
    failures=$((failures + 1))
  fi
  [ -n "$across" ] || continue
  if compiles "$folders" "$across"; then
    echo "FAIL: $target includes $across across a door"
    failures=$((failures + 1))
  elif grep -qF -e "$across: No such file" -e "'$across' file not found" "$work/err"; then  # GCC, clang
    echo "ok: $target does not see $across"
  else
    echo "FAIL: $target, $across: $(head -3 "$work/err")"
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ] || exit 1
echo "all doors hold"
