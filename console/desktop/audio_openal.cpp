#include "console/desktop/audio_openal.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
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
  std::vector<int16_t> pcm(size_t(kBufferFrames) * 2);
  for (unsigned b : streamBuffers_) {
    RenderTones(pcm.data(), kBufferFrames);
    alBufferData(b, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), kSampleRate);
  }
  alSourceQueueBuffers(streamSource_, kBuffers, streamBuffers_);
  alSourcePlay(streamSource_);
  thread_ = std::thread([this] { StreamLoop(); });
  return true;
}

void OpenAlAudio::StreamLoop() {
  TightenTimerSlack();
  std::vector<int16_t> pcm(size_t(kBufferFrames) * 2);
  // Poll at about half a buffer so a freed buffer is refilled promptly.
  const double poll = 0.5 * kBufferFrames / double(kSampleRate);
  double next = MonotonicNow();
  while (!stop_) {
    {
      std::lock_guard g(mutex_);
      ALint processed = 0;
      alGetSourcei(streamSource_, AL_BUFFERS_PROCESSED, &processed);
      while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(streamSource_, 1, &b);
        RenderTones(pcm.data(), kBufferFrames);
        alBufferData(b, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), kSampleRate);
        alSourceQueueBuffers(streamSource_, 1, &b);
      }
      ALint state = 0;
      alGetSourcei(streamSource_, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) alSourcePlay(streamSource_);  // starved: go on
    }
    next += poll;
    double now = MonotonicNow();
    if (next < now) next = now + poll;
    SleepUntilPrecise(next);
  }
}

void OpenAlAudio::SilentLoop() {
  TightenTimerSlack();
  std::vector<int16_t> pcm(size_t(kBufferFrames) * 2);
  const double start = MonotonicNow();
  int64_t consumed = 0;
  const double poll = double(kBufferFrames) / double(kSampleRate);
  while (!stop_) {
    auto due = int64_t((MonotonicNow() - start) * kSampleRate);
    while (consumed < due && !stop_) {
      int n = int(std::min<int64_t>(kBufferFrames, due - consumed));
      RenderTones(pcm.data(), n);
      consumed += n;
    }
    SleepUntilPrecise(MonotonicNow() + poll);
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
  stop_ = true;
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
