#include "console/desktop/audio_openal.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "console/desktop/precise_clock.h"

namespace con::desk {
namespace {

ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }

}  // namespace

OpenAlAudio::~OpenAlAudio() { Close(); }

bool OpenAlAudio::Open() {
  std::lock_guard g(mutex_);
  if (open_) return !silent_;
  open_ = true;
  stop_ = false;
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
    std::fprintf(stderr, "krelldrop: no audio device could be opened; running without sound\n");
    silent_ = true;
    thread_ = std::thread([this] { SilentLoop(); });
    return false;
  }
  device_ = device;
  context_ = context;
  alGenSources(1, &streamSource_);
  alSourcei(streamSource_, AL_SOURCE_RELATIVE, AL_TRUE);
  alGenBuffers(kBuffers, streamBuffers_);
  thread_ = std::thread([this] { StreamLoop(); });
  return true;
}

void OpenAlAudio::WakeForTones() {
  {
    std::lock_guard g(wakeMutex_);
    tonesQueued_ = true;
  }
  wakeCv_.notify_one();
}

void OpenAlAudio::IdleWait(double seconds) {
  std::unique_lock lk(wakeMutex_);
  wakeCv_.wait_for(lk, std::chrono::duration<double>(seconds), [this] { return tonesQueued_ || stop_; });
  tonesQueued_ = false;
}

// The stream runs only while there are tones to play: with nothing queued
// the buffers drain, the source stops, and the thread only looks for new
// tones now and then. Every wake-up costs, so the idle look is rarer.
void OpenAlAudio::StreamLoop() {
  NameThread("kd-audio");
  std::vector<int16_t> pcm(size_t(kBufferFrames) * 2);
  std::vector<ALuint> spare(streamBuffers_, streamBuffers_ + kBuffers);
  const double busyPoll = double(kBufferFrames) / double(kSampleRate);
  // Queued tones wake the thread at once; the timeout is only a safety net.
  const double idlePoll = 0.25;
  while (!stop_) {
    bool busy;
    {
      std::lock_guard g(mutex_);
      ALint processed = 0;
      alGetSourcei(streamSource_, AL_BUFFERS_PROCESSED, &processed);
      while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(streamSource_, 1, &b);
        spare.push_back(b);
      }
      while (!spare.empty() && QueuedToneFrames() > 0) {
        ALuint b = spare.back();
        spare.pop_back();
        RenderTones(pcm.data(), kBufferFrames);
        alBufferData(b, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), kSampleRate);
        alSourceQueueBuffers(streamSource_, 1, &b);
      }
      busy = spare.size() < size_t(kBuffers);
      ALint state = 0;
      alGetSourcei(streamSource_, AL_SOURCE_STATE, &state);
      if (busy && state != AL_PLAYING) alSourcePlay(streamSource_);  // starting, or starved
    }
    if (busy) {
      SleepUntilCoarse(MonotonicNow() + busyPoll);
    } else {
      IdleWait(idlePoll);
    }
  }
}

void OpenAlAudio::SilentLoop() {
  NameThread("kd-audio");
  std::vector<int16_t> pcm(size_t(kBufferFrames) * 2);
  const double poll = 0.008;
  const double start = MonotonicNow();
  int64_t taken = 0;  // stream frames whose time has been accounted for
  while (!stop_) {
    // With nothing queued the time passes without a tone to take: sleep
    // until one is queued.
    if (QueuedToneFrames() == 0) {
      IdleWait(0.25);
      taken = int64_t((MonotonicNow() - start) * kSampleRate);
      continue;
    }
    auto due = int64_t((MonotonicNow() - start) * kSampleRate);
    while (taken < due && !stop_) {
      int n = int(std::min<int64_t>(kBufferFrames, due - taken));
      RenderTones(pcm.data(), n);
      taken += n;
    }
    SleepUntilCoarse(MonotonicNow() + poll);
  }
}

void OpenAlAudio::StartClip(int32_t handle, std::shared_ptr<const ClipData> clip) {
  if (!clip || handle == 0) return;
  std::lock_guard g(mutex_);
  if (!open_ || silent_ || !context_) return;
  ClipVoice& v = voices_[handle];
  if (!v.source) {
    alGenSources(1, &v.source);
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
  }
  if (v.clip != clip) {
    // A new clip under this handle: its buffer must be detached before it goes.
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    if (v.buffer) alDeleteBuffers(1, &v.buffer);
    v.buffer = 0;
    v.clip = clip;
    if (clip->samples.empty()) return;
    alGenBuffers(1, &v.buffer);
    alBufferData(v.buffer, AL_FORMAT_STEREO16, clip->samples.data(),
                 ALsizei(clip->samples.size() * sizeof(int16_t)), kSampleRate);
    alSourcei(v.source, AL_BUFFER, ALint(v.buffer));
  }
  if (!v.buffer) return;
  // From its start, also when it is still sounding.
  alSourceStop(v.source);
  alSourceRewind(v.source);
  alSourcePlay(v.source);
}

void OpenAlAudio::Close() {
  // Two threads may end the program at once: one joins the thread.
  std::lock_guard closing(closeMutex_);
  {
    std::lock_guard w(wakeMutex_);
    stop_ = true;
  }
  wakeCv_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  std::lock_guard g(mutex_);
  if (!open_) return;
  open_ = false;
  if (!context_) return;
  for (auto& [handle, v] : voices_) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    alDeleteSources(1, &v.source);
    if (v.buffer) alDeleteBuffers(1, &v.buffer);
  }
  voices_.clear();
  alSourceStop(streamSource_);
  alSourcei(streamSource_, AL_BUFFER, 0);
  alDeleteSources(1, &streamSource_);
  alDeleteBuffers(kBuffers, streamBuffers_);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(Ctx(context_));
  alcCloseDevice(Dev(device_));
  context_ = device_ = nullptr;
}

}  // namespace con::desk
