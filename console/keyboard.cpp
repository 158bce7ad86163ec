// The keyboard: the held modifiers and typed keys that a back end posts,
// and the game's view of them, the BIOS flags byte through the emulated
// memory and the typed-key queue.
#include "console/keyboard.h"
#include "platform/console.h"

#include <utility>

namespace con {
namespace {
constexpr size_t kQueueLimit = 15;
}  // namespace

bool Keyboard::Rebuild() {
  auto down = [this](ModKey k) { return held_[size_t(k)]; };
  uint8_t bits = 0;
  if (down(ModKey::ShiftRight)) bits |= 1;
  if (down(ModKey::ShiftLeft)) bits |= 2;
  if (down(ModKey::CtrlLeft) || down(ModKey::CtrlRight)) bits |= 4;
  if (down(ModKey::AltLeft) || down(ModKey::AltRight)) bits |= 8;
  const uint8_t was = flags_.exchange(bits, std::memory_order_acq_rel);
  const auto released = uint8_t(was & ~bits);
  unseen_ = uint8_t(unseen_ | (bits & ~was));
  taps_ = uint8_t(taps_ | (released & unseen_));
  unseen_ = uint8_t(unseen_ & ~released);
  pending_.store(unseen_ != 0 || taps_ != 0);
  return was != bits;
}

uint8_t Keyboard::Read() {
  if (!pending_.load()) return Flags();
  std::lock_guard<std::mutex> guard(mutex_);
  unseen_ = 0;  // what is held now has been seen
  tapsShown_ = taps_ != 0;
  pending_.store(tapsShown_);
  return uint8_t(Flags() | taps_);
}

void Keyboard::SettleTaps() {
  if (!pending_.load()) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!tapsShown_) return;
    taps_ = 0;
    tapsShown_ = false;
    pending_.store(unseen_ != 0);
  }
  // The game sees the key go up.
  changes_.fetch_add(1);
}

void Keyboard::Changed() {
  changes_.fetch_add(1);
  H().KeysChanged();
}

void Keyboard::Down(ModKey k) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    held_[size_t(k)] = true;
    changed = Rebuild();
  }
  if (changed) Changed();
}

void Keyboard::Up(ModKey k) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    held_[size_t(k)] = false;
    changed = Rebuild();
  }
  if (changed) Changed();
}

void Keyboard::ReleaseAll() {
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    held_.fill(false);
    changed = Rebuild();
    // Focus lost: nothing shows as held, not even a tap.
    changed = changed || taps_ != 0;
    unseen_ = taps_ = 0;
    tapsShown_ = false;
    pending_.store(false);
  }
  if (changed) Changed();
}

void Keyboard::Type(const Str& key) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // A full buffer drops the key, as a full BIOS buffer would.
    if (queue_.size() >= kQueueLimit) return;
    queue_.push_back(key);
  }
  Changed();
}

Str Keyboard::Next() {
  Str key;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (queue_.empty()) return key;
    key = std::move(queue_.front());
    queue_.pop_front();
  }
  Changed();
  return key;
}

void Keyboard::ClearQueue() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (queue_.empty()) return;
    queue_.clear();
  }
  Changed();
}

size_t Keyboard::Queued() {
  std::lock_guard<std::mutex> guard(mutex_);
  return queue_.size();
}

void KeyDown(ModKey key) { Keys().Down(key); }

void KeyUp(ModKey key) { Keys().Up(key); }

void ReleaseAllKeys() { Keys().ReleaseAll(); }

void TypeKey(const Str& key) { Keys().Type(key); }

uint64_t KeyChanges() { return Keys().Changes(); }

}  // namespace con

namespace {
// Segment 0, offset 0x417: the keyboard-flags byte.
constexpr int64_t kKeyFlagsOffset = 1047;
}  // namespace

void SetSegment(std::optional<int> segment) {
  if (segment && (*segment < 0 || *segment > 0xFFFF)) {
    RaiseError(5);
    return;
  }
  con::Keys().segment = segment ? *segment : -1;
}

int PeekByte(int64_t offset) {
  if (offset < 0 || offset > 0xFFFF) {
    RaiseError(5);
    return 0;
  }
  con::Keyboard& keys = con::Keys();
  if (keys.segment == 0 && offset == kKeyFlagsOffset) return keys.Read();
  // Nothing else of the old memory map is emulated.
  return 0;
}

Str NextKey() { return con::Keys().Next(); }
