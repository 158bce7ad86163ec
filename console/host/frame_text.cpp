/*
 * Turns a captured text-mode frame source into the characters, colours and cursor the screen
 * actually shows, resolving palette, blink and cursor visibility as drawing does, so frames can be
 * compared or read as text.
 */
#include "console/host/frame_text.h"

namespace con {

std::string FrameText::Row(int row) const {
  std::string text;
  // Rows are numbered from 1.
  for (const TextCellShown& cell : cells[size_t(row - 1)]) text += char(cell.code);
  return text;
}

std::optional<FrameText> TextOf(const FrameSource& src) {
  if (!src.text) return std::nullopt;
  const TextPage& page = src.page;
  FrameText out;
  for (size_t r = 0; r < size_t(kRows); ++r) {
    for (size_t c = 0; c < size_t(kCols); ++c) {
      const Cell cell = page.cells[r][c];
      TextCellShown& shown = out.cells[r][c];
      shown.code = cell.ch;
      shown.bg = page.palette[size_t((cell.attr >> 4) & 7)];
      // Bit 7 blinks: in the off phase the foreground takes the background colour, so the
      // character vanishes.
      const bool hidden = (cell.attr & 0x80) != 0 && !src.blinkOn;
      shown.fg = hidden ? shown.bg : page.palette[size_t(cell.attr & 15)];
    }
  }
  // As the renderer draws it: a start past the stop (7, 0) shows nothing.
  const bool cursor = page.cursorVisible && src.blinkOn && page.row >= 1 && page.row <= kRows && page.col >= 1 &&
                      page.col <= kCols && page.cursorStart <= page.cursorStop;
  if (cursor) {
    out.cursorRow = page.row;
    out.cursorCol = page.col;
    out.cursorFirst = page.cursorStart;
    // The last cursor line is clamped to 15.
    out.cursorLast = page.cursorStop < 16 ? page.cursorStop : 15;
  }
  return out;
}

}  // namespace con
