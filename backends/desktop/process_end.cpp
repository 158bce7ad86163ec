/*
 * One lock-free flag decides the process end: the first claim wins, and every later caller sleeps
 * in pause until the winner exits.
 */
#include "backends/desktop/process_end.h"

#include <unistd.h>

#include <atomic>

namespace con::desk {
namespace {

std::atomic<bool> gClaimed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

bool ClaimProcessEnd() { return !gClaimed.exchange(true); }

bool ProcessEndClaimed() { return gClaimed.load(); }

void AwaitProcessEnd() {
  for (;;) pause();
}

void EndForLostDisplay() {
  if (!ClaimProcessEnd()) AwaitProcessEnd();
  static const char kLine[] = "krelldrop: lost the display connection\n";
  // Raw write and _exit only: no stdio buffer, lock or exit handler is touched.
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(1);
}

}  // namespace con::desk
