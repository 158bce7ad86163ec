#!/usr/bin/env bash
# The doors between the layers hold. A door holds only include search
# paths, and a quoted include looks beside its own file first, so a path
# relative to the including file reaches across any door. So:
# - for each layer, one relative include across a door, read from one of its
#   own source folders with its flags, builds and is found by the scan below;
# - every source of every target is preprocessed with its own flags (from
#   compile_commands.json), and each file it reads of the source or build
#   tree must lie behind one of its include folders (its doors) or in one of
#   its target's own source folders (or below);
# - with a target's own include folders, a header it may use compiles on its
#   own and one across a door is not found (run in an empty folder, so that
#   nothing is found beside it).
#   door_test.sh COMPILER SOURCE_DIR BINARY_DIR CASE...
#   CASE = "target|folder:folder:...|header it may use|header across a door
#           |folder to include from|path from it to a header across a door"
#          (no header across: the first alone; no folder: no relative try)
set -uo pipefail
compiler=$1 src=$2 bin=$3
shift 3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
compiles() {  # folders header
  local flags=() folder
  IFS=: read -ra folders <<<"$1"
  for folder in "${folders[@]}"; do [ -n "$folder" ] && flags+=(-I "$folder"); done
  (cd "$work/empty" && printf '#include "%s"\n' "$2" |
    "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>"$work/err")
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/out" "$work/folders"

# One compile: TARGET TAB FOLDER TAB FILE TAB COMMAND, as compile_commands.json
# has it; FILE is "-" for a source read from stdin in FOLDER. Prints each
# file read across the doors: TARGET TAB INCLUDER TAB LINE TAB INCLUDE TAB
# FILE READ (the first in each chain of includes, not what that one pulls
# in), or "!" TAB TARGET TAB FILE TAB THE COMPILER'S ERROR.
reads_across() {
  local target folder file command args=() kept=() allowed=() skip="" arg
  IFS=$'\t' read -r target folder file command <<<"$1"
  eval "args=($command)"
  for arg in "${args[@]}"; do
    if [ -n "$skip" ]; then
      [ "$skip" = keep ] && allowed+=("$arg") && kept+=("$arg")
      skip=
      continue
    fi
    case $arg in
      # CMake writes "-o OBJECT -c SOURCE".
      -o | -c | -MF | -MT | -MQ) skip=drop ;;
      -MD | -MMD) ;;
      -I | -isystem | -iquote | -idirafter)
        skip=keep
        kept+=("$arg")
        ;;
      -I*)
        allowed+=("${arg#-I}")
        kept+=("$arg")
        ;;
      *) kept+=("$arg") ;;
    esac
  done
  local id main=$file input=/dev/null
  id=$BASHPID
  if [ "$file" = - ]; then
    main="<stdin>" input=$work/out/$id.in
    printf '%s\n' "${2-}" >"$input"
    kept+=(-x c++)
  fi
  if ! (cd "$folder" && "${kept[@]}" -E -H -o /dev/null "$file" <"$input" 2>"$work/out/$id.err"); then
    printf '!\t%s\t%s\t%s\n' "$target" "$main" "$(grep -v '^\.' "$work/out/$id.err" | head -3 | tr '\n' ' ')"
    return
  fi
  # Paths are taken as written, not resolved: the doors are links.
  awk -v folder="$folder" -v main="$main" -v input="$input" -v target="$target" \
    -v roots="$src:$bin" -v allowed="$(printf '%s:' "${allowed[@]}")$(tr '\n' : <"$work/folders/$target")" '
    function norm(p,   n, parts, i, out, k) {
      if (p !~ /^\//) p = folder "/" p
      n = split(p, parts, "/")
      k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (k > 0) k--; continue }
        out[++k] = parts[i]
      }
      p = ""
      for (i = 1; i <= k; i++) p = p "/" out[i]
      return p == "" ? "/" : p
    }
    function folders(list, dirs,   n, i, k, parts) {
      n = split(list, parts, ":")
      for (i = 1; i <= n; i++) if (parts[i] != "") dirs[++k] = norm(parts[i])
      return k
    }
    function under(p, dirs, n,   i) {
      for (i = 1; i <= n; i++) if (p == dirs[i] || index(p, dirs[i] "/") == 1) return 1
      return 0
    }
    BEGIN {
      n_trees = folders(roots, trees)
      n_allowed = folders(allowed, allowed_dirs)
    }
    # The include line in the includer that names this file, if any.
    function where(includer, p,   file, dir, line, n, text, spelled) {
      file = includer == "<stdin>" ? input : includer
      dir = includer == "<stdin>" ? folder : includer "/.."
      n = 0
      while ((getline text < file) > 0) {
        n++
        if (match(text, /^[ \t]*#[ \t]*include[ \t]*"[^"]+"/)) {
          spelled = substr(text, RSTART, RLENGTH)
          sub(/^[^"]*"/, "", spelled)
          sub(/"$/, "", spelled)
          if (norm(spelled ~ /^\// ? spelled : dir "/" spelled) == p) { line = n "\t" spelled; break }
        }
      }
      close(file)
      return line == "" ? "?\t?" : line
    }
    /^\.+ / {
      depth = index($0, " ") - 1
      read_ = norm(substr($0, depth + 2))
      seen[depth] = read_
      across = under(read_, trees, n_trees) && !under(read_, allowed_dirs, n_allowed)
      inside[depth] = inside[depth - 1] || across
      if (across && !inside[depth - 1]) {
        includer = depth == 1 ? main : seen[depth - 1]
        printf "%s\t%s\t%s\t%s\n", target, includer, where(includer, read_), read_
      }
    }' "$work/out/$id.err"
}
export -f reads_across
export work src bin

# Every compile of the build, and each target's own source folders.
commands=$bin/compile_commands.json
if [ ! -s "$commands" ]; then
  fail "no $commands: the build writes it (CMAKE_EXPORT_COMPILE_COMMANDS)"
  exit 1
fi
sed 's/\\\(["\\]\)/\1/g' "$commands" | awk '
  /^  "directory": "/ { sub(/^  "directory": "/, ""); sub(/",?$/, ""); folder = $0 }
  /^  "command": "/ { sub(/^  "command": "/, ""); sub(/",?$/, ""); command = $0 }
  /^  "file": "/ { sub(/^  "file": "/, ""); sub(/",?$/, ""); file = $0 }
  /^}/ {
    target = command
    if (!sub(/.* -o ([^ ]*\/)?CMakeFiles\//, "", target) || !sub(/\.dir\/.*/, "", target)) target = "?"
    printf "%s\t%s\t%s\t%s\n", target, folder, file, command
  }' >"$work/compiles"
while IFS=$'\t' read -r target _ file _; do
  echo "${file%/*}" >>"$work/folders/$target"
done <"$work/compiles"
for f in "$work"/folders/*; do sort -u -o "$f" "$f"; done
if [ ! -s "$work/compiles" ] || grep -q '^?' "$work/compiles"; then
  fail "cannot read the targets' compiles from $commands"
  exit 1
fi

# Each layer: a relative include across a door, read from its own folder
# with the flags of one of its compiles, builds and is found.
for case in "$@"; do
  IFS='|' read -r target _ _ _ from try <<<"$case"
  [ -n "$from" ] || continue
  command=$(awk -F '\t' -v target="$target" '$1 == target { print $4; exit }' "$work/compiles")
  if [ -z "$command" ]; then
    fail "$target has no compile to try $try with"
    continue
  fi
  found=$(reads_across "$(printf '%s\t%s\t-\t%s' "$target" "$from" "$command")" "#include \"$try\"")
  expected=$(printf '%s\t<stdin>\t1\t%s\t%s' "$target" "$try" "$(realpath -s -m "$from/$try")")
  if [ "$found" = "$expected" ]; then
    echo "ok: $target, #include \"$try\" in ${from#"$src"/}/ builds and is found across a door"
  else
    fail "$target, #include \"$try\" in ${from#"$src"/}/: not found across a door ($(tr '\t\n' '  ' <<<"$found"))"
  fi
done

# Every compile of the build, four at a time.
xargs -d '\n' -n 1 -P 4 bash -c 'reads_across "$1"' _ <"$work/compiles" >"$work/across"
while IFS=$'\t' read -r target includer line include read_; do
  if [ "$target" = "!" ]; then
    fail "$includer cannot preprocess ${line#"$src"/}: $include"
  else
    [ "$line" = "?" ] && spelled= || spelled=":$line #include \"$include\""
    fail "$target: ${includer#"$src"/}$spelled reads ${read_#"$src"/}, which lies across its doors"
  fi
done <"$work/across"
[ -s "$work/across" ] || echo "ok: the $(wc -l <"$work/compiles") compiles of the build read nothing across a door"

for case in "$@"; do
  IFS='|' read -r target folders inside across _ <<<"$case"
  if compiles "$folders" "$inside"; then
    echo "ok: $target sees $inside"
  else
    fail "$target cannot include $inside: $(head -3 "$work/err")"
  fi
  [ -n "$across" ] || continue
  if compiles "$folders" "$across"; then
    fail "$target includes $across across a door"
  elif grep -qF -e "$across: No such file" -e "'$across' file not found" "$work/err"; then  # GCC, clang
    echo "ok: $target does not see $across"
  else
    fail "$target, $across: $(head -3 "$work/err")"
  fi
done
[ $failures = 0 ] || exit 1
echo "all doors hold"
