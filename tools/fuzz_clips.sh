#!/usr/bin/env bash
# Fuzzes the clip decoder with libFuzzer under AddressSanitizer.
#   tools/fuzz_clips.sh [SECONDS]     build, fuzz, then merge new finds into
#                                     the committed corpus tests/fuzz/corpus
# Crashes are written to build-fuzz/ as crash-*; replay one with
#   build-fuzz/fuzz_clip build-fuzz/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/work"

inc="-I. $(pkg-config --cflags stb libmpg123 speexdsp)"
clang -g -O1 -fsanitize=fuzzer-no-link,address $inc -c tests/fuzz/stb_vorbis_impl.c -o "$out/stb_vorbis.o"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined $inc \
  tests/fuzz/fuzz_clip.cpp console/sound/clip_decode.cpp "$out/stb_vorbis.o" \
  $(pkg-config --libs libmpg123 speexdsp) -lm -o "$out/fuzz_clip"

corpus=tests/fuzz/corpus
# Leaks end the run like any other fault.
export ASAN_OPTIONS=detect_leaks=1
"$out/fuzz_clip" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
  -artifact_prefix="$out/" -print_final_stats=1 "$out/work" "$corpus"
# Keep the committed corpus small: only inputs that add coverage.
mkdir -p "$out/merged"
rm -f "$out/merged"/*
"$out/fuzz_clip" -merge=1 -max_len=8192 "$out/merged" "$corpus" "$out/work" >/dev/null 2>&1
echo "merged corpus: $(ls "$out/merged" | wc -l) files in $out/merged (copy into $corpus to keep)"
