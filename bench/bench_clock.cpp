// The cost of a clock reading on a real-time host: the typing pause and the
// frame loop poll SecondsOfDay without sleeping, so one reading must stay
// well under 100 ns. Only a loop that does something between its readings
// polls on; one that does nothing sleeps to the next tick, and that is no
// reading's cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "console/host/precise_clock.h"
#include "console/host/real_time_host.h"
#include "platform/console.h"

namespace {

// A real-time host (the kit's), with nothing to show or sound.
class ClockHost final : public con::RealTimeHost, public con::AudioOutput {
 public:
  void SetCaption(const Str&) override {}
  void CenterWindow() override {}
  bool ReportError(int, const char*) override { return true; }
  [[noreturn]] void EndProgram() override { std::abort(); }
  con::AudioOutput& Audio() override { return *this; }
  void StartClip(int32_t, std::shared_ptr<const con::ClipData>) override {}
};

// Readings of a game that polls while the keys move: a key goes down or up
// every 32 readings, well inside the 64 quiet readings after which the host
// would sleep to the next tick (Host::IdleUntil), so every reading is timed
// and no sleep. The key change is timed with them, a 32nd of it each.
void BM_SecondsOfDay(benchmark::State& state) {
  constexpr int kReadingsPerKeyChange = 32;
  ClockHost host;
  con::InstallHost(&host);
  int readings = 0;
  bool held = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SecondsOfDay());
    if (++readings == kReadingsPerKeyChange) {
      readings = 0;
      held = !held;
      if (held) {
        con::KeyDown(con::ModKey::ShiftRight);
      } else {
        con::KeyUp(con::ModKey::ShiftRight);
      }
    }
  }
  con::InstallHost(nullptr);
  state.SetLabel("real-time host, a key change every 32 readings: no idle sleep");
}
BENCHMARK(BM_SecondsOfDay);

void BM_FastLocalSecondsOfDay(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(con::FastLocalSecondsOfDay());
}
BENCHMARK(BM_FastLocalSecondsOfDay);

// What the helper saves: a full local-time conversion per reading.
void BM_LocaltimePerReading(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::time_t t = ts.tv_sec;
    std::tm local{};
    localtime_r(&t, &local);
    benchmark::DoNotOptimize(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  }
}
BENCHMARK(BM_LocaltimePerReading);

}  // namespace

BENCHMARK_MAIN();
