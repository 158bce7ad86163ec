// The headless host: the console layer on a virtual clock, with scripted
// keys and recorded sound, errors, captions and frames.
#include "backends/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>

namespace con {
namespace {

// Thrown by EndProgram, caught by Run. Private, so no routine can catch it
// by name; routines must not catch everything.
struct ProgramEnded {};

// One key event waiting in the script. Press and Release use key and leave text empty. Type uses
// text and leaves key as ModKey::Count.
struct Scripted {
  enum Kind { Press, Release, Type } kind;
  ModKey key;
  Str text;
};

// The session now installed. The constructor refuses a second one while this is set, the
// destructor clears it, and Current reads it.
HeadlessSession* g_active = nullptr;

}  // namespace

// Serves as both the host and its own audio output, since Audio returns *this. All virtual time is
// held in now, which moves only forward and only through AdvanceTo.
struct HeadlessSession::Impl final : Host, AudioOutput {
  explicit Impl(const HeadlessOptions& o) : options(o) {}

  HeadlessOptions options;
  double now = 0;
  int64_t renderedFrames = 0;
  std::multimap<double, Scripted> script;  // equal times keep their order
  std::function<void(double)> hook;
  bool inHook = false;

  std::vector<ToneEvent> tones;
  std::vector<ClipEvent> clips;
  std::vector<ErrorEvent> errors;
  std::vector<IdleEvent> idles;
  std::vector<int16_t> pcm;
  std::vector<Str> captions;
  int centerCalls = 0;

  // The latest frames shown, built into pixels only when a test reads them:
  // an unpaced loop shows thousands of frames that nobody looks at.
  struct ShownFrame {
    size_t number;
    FrameSource source;
    std::vector<uint32_t> pixels;  // empty until read
  };
  std::deque<ShownFrame> kept;
  size_t keep = 1;
  size_t framesShown = 0;
  std::function<void(size_t)> frameWatcher;

  // Wraps past midnight: a start of 86000 s plus now of 500 s gives 100.
  double SecondsOfDayNow() const { return std::fmod(options.startSecondsOfDay + now, 86400.0); }

  void Apply(const Scripted& e) {
    switch (e.kind) {
      case Scripted::Press: KeyDown(e.key); break;
      case Scripted::Release: KeyUp(e.key); break;
      case Scripted::Type: TypeKey(e.text); break;
    }
  }

  // A time at or before now is applied at once. AdvanceTo only takes entries off the script when
  // the clock next moves, so a past entry would otherwise wait for that.
  void Schedule(double at, Scripted e) {
    if (at <= now) {
      Apply(e);
      return;
    }
    script.emplace(at, std::move(e));
  }

  // Renders sample frames up to now, two int16 values per frame. The 1e-6 keeps a product that
  // lands just below a whole number, such as 0.1 s times the rate, from losing a frame. Chunks of
  // at most 2^20 frames keep each count within int.
  void RenderAudio() {
    int64_t target = int64_t(std::floor(now * kSampleRate + 1e-6));
    int64_t n = target - renderedFrames;
    if (n <= 0) return;
    if (options.recordAudio) {
      size_t at = pcm.size();
      pcm.resize(at + size_t(n) * 2);
      int64_t done = 0;
      while (done < n) {
        int chunk = int(std::min<int64_t>(n - done, 1 << 20));
        RenderTones(pcm.data() + at + size_t(done) * 2, chunk);
        done += chunk;
      }
    } else {
      SkipTones(n);
    }
    renderedFrames = target;
  }

  // Due keys are applied before the audio is rendered and before the hook runs, so the hook sees
  // their effect. A hook that moves the clock again still advances time and applies keys, but
  // inHook keeps it from calling itself.
  void AdvanceTo(double t) {
    if (t > now) now = t;
    while (!script.empty() && script.begin()->first <= now) {
      Scripted e = std::move(script.begin()->second);
      script.erase(script.begin());
      Apply(e);
    }
    RenderAudio();
    if (hook && !inHook) {
      // The flag must drop even when the hook ends the run (EndProgram throws).
      struct Reentry {
        bool& flag;
        ~Reentry() { flag = false; }
      } reentry{inHook};
      inHook = true;
      hook(now);
    }
  }

