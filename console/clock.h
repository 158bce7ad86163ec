// Fast wall-clock helpers shared by the console core and the real host.
#pragma once

namespace con {

// The clock ticks 18.2 times a second: the unit of tone lengths, and the
// step in which SecondsOfDay moves.
constexpr double kTicksPerSecond = 18.2;
constexpr double kTick = 1.0 / kTicksPerSecond;

// Local seconds since midnight, unrounded, from the real-time clock with a
// cached UTC offset (refreshed once a minute, so daylight-saving changes
// show within a minute). Cheap enough to call on every clock reading.
double FastLocalSecondsOfDay();

}  // namespace con
