// The real clock of the desktop host: monotonic seconds and waits that wake
// close to their deadline without burning a core.
#pragma once

namespace con::desk {

// CLOCK_MONOTONIC in seconds.
double MonotonicNow();

// Sleeps the calling thread until MonotonicNow() >= deadline: a kernel sleep
// to just before the deadline, then a short spin for the rest. The spin
// margin follows the lateness the kernel has shown so far.
void SleepUntilPrecise(double deadline);

// A plain kernel sleep until the deadline, for threads to which a few
// hundred microseconds do not matter (no spin).
void SleepUntilCoarse(double deadline);

// Names the calling thread (shows in top, gdb and perf).
void NameThread(const char* name);

// Lowers this thread's timer slack so kernel sleeps end closer to their
// deadline (the default slack of 50 us would otherwise lengthen every wait).
void TightenTimerSlack();

}  // namespace con::desk
