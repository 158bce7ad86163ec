// The real host's latencies, cadence and idle cost, each through the real
// path: the real window under X, the real frame and audio threads, and
// OpenAL Soft's output, captured by its wave back end (set up here, so no
// sound card is needed).
//  - FrameCadence: the frame thread's intervals (nominal 32 ms) and their
//    deviation while the page keeps changing, and how far from that cadence
//    the first frame lands after the thread has slept through an unchanged
//    screen.
//  - ToneToOutput: PlayTone (a typing click, 400 Hz for 0.06 ticks) to its
//    first sample in OpenAL's output; arg 0 with the device running, arg 1
//    after it has paused in the silence. The latency the device reports is
//    printed beside it and added in "heard".
//  - WaitLateness: how late WaitSeconds(1/30) returns (the closing prompt's
//    wait), the spin it needed after the kernel's wake-up, and the margin
//    the precise sleep has learnt.
//  - CpuWhileWaiting: CPU per thread while the game waits at a 30/s
//    LimitFrameRate prompt (arg 0) or in WaitSeconds (arg 1); target under
//    0.5 % of a core on a quiet machine. (tools/measure_idle.sh measures the
//    same from outside, on the real game, and the real game's CPU in its
//    story typer and in play.)
//  - KeyToScreen (last, after the others): an Alt press sent through the X
//    server (XTest) to the changed pixels of the ship, read back from the X
//    screen, with the game's own frame loop playing a level without a swarm;
//    target p99 at most 36 ms (one 32 ms frame period and the upload).
// Every figure: median, p99 and max. Needs a display (Xvfb will do).
//   bench_desktop [benchmark flags] [--presses=N]   (N key presses, 0 skips)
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
#include <X11/Xutil.h>
#include <X11/keysym.h>
#ifdef KRELLDROP_XTEST
#include <X11/extensions/XTest.h>
#endif
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backends/desktop/desktop_host.h"
#include "backends/desktop/runtime.h"
#include "console/host/precise_clock.h"
#include "console/host/program.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "platform/console.h"
#include "tests/support/quiet_level.h"

