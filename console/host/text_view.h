// A frame as text, for a back end that shows the screen as characters (a
// terminal) and for tests: the 80 x 25 cells of the text screen a frame
// shows, each as its character and the colours it shows in, after the
// blink, and the cursor where it shows. Overlay copies are not in it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/host.h"

namespace con {

struct TextCellShown {
  uint8_t code = ' ';
  // The colours on the screen: a blinking cell in its off phase shows its
  // background alone (fg is then bg).
  Rgb fg, bg;
  bool operator==(const TextCellShown&) const = default;
};

struct FrameText {
  std::array<std::array<TextCellShown, kCols>, kRows> cells{};  // [row - 1][column - 1]
  // The cursor while it shows (row 0 when not): its cell, 1-based, and the
  // scan lines of the cell it fills (0 to 15), in that cell's fg.
  int cursorRow = 0, cursorCol = 0, cursorFirst = 0, cursorLast = 0;
  // The characters of a row, 1 to 25.
  std::string Row(int row) const;
  bool operator==(const FrameText&) const = default;
};

// The text screen that `src` shows; none for a pixel screen. The pixels of
// BuildFrame are these cells in the built-in font, and the cursor's lines.
std::optional<FrameText> TextOf(const FrameSource& src);

}  // namespace con
