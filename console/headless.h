// The headless machine: the same console layer on a virtual clock, for tests.
//
// A session installs itself as the machine's host. Routines run on the
// calling thread; the virtual clock moves a small fixed step at every clock
// reading and by their length at every wait. Key presses, releases and typed
// keys are scripted at virtual times; tones and clip starts are recorded;
// frames are built on request. EndProgram ends Run(), not the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/display/frame.h"
#include "console/host.h"
#include "console/pixel/image.h"

namespace con {

struct ToneEvent {
  double start;      // virtual seconds since the session began
  double frequency;  // 0: a rest
  int64_t frames;    // length in 44100 Hz sample frames
};

struct ClipEvent {
  double time;
  int32_t handle;
};

struct ErrorEvent {
  double time;
  int code;
};

struct HeadlessOptions {
  double startSecondsOfDay = 12 * 3600.0;  // local time of day at the start
  int year = 2026, month = 10, day = 31;   // the local date
  double readStep = 0.0005;                // virtual seconds per clock reading
  bool recordAudio = false;                // keep the rendered tone PCM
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

  // Reading the machine.
  int Char(int page, int row, int column) const;
  int Attr(int page, int row, int column) const;
  Str RowText(int page, int row) const;  // the 80 characters of a row
  const TextPage& Page(int page) const;
  // A frame of what is visible now (consumes placed overlay copies).
  std::vector<uint32_t> Frame();

  // The machine's state that no operation reads back, for tests to look at
  // and, where a test sets a case up by hand, to change.
  TextPage& Page(int page);
  int ActivePage() const;
  int VisiblePage() const;
  int32_t Screen() const;       // the screen shown: 0 the text screen, else an image
  int32_t Destination() const;  // where drawing goes: 0 the active page, else an image
  ImagesByHandle& Images();
  // The overlay copies placed for the next frame, in the order placed.
  std::vector<std::shared_ptr<const Image>>& PlacedCopies();
  uint32_t RandomState() const;  // the generator's 24 bits
  size_t QueuedKeys() const;     // typed keys not read yet
  int Segment() const;           // SetSegment's segment, -1 the default
  double FrameMark() const;      // LimitFrameRate's last slot, < 0 before its first call

 private:
  struct Impl;
  Impl* impl_;
};

// Holds the machine busy while it lives, as a game thread in the middle of
// an operation does: a frame thread must neither wait for it nor stall the
// game (tests of a back end's frame thread).
class MachineBusy {
 public:
  MachineBusy();
  ~MachineBusy();
  MachineBusy(const MachineBusy&) = delete;
  MachineBusy& operator=(const MachineBusy&) = delete;

 private:
  std::recursive_mutex* lock_;
};

// Writes a 640 x 400 RGBA frame as PNG.
bool WritePng(const std::string& path, const std::vector<uint32_t>& frame,
              int width = kFrameWidth, int height = kFrameHeight);
bool ReadPng(const std::string& path, std::vector<uint32_t>& frame, int& width, int& height);

}  // namespace con
