// What a text cell and the cursor show on the screen: the one rule that
// the pixels of a frame (render_text.cpp) and a frame as text
// (console/host/text_view.h) both follow.
#pragma once

#include <cstdint>
#include <optional>

#include "console/text/page.h"

namespace con {

// The attribute bit of a blinking cell.
constexpr uint8_t kBlinkBit = 0x80;

// The palette entries a cell shows its glyph and its background in.
struct CellColours {
  int fg, bg;
};
constexpr CellColours CellShows(Cell cell, bool blinkOn) {
  const int bg = (cell.attr >> 4) & 7;
  // A blinking cell in its off phase shows its background alone.
  const bool hidden = (cell.attr & kBlinkBit) != 0 && !blinkOn;
  return {hidden ? bg : cell.attr & 15, bg};
}

// The cursor as drawn: scan lines first..last (0 to 15) of its cell, 1-based,
// in that cell's foreground.
struct CursorLines {
  int row, col, first, last;
};
// Whether the cursor shows in the blink's on phase: switched on, on the
// screen, and its start line not past its stop (so 7, 0 draws nothing).
constexpr bool CursorCanShow(const TextPage& page) {
  return page.cursorVisible && page.row >= 1 && page.row <= kRows && page.col >= 1 && page.col <= kCols &&
         page.cursorStart <= page.cursorStop;
}
// The cursor in a phase of the blink; none while it does not show. A stop
// past the cell's last line is cut there.
constexpr std::optional<CursorLines> CursorShows(const TextPage& page, bool blinkOn) {
  if (!blinkOn || !CursorCanShow(page)) return std::nullopt;
  return CursorLines{page.row, page.col, page.cursorStart, page.cursorStop < 16 ? page.cursorStop : 15};
}

}  // namespace con
