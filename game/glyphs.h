// Character codes that the game draws and also tests for: the collision
// tests read the screen back, so the drawing and the tests name one code.
#pragma once

inline constexpr int kShotGlyph = 24;  // an arrow pointing up
inline constexpr int kBombGlyph = 25;  // an arrow pointing down
inline constexpr int kSpace = 32;      // a blank cell; every code above it is a glyph
