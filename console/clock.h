// Fast wall-clock helpers shared by the console core and the real host.
#pragma once

namespace con {

// Local seconds since midnight, unrounded, from the real-time clock with a
// cached UTC offset (refreshed once a minute, so daylight-saving changes
// show within a minute). Cheap enough to call on every clock reading.
double FastLocalSecondsOfDay();

}  // namespace con
