// The machine's one recursive lock. An operation holds it while it touches
// what a frame shows (text pages, images, fonts, overlay copies), so a frame
// never meets a half-done change. Errors are raised once it is let go, so an
// error dialog never holds up the frames.
#pragma once

#include <mutex>

namespace con {

// The lock of the machine that is on (machine.cpp), for an operation: it
// counts as a touch of the screen (ScreenTouches, console/host.h).
std::recursive_mutex& MachineLock();
// The same lock for what only looks (taking a frame, an operation that
// reads): no touch.
std::recursive_mutex& MachineLockToLook();
// The touch itself, for an operation that holds the lock to look and finds
// only once done that it changed what a frame shows: called right after.
void TouchScreen();

}  // namespace con
