// Sound clips: whole files decoded in memory to the mixer's format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/host.h"

namespace con {

// Nothing longer is kept: a clip is a short effect, not an album.
constexpr int64_t kMaxClipSeconds = 600;
// Larger files are refused before they are read. A clip is a short effect:
// this is over three minutes even of CD-quality WAVE.
constexpr size_t kMaxClipFileBytes = size_t(32) << 20;

enum class ClipKind { Unknown, Vorbis, Wave, Mp3 };

// Tells the kind of a sound file by its first bytes.
ClipKind SniffClip(const uint8_t* data, size_t size);

// Decodes a whole sound file (Ogg Vorbis, RIFF WAVE or MP3, told by content)
// to interleaved 16-bit stereo at kSampleRate. False, with `out` empty, for
// anything that does not decode to at least one frame.
bool DecodeClip(const uint8_t* data, size_t size, ClipData& out);

}  // namespace con
