// The clock: time of day in ticks of 1/18.2 s, blocking waits, the
// pass-rate limiter, the date and the display-status port. Here: its
// constants, the limiter's part of the machine and what the clock readings
// keep to tell an idle game (console/clock.cpp).
#pragma once

#include <cstdint>

namespace con {

// The unit of tone lengths, and the step in which SecondsOfDay moves.
constexpr double kTicksPerSecond = 18.2;
constexpr double kTick = 1.0 / kTicksPerSecond;

struct FrameRateLimiter {
  // The time slot of the last LimitFrameRate (Monotonic seconds), < 0
  // before the first. Only the game thread paces itself.
  double mark = -1;
};

// The limiter of the machine that is on (machine.cpp).
FrameRateLimiter& Limiter();

// Readings in a row that find all the game can observe as the reading
// before did, after which the game counts as idle. The game's own
// variables are out of sight: a loop may take a pass of pure readings to
// act on what it saw (a shot found due in one pass moves in the next), so
// a run this long covers many passes of the longest loop.
constexpr int kQuietReadings = 64;

struct ClockWatch {
  uint64_t acts = 0;  // NoteAct's count
  // What the game thread's last clock reading found: its tick, KeyChanges,
  // ScreenTouches and acts then, and how many readings in a row found them
  // as the reading before had.
  int64_t tick = -1;
  uint64_t keys = 0, touches = 0, actsThen = 0;
  int quiet = 0;
};

// The watch of the machine that is on (machine.cpp).
ClockWatch& Watch();

// An operation of the game thread that acts without touching the screen
// (sound queued, a random number drawn, a wait): the readings after it
// start a new run.
void NoteAct();

}  // namespace con
