// Tones: the square-wave tones, rests and tunes of PlayTone, PlayBeep and
// PlayMusic, synthesised for the audio output (clips are clip_table.h).
// This is their part of the machine: the queue that the game feeds and the
// output pulls on its own thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace con {

struct ToneSegment {
  double frequency;  // 0: silence
  int64_t frames;    // frames left to play
  bool started;
};

struct ToneQueue {
  std::mutex mutex;  // the game thread queues, the output pulls
  std::deque<ToneSegment> segments;
  int64_t queued = 0;  // frames left in all segments
  double phase = 0;    // position within the current square-wave cycle, 0..1
};

// The tone queue of the machine that is on (machine.cpp).
ToneQueue& Tones();

}  // namespace con
