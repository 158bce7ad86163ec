// The one machine, its host, the power-on reset, and the keyboard state.
#include "console/machine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "console/clock.h"
#include "console/core.h"

namespace con {
namespace {

// Stands in until a real or headless host is installed, so the layer never
// reaches through a null host: real time, no window, errors on stderr.
class PowerOnHost final : public Host, public AudioOutput {
 public:
  double LocalSecondsOfDay() override { return FastLocalSecondsOfDay(); }
  std::tm LocalDate() override {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  }
  double Monotonic() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepUntil(double deadline) override {
    double left = deadline - Monotonic();
    if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
  void SetCaption(const Str&) override {}
  void CenterWindow() override {}
  bool ReportError(int code, const char* message) override {
    std::fprintf(stderr, "Run-time error %d: %s\n", code, message);
    return true;
  }
  [[noreturn]] void EndProgram() override { std::exit(0); }
  void ShowFrame(FrameSource, bool) override {}
  void ResumeAutoFrames() override {}
  AudioOutput& Audio() override { return *this; }
  void StartClip(int32_t, std::shared_ptr<const ClipData>) override {}
};

Machine g_machine;
PowerOnHost g_powerOnHost;
Host* g_host = &g_powerOnHost;

}  // namespace

Machine& M() { return g_machine; }
Host& H() { return *g_host; }

void InstallHost(Host* host) {
  Machine& m = M();
  {
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    g_host = host ? host : &g_powerOnHost;
    for (TextPage& page : m.pages) page.Reset();
    m.activePage = 0;
    m.visiblePage = 0;
    m.screen = 0;
    m.destination = 0;
    m.images.clear();
    m.nextImage = -1;
    m.dacIndex = 0;
    m.dacComponent = 0;
    m.placed.clear();
    m.autoFrames = true;
    m.keys.ReleaseAll();
    m.keys.ClearQueue();
    m.segment = -1;
    RestoreInitialSeed();
    m.frameMark = -1;
  }
  ResetSound();
  ResetClips();
  ResetFiles();
  ResetFonts();
}

// ---- Keyboard ----------------------------------------------------------------

namespace {
constexpr size_t kQueueLimit = 15;
}  // namespace

void Keyboard::Rebuild() {
  auto down = [this](ModKey k) { return held[size_t(k)]; };
  uint8_t bits = 0;
  if (down(ModKey::ShiftRight)) bits |= 1;
  if (down(ModKey::ShiftLeft)) bits |= 2;
  if (down(ModKey::CtrlLeft) || down(ModKey::CtrlRight)) bits |= 4;
  if (down(ModKey::AltLeft) || down(ModKey::AltRight)) bits |= 8;
  flags.store(bits, std::memory_order_release);
}

void Keyboard::Down(ModKey k) {
  std::lock_guard<std::mutex> guard(mutex);
  held[size_t(k)] = true;
  Rebuild();
}

void Keyboard::Up(ModKey k) {
  std::lock_guard<std::mutex> guard(mutex);
  held[size_t(k)] = false;
  Rebuild();
}

void Keyboard::ReleaseAll() {
  std::lock_guard<std::mutex> guard(mutex);
  held.fill(false);
  Rebuild();
}

void Keyboard::Type(const Str& key) {
  std::lock_guard<std::mutex> guard(mutex);
  // A full buffer drops the key, as a full BIOS buffer would.
  if (queue.size() < kQueueLimit) queue.push_back(key);
}

Str Keyboard::Next() {
  std::lock_guard<std::mutex> guard(mutex);
  if (queue.empty()) return Str();
  Str key = std::move(queue.front());
  queue.pop_front();
  return key;
}

void Keyboard::ClearQueue() {
  std::lock_guard<std::mutex> guard(mutex);
  queue.clear();
}

}  // namespace con