namespace {

using con::Frame;
using con::MonotonicNow;

con::desk::DesktopHost* gHost = nullptr;
int gPresses = 100;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

void Report(benchmark::State& state, const char* what, const std::vector<double>& seconds) {
  state.counters[std::string(what) + "_median_ms"] = Percentile(seconds, 0.5) * 1e3;
  state.counters[std::string(what) + "_p99_ms"] = Percentile(seconds, 0.99) * 1e3;
  state.counters[std::string(what) + "_max_ms"] = Percentile(seconds, 1.0) * 1e3;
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

// ---- OpenAL's output, read from the wave back end's FIFO ----------------------
// The reader notes when the first sound after an arming reaches it.
struct OutputWatch {
  std::string dir, fifo;
  std::thread reader;
  std::mutex mu;
  std::condition_variable cv;
  bool armed = false;
  double heardAt = 0;

  void Start() {
    char tmpl[] = "/tmp/bench_desktop.XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    fifo = dir + "/output.wav";
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    std::ofstream(dir + "/alsoft.conf") << "[general]\ndrivers=wave\nsample-type=int16\n[wave]\nfile="
                                        << fifo << "\n";
    setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    reader = std::thread([this] { Read(); });
    reader.detach();
  }
  void Read() {
    int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    // OpenAL has read its settings and holds the other end: the folder can go.
    unlink(fifo.c_str());
    unlink((dir + "/alsoft.conf").c_str());
    rmdir(dir.c_str());
    std::vector<char> buf(1 << 16);
    std::string header;
    bool inData = false;
    size_t odd = 0;  // bytes of a sample split across reads
    char carry[4];
    for (;;) {
      ssize_t n = read(fd, buf.data(), buf.size());
      if (n <= 0) return;
      double now = MonotonicNow();
      size_t at = 0;
      if (!inData) {
        header.append(buf.data(), size_t(n));
        size_t d = header.find("data");
        if (d == std::string::npos || header.size() < d + 8) continue;
        inData = true;
        std::string rest = header.substr(d + 8);
        std::copy(rest.begin(), rest.end(), buf.begin());
        n = ssize_t(rest.size());
      }
      std::lock_guard g(mu);
      for (; at < size_t(n); ++at) {
        carry[odd++] = buf[at];
        if (odd < 4) continue;
        odd = 0;
        int16_t left;
        std::memcpy(&left, carry, 2);
        if (armed && std::abs(int(left)) > 300) {
          armed = false;
          heardAt = now;
          cv.notify_all();
        }
      }
    }
  }
  // Arms the watch, runs `start`, and returns the seconds to the sound.
  double TimeTo(const std::function<void()>& start) {
    std::unique_lock lk(mu);
    armed = true;
    lk.unlock();
    double t0 = MonotonicNow();
    start();
    lk.lock();
    if (!cv.wait_for(lk, std::chrono::seconds(2), [&] { return !armed; })) return -1;
    return heardAt - t0;
  }
};
OutputWatch gOutput;

// The OpenAL output; none when the host took the silent one (no device).
con::desk::OpenAlAudio* Audio() { return dynamic_cast<con::desk::OpenAlAudio*>(&con::H().Audio()); }

void ToneToOutput(benchmark::State& state) {
  con::desk::OpenAlAudio* audio = Audio();
  if (!audio || gOutput.fifo.empty()) {
    state.SkipWithError("no OpenAL wave output");
    return;
  }
  const bool afterPause = state.range(0) == 1;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pause(20000, 60000);
  for (auto _ : state) {
    std::vector<double> latencies;
    int lost = 0;
    for (int i = 0; i < int(state.range(1)); ++i) {
      if (afterPause) {
        while (!audio->Paused()) WaitSeconds(0.01);
        WaitSeconds(pause(rng) * 1e-6);
      } else {
        WaitSeconds(pause(rng) * 1e-6);  // the stream falls idle between clicks
      }
      double t = gOutput.TimeTo([] { PlayTone(400, 0.06); });
      if (t < 0) ++lost; else latencies.push_back(t);
    }
    Report(state, "output", latencies);
    double device = audio->DeviceLatency();
    state.counters["device_latency_ms"] = device * 1e3;
    for (double& t : latencies) t += device;
    Report(state, "heard", latencies);
    state.counters["lost"] = lost;
    state.counters["underruns"] = audio->Underruns();
  }
}
BENCHMARK(ToneToOutput)->Args({0, 100})->Args({1, 12})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameCadence(benchmark::State& state) {
  DrawTypicalPage();
  for (auto _ : state) {
    std::mutex mu;
    std::vector<double> at;
    gHost->Pump().SetObserver([&](const Frame&, double capturedAt) {
      std::lock_guard g(mu);
      at.push_back(capturedAt);
    });
    // Keep the page changing: an unchanged screen builds no frames. Halfway,
    // half a second of waiting with the page alone: the frame thread sleeps.
    size_t beforeSleep = 0;
    for (int i = 0; i < int(state.range(0)) * 200; ++i) {
      if (i == int(state.range(0)) * 100) {
        WaitSeconds(0.5);
        std::lock_guard g(mu);
        beforeSleep = at.size();
      }
      LocateCursor(1, 1);
      PrintText(FormatInteger(i), false);
      WaitSeconds(0.005);
    }
    gHost->Pump().SetObserver(nullptr);
    const double period = gHost->Pump().Period();
    std::vector<double> gaps, jitter;
    for (size_t i = 1; i < at.size(); ++i) {
      if (i == beforeSleep) continue;
      gaps.push_back(at[i] - at[i - 1]);
      jitter.push_back(std::abs(at[i] - at[i - 1] - period));
    }
    state.counters["frames"] = double(at.size());
    Report(state, "interval", gaps);
    Report(state, "jitter", jitter);
    if (beforeSleep > 0 && beforeSleep < at.size()) {
      double off = std::fmod(at[beforeSleep] - at[beforeSleep - 1], period);
      state.counters["after_sleep_off_cadence_ms"] = std::min(off, period - off) * 1e3;
    }
  }
}
BENCHMARK(FrameCadence)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void WaitLateness(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> late;
    con::SleepStats before = con::ThisThreadSleepStats();
    for (int i = 0; i < int(state.range(0)); ++i) {
      double deadline = MonotonicNow() + 1.0 / 30;
      WaitSeconds(1.0 / 30);
      late.push_back(MonotonicNow() - deadline);
    }
    con::SleepStats after = con::ThisThreadSleepStats();
    Report(state, "late", late);
    state.counters["spin_per_wait_us"] = (after.spun - before.spun) / double(after.sleeps - before.sleeps) * 1e6;
    state.counters["margin_us"] = after.margin * 1e6;
  }
}
BENCHMARK(WaitLateness)->Arg(150)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per thread of this process: its name, seconds on a CPU and times run.
struct ThreadTime {
  std::string name;
  double cpu = 0, runs = 0;
};
std::map<int, ThreadTime> ThreadTimes() {
  std::map<int, ThreadTime> out;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string base = std::string("/proc/self/task/") + e->d_name;
    ThreadTime t;
    std::ifstream(base + "/comm") >> t.name;
    double ns = 0, waited = 0;
    std::ifstream(base + "/schedstat") >> ns >> waited >> t.runs;
    t.cpu = ns * 1e-9;
    out[std::atoi(e->d_name)] = t;
  }
  closedir(dir);
  return out;
}

