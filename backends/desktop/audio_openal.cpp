#include "backends/desktop/audio_openal.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "console/host/precise_clock.h"

namespace con::desk {
namespace {

ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }

// OpenAL starts its mixer from the calling thread, and a thread starts with
// its creator's name: named so, OpenAL's threads show apart from this one.
template <class F>
auto StartingMixer(F&& start) {
  NameThread("kd-mixer");
  auto result = start();
  NameThread("kd-audio");
  return result;
}

// Without a sound device OpenAL Soft and the ALSA library under it each
// print their own lines about it before the program's one line, which says
// what they mean. Both stay quiet unless the user asked for OpenAL's log.
// OpenAL reads its level once, at its first call; the level stays for the
// process.
bool QuietSoundLibraries() {
  static const bool quiet = [] {
    if (std::getenv("ALSOFT_LOGLEVEL")) return false;
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    return true;
  }();
  return quiet;
}

// ALSA's error printer silenced while OpenAL probes the devices, and its
// own again after: ALSA's later errors are not the program's to report.
// OpenAL loads libasound itself, where it is installed; looked up the same
// way here, a system without it still plays.
class QuietAlsa {
 public:
  explicit QuietAlsa(bool quiet) {
    if (!quiet) return;
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (setHandler_) setHandler_(Silent);
  }
  ~QuietAlsa() {
    if (setHandler_) setHandler_(nullptr);  // ALSA's default printer
    if (library_) dlclose(library_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  // snd_lib_error_handler_t and snd_lib_error_set_handler of <alsa/error.h>.
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  static void Silent(const char*, int, const char*, int, const char*, ...) {}

  void* library_ = nullptr;
  SetHandler setHandler_ = nullptr;
};

}  // namespace

OpenAlAudio::~OpenAlAudio() { Close(); }

bool OpenAlAudio::Open() {
  if (open_) return !silent_;
  open_ = true;
  stop_ = false;
  // Decided here, before the audio thread that reads the environment.
  QuietSoundLibraries();
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  thread_ = std::thread([this, &opened] {
    NameThread("kd-audio");
    // A busy machine keeps a thread of normal priority waiting for tenths
    // of a second, longer than any queue of sound that still answers at
    // once. OpenAL's mixer, started from this thread, inherits its
    // priority. A level above the picture's threads: a frame a little late
    // goes unseen, a late mix is a gap heard. Where the system allows none,
    // both run as before.
    AskRealTimePriority(kSoundPriority);
    bool ok = OpenDevice();
    opened.set_value(ok);
    // Without a device the host takes the silent output instead.
    if (ok) StreamLoop();
  });
  return result.get();
}

bool OpenAlAudio::OpenDevice() {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  {
    QuietAlsa quiet(QuietSoundLibraries());
    device = alcOpenDevice(nullptr);
    // Clips and tones meet in OpenAL's mixer: a sum beyond full scale is
    // limited softly there instead of clipping.
    const ALCint limited[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    bool limiter = device && alcIsExtensionPresent(device, "ALC_SOFT_output_limiter");
    if (device)
      context = StartingMixer([&] { return alcCreateContext(device, limiter ? limited : nullptr); });
  }
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
    std::fprintf(stderr, "krelldrop: no audio device could be opened; running without sound\n");
    silent_ = true;
    return false;
  }
  device_ = device;
  context_ = context;
  if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
    pauseDevice_ = alcGetProcAddress(device, "alcDevicePauseSOFT");
    resumeDevice_ = alcGetProcAddress(device, "alcDeviceResumeSOFT");
    if (!pauseDevice_ || !resumeDevice_) pauseDevice_ = resumeDevice_ = nullptr;
  }
  if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
    getInteger64_ = alcGetProcAddress(device, "alcGetInteger64vSOFT");
  ReadDeviceLatency();

  // The stream holds only tone already queued, never padding, so a deep
  // queue delays no sound: a tone queued later still follows at once what
  // is ahead of it. What it buys is time: a mixer that falls behind mixes
  // the time it lost at once, and this thread may be held off the
  // processor; either drains a shallow queue into a gap. At least two of the
  // device's updates, which the mixer takes whole; it grows when it runs dry
  // all the same.
  ALCint refresh = 0;
  alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
  int update = refresh > 0 ? kSampleRate / refresh : kBufferFrames;
  ahead_ = std::min(std::max(kStartAhead, 2 * update + 4 * kBufferFrames), kMostAhead);

