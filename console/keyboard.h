// The keyboard: the keys a back end posts, and the game's view of them, the
// BIOS flags byte in the emulated memory and the typed-key queue. This is
// its part of the machine: the modifiers held, the flags byte they make, the
// queue, and the segment the game peeks in.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "console/host.h"

namespace con {

class Keyboard {
 public:
  // Any thread (the back end posts, the game reads).
  void Down(ModKey k);
  void Up(ModKey k);
  void ReleaseAll();
  void Type(const Str& key);
  Str Next();
  void ClearQueue();
  size_t Queued();
  uint8_t Flags() const { return flags_.load(std::memory_order_acquire); }
  // The flags byte as the game reads it (the game thread): the keys held,
  // and a key pressed and released since the reading before, which a
  // faster machine would have seen held. Such a tap shows until the next
  // SettleTaps after a reading that showed it.
  uint8_t Read();
  // A clock reading or a wait of the game thread: a tap that has been read
  // is over.
  void SettleTaps();
  // KeyChanges (console/host.h).
  uint64_t Changes() const { return changes_.load(); }

  // SetSegment's segment, -1 for the default one (the game thread only).
  int segment = -1;

 private:
  // Caller holds mutex_; true when the flags byte changed.
  bool Rebuild();
  // After a change the game can see, outside mutex_: wakes a game that
  // idles (Host::KeysChanged).
  void Changed();

  std::mutex mutex_;
  std::array<bool, size_t(ModKey::Count)> held_{};
  std::atomic<uint8_t> flags_{0};  // the BIOS keyboard-flags byte at 0:1047
  // Flag bits pressed since the last reading, and those of them released
  // again before it (the taps), under mutex_; whether a reading showed the
  // taps. `pending_` says there is any of it, so a reading without it
  // takes no lock.
  uint8_t unseen_ = 0, taps_ = 0;
  bool tapsShown_ = false;
  std::atomic<bool> pending_{false};
  std::deque<Str> queue_;          // up to 15 typed keys
  std::atomic<uint64_t> changes_{0};
};

// The keyboard of the machine that is on (machine.cpp).
Keyboard& Keys();

}  // namespace con
