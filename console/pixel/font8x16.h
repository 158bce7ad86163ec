// The built-in 8 x 16 font: the glyphs of the text screen and of text on
// pixel images, and its font handle.
#pragma once

#include <cstdint>

namespace con {

// The handle of the built-in font among the loaded ones.
constexpr int32_t kBuiltinFont = 16;

// Glyph index = code page 437 code, 16 bytes a glyph, most significant bit
// leftmost. Generated at build time.
extern const uint8_t kFont8x16[256 * 16];

}  // namespace con
