#include "console/host/silent_audio.h"

#include "console/host/precise_clock.h"

namespace con {

SilentAudio::~SilentAudio() { Close(); }

void SilentAudio::Start() {
  std::lock_guard closing(closeMutex_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void SilentAudio::Close() {
  // Two threads may end the program at once: one joins the thread.
  std::lock_guard closing(closeMutex_);
  {
    std::lock_guard g(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void SilentAudio::WakeForTones() {
  {
    std::lock_guard g(mutex_);
    queued_ = true;
  }
  wake_.notify_one();
}

bool SilentAudio::Turn(double now) {
  if (!flowing_) {
    origin_ = now;
    taken_ = 0;
  }
  // Counted from the origin, so that rounding never adds up.
  const auto due = int64_t((now - origin_) * kSampleRate);
  if (due > taken_) {
    SkipTones(due - taken_);
    taken_ = due;
  }
  flowing_ = QueuedToneFrames() > 0;
  return flowing_;
}

void SilentAudio::Run() {
  NameThread("kd-audio");
  for (;;) {
    if (Turn(MonotonicNow())) {
      SleepUntilCoarse(MonotonicNow() + kPoll);
      std::lock_guard g(mutex_);
      if (stop_) return;
      continue;
    }
    // Nothing queued: sleep until a tone is.
    std::unique_lock lk(mutex_);
    wake_.wait(lk, [this] { return queued_ || stop_; });
    if (stop_) return;
    queued_ = false;
  }
}

}  // namespace con
