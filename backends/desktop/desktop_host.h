// The real host of the console layer: the wall and monotonic clocks, precise
// waits, the window's caption, position and error dialog, the frames and the
// sound device, and the end of the process.
#pragma once

#include <condition_variable>
#include <mutex>

#include "backends/desktop/audio_openal.h"
#include "backends/desktop/window.h"
#include "console/host.h"
#include "console/host/frame_pump.h"
#include "console/host/game_priority.h"

namespace con::desk {

class DesktopHost : public Host {
 public:
  DesktopHost() : pump_(frames_), window_(frames_) {}

  double LocalSecondsOfDay() override;
  std::tm LocalDate() override;
  double Monotonic() override;
  void SleepUntil(double deadline) override;
  void PaceUntil(double deadline) override;
  bool IdleUntil(double deadline, uint64_t keysSeen) override;
  void KeysChanged() override;
  void SetCaption(const Str& text) override;
  void CenterWindow() override;
  bool ReportError(int code, const char* message) override;
  [[noreturn]] void EndProgram() override;
  void ShowFrame(FrameSource frame, bool handOver) override;
  void ResumeAutoFrames() override;
  void WaitFrameBuilderIdle() override;
  void ScreenTouched() override;
  AudioOutput& Audio() override { return audio_; }

  // Opens the sound device and starts the frame thread; both use the
  // machine, so the host is installed first.
  void Open();

  FrameStore& Frames() { return frames_; }
  FramePump& Pump() { return pump_; }
  DesktopWindow& Window() { return window_; }

  // Closes the machine (files, sound device) and ends the process with
  // `status`; from any thread, once: a later caller, or one that comes while
  // the process ends another way, waits for that end.
  [[noreturn]] static void Shutdown(int status = 0);

 private:
  FrameStore frames_;
  FramePump pump_;
  DesktopWindow window_;
  OpenAlAudio audio_;
  // The game thread's, raised while it sleeps between ticks.
  GamePriority priority_;
  std::mutex idleMutex_;
  std::condition_variable idleCv_;
};

}  // namespace con::desk
