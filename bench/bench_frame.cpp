// Building a frame of a full text page, against a plain copy of as many
// bytes as the frame holds. The "ratio" counter is frame time / copy time.
// Beside it the test that spares a frame of the picture already shown, which
// runs on every frame shown.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "console/host.h"

namespace {

constexpr size_t kFrameBytes = size_t(con::kFrameWidth) * con::kFrameHeight * 4;  // 1,024,000

con::FrameSource FullPage() {
  con::FrameSource src;
  src.page.Reset();
  for (int r = 0; r < con::kRows; ++r) {
    for (int c = 0; c < con::kCols; ++c) {
      const int i = r * con::kCols + c;
      src.page.cells[size_t(r)][size_t(c)] = {uint8_t(33 + i % 200), uint8_t((i * 13) & 0xFF)};
    }
  }
  src.page.cursorVisible = true;
  src.blinkOn = true;
  return src;
}

void CopyBytes(const std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
  std::memcpy(to.data(), from.data(), kFrameBytes);
  benchmark::DoNotOptimize(to.data());
  benchmark::ClobberMemory();
}

void BM_BuildFrameText(benchmark::State& state) {
  const con::FrameSource src = FullPage();
  std::vector<uint32_t> frame(kFrameBytes / 4);
  for (auto _ : state) {
    con::BuildFrame(src, frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_BuildFrameText);

void BM_CopyFrameBytes(benchmark::State& state) {
  const std::vector<uint8_t> from(kFrameBytes, 7);
  std::vector<uint8_t> to(kFrameBytes);
  for (auto _ : state) CopyBytes(from, to);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_CopyFrameBytes);

// Both in turns within one run, so the ratio compares like with like.
void BM_BuildFrameVsCopy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const con::FrameSource src = FullPage();
  std::vector<uint32_t> frame(kFrameBytes / 4);
  const std::vector<uint8_t> from(kFrameBytes, 7);
  std::vector<uint8_t> to(kFrameBytes);
  double buildSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    con::BuildFrame(src, frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    CopyBytes(from, to);
    const auto t2 = Clock::now();
    buildSeconds += std::chrono::duration<double>(t1 - t0).count();
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["build_us"] = buildSeconds / n * 1e6;
  state.counters["copy_us"] = copySeconds / n * 1e6;
  state.counters["ratio"] = copySeconds > 0 ? buildSeconds / copySeconds : 0;
}
BENCHMARK(BM_BuildFrameVsCopy);

// Two captures of the same full page, whose every cell is compared: in the
// same blink phase (arg 0), and in opposite phases with nothing blinking
// (arg 1), where the page is also searched for a blinking cell.
void BM_SamePicture(benchmark::State& state) {
  con::FrameSource a = FullPage();
  for (auto& row : a.page.cells) {
    for (auto& cell : row) cell.attr &= 0x7F;
  }
  a.page.cursorVisible = false;
  con::FrameSource b = a;
  b.blinkOn = state.range(0) == 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    if (!con::SamePicture(a, b)) state.SkipWithError("not the same picture");
  }
}
BENCHMARK(BM_SamePicture)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
