#!/usr/bin/env bash
# Fuzzes the high-score file with libFuzzer under AddressSanitizer: any bytes
# as the file, read, ranked and saved (the table and the initials entry are
# left out). Each save flushes to the disk; the scratch folder is on
# /dev/shm (a memory file system, where a flush costs nothing) unless
# FUZZ_TMPDIR names another folder, since on a disk the flushes alone hold
# the run to some hundreds of inputs a second.
#   tools/fuzz_scores.sh [SECONDS]     build, fuzz, then merge new finds into
#                                      build-fuzz-scores/merged
# Crashes are written to build-fuzz-scores/ as crash-*; replay one with
#   build-fuzz-scores/fuzz_scores build-fuzz-scores/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=$PWD/build-fuzz-scores  # absolute: the target works in a scratch folder
flags="-g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined"

# The layer and the game, instrumented for coverage and sanitised.
cmake -S . -B "$out/libs" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags -fsanitize=fuzzer-no-link" \
  -DKRELLDROP_DESKTOP=OFF -DKRELLDROP_TESTS=OFF -DKRELLDROP_BENCH=OFF >/dev/null
cmake --build "$out/libs" -j4 --target game backend_headless console
clang++ -std=c++20 $flags -fsanitize=fuzzer -I. tests/fuzz/fuzz_scores.cpp \
  "$out/libs/libgame.a" "$out/libs/libbackend_headless.a" "$out/libs/libconsole.a" \
  $(pkg-config --libs freetype2 speexdsp libmpg123 stb) -lpthread -lm -o "$out/fuzz_scores"

scratch=${FUZZ_TMPDIR:-/dev/shm}
[ -d "$scratch" ] && [ -w "$scratch" ] && export TMPDIR=$scratch

corpus=$PWD/tests/fuzz/corpus_scores
mkdir -p "$out/work"
"$out/fuzz_scores" -max_total_time="$seconds" -max_len=512 -rss_limit_mb=4096 -timeout=20 \
  -artifact_prefix="$out/" -print_final_stats=1 "$out/work" "$corpus"
# Keep the committed corpus small: only inputs that add coverage.
mkdir -p "$out/merged"
rm -f "$out/merged"/*
"$out/fuzz_scores" -merge=1 -max_len=512 "$out/merged" "$corpus" "$out/work" >/dev/null 2>&1
echo "merged corpus: $(ls "$out/merged" | wc -l) files in $out/merged (copy into $corpus to keep)"
