#include "console/host/precise_clock.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace con {
namespace {

timespec ToTimespec(double seconds) {
  timespec ts{};
  double whole = std::floor(seconds);
  ts.tv_sec = static_cast<time_t>(whole);
  ts.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// Tells the processor this is a spin: it saves power and leaves the core's
// other thread its share, without giving up the time slice as a yield does.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Each thread learns its own wake-ups: only the game thread sleeps precisely.
thread_local WakeLateness tLateness;
thread_local SleepStats tStats;

}  // namespace

void WakeLateness::Add(double late) {
  samples_[count_ % kSamples] = std::max(0.0, late);
  ++count_;
  size_t n = std::min(count_, kSamples);
  std::array<double, kSamples> sorted = samples_;
  auto mid = sorted.begin() + std::ptrdiff_t(n / 2);
  std::nth_element(sorted.begin(), mid, sorted.begin() + std::ptrdiff_t(n));
  margin_ = std::min(*mid, kMaxMargin);
}

double MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SleepUntilCoarse(double deadline) {
  timespec ts = ToTimespec(deadline);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

bool AskRealTimePriority(int level) {
  sched_param param{};
  param.sched_priority = level;
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return true;
  param.sched_priority = 1;
  return level != 1 && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

void NameThread(const char* name) {
  if (gettid() == getpid()) return;
  pthread_setname_np(pthread_self(), name);
}

void TightenTimerSlack() { prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); }

void SleepUntilPrecise(double deadline) {
  double wake = deadline - tLateness.Margin();
  if (MonotonicNow() < wake) {
    SleepUntilCoarse(wake);
    tLateness.Add(MonotonicNow() - wake);
  }
  double spinFrom = MonotonicNow(), now = spinFrom;
  while (now < deadline) {
    CpuRelax();
    now = MonotonicNow();
  }
  ++tStats.sleeps;
  tStats.spun += now - spinFrom;
}

double FastLocalSecondsOfDay() {
  // The offset from UTC changes at most a few times a year, always on a
  // minute boundary, so one localtime_r per minute and thread is enough.
  struct OffsetCache {
    int64_t minute = INT64_MIN;
    int64_t offset = 0;
  };
  thread_local OffsetCache cache;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  int64_t seconds = int64_t(ts.tv_sec);
  int64_t minute = seconds / 60;
  if (minute != cache.minute) {
    std::time_t t = std::time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    cache.offset = int64_t(local.tm_gmtoff);
    cache.minute = minute;
  }
  int64_t day = (seconds + cache.offset) % 86400;
  if (day < 0) day += 86400;
  return double(day) + double(ts.tv_nsec) * 1e-9;
}

std::tm LocalDateNow() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

SleepStats ThisThreadSleepStats() {
  SleepStats s = tStats;
  s.margin = tLateness.Margin();
  return s;
}

}  // namespace con
