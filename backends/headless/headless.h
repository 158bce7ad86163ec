// The headless machine: the same console layer on a virtual clock, for tests.
//
// A session installs itself as the machine's host. Routines run on the
// calling thread; the virtual clock moves a small fixed step at every clock
// reading and by their length at every wait. Key presses, releases and typed
// keys are scripted at virtual times; tones and clip starts are recorded;
// frames are built on request. EndProgram ends Run(), not the process. What
// the machine holds, tests read through an inspector of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/host.h"
#include "console/host/text_view.h"

namespace con {

struct ToneEvent {
  double start;      // virtual seconds since the session began
  double frequency;  // 0: a rest
  int64_t frames;    // length in 44100 Hz sample frames
  double queued;     // when the game queued it
};

struct ClipEvent {
  double time;
  int32_t handle;
};

struct ErrorEvent {
  double time;
  int code;
};

// A wait of an idle game (Host::IdleUntil), in virtual seconds.
struct IdleEvent {
  double start, end;
  double deadline;  // the tick's edge it was to wait for
};

struct HeadlessOptions {
  double startSecondsOfDay = 12 * 3600.0;  // local time of day at the start
  int year = 2026, month = 10, day = 31;   // the local date
  double readStep = 0.0005;                // virtual seconds per clock reading
  bool recordAudio = false;                // keep the rendered tone PCM
  // An idle game waits as on the desktop: the clock moves on to the tick's
  // edge, or to the scripted key that changes what the game sees. Off, the
  // game polls on (the clock moves only by readings and waits).
  bool idle = false;
};

class HeadlessSession {
 public:
  explicit HeadlessSession(HeadlessOptions options = {});
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // Runs a routine; true when it ended through EndProgram.
  bool Run(const std::function<void()>& routine);

  // Virtual time: seconds since the session began.
  double Now() const;
  // Local seconds since midnight now (unrounded).
  double TimeOfDay() const;
  void Advance(double seconds);  // moves the clock on (outside routines)

  // Scripted input at virtual times (applied when the clock reaches them).
  void Press(ModKey key, double at);
  void Release(ModKey key, double at);
  void Type(const Str& key, double at);
  // Called whenever the virtual clock has moved; may read the screen and
  // script input.
  void OnAdvance(std::function<void(double now)> hook);

  // Recorded output.
  const std::vector<ToneEvent>& Tones() const;
  const std::vector<ClipEvent>& Clips() const;
  const std::vector<ErrorEvent>& Errors() const;
  const std::vector<IdleEvent>& Idles() const;  // with HeadlessOptions::idle
  const std::vector<int16_t>& AudioPcm() const;  // when recordAudio
  const std::vector<Str>& Captions() const;
  int CenterCalls() const;
  // Frames shown by ShowFrame (and the hand-over). Every one is counted,
  // numbered from 0 in order; only the last KeepFrames of them are kept, and
  // a kept frame is built into pixels when it is first read. A test that
  // must see every frame reads each one from OnFrameShown.
  size_t FramesShown() const;
  // How many of the latest frames stay readable (at least 1; 1 at the start).
  void KeepFrames(size_t count);
  // A kept frame by its number; std::out_of_range for one not kept. The
  // pixels stay valid until that frame leaves the kept ones.
  const std::vector<uint32_t>& ShownFrame(size_t number);
  // The last frame shown; std::out_of_range before the first.
  const std::vector<uint32_t>& LastFrame();
  // Called with the number of each frame right after it is shown.
  void OnFrameShown(std::function<void(size_t number)> watcher);

  // The session in use (there is one at a time).
  static HeadlessSession& Current();

  // A frame of what is visible now (consumes placed overlay copies).
  std::vector<uint32_t> Frame();
  // The same as text (none for a pixel screen).
  std::optional<FrameText> Text();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace con
