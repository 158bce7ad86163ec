#include "console/host/real_time_host.h"

#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "console/host/precise_clock.h"
#include "console/host/program.h"

namespace con {

double RealTimeHost::LocalSecondsOfDay() { return FastLocalSecondsOfDay(); }

std::tm RealTimeHost::LocalDate() { return LocalDateNow(); }

double RealTimeHost::Monotonic() { return MonotonicNow(); }

void RealTimeHost::SleepUntil(double deadline) {
  FramePump::GameWait wait(pump_);
  GamePriority::Wait raised(priority_);
  SleepUntilPrecise(deadline);
}

void RealTimeHost::PaceUntil(double deadline) {
  FramePump::GameWait wait(pump_);
  GamePriority::Wait raised(priority_);
  SleepUntilCoarse(deadline);
}

bool RealTimeHost::IdleUntil(double deadline, uint64_t keysSeen) {
  // A wait like any other: the frame thread may sleep through a still screen.
  FramePump::GameWait wait(pump_);
  GamePriority::Wait raised(priority_);
  // Monotonic() is CLOCK_MONOTONIC, the steady clock's.
  const std::chrono::steady_clock::time_point until(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadline)));
  std::unique_lock lk(idleMutex_);
  idleCv_.wait_until(lk, until, [keysSeen] { return KeyChanges() != keysSeen; });
  return true;
}

void RealTimeHost::KeysChanged() {
  // Taken so that a wait between its test and its sleep cannot miss this.
  { std::lock_guard g(idleMutex_); }
  idleCv_.notify_all();
}

void RealTimeHost::ShowFrame(FrameSource frame, bool handOver) { pump_.ShowFrame(std::move(frame), handOver); }

void RealTimeHost::ResumeAutoFrames() { pump_.ResumeAutoFrames(); }

void RealTimeHost::WaitFrameBuilderIdle() { pump_.WaitIdle(); }

void RealTimeHost::ScreenTouched() { pump_.ScreenTouched(); }

int RealTimeHost::LockFile(int fd, const Str& name, bool saving) {
  // The game cannot touch the screen meanwhile: the frame thread may sleep.
  FramePump::GameWait wait(pump_);
  const double start = MonotonicNow();
  bool said = false;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    // Said here, on the game thread, before the end can end the process:
    // it waits for the files, which this open holds.
    if (ProcessEndClaimed()) {
      if (saving) std::fprintf(stderr, "krelldrop: ended while waiting for %s: the new entry was not saved\n", name.c_str());
      return ECANCELED;
    }
    const double now = MonotonicNow();
    if (!said && now - start >= kLockSayAfter) {
      std::fprintf(stderr, "krelldrop: waiting for %s, which another program holds locked\n", name.c_str());
      said = true;
    }
    SleepUntilCoarse(now + kLockPoll);
  }
}

}  // namespace con