  alGenSources(1, &streamSource_);
  alSourcei(streamSource_, AL_SOURCE_RELATIVE, AL_TRUE);
  streamBuffers_.resize(size_t(kMostAhead / kBufferFrames + 2));
  alGenBuffers(ALsizei(streamBuffers_.size()), streamBuffers_.data());
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    // Without its stream no tone is heard, and the tones held for it would
    // never drain: silent, the tones keep their time.
    std::fprintf(stderr, "krelldrop: OpenAL could not make the tone stream (%s); running without sound\n",
                 alGetString(error));
    alReported_ = true;
    CloseDevice();
    streamSource_ = 0;
    streamBuffers_.clear();
    silent_ = true;
    return false;
  }
  spare_ = streamBuffers_;
  return true;
}

void OpenAlAudio::ReportOnce(const char* what, const char* reason) {
  if (alReported_) return;
  alReported_ = true;
  std::fprintf(stderr, "krelldrop: OpenAL could not %s (%s); some sound may be missing\n", what, reason);
}

bool OpenAlAudio::Failed(const char* what) {
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return false;
  ReportOnce(what, alGetString(error));
  return true;
}

void OpenAlAudio::WakeForTones() {
  {
    std::lock_guard g(wakeMutex_);
    tonesQueued_ = true;
  }
  wakeCv_.notify_one();
}

void OpenAlAudio::StartClip(int32_t handle, std::shared_ptr<const ClipData> clip) {
  if (!clip || handle == 0 || !open_ || silent_) return;
  {
    std::lock_guard g(wakeMutex_);
    clipStarts_.emplace_back(handle, std::move(clip));
  }
  wakeCv_.notify_one();
}

void OpenAlAudio::ReadDeviceLatency() {
  if (!getInteger64_) return;
  ALCint64SOFT latency = 0;
  reinterpret_cast<LPALCGETINTEGER64VSOFT>(getInteger64_)(Dev(device_), ALC_DEVICE_LATENCY_SOFT, 1,
                                                          &latency);
  deviceLatency_ = double(latency) * 1e-9;
}

void OpenAlAudio::SetPaused(bool paused) {
  if (paused == paused_ || !pauseDevice_) return;
  if (paused) {
    reinterpret_cast<LPALCDEVICEPAUSESOFT>(pauseDevice_)(Dev(device_));
  } else {
    alcGetError(Dev(device_));
    StartingMixer([this] {
      reinterpret_cast<LPALCDEVICERESUMESOFT>(resumeDevice_)(Dev(device_));
      return true;
    });
    if (const ALCenum error = alcGetError(Dev(device_)); error != ALC_NO_ERROR)
      ReportOnce("resume the sound device", alcGetString(Dev(device_), error));
    ReadDeviceLatency();
  }
  paused_ = paused;
}

void OpenAlAudio::PlayClip(const ClipStart& start) {
  const auto& [handle, clip] = start;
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
    if (!clip->samples.empty()) {
      alGenBuffers(1, &v.buffer);
      alBufferData(v.buffer, AL_FORMAT_STEREO16, clip->samples.data(),
                   ALsizei(clip->samples.size() * sizeof(int16_t)), kSampleRate);
      alSourcei(v.source, AL_BUFFER, ALint(v.buffer));
    }
  }
  if (v.buffer) {
    // From its start, also when it is still sounding.
    alSourceStop(v.source);
    alSourceRewind(v.source);
    alSourcePlay(v.source);
  }
  if (Failed("start a sound clip")) {
    // Dropped whole (a source too many, a clip too large for memory): the
    // handle's next start tries afresh.
    if (v.source) alDeleteSources(1, &v.source);
    if (v.buffer) alDeleteBuffers(1, &v.buffer);
    voices_.erase(handle);
  }
}

// Takes the played buffers off the stream: the oldest `count`.
void OpenAlAudio::Unqueue(int count) {
  for (; count > 0 && !bufferFrames_.empty(); --count) {
    ALuint b = 0;
    alSourceUnqueueBuffers(streamSource_, 1, &b);
    spare_.push_back(b);
    queuedFrames_ -= bufferFrames_.front();
    bufferFrames_.erase(bufferFrames_.begin());
  }
}

void OpenAlAudio::RanDry() {
  ++underruns_;
  ahead_ = std::min(kMostAhead, ahead_ * 3 / 2);
}

