// Colours shared by the text screen and pixel images: RGB palette entries,
// the 64 EGA colours, the default palettes, and the 6-bit DAC levels.
#pragma once

#include <cstdint>

namespace con {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// 6-bit DAC level to 8 bits: 6 shows as 24, 16 as 65, 63 as 255.
inline uint8_t DacToByte(int level) {
  level &= 63;
  return uint8_t((level << 2) | (level >> 4));
}
// EGA colour 0..63 (bits rgbRGB) to RGB.
Rgb EgaToRgb(int ega);
// The default colour of text attribute 0..15 (EGA 0,1,2,3,4,5,20,7,56..63).
Rgb DefaultTextColor(int attribute);
// The default 256-colour palette.
Rgb Default256Color(int index);

}  // namespace con
