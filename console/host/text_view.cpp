/*
 * Turns a text-screen frame into characters and shown colours: TextOf maps each cell's colours
 * from CellShows (after the blink) through the page's palette and copies the cursor's cell and
 * lines from CursorShows, while Row reads one row back as a string.
 */
#include "console/host/text_view.h"

#include "console/display/shown.h"

namespace con {

std::string FrameText::Row(int row) const {
  std::string text;
  // Rows are 1-based, so Row(1) reads cells[0].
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
      const CellColours colours = CellShows(cell, src.blinkOn);
      TextCellShown& shown = out.cells[r][c];
      shown.code = cell.ch;
      shown.fg = page.palette[size_t(colours.fg)];
      shown.bg = page.palette[size_t(colours.bg)];
    }
  }
  // With no cursor showing, all four fields keep 0, so cursorRow 0 means hidden.
  if (const std::optional<CursorLines> cursor = CursorShows(page, src.blinkOn)) {
    out.cursorRow = cursor->row;
    out.cursorCol = cursor->col;
    out.cursorFirst = cursor->first;
    out.cursorLast = cursor->last;
  }
  return out;
}

}  // namespace con
