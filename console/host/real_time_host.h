// The host of a back end that runs in real time, to build on: the wall and
// monotonic clocks, the game thread's waits (precise, paced and idle, each
// at the priority of game_priority.h), and its frames through a frame
// thread (frame_pump.h) into a FrameStore, from which the back end shows
// the latest. The back end adds its caption, its window's place, its error
// dialog, its end and its sound.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "console/host.h"
#include "console/host/frame_pump.h"
#include "console/host/game_priority.h"

namespace con {

class RealTimeHost : public Host {
 public:
  RealTimeHost() : pump_(frames_) {}

  double LocalSecondsOfDay() override;
  std::tm LocalDate() override;
  double Monotonic() override;
  void SleepUntil(double deadline) override;
  void PaceUntil(double deadline) override;
  bool IdleUntil(double deadline, uint64_t keysSeen) override;
  void KeysChanged() override;
  void ShowFrame(FrameSource frame, bool handOver) override;
  void ResumeAutoFrames() override;
  void WaitFrameBuilderIdle() override;
  void ScreenTouched() override;
  // Waits for another program's lock by looking again every kLockPoll;
  // after kLockSayAfter it says once on stderr that the game waits, naming
  // the file. An end through EndProgramOnce (program.h) cuts it short
  // within a look, saying so when the save's new entry is lost.
  int LockFile(int fd, const Str& name, bool saving) override;
  static constexpr double kLockPoll = 0.010;
  static constexpr double kLockSayAfter = 1.0;

  // Starts the frame thread; it takes frames of the machine, so the host is
  // installed first.
  void StartFrames() { pump_.Start(); }
  // The latest frame (FrameStore::Latest) and its listener, for the thread
  // that shows it.
  FrameStore& Frames() { return frames_; }
  FramePump& Pump() { return pump_; }

 private:
  FrameStore frames_;
  FramePump pump_;
  GamePriority priority_;
  std::mutex idleMutex_;
  std::condition_variable idleCv_;
};

}  // namespace con
