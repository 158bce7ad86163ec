// The one machine and its host: power-on builds the machine afresh, and
// each unit reaches its own part of it through here.
#include "console/machine.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "console/host.h"
#include "console/host/precise_clock.h"
#include "console/host/program.h"
#include "console/machine_lock.h"

namespace con {
namespace {

// Stands in until a real or headless host is installed, so the layer never
// reaches through a null host: real time, no window, errors on stderr.
class PowerOnHost final : public Host, public AudioOutput {
 public:
  double LocalSecondsOfDay() override { return FastLocalSecondsOfDay(); }
  std::tm LocalDate() override { return LocalDateNow(); }
  double Monotonic() override { return MonotonicNow(); }
  void SleepUntil(double deadline) override { SleepUntilCoarse(deadline); }
  void SetCaption(const Str&) override {}
  void CenterWindow() override {}
  bool ReportError(int code, const char* message) override {
    SayRunTimeError(code, message);
    return true;
  }
  [[noreturn]] void EndProgram() override { std::exit(0); }
  void ShowFrame(FrameSource, bool) override {}
  void ResumeAutoFrames() override {}
  AudioOutput& Audio() override { return *this; }
  void StartClip(int32_t, std::shared_ptr<const ClipData>) override {}
};

PowerOnHost g_powerOnHost;
Host* g_host = &g_powerOnHost;
std::unique_ptr<Machine> g_machine = std::make_unique<Machine>();

}  // namespace

Host& H() { return *g_host; }

void InstallHost(Host* host) {
  // The old machine goes once the new one is in place.
  std::unique_ptr<Machine> fresh = std::make_unique<Machine>();
  g_host = host ? host : &g_powerOnHost;
  g_machine.swap(fresh);
}

namespace {
std::atomic<uint64_t> g_touches{0};
std::atomic<bool> g_screenWatched{false};
}  // namespace

uint64_t ScreenTouches() { return g_touches.load(); }

void WatchScreen() { g_screenWatched.store(true); }

void TouchScreen() {
  // The count moved first, and the watch looked at after it: either a frame
  // thread about to sleep sees the count move, or this sees its watch (both
  // sequentially consistent).
  g_touches.fetch_add(1);
  if (g_screenWatched.load() && g_screenWatched.exchange(false)) g_host->ScreenTouched();
}

std::recursive_mutex& MachineLock() {
  // Counted before the caller locks.
  TouchScreen();
  return g_machine->lock;
}
std::recursive_mutex& MachineLockToLook() { return g_machine->lock; }
TextScreen& Text() { return g_machine->text; }
ImageTable& Pixels() { return g_machine->pixels; }
FontTable& Fonts() { return g_machine->fonts; }
DisplayState& Display() { return g_machine->display; }
Keyboard& Keys() { return g_machine->keys; }
FrameRateLimiter& Limiter() { return g_machine->limiter; }
ClockWatch& Watch() { return g_machine->watch; }
Generator& Rng() { return g_machine->rng; }
FileTable& Files() { return g_machine->files; }
ToneQueue& Tones() { return g_machine->tones; }
ClipTable& Clips() { return g_machine->clips; }

}  // namespace con
