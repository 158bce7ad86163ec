// Sound through OpenAL Soft: one streaming source fed with the tone stream
// from an audio thread, and one source per clip handle beside it. Without a
// device the tone stream is still consumed at the real-time rate, silently,
// so the waits of the tone operations keep their length.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "console/host.h"

namespace con::desk {

class OpenAlAudio : public AudioOutput {
 public:
  // Frames per streaming buffer; four are queued, about 23 ms in all.
  static constexpr int kBufferFrames = 256;
  static constexpr int kBuffers = 4;

  OpenAlAudio() = default;
  ~OpenAlAudio() override;
  OpenAlAudio(const OpenAlAudio&) = delete;
  OpenAlAudio& operator=(const OpenAlAudio&) = delete;

  // Opens the default device and starts the audio thread (silent without a
  // device). Returns true when a device was opened.
  bool Open();
  void StartClip(int32_t handle, std::shared_ptr<const ClipData> clip) override;
  // Stops the audio thread and closes the device. Safe to call twice.
  void Close() override;
  void WakeForTones() override;
  bool Silent() const { return silent_; }

 private:
  struct ClipVoice {
    unsigned buffer = 0, source = 0;
    std::shared_ptr<const ClipData> clip;
  };
  void StreamLoop();
  void SilentLoop();
  // Sleeps for `seconds` or until a tone is queued.
  void IdleWait(double seconds);

  std::mutex mutex_;  // the AL objects and the clip voices
  void* device_ = nullptr;
  void* context_ = nullptr;
  unsigned streamSource_ = 0;
  unsigned streamBuffers_[kBuffers] = {};
  std::map<int32_t, ClipVoice> voices_;
  bool silent_ = false;
  bool open_ = false;
  std::atomic<bool> stop_{false};
  std::mutex wakeMutex_;
  std::condition_variable wakeCv_;
  bool tonesQueued_ = false;
  std::thread thread_;
  std::mutex closeMutex_;
};

}  // namespace con::desk
