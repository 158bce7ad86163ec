// The game's view of the keyboard: the BIOS flags byte through the emulated
// memory, and the typed-key queue.
#include "console/machine.h"

namespace {
// Segment 0, offset 0x417: the keyboard-flags byte.
constexpr int64_t kKeyFlagsOffset = 1047;
}  // namespace

void SetSegment(std::optional<int> segment) {
  if (segment && (*segment < 0 || *segment > 0xFFFF)) {
    RaiseError(5);
    return;
  }
  con::M().segment = segment ? *segment : -1;
}

int PeekByte(int64_t offset) {
  if (offset < 0 || offset > 0xFFFF) {
    RaiseError(5);
    return 0;
  }
  con::Machine& m = con::M();
  if (m.segment == 0 && offset == kKeyFlagsOffset)
    return m.keys.flags.load(std::memory_order_acquire);
  // Nothing else of the old memory map is emulated.
  return 0;
}

Str NextKey() { return con::M().keys.Next(); }

namespace con {

void KeyDown(ModKey key) { M().keys.Down(key); }

void KeyUp(ModKey key) { M().keys.Up(key); }

void ReleaseAllKeys() { M().keys.ReleaseAll(); }

void TypeKey(const Str& key) { M().keys.Type(key); }

}  // namespace con
