// The sixteen colours of the text screen by name, as the ColorAttribute
// values that SetColors takes (what each shows is the page's palette, by
// default the standard VGA colours). Backgrounds are the first eight.
// Further down: the EGA colours a palette entry can show, and the DAC ports
// that set an entry level by level.
#pragma once

#include <cstdint>

inline constexpr int16_t kBlack = 0;
inline constexpr int16_t kBlue = 1;
inline constexpr int16_t kGreen = 2;
inline constexpr int16_t kCyan = 3;
inline constexpr int16_t kRed = 4;
inline constexpr int16_t kMagenta = 5;
inline constexpr int16_t kBrown = 6;
inline constexpr int16_t kLightGray = 7;
inline constexpr int16_t kDarkGray = 8;
inline constexpr int16_t kLightBlue = 9;
inline constexpr int16_t kLightGreen = 10;
inline constexpr int16_t kLightCyan = 11;
inline constexpr int16_t kLightRed = 12;
inline constexpr int16_t kLightMagenta = 13;
inline constexpr int16_t kYellow = 14;
inline constexpr int16_t kWhite = 15;

// Added to a foreground colour, makes it blink.
inline constexpr int16_t kBlink = 16;

// What SetAttributeColor can make an attribute show: colours of the
// 64-colour EGA table (bits rgbRGB), the ones the game uses.
inline constexpr int kEgaBlack = 0;
inline constexpr int kEgaBrightRed = 36;
inline constexpr int kEgaLightCyan = 59;
inline constexpr int kEgaWhite = 63;

// The VGA DAC, written with WritePort: a write to the index port selects a
// palette entry, the next three to the data port set its red, green, blue.
inline constexpr int kDacIndex = 0x3C8;
inline constexpr int kDacData = 0x3C9;
