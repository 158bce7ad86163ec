// The real host of the console layer: the real-time host of console/host/
// with the window's caption, position and error dialog, and the sound
// device.
#pragma once

#include "backends/desktop/audio_openal.h"
#include "backends/desktop/window.h"
#include "console/host/real_time_host.h"
#include "console/host/silent_audio.h"

namespace con::desk {

class DesktopHost : public RealTimeHost {
 public:
  DesktopHost() : window_(Frames()) {}

  void SetCaption(const Str& text) override;
  void CenterWindow() override;
  bool ReportError(int code, const char* message) override;
  [[noreturn]] void EndProgram() override;
  AudioOutput& Audio() override { return *output_; }

  // Opens the sound device (the silent output without one) and starts the
  // frame thread; both use the machine, so the host is installed first.
  void Open();

  DesktopWindow& Window() { return window_; }

 private:
  DesktopWindow window_;
  OpenAlAudio audio_;
  SilentAudio silence_;
  // Chosen once at Open, before the game thread starts.
  AudioOutput* output_ = &audio_;
};

}  // namespace con::desk
