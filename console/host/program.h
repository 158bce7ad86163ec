// The life of a program on a back end that runs in real time: its first
// moment, the game thread, and its one end, from whichever thread it comes.
//
// The ends, each with its exit status and what it says on stderr, the same
// on every back end (the README promises them to the user):
// - the game ends (Esc at the closing prompt, the game's EndProgram), or the
//   user closes the window: EndProgramOnce(0), nothing said;
// - SIGTERM or SIGINT: 128 + the signal (143, 130), nothing said; the
//   thread of StartProgram ends so, at any moment, by itself;
// - no display at start: EndNoDisplay(), its line, status 1, before
//   anything was opened;
// - the display lost while the program runs: EndForLostDisplay(), its
//   line, status 1. It closes nothing: the thread that noticed may be in a
//   library's fatal error handler, which must not return, holding that
//   library's lock, and other threads may wait on the lost connection
//   holding locks of their own; writing the files back or closing the
//   sound device could wait for them for ever. Only bytes written to a
//   numbered file that is still open are lost, and the game closes its
//   files as soon as it has written them.
// Whichever end closes the machine, a write-back that fails says so in one
// line (SayRunTimeError), and the status stays.
#pragma once

#include <functional>

#include "console/host.h"

namespace con {

// At the program's first moment, before any other thread or file: the
// standard streams that are closed are opened on /dev/null (the program's
// own files would get their numbers, and its error lines go into them);
// SIGPIPE is ignored (a stderr or connection whose reader has gone is an
// error, not the end); the ending signals, SIGTERM and SIGINT, are blocked
// in every thread to come and taken by a thread of their own, which ends
// the program with 128 + the signal (EndProgramOnce), at any moment from
// now on (a signal the program was started with ignored stays ignored);
// and the program's own folder becomes the working directory, or stderr
// says that it cannot be found and the files are those of the current one.
void StartProgram();

// Installs the back end's host (InstallHost) and runs `open` (its sound
// device, its frame thread) while no end can run: an end that comes
// meanwhile waits until both are done, and closes what they opened.
void InstallAndOpen(Host& host, const std::function<void()>& open);

// Runs the game's main routine on the game thread, and then the game's
// EndProgram, as if the routine had ended the program itself.
void StartGameThread(void (*gameMain)());

// Ends the process with `status`, once, from any thread: the first caller
// closes the machine (CloseMachine, its write-back error said on stderr)
// and ends the process; any later caller, or one that comes while the
// process ends another way, waits for that end. Should closing hang (a
// file on a dead device), the process ends three seconds on all the same.
[[noreturn]] void EndProgramOnce(int status);

// No display to open a window on, at start: says "krelldrop: no display:
// cannot open a window (is DISPLAY set and the X server running?)" and
// gives the status to end with, 1, for main to return.
[[nodiscard]] int EndNoDisplay();

// The display connection is gone: says "krelldrop: lost the display
// connection" and ends the process with status 1 at once, closing nothing
// (above). Any thread, a signal handler too; a later caller, or one that
// comes while the process ends another way, waits for that end.
[[noreturn]] void EndForLostDisplay();

// The claim that EndProgramOnce makes, for an end that must close nothing
// (the display lost, noticed anywhere): true for the first caller only.
// Lock-free, so safe in a signal handler.
bool ClaimProcessEnd();
// Whether the end has been claimed.
bool ProcessEndClaimed();
// Blocks the calling thread until the claimer has ended the process.
[[noreturn]] void AwaitProcessEnd();

// The line on stderr for a run-time error: "krelldrop: run-time error:
// Error N: MESSAGE".
void SayRunTimeError(int code, const char* message);

}  // namespace con
