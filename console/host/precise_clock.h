// The real clock, for back ends that run on it: monotonic seconds, the
// local time of day, and waits that wake close to their deadline without
// burning a core; and the thread settings that keep them close.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>

namespace con {

// CLOCK_MONOTONIC in seconds.
double MonotonicNow();

// Local seconds since midnight, unrounded, from the real-time clock with a
// cached UTC offset (refreshed once a minute, so daylight-saving changes
// show within a minute). Cheap enough to call on every clock reading.
double FastLocalSecondsOfDay();
// Today's local date.
std::tm LocalDateNow();

// Sleeps the calling thread until MonotonicNow() >= deadline: a kernel sleep
// to the deadline less the lateness its wake-ups usually have, then a spin
// (with the processor's pause hint) for what is left.
void SleepUntilPrecise(double deadline);

// A plain kernel sleep until the deadline, for threads to which a few
// hundred microseconds do not matter (no spin).
void SleepUntilCoarse(double deadline);

// How late a thread's kernel sleeps have woken: the median of the last
// kSamples, which is how early the next sleep ends, at most kMaxMargin (a
// loaded machine makes some wake-ups late by milliseconds, and no spin
// mends those).
class WakeLateness {
 public:
  static constexpr size_t kSamples = 32;
  static constexpr double kFirstMargin = 0.0001;
  static constexpr double kMaxMargin = 0.0002;

  void Add(double late);
  double Margin() const { return margin_; }

 private:
  std::array<double, kSamples> samples_{};
  size_t count_ = 0;
  double margin_ = kFirstMargin;
};

// The calling thread's precise sleeps so far (benchmarks).
struct SleepStats {
  long long sleeps = 0;
  double spun = 0;        // seconds spent spinning after the kernel sleep
  double margin = 0;      // the margin the next sleep will use
};
SleepStats ThisThreadSleepStats();

// Asks for real-time priority for the calling thread (round robin, the
// lowest level unless told), for threads that must not wait behind busy
// programs; threads it starts inherit it. Where the level is refused the
// lowest is tried. False where the system refuses both.
bool AskRealTimePriority(int level = 1);

// Names the calling thread (shows in top, gdb and perf). On the main
// thread it does nothing: there the thread's name is the process's, which
// ps, top and killall show, and it stays the program's.
void NameThread(const char* name);

// Lowers this thread's timer slack so kernel sleeps end closer to their
// deadline (the default slack of 50 us would otherwise lengthen every wait).
void TightenTimerSlack();

}  // namespace con
