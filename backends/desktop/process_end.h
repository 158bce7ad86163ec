// The end of the process, claimed once: the first thread to claim it ends
// the process, and every later one waits for that end, so that no two
// threads ever tear the process down together.
#pragma once

namespace con::desk {

// True for the first caller only. Lock-free: safe in a signal handler.
bool ClaimProcessEnd();
// Whether the end has been claimed.
bool ProcessEndClaimed();
// Blocks the calling thread until the claimer has ended the process.
[[noreturn]] void AwaitProcessEnd();

// The display connection is gone: writes "krelldrop: lost the display
// connection" on stderr and ends the process with status 1 at once. Nothing
// is closed or flushed: the thread that noticed may hold any lock, and the
// other threads may be anywhere. Any thread; a later caller waits.
[[noreturn]] void EndForLostDisplay();

}  // namespace con::desk
