// Colour tables: the 64-colour EGA set, the default text palette and the
// default 256-colour palette of pixel images.
#include <array>
#include <cstddef>

#include "console/colors.h"

namespace con {

namespace {

// Which EGA colour each text attribute shows at power-on. Attribute 6 is
// brown (20), not the dark yellow its bits would give.
constexpr std::array<int, 16> kDefaultTextEga = {0,  1,  2,  3,  4,  5,  20, 7,
                                                 56, 57, 58, 59, 60, 61, 62, 63};

uint8_t EgaChannel(int ega, int highBit, int lowBit) {
  return uint8_t(((ega >> highBit) & 1) * 0xAA + ((ega >> lowBit) & 1) * 0x55);
}

}  // namespace

Rgb EgaToRgb(int ega) {
  // Bits rgbRGB: the upper-case (high) bits give two thirds of a channel,
  // the lower-case (low) bits one third.
  return Rgb{EgaChannel(ega, 2, 5), EgaChannel(ega, 1, 4), EgaChannel(ega, 0, 3)};
}

Rgb DefaultTextColor(int attribute) { return EgaToRgb(kDefaultTextEga[size_t(attribute & 15)]); }

Rgb Default256Color(int index) {
  index &= 255;
  if (index < 16) return DefaultTextColor(index);
  if (index < 32) {
    // A grey ramp from black to white in 16 steps.
    const auto v = uint8_t((index - 16) * 17);
    return Rgb{v, v, v};
  }
  if (index < 32 + 216) {
    // A 6 x 6 x 6 colour cube, red slowest.
    static constexpr uint8_t kLevel[6] = {0, 51, 102, 153, 204, 255};
    const int i = index - 32;
    return Rgb{kLevel[i / 36], kLevel[(i / 6) % 6], kLevel[i % 6]};
  }
  // The last eight: dark greys between the ramp's first steps, for shading.
  const auto v = uint8_t(4 + (index - 248) * 2);
  return Rgb{v, v, v};
}

}  // namespace con
