// The keyboard: the held modifiers and typed keys that a back end posts,
// and the game's view of them, the BIOS flags byte through the emulated
// memory and the typed-key queue.
#include "console/keyboard.h"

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
  return flags_.exchange(bits, std::memory_order_acq_rel) != bits;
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
  if (keys.segment == 0 && offset == kKeyFlagsOffset) return keys.Flags();
  // Nothing else of the old memory map is emulated.
  return 0;
}

Str NextKey() { return con::Keys().Next(); }
