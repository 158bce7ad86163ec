// The tone generator: a queue of square-wave tones and rests, pulled
// sample-exactly by the audio output, and the three ways the game feeds it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "console/clock.h"
#include "console/host.h"
#include "console/sound/tones.h"
#include "platform/console.h"

namespace con {
namespace {

constexpr int16_t kAmplitude = 9830;  // about 30 % of full scale
// Tones above this are inaudible and would only alias.
constexpr double kHighestAudible = 20000.0;
// Short tones beyond this much queued sound are dropped, never waited for.
constexpr int64_t kQueueCap = 2 * kSampleRate;
// A long tone waits until no more than about one tick is left to play.
constexpr double kLongTicks = 4.8;
constexpr int64_t kWaitTarget = int64_t(kSampleRate / kTicksPerSecond);

int64_t TicksToFrames(double ticks) { return std::llround(ticks / kTicksPerSecond * kSampleRate); }

// Queues a run of segments as one unit. A short unit is dropped when the
// queue is already full; a long one always goes in (its caller waits).
void Enqueue(std::initializer_list<ToneSegment> unit, bool dropWhenFull) {
  NoteAct();
  ToneQueue& q = Tones();
  AudioOutput& output = H().Audio();
  {
    std::lock_guard<std::mutex> guard(q.mutex);
    int64_t total = 0;
    for (const ToneSegment& s : unit) total += s.frames;
    if (total <= 0) return;
    if (dropWhenFull && q.queued + total > kQueueCap) return;
    for (const ToneSegment& s : unit) {
      if (s.frames <= 0) continue;
      output.ToneQueued(s.frequency, s.frames, q.queued);
      q.segments.push_back(s);
      q.queued += s.frames;
    }
  }
  output.WakeForTones();
}

// Tone still to be heard: queued here, or taken by the output and not yet
// played.
int64_t ToneAhead() { return QueuedToneFrames() + H().Audio().TonesHeld(); }

// Blocks until the sound still to be heard is down to about one tick. Gives
// up when the output stops pulling, so a dead audio device cannot hang the
// game.
void WaitForQueue() {
  Host& host = H();
  double start = host.Monotonic();
  double limit = start + double(ToneAhead()) / kSampleRate + 1.0;
  for (;;) {
    int64_t left = ToneAhead();
    if (left <= kWaitTarget) return;
    double now = host.Monotonic();
    if (now > limit) return;
    double step = std::clamp(double(left - kWaitTarget) / kSampleRate, 0.001, 0.010);
    host.SleepUntil(now + step);
  }
}

// Takes up to `frames` frames off the queue, writing them when `out` is set.
void Pull(int16_t* out, int64_t frames) {
  ToneQueue& q = Tones();
  std::lock_guard<std::mutex> guard(q.mutex);
  while (frames > 0) {
    if (q.segments.empty()) {
      if (out) std::fill_n(out, frames * 2, int16_t(0));
      return;
    }
    ToneSegment& s = q.segments.front();
    if (!s.started) {
      s.started = true;
      q.phase = 0;  // every tone starts on a rising edge
    }
    int64_t n = std::min(frames, s.frames);
    bool audible = s.frequency > 0 && s.frequency <= kHighestAudible;
    double step = s.frequency / kSampleRate;
    if (out) {
      for (int64_t i = 0; i < n; ++i) {
        int16_t v = 0;
        if (audible) {
          v = q.phase < 0.5 ? kAmplitude : int16_t(-kAmplitude);
          q.phase += step;
          if (q.phase >= 1.0) q.phase -= std::floor(q.phase);
        }
        out[2 * i] = v;
        out[2 * i + 1] = v;
      }
      out += 2 * n;
    } else if (audible) {
      q.phase = std::fmod(q.phase + step * double(n), 1.0);
    }
    s.frames -= n;
    q.queued -= n;
    frames -= n;
    if (s.frames == 0) q.segments.pop_front();
  }
}

bool ValidFrequency(double f) { return f == 0 || (f >= 37 && f <= 32767); }

// Reads the digits at `i`; false when there are none.
bool ReadNumber(const Str& text, size_t& i, int& value) {
  size_t begin = i;
  int64_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), 1000000);
    ++i;
  }
  value = int(v);
  return i > begin;
}

}  // namespace

void SkipTones(int64_t frames) { Pull(nullptr, frames); }

void RenderTones(int16_t* stereo, int frames) { Pull(stereo, frames); }

int64_t QueuedToneFrames() {
  ToneQueue& q = Tones();
  std::lock_guard<std::mutex> guard(q.mutex);
  return q.queued;
}

}  // namespace con

void PlayTone(double frequency, double ticks) {
  if (!con::ValidFrequency(frequency) || !(ticks >= 0 && ticks <= 65535)) {
    RaiseError(5);
    return;
  }
  bool isLong = ticks >= con::kLongTicks;
  con::Enqueue({{frequency, con::TicksToFrames(ticks), false}}, !isLong);
  if (isLong) con::WaitForQueue();
}

void PlayBeep() {
  con::Host& host = con::H();
  double start = host.Monotonic();
  con::Enqueue({{783.99, int64_t(0.2 * con::kSampleRate), false}}, false);
  host.SleepUntil(start + 0.25);
}

void PlayMusic(const Str& music) {
  // L n: note length 1/n of a whole note (2 s); N n: note n (0 rests,
  // 33 is 440 Hz). Each note sounds 7/8 of its length, the rest is silence,
  // so repeated notes stay apart.
  int length = 4;
  size_t i = 0;
  while (i < music.size()) {
    char command = char(std::toupper(uint8_t(music[i++])));
    if (command == ' ') continue;
    int value = 0;
    if (command == 'L') {
      if (!con::ReadNumber(music, i, value) || value < 1 || value > 64) {
        RaiseError(5);
        return;
      }
      length = value;
    } else if (command == 'N') {
      if (!con::ReadNumber(music, i, value) || value > 84) {
        RaiseError(5);
        return;
      }
      double seconds = 2.0 / length;
      int64_t total = std::llround(seconds * con::kSampleRate);
      bool isLong = seconds * con::kTicksPerSecond >= con::kLongTicks;
      if (value == 0) {
        con::Enqueue({{0, total, false}}, !isLong);
      } else {
        double frequency = 440.0 * std::pow(2.0, (value - 33) / 12.0);
        int64_t on = total * 7 / 8;
        con::Enqueue({{frequency, on, false}, {0, total - on, false}}, !isLong);
      }
      if (isLong) con::WaitForQueue();
    } else {
      RaiseError(5);
      return;
    }
  }
}
