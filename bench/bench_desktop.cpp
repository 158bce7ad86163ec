// The real host's latencies and idle cost.
//  - KeyToFrame: a modifier key event (as the window thread delivers it) to
//    the first frame built that shows the game's reaction; target at most
//    32 ms + 1 ms.
//  - FrameCadence: the frame thread's intervals (nominal 32 ms) and their
//    deviation, while the page keeps changing.
//  - ClickToStream: a typing click (PlayTone 400 Hz, 0.06 ticks) to the
//    moment the audio thread takes it into the stream (the device adds its
//    own latency after that); target well within 30 ms.
//  - CpuWhileWaiting: the whole process's CPU while the game waits at a
//    30/s LimitFrameRate prompt or in WaitSeconds; target under 2 % of a core.
// With a display the benchmarks run inside the real desktop (window thread
// included); without one, on the host's frame and audio threads alone.
#include <benchmark/benchmark.h>

#include <cstdio>

#ifndef KRELLDROP_DESKTOP_BENCH
// Configured without the desktop back ends: nothing to measure.
int main() {
  std::puts("bench_desktop: built without the desktop (KRELLDROP_DESKTOP=OFF)");
  return 0;
}
#else

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "console/desktop/desktop_host.h"
#include "console/desktop/precise_clock.h"
#include "console/desktop/runtime.h"
#include "platform/console.h"