  static std::vector<uint32_t> Build(const FrameSource& source) {
    std::vector<uint32_t> pixels(size_t(kFrameWidth) * kFrameHeight);
    BuildFrame(source, pixels.data());
    return pixels;
  }

  // Drops the oldest frames until at most keep remain.
  void Trim() {
    while (kept.size() > keep) kept.pop_front();
  }

  // Frames are looked up by their offset from the front's number. With frames 7 to 9 kept, frame 8
  // is at index 1. Pixels are built once, on the first read.
  const std::vector<uint32_t>& PixelsOf(size_t number) {
    if (kept.empty() || number < kept.front().number || number > kept.back().number)
      throw std::out_of_range("that frame is not kept");
    ShownFrame& f = kept[number - kept.front().number];
    if (f.pixels.empty()) {
      f.pixels = Build(f.source);
      f.source = FrameSource{};  // lets go of its overlay copies
    }
    return f.pixels;
  }

  std::vector<uint32_t> BuildVisible() {
    FrameSource source;
    CaptureFrame(source, now);
    return Build(source);
  }

  // ---- Host ----
  double LocalSecondsOfDay() override { return SecondsOfDayNow(); }
  // Adds the whole days passed on the virtual clock to the start date. timegm then normalises an
  // overflowing day, so October 31 plus one day comes back as November 1.
  std::tm LocalDate() override {
    // The date moves on when the virtual clock passes midnight.
    std::tm date{};
    date.tm_year = options.year - 1900;
    date.tm_mon = options.month - 1;
    date.tm_mday = options.day + int(std::floor((options.startSecondsOfDay + now) / 86400.0));
    date.tm_hour = 12;
    std::time_t t = timegm(&date);
    gmtime_r(&t, &date);
    return date;
  }
  double Monotonic() override { return now; }
  void SleepUntil(double deadline) override { AdvanceTo(deadline); }
  // Each clock reading moves time by readStep, so a loop that only polls still reaches its
  // deadlines.
  void OnClockRead() override { AdvanceTo(now + options.readStep); }
  // False when idle is off, and the caller polls on. Otherwise the clock jumps either to the next
  // scripted key before the deadline or to the deadline itself. It stops as soon as the key-change
  // count differs from keysSeen, and then records the wait.
  bool IdleUntil(double deadline, uint64_t keysSeen) override {
    if (!options.idle) return false;
    const double start = now;
    // From scripted key to scripted key: one that changes nothing the game
    // sees (a release of a key not held) does not wake it.
    while (now < deadline && KeyChanges() == keysSeen) {
      const bool keyFirst = !script.empty() && script.begin()->first < deadline;
      AdvanceTo(keyFirst ? std::max(now, script.begin()->first) : deadline);
    }
    idles.push_back({start, now, deadline});
    return true;
  }
  void SetCaption(const Str& text) override { captions.push_back(text); }
  void CenterWindow() override { ++centerCalls; }
  // Always answers "go on", so the routine continues after recording the error.
  bool ReportError(int code, const char*) override {
    errors.push_back({now, code});
    return true;
  }
  // Unwinds the routine's stack up to Run, which reports true.
  [[noreturn]] void EndProgram() override {
    // The end's write-back error, told as any other.
    if (const int error = CloseMachine()) errors.push_back({now, error});
    throw ProgramEnded{};
  }
  // Every frame gets the next number. The watcher runs after trimming, so the new frame is
  // readable from it.
  void ShowFrame(FrameSource frame, bool) override {
    const size_t number = framesShown++;
    kept.push_back({number, std::move(frame), {}});
    Trim();
    if (frameWatcher) frameWatcher(number);
  }
  void ResumeAutoFrames() override {}
  AudioOutput& Audio() override { return *this; }

