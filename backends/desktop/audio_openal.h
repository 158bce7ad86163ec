// Sound through OpenAL Soft: one streaming source fed with the tone stream
// and one source per clip handle beside it, all driven from an audio thread
// that opens the device and owns every OpenAL object until Close. While nothing has
// sounded for a second the device is paused (its mixer stops), and it is
// resumed before the next tone or clip. Without a device it plays nothing:
// the host takes the kit's silent output in its place.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console/host.h"

namespace con::desk {

class OpenAlAudio : public AudioOutput {
 public:
  // Frames per streaming buffer (5.8 ms).
  static constexpr int kBufferFrames = 256;
  // The tone the stream keeps queued ahead of what is heard (0.25 s), and
  // the most it grows to when it has run dry all the same (1 s).
  static constexpr int kStartAhead = kSampleRate / 4;
  static constexpr int kMostAhead = kSampleRate;
  // Silence this long pauses the device.
  static constexpr double kPauseAfter = 1.0;
  // The real-time level of the audio thread and OpenAL's mixer: above the
  // frame, window and game threads (level 1).
  static constexpr int kSoundPriority = 2;

  OpenAlAudio() = default;
  ~OpenAlAudio() override;
  OpenAlAudio(const OpenAlAudio&) = delete;
  OpenAlAudio& operator=(const OpenAlAudio&) = delete;

  // Starts the audio thread, which opens the default device and ends at
  // once without one. Returns true when a device was opened.
  bool Open();
  // Posted to the audio thread, which starts the clip at once.
  void StartClip(int32_t handle, std::shared_ptr<const ClipData> clip) override;
  // Stops the audio thread and closes the device. Safe to call twice.
  void Close() override;
  void WakeForTones() override;
  int64_t TonesHeld() const override { return held_.load(); }

  // What the stream has met (benchmarks, tests): the times its source ran
  // dry while the tone stream still had sound for it, the frames it now
  // keeps queued ahead, whether the device is paused, and the latency the
  // device reports (seconds; 0 when it reports none).
  int Underruns() const { return underruns_.load(); }
  int AheadFrames() const { return ahead_.load(); }
  bool Paused() const { return paused_.load(); }
  double DeviceLatency() const { return deviceLatency_.load(); }

 private:
  struct ClipVoice {
    unsigned buffer = 0, source = 0;
    std::shared_ptr<const ClipData> clip;
  };
  using ClipStart = std::pair<int32_t, std::shared_ptr<const ClipData>>;
  // On the audio thread: opens the device and its sources; false without one.
  bool OpenDevice();
  void StreamLoop();
  // The audio thread's parts.
  void PlayClip(const ClipStart& start);
  // Tops the stream up; true while it still has sound queued.
  bool Stream();
  void Unqueue(int count);
  void RanDry();
  // Seconds until the last clip sounding ends, 0 when none sounds.
  double ClipsLeft();
  void SetPaused(bool paused);
  void ReadDeviceLatency();
  // Whether an OpenAL call since the last look failed. The first failure
  // of the run is reported on stderr ("could not `what`"), no later one.
  bool Failed(const char* what);
  void ReportOnce(const char* what, const char* reason);
  // Deletes the stream's source and buffers, then the context and device.
  void CloseDevice();

  void* device_ = nullptr;
  void* context_ = nullptr;
  void* pauseDevice_ = nullptr;   // alcDevicePauseSOFT, when the device has it
  void* resumeDevice_ = nullptr;  // alcDeviceResumeSOFT
  void* getInteger64_ = nullptr;  // alcGetInteger64vSOFT
  unsigned streamSource_ = 0;
  std::vector<unsigned> streamBuffers_;
  std::vector<unsigned> spare_;   // stream buffers not queued
  int queuedFrames_ = 0;          // frames in the stream's queued buffers
  std::vector<int> bufferFrames_; // frames in each queued buffer, oldest first
  std::vector<unsigned> fresh_;   // the buffers of one top-up
  bool moreWaiting_ = false;      // tone left over at the last top-up
  std::vector<int16_t> pcm_;
  std::map<int32_t, ClipVoice> voices_;
  bool silent_ = false;
  bool open_ = false;
  bool alReported_ = false;  // an OpenAL failure has been reported

  std::atomic<int> underruns_{0};
  std::atomic<int> ahead_{0};
  std::atomic<int64_t> held_{0};  // queuedFrames_, for the game thread
  std::atomic<bool> paused_{false};
  std::atomic<double> deviceLatency_{0};

  std::atomic<bool> stop_{false};
  std::mutex wakeMutex_;  // the posts below
  std::condition_variable wakeCv_;
  bool tonesQueued_ = false;
  std::vector<ClipStart> clipStarts_;
  std::thread thread_;
  std::mutex closeMutex_;
};

}  // namespace con::desk
