// The keys that type no character, as TypeKey takes them: two characters,
// 0 and the key's PC scan code, as the BIOS keyboard buffer holds them.
#pragma once

#include <cstdint>

#include "platform/str.h"

namespace con {

enum class ExtendedKey : uint8_t {
  F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Home = 71, Up = 72, PageUp = 73, Left = 75, Right = 77,
  End = 79, Down = 80, PageDown = 81, Insert = 82, Delete = 83,
  F11 = 133, F12 = 134,
};

inline Str ExtendedKeyText(ExtendedKey key) { return Str(1, '\0') + char(key); }

}  // namespace con
