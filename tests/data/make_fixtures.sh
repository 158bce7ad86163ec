#!/usr/bin/env bash
# Writes the small sound files the clip tests decode. Left channel 440 Hz,
# right 660 Hz (mono: 440 Hz), half scale, one second, so a test can check
# length, rate, level and channel order. Without sox the tests skip.
#   tests/data/make_fixtures.sh OUT_DIR
set -u
out=${1:?usage: make_fixtures.sh OUT_DIR}
mkdir -p "$out" || exit 0
command -v sox >/dev/null 2>&1 || { echo "warning: sox not found; clip fixtures skipped" >&2; exit 0; }

make() {  # name rate channels [format options...]
  local name=$1 rate=$2 channels=$3
  shift 3
  local tones=(sine 440)
  [ "$channels" -eq 2 ] && tones=(sine 440 sine 660)
  sox -R -n "$@" -r "$rate" -c "$channels" "$out/.$name" synth 1 "${tones[@]}" gain -6 2>/dev/null &&
    mv -f "$out/.$name" "$out/$name" || { rm -f "$out/.$name"; echo "warning: could not write $name" >&2; }
}
make ogg_22050_stereo.ogg 22050 2
make ogg_44100_mono.ogg 44100 1
make wav_u8_11025_mono.wav 11025 1 -e unsigned-integer -b 8
make wav_s16_22050_stereo.wav 22050 2 -e signed-integer -b 16
make wav_s16_44100_mono.wav 44100 1 -e signed-integer -b 16
make wav_s24_48000_stereo.wav 48000 2 -e signed-integer -b 24
make wav_s32_44100_mono.wav 44100 1 -e signed-integer -b 32
make wav_f32_32000_stereo.wav 32000 2 -e floating-point -b 32
make mp3_22050_stereo.mp3 22050 2 -C 128
make mp3_44100_mono.mp3 44100 1 -C 128
exit 0
