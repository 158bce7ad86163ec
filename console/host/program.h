// The life of a program on a back end that runs in real time: its first
// moment, the game thread, and its one end, from whichever thread it comes.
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
