// The clock: time of day in ticks of 1/18.2 s, blocking waits, the
// pass-rate limiter, the date and the display-status port. Here: its
// constants and the limiter's part of the machine.
#pragma once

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

}  // namespace con