void CpuWhileWaiting(benchmark::State& state) {
  DrawTypicalPage();
  const double seconds = 5;
  WaitSeconds(1.2);  // the device pauses a second after the last sound
  for (auto _ : state) {
    std::map<int, ThreadTime> before = ThreadTimes();
    double wall0 = MonotonicNow();
    if (state.range(0) == 0) {
      while (MonotonicNow() - wall0 < seconds) {
        LimitFrameRate(30);
        benchmark::DoNotOptimize(NextKey());
        benchmark::DoNotOptimize(ActionKeyDown());
      }
    } else {
      WaitSeconds(seconds);
    }
    double wall = MonotonicNow() - wall0;
    std::map<int, ThreadTime> after = ThreadTimes();
    double total = 0, game = 0, otherRuns = 0;
    for (const auto& [tid, t] : after) {
      const ThreadTime& b = before[tid];
      double cpu = t.cpu - b.cpu;
      total += cpu;
      if (t.name == "kd-game") game += cpu;
      else otherRuns += t.runs - b.runs;
    }
    state.counters["cpu_percent_of_core"] = 100 * total / wall;
    state.counters["game_thread_percent"] = 100 * game / wall;
    state.counters["other_threads_runs_per_s"] = otherRuns / wall;
  }
}
BENCHMARK(CpuWhileWaiting)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- KeyToScreen ---------------------------------------------------------------
#ifdef KRELLDROP_XTEST
// The window by its caption, among the top-level windows.
::Window FindWindow(::Display* dpy, const char* caption) {
  ::Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (std::strcmp(name, caption) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// The pixels of row 24 around the ship (columns 36 to 47), from the X screen.
std::vector<char> ShipRow(::Display* dpy, ::Window w) {
  XImage* img = XGetImage(dpy, w, 35 * 8, 23 * 16, 12 * 8, 16, AllPlanes, ZPixmap);
  if (!img) return {};
  std::vector<char> px(img->data, img->data + size_t(img->bytes_per_line) * size_t(img->height));
  XDestroyImage(img);
  return px;
}

// Presses Alt through the X server and times each press to the ship's
// changed pixels on the screen; prints the figures and ends the program.
void MeasureKeys() {
  ::Display* dpy = XOpenDisplay(nullptr);
  ::Window w = 0;
  for (int i = 0; i < 100 && !w; ++i) {
    w = FindWindow(dpy, "Krelldrop / Gloamtide Edition");
    if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!w || !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
    std::puts("KeyToScreen: no window or no XTest extension");
    con::EndProgramOnce(0);
  }
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);
  const KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the level set-up's wait
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> phase(0, 32000);
  std::vector<double> latencies;
  int missed = 0;
  for (int i = 0; i < gPresses; ++i) {
    // The last press's ship step and shot, and the ship's colour change
    // 0.6 s later, are over; the press lands at a random frame phase.
    std::this_thread::sleep_for(std::chrono::microseconds(700000 + phase(rng)));
    std::vector<char> before = ShipRow(dpy, w);
    double t0 = MonotonicNow();
    XTestFakeKeyEvent(dpy, alt, True, CurrentTime);
    XFlush(dpy);
    double seen = -1;
    while (MonotonicNow() - t0 < 0.5) {
      if (ShipRow(dpy, w) != before) {
        seen = MonotonicNow();
        break;
      }
      con::SleepUntilCoarse(MonotonicNow() + 0.00025);
    }
    XTestFakeKeyEvent(dpy, alt, False, CurrentTime);
    XFlush(dpy);
    if (seen < 0) ++missed; else latencies.push_back(seen - t0);
  }
  std::printf(
      "KeyToScreen  presses %zu (missed %d)  median %.2f ms  p99 %.2f ms  max %.2f ms"
      "  (Alt through XTest to the ship's changed pixels on the X screen; the game's frame loop"
      " on a level without its swarm)\n",
      latencies.size(), missed, Percentile(latencies, 0.5) * 1e3, Percentile(latencies, 0.99) * 1e3,
      Percentile(latencies, 1.0) * 1e3);
  std::fflush(stdout);
  con::EndProgramOnce(0);
}

// The game's own level and frame loop, without a swarm (so no bombs and no
// end): each press reverses the ship, steps it at once and fires.
void KeyToScreen() {
  std::thread(MeasureKeys).detach();
  ClearGameVariables();
  StartGame();
  SetUpLevel();
  EmptyTheSwarm();
  RunFrameLoop();
}
#endif

void InWindow() {
  gHost = dynamic_cast<con::desk::DesktopHost*>(&con::H());
  CenterWindow();
  SetWindowCaption("Krelldrop / Gloamtide Edition");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#ifdef KRELLDROP_XTEST
  if (gPresses > 0) KeyToScreen();
#else
  std::puts("KeyToScreen: built without XTest (libxtst-dev)");
#endif
  EndProgram();
}

bool HaveDisplay() {
  if (!std::getenv("DISPLAY")) return false;
  ::Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--presses=", 10) == 0) {
      gPresses = std::atoi(argv[i] + 10);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (!HaveDisplay()) {
    std::fprintf(stderr, "bench_desktop: needs a display (Xvfb will do)\n");
    return 1;
  }
  gOutput.Start();
  int one = 1;
  return con::RunDesktop(one, argv, InWindow);
}

#endif  // KRELLDROP_DESKTOP_BENCH