  // ---- AudioOutput ----
  void StartClip(int32_t handle, std::shared_ptr<const ClipData>) override {
    clips.push_back({now, handle});
  }
  // Example: now = 0.10001 s with 4410 frames rendered at 44100 Hz and nothing queued. The
  // computed start is 0.1 s, and max moves it to 0.10001 s.
  void ToneQueued(double frequency, int64_t frames, int64_t framesAhead) override {
    // Behind the sound still queued; into an idle stream it starts now,
    // not at the sample boundary just before.
    double start = double(renderedFrames + framesAhead) / kSampleRate;
    tones.push_back({std::max(start, now), frequency, frames, now});
  }
};

// g_active is set before the host is installed, so Current works from the first host call.
HeadlessSession::HeadlessSession(HeadlessOptions options) {
  if (g_active) throw std::logic_error("one headless session at a time");
  impl_ = new Impl(options);
  g_active = this;
  InstallHost(impl_);
}

// The host is uninstalled before Impl is freed, so the console layer keeps no pointer to a deleted
// host.
HeadlessSession::~HeadlessSession() {
  InstallHost(nullptr);
  g_active = nullptr;
  delete impl_;
}

// False when the routine returns normally. Exceptions other than ProgramEnded pass through to the
// caller.
bool HeadlessSession::Run(const std::function<void()>& routine) {
  try {
    routine();
  } catch (const ProgramEnded&) {
    return true;
  }
  return false;
}

double HeadlessSession::Now() const { return impl_->now; }
double HeadlessSession::TimeOfDay() const { return impl_->SecondsOfDayNow(); }
void HeadlessSession::Advance(double seconds) { impl_->AdvanceTo(impl_->now + seconds); }

void HeadlessSession::Press(ModKey key, double at) { impl_->Schedule(at, {Scripted::Press, key, {}}); }
void HeadlessSession::Release(ModKey key, double at) {
  impl_->Schedule(at, {Scripted::Release, key, {}});
}
void HeadlessSession::Type(const Str& key, double at) {
  impl_->Schedule(at, {Scripted::Type, ModKey::Count, key});
}
void HeadlessSession::OnAdvance(std::function<void(double now)> hook) { impl_->hook = std::move(hook); }

const std::vector<ToneEvent>& HeadlessSession::Tones() const { return impl_->tones; }
const std::vector<ClipEvent>& HeadlessSession::Clips() const { return impl_->clips; }
const std::vector<ErrorEvent>& HeadlessSession::Errors() const { return impl_->errors; }
const std::vector<IdleEvent>& HeadlessSession::Idles() const { return impl_->idles; }
const std::vector<int16_t>& HeadlessSession::AudioPcm() const { return impl_->pcm; }
const std::vector<Str>& HeadlessSession::Captions() const { return impl_->captions; }
int HeadlessSession::CenterCalls() const { return impl_->centerCalls; }
size_t HeadlessSession::FramesShown() const { return impl_->framesShown; }
// A count of 0 is raised to 1. Shrinking drops the older frames at once, and their pixels with
// them.
void HeadlessSession::KeepFrames(size_t count) {
  impl_->keep = std::max<size_t>(count, 1);
  impl_->Trim();
}
const std::vector<uint32_t>& HeadlessSession::ShownFrame(size_t number) { return impl_->PixelsOf(number); }
const std::vector<uint32_t>& HeadlessSession::LastFrame() {
  if (impl_->framesShown == 0) throw std::out_of_range("no frame shown yet");
  return impl_->PixelsOf(impl_->framesShown - 1);
}
void HeadlessSession::OnFrameShown(std::function<void(size_t number)> watcher) {
  impl_->frameWatcher = std::move(watcher);
}

// Captures the live state at now, independent of the kept frames.
std::vector<uint32_t> HeadlessSession::Frame() { return impl_->BuildVisible(); }

std::optional<FrameText> HeadlessSession::Text() {
  FrameSource source;
  CaptureFrame(source, impl_->now);
  return TextOf(source);
}

HeadlessSession& HeadlessSession::Current() {
  if (!g_active) throw std::logic_error("no headless session");
  return *g_active;
}

}  // namespace con
