// What the program does when X fails it: a lost connection to the server,
// a protocol error, or FreeGLUT giving up. Xlib's and FreeGLUT's own
// answers call exit() on whichever thread noticed, while the others run on.
#pragma once

#include <cstdarg>

namespace con::desk {

// Installs the handlers for every connection of the process (Xlib's are
// process-wide): before the first connection is opened. A lost connection
// ends the process (EndForLostDisplay, console/host/program.h).
void InstallXErrorHandlers();

// Whether the X server of $DISPLAY takes a connection now (one opened and
// closed again).
bool DisplayReachable();

// A connection (a Display*) opened: its exit handler ends the process too,
// should a library's I/O error handler ever return.
void GuardXConnection(void* display);

// The game's window: a BadWindow or BadDrawable naming it means that it was
// destroyed from outside, which ends the program as closing it does.
void SetOwnWindow(unsigned long window);

// While on: a crash (SIGSEGV) while one of our local connections to the X
// server has been closed by the server is the lost display, not a crash.
// The GL driver reads replies without a check while it sets up on a
// connection, so a server that dies just then crashes it; any other crash
// stays a crash (a core, the signal in the status).
void CatchDriverCrashOnLostDisplay(bool on);

// For glutInitErrorFunc: FreeGLUT's fatal errors. Never returns (FreeGLUT
// goes on after a returning error function).
[[noreturn]] void OnGlutError(const char* format, va_list args);

}  // namespace con::desk
