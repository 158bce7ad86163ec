/*
 * Gives the desktop host a monotonic clock, kernel sleeps to absolute deadlines, thread naming and
 * timer slack. SleepUntilPrecise sleeps to a margin before its deadline, then yields until it
 * passes; the margin is 1.5 times a lateness average that every thread shares and updates.
 */
#include "console/desktop/precise_clock.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <thread>

namespace con::desk {
namespace {

timespec ToTimespec(double seconds) {
  timespec ts{};
  double whole = std::floor(seconds);
  ts.tv_sec = static_cast<time_t>(whole);
  ts.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
  // A fraction that rounds to a full 1e9 nanoseconds is carried into the seconds, which the kernel
  // requires.
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// How late the kernel's wake-ups have been, smoothed (seconds). Shared by
// every thread: the lateness is a property of the machine, not the caller.
std::atomic<double> gLateness{0.0002};

constexpr double kMinMargin = 0.00003;
constexpr double kMaxMargin = 0.0003;

}  // namespace

double MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void SleepUntilCoarse(double deadline) {
  timespec ts = ToTimespec(deadline);
  // The deadline is absolute, so restarting after a signal does not lengthen the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void NameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

void TightenTimerSlack() { prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); }

void SleepUntilPrecise(double deadline) {
  // With the starting lateness of 0.0002 s, 1.5 × 0.0002 = 0.0003, exactly the cap; 0.0001 gives
  // 0.00015.
  double margin = std::clamp(1.5 * gLateness.load(std::memory_order_relaxed), kMinMargin, kMaxMargin);
  double wake = deadline - margin;
  // When already past the wake time only the spin runs, and the lateness average is left
  // unchanged.
  if (MonotonicNow() < wake) {
    timespec ts = ToTimespec(wake);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    double late = std::max(0.0, MonotonicNow() - wake);
    double old = gLateness.load(std::memory_order_relaxed);
    // Moves the average one eighth of the way to the capped sample: from 0.0002 with a sample of
    // 0.0003 it becomes 0.0002125.
    gLateness.store(old + (std::min(late, kMaxMargin) - old) * 0.125, std::memory_order_relaxed);
  }
  while (MonotonicNow() < deadline) {
    std::this_thread::yield();
  }
}

}  // namespace con::desk