bool OpenAlAudio::Stream() {
  // A stopped source counts every buffer it holds as played, also one
  // queued after it stopped: its state is read before anything else, and
  // again after new buffers went in.
  ALint state = 0;
  alGetSourcei(streamSource_, AL_SOURCE_STATE, &state);
  ALint processed = 0;
  alGetSourcei(streamSource_, AL_BUFFERS_PROCESSED, &processed);
  Unqueue(processed);
  // Stopped with tone left over at the last top-up: it played out all it
  // had before this thread came back, and the sound had a gap.
  if (state == AL_STOPPED && moreWaiting_) RanDry();
  // Only tone that is queued goes in, never padding: a tone queued later
  // follows what is already playing at once. The new buffers go in with one
  // call, so the source meets them all or none.
  fresh_.clear();
  pcm_.resize(size_t(kBufferFrames) * 2);
  const size_t older = bufferFrames_.size();
  int freshFrames = 0;
  while (!spare_.empty() && queuedFrames_ + freshFrames < ahead_) {
    int n = int(std::min<int64_t>(kBufferFrames, QueuedToneFrames()));
    if (n <= 0) break;
    ALuint b = spare_.back();
    spare_.pop_back();
    RenderTones(pcm_.data(), n);
    alBufferData(b, AL_FORMAT_STEREO16, pcm_.data(), ALsizei(size_t(n) * 2 * sizeof(int16_t)), kSampleRate);
    fresh_.push_back(b);
    bufferFrames_.push_back(n);
    freshFrames += n;
  }
  if (!fresh_.empty()) {
    alSourceQueueBuffers(streamSource_, ALsizei(fresh_.size()), fresh_.data());
    if (Failed("queue the tones")) {
      spare_.insert(spare_.end(), fresh_.begin(), fresh_.end());
      bufferFrames_.resize(older);
    } else {
      queuedFrames_ += freshFrames;
      if (state == AL_PLAYING) {
        alGetSourcei(streamSource_, AL_SOURCE_STATE, &state);
        // It ran out just before the new buffers came: what it held before
        // them has played, they have not.
        if (state == AL_STOPPED) {
          Unqueue(int(older));
          RanDry();
        }
      }
    }
  }
  held_ = queuedFrames_;
  moreWaiting_ = QueuedToneFrames() > 0;
  if (queuedFrames_ > 0 && state != AL_PLAYING) {  // starting, or dry
    alSourcePlay(streamSource_);
    Failed("play the tones");
  }
  return queuedFrames_ > 0;
}

double OpenAlAudio::ClipsLeft() {
  double left = 0;
  for (auto& [handle, v] : voices_) {
    if (!v.buffer) continue;
    ALint state = 0, offset = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) continue;
    alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
    left = std::max(left, double(int64_t(v.clip->Frames()) - offset) / kSampleRate);
  }
  return left;
}

// Wakes for every tone and clip posted; between them only as often as the
// sound playing needs: a buffer's time while the stream plays, the end of
// the clips, the pause after a second of silence, and then not at all.
void OpenAlAudio::StreamLoop() {
  const double bufferTime = double(kBufferFrames) / double(kSampleRate);
  double quietSince = MonotonicNow();
  std::vector<ClipStart> starts;
  while (!stop_) {
    {
      std::lock_guard g(wakeMutex_);
      starts.swap(clipStarts_);
      tonesQueued_ = false;
    }
    // The device runs again before anything is queued or started on it, so
    // no sound loses its beginning.
    if (!starts.empty() || QueuedToneFrames() > 0) SetPaused(false);
    for (const ClipStart& s : starts) PlayClip(s);
    starts.clear();
    bool streaming = Stream();
    double clipsLeft = ClipsLeft();
    double now = MonotonicNow();
    double wait = -1;  // until woken
    if (streaming) {
      wait = bufferTime;
    } else if (clipsLeft > 0) {
      wait = std::min(clipsLeft + 0.005, kPauseAfter);
    }
    if (streaming || clipsLeft > 0) {
      quietSince = now;
    } else if (pauseDevice_ && !paused_) {
      if (now - quietSince >= kPauseAfter) {
        SetPaused(true);
      } else {
        wait = quietSince + kPauseAfter - now;
      }
    }
    std::unique_lock lk(wakeMutex_);
    auto woken = [this] { return stop_ || tonesQueued_ || !clipStarts_.empty(); };
    if (wait < 0) {
      wakeCv_.wait(lk, woken);
    } else {
      wakeCv_.wait_for(lk, std::chrono::duration<double>(wait), woken);
    }
  }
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
  CloseDevice();
  if (underruns_ > 0)
    std::fprintf(stderr, "krelldrop: the tone stream ran dry %d times; it ended %d ms ahead\n",
                 underruns_.load(), ahead_.load() * 1000 / kSampleRate);
}

void OpenAlAudio::CloseDevice() {
  alSourceStop(streamSource_);
  alSourcei(streamSource_, AL_BUFFER, 0);
  alDeleteSources(1, &streamSource_);
  alDeleteBuffers(ALsizei(streamBuffers_.size()), streamBuffers_.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(Ctx(context_));
  alcCloseDevice(Dev(device_));
  context_ = device_ = nullptr;
}

}  // namespace con::desk
