// Sound for a back end that has no device, or none that opened: the tone
// stream is taken at its real-time rate and dropped (SkipTones), so that a
// long tone's wait lasts as long as its sound would; clips are not played.
// It needs nothing but the real clock: a back end without sound returns one
// from Host::Audio and starts it once the host is installed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "console/host.h"

namespace con {

class SilentAudio : public AudioOutput {
 public:
  // How often its thread takes what is due while tone is queued.
  static constexpr double kPoll = 0.008;

  SilentAudio() = default;
  ~SilentAudio() override;
  SilentAudio(const SilentAudio&) = delete;
  SilentAudio& operator=(const SilentAudio&) = delete;

  // Starts its thread ("kd-audio"), which sleeps while nothing is queued.
  // Once; safe to call again.
  void Start();
  void StartClip(int32_t /*handle*/, std::shared_ptr<const ClipData> /*clip*/) override {}
  // Stops the thread. Any thread, twice too.
  void Close() override;
  void WakeForTones() override;

  // One turn of the thread at MonotonicNow() time `now`: takes the frames
  // of the stream due since the turn before (none at the first turn after
  // the stream was empty: that time passed without a tone to take). True
  // while tone is still queued. The thread's alone once it has started;
  // before, a test may turn it by hand.
  bool Turn(double now);

 private:
  void Run();

  bool flowing_ = false;  // the last turn left tone queued
  double origin_ = 0;     // when the stream began to flow
  int64_t taken_ = 0;     // frames taken since then

  std::mutex mutex_;
  std::condition_variable wake_;
  bool queued_ = false;  // WakeForTones since the thread last looked
  bool stop_ = false;
  std::thread thread_;
  std::mutex closeMutex_;
};

}  // namespace con