namespace {

using con::desk::Frame;
using con::desk::MonotonicNow;

con::desk::DesktopHost* gHost = nullptr;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

void DrawTypicalPage() {
  SetScreen(0, 0, 0);
  SetColors(7, 1);
  ClearScreen();
  for (int r = 1; r <= 24; ++r) {
    LocateCursor(r, 1);
    PrintText(std::string(80, char('A' + r)), false);
  }
  LocateCursor(24, 80, 0);  // the game shows no cursor
}

// True when the top-left cell of a frame shows a glyph on its background.
bool CornerMarked(const Frame& f) {
  uint32_t bg = f[size_t(15) * con::kFrameWidth + 7];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      if (f[size_t(y) * con::kFrameWidth + x] != bg) return true;
  return false;
}

void KeyToFrame(benchmark::State& state) {
  DrawTypicalPage();
  LocateCursor(1, 1);
  PrintText(" ", false);
  for (auto _ : state) {
    std::mutex mu;
    std::condition_variable cv;
    bool wantMarked = false;
    double keyAt = 0;
    bool shown = true;
    std::vector<double> latencies;
    gHost->Pump().SetObserver([&](const Frame& f, double) {
      std::lock_guard g(mu);
      if (!shown && CornerMarked(f) == wantMarked) {
        latencies.push_back(MonotonicNow() - keyAt);
        shown = true;
        cv.notify_all();
      }
    });
    std::atomic<bool> done{false};
    // The window thread's part: key events at random moments.
    std::thread keys([&] {
      std::mt19937 rng(7);
      std::uniform_int_distribution<int> pause(0, 40000);
      for (int i = 0; i < int(state.range(0)); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        std::unique_lock lk(mu);
        wantMarked = i % 2 == 0;
        shown = false;
        keyAt = MonotonicNow();
        if (wantMarked) con::KeyDown(con::ModKey::AltLeft);
        else con::KeyUp(con::ModKey::AltLeft);
        cv.wait(lk, [&] { return shown; });
      }
      done = true;
    });
    // The game's part: an unpaced loop that shows the key on the screen.
    int last = 0;
    while (!done) {
      SetSegment(0);
      int flags = PeekByte(1047) & 15;
      SetSegment();
      if (flags != last) {
        last = flags;
        LocateCursor(1, 1);
        PrintText(flags == 8 ? "A" : " ", false);
      }
    }
    keys.join();
    gHost->Pump().SetObserver(nullptr);
    state.counters["median_ms"] = Percentile(latencies, 0.5) * 1e3;
    state.counters["p99_ms"] = Percentile(latencies, 0.99) * 1e3;
    state.counters["max_ms"] = Percentile(latencies, 1.0) * 1e3;
  }
}
BENCHMARK(KeyToFrame)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameCadence(benchmark::State& state) {
  DrawTypicalPage();
  for (auto _ : state) {
    std::mutex mu;
    std::vector<double> at;
    gHost->Pump().SetObserver([&](const Frame&, double capturedAt) {
      std::lock_guard g(mu);
      at.push_back(capturedAt);
    });
    // Keep the page changing: an unchanged screen builds no frames.
    for (int i = 0; i < int(state.range(0)) * 200; ++i) {
      LocateCursor(1, 1);
      PrintText(FormatInteger(i), false);
      WaitSeconds(0.005);
    }
    gHost->Pump().SetObserver(nullptr);
    std::vector<double> gaps, jitter;
    for (size_t i = 1; i < at.size(); ++i) {
      gaps.push_back(at[i] - at[i - 1]);
      jitter.push_back(std::abs(at[i] - at[i - 1] - 0.032));
    }
    state.counters["frames"] = double(at.size());
    state.counters["interval_median_ms"] = Percentile(gaps, 0.5) * 1e3;
    state.counters["interval_p99_ms"] = Percentile(gaps, 0.99) * 1e3;
    state.counters["jitter_median_ms"] = Percentile(jitter, 0.5) * 1e3;
    state.counters["jitter_p99_ms"] = Percentile(jitter, 0.99) * 1e3;
  }
}
BENCHMARK(FrameCadence)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ClickToStream(benchmark::State& state) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pause(20000, 60000);
  for (auto _ : state) {
    std::vector<double> latencies;
    for (int i = 0; i < int(state.range(0)); ++i) {
      WaitSeconds(pause(rng) * 1e-6);  // lets the stream fall idle between clicks
      double t0 = MonotonicNow();
      PlayTone(400, 0.06);
      int64_t queued = con::QueuedToneFrames();
      while (con::QueuedToneFrames() >= queued && queued > 0) std::this_thread::yield();
      latencies.push_back(MonotonicNow() - t0);
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5) * 1e3;
    state.counters["p99_ms"] = Percentile(latencies, 0.99) * 1e3;
    state.counters["max_ms"] = Percentile(latencies, 1.0) * 1e3;
  }
}
BENCHMARK(ClickToStream)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// arg 0: the closing prompt's loop at 30 passes a second; arg 1: WaitSeconds.
void CpuWhileWaiting(benchmark::State& state) {
  DrawTypicalPage();
  const double seconds = 3;
  for (auto _ : state) {
    double cpu0 = ProcessCpu(), wall0 = MonotonicNow();
    if (state.range(0) == 0) {
      while (MonotonicNow() - wall0 < seconds) {
        LimitFrameRate(30);
        SetSegment(0);
        benchmark::DoNotOptimize(PeekByte(1047));
        SetSegment();
        benchmark::DoNotOptimize(NextKey());
      }
    } else {
      WaitSeconds(seconds);
    }
    double cpu = ProcessCpu() - cpu0, wall = MonotonicNow() - wall0;
    state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
  }
}
BENCHMARK(CpuWhileWaiting)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunAll() {
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

void InWindow() {
  gHost = dynamic_cast<con::desk::DesktopHost*>(&con::H());
  CenterWindow();
  SetWindowCaption("Krelldrop / Gloamtide Edition");
  RunAll();
  EndProgram();
}

bool HaveDisplay() {
  if (!std::getenv("DISPLAY")) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (HaveDisplay()) {
    int one = 1;
    return con::RunDesktop(one, argv, InWindow);
  }
  std::fprintf(stderr, "no display: the benchmarks run without the window thread\n");
  gHost = new con::desk::DesktopHost();
  con::InstallHost(gHost);
  gHost->Open();
  con::desk::TightenTimerSlack();
  RunAll();
  std::fflush(nullptr);
  std::_Exit(0);
}

#endif  // KRELLDROP_DESKTOP_BENCH
