#!/usr/bin/env bash
# Synthesises the eight thunder clips Thunder1.ogg .. Thunder8.ogg into a
# folder: brown noise shaped into a rumble, each a little different in
# length, colour and roll. A missing or failing sox only warns: the game
# runs without clips (it sounds tones instead).
#
# The clips sound together: the storm starts three of them 0.1 s apart, a
# shot bomb two of them 0.05 s apart, and tones click over them. The
# headroom keeps every such mix below -1 dBFS, start times a little off
# included (tests/test_clips.cpp mixes the clips and checks).
#   tools/make_thunder.sh OUT_DIR
set -u
out=${1:?usage: make_thunder.sh OUT_DIR}
mkdir -p "$out" || exit 0

if ! command -v sox >/dev/null 2>&1; then
  echo "warning: sox not found; the thunder clips are not generated" >&2
  exit 0
fi

headroom_db=11
# number  seconds  low-pass Hz  roll Hz  roll depth %  level dB (before the headroom)
rumbles=(
  "1 2.6 420 3.1 55 -2"
  "2 3.4 300 2.3 45 -3"
  "3 4.1 260 1.7 60 -3"
  "4 3.0 500 3.7 40 -2"
  "5 4.8 230 1.3 50 -4"
  "6 3.8 360 2.7 65 -1"
  "7 2.2 620 4.3 35 -1"
  "8 4.5 280 1.9 55 -2"
)
failed=0
for rumble in "${rumbles[@]}"; do
  read -r n len cut roll depth level <<<"$rumble"
  target="$out/Thunder$n.ogg"
  tmp="$out/.Thunder$n.tmp.ogg"
  # Brown noise with some pink for grit, low-passed into a rumble; a fast
  # attack and a long decay; the tremolo makes it roll. The high-pass takes
  # out what lies below hearing, the offset from zero with it: it would only
  # use up headroom.
  if sox -R -n -r 44100 -c 2 -C 3 "$tmp" \
      synth "$len" brownnoise synth "$len" pinknoise mix \
      lowpass "$cut" lowpass "$((cut * 2))" tremolo "$roll" "$depth" \
      fade q 0.03 "$len" "$(awk -v l="$len" 'BEGIN { print l * 0.8 }')" \
      highpass 20 \
      norm "$((level - headroom_db))" 2>/dev/null; then
    mv -f "$tmp" "$target"
  else
    rm -f "$tmp"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "warning: sox could not write Ogg Vorbis (libsox-fmt-vorbis missing?); some thunder clips are missing" >&2
fi
exit 0
