// The high-score entry on the headless machine, the whole EnterHighScore
// path as a test runs it: a first score, three initials on the single key
// and the unpaced confirmation, optionally rejected a few times first. The
// counter "x_real_time" is virtual seconds per wall second; "frames" counts
// the frames shown, "peak_rss_mb" is the process's peak so far.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "backends/headless/headless.h"
#include "game/game_state.h"
#include "game/routines.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder with the table font beside the program, as the game has it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "krelldrop-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    std::error_code ec;
    const fs::path font = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "lucon.ttf";
    fs::copy_file(font, folder_ / "lucon.ttf", ec);
    hasFont_ = !ec;
    old_ = fs::current_path();
    fs::current_path(folder_);
  }
  ~Scratch() {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  bool HasFont() const { return hasFont_; }
  void ClearScores() {
    std::error_code ec;
    fs::remove(folder_ / "krelldrop-high-score.dat", ec);
  }

 private:
  fs::path folder_, old_;
  bool hasFont_ = false;
};

// "A" three times; each confirmation but the last rejected by a press.
double ScriptEntry(con::HeadlessSession& s, int rejections) {
  double at = 0.5;
  for (int round = 0; round <= rejections; ++round) {
    for (int letter = 0; letter < 3; ++letter) {
      s.Press(con::ModKey::AltLeft, at);
      s.Release(con::ModKey::AltLeft, at + 0.1);
      at += 2.0;
    }
    if (round < rejections) {
      at += 1.0;  // a press a second into the blinking initials
      s.Press(con::ModKey::AltLeft, at);
      s.Release(con::ModKey::AltLeft, at + 0.1);
      at += 0.5;
    }
  }
  return at;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_EnterHighScoreHeadless(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Scratch scratch;
  const int rejections = int(state.range(0));
  double virtualSeconds = 0, wallSeconds = 0;
  size_t frames = 0;
  for (auto _ : state) {
    scratch.ClearScores();
    con::HeadlessSession s;  // the default clock step of every test
    ScriptEntry(s, rejections);
    ClearGameVariables();
    G.Score = "004250";
    const double start = s.Now();
    const auto t0 = Clock::now();
    s.Run([] { EnterHighScore(); });
    wallSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    virtualSeconds += s.Now() - start;
    frames += s.FramesShown();
  }
  const double n = double(state.iterations());
  state.counters["virtual_s"] = virtualSeconds / n;
  state.counters["x_real_time"] = wallSeconds > 0 ? virtualSeconds / wallSeconds : 0;
  state.counters["frames"] = double(frames) / n;
  state.counters["peak_rss_mb"] = PeakRssMb();
  state.SetLabel(scratch.HasFont() ? "table font lucon.ttf" : "built-in font (no lucon.ttf found)");
}
BENCHMARK(BM_EnterHighScoreHeadless)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
