// Drawing a text page into a 640 x 400 frame in the built-in 8 x 16 font.
//
// The hot loop writes eight pixels of a glyph row at once: each glyph byte
// has a precomputed row of eight all-ones/all-zeros masks, so a pixel is
// bg ^ ((fg ^ bg) & mask) with no branch.
#include <array>
#include <cstring>

#include "console/machine.h"

namespace con {

namespace {

struct GlyphMasks {
  alignas(32) uint32_t bits[256][8];
  GlyphMasks() {
    for (int b = 0; b < 256; ++b) {
      for (int i = 0; i < 8; ++i) bits[b][i] = (b & (0x80 >> i)) ? 0xFFFFFFFFu : 0u;
    }
  }
};

const GlyphMasks& Masks() {
  static const GlyphMasks masks;
  return masks;
}

void Fill8(uint32_t* dst, uint32_t colour) {
  for (int i = 0; i < 8; ++i) dst[i] = colour;
}

}  // namespace

void RenderText(const TextPage& page, bool blinkOn, uint32_t* out) {
  const auto& masks = Masks().bits;
  uint32_t colour[16];
  for (int i = 0; i < 16; ++i) colour[i] = PackRGBA(page.palette[size_t(i)]);

  uint32_t back[kCols], diff[kCols];
  const uint8_t* glyph[kCols];
  for (int r = 0; r < kRows; ++r) {
    const auto& cells = page.cells[size_t(r)];
    for (int c = 0; c < kCols; ++c) {
      const Cell cell = cells[size_t(c)];
      const uint32_t bg = colour[(cell.attr >> 4) & 7];
      // A blinking cell in its off phase shows its background only.
      const bool hidden = (cell.attr & 0x80) != 0 && !blinkOn;
      back[c] = bg;
      diff[c] = hidden ? 0u : (colour[cell.attr & 15] ^ bg);
      glyph[c] = &kFont8x16[cell.ch * 16];
    }
    uint32_t* line = out + size_t(r) * 16 * kFrameWidth;
    for (int y = 0; y < 16; ++y, line += kFrameWidth) {
      uint32_t* px = line;
      for (int c = 0; c < kCols; ++c, px += 8) {
        const uint32_t* m = masks[glyph[c][y]];
        const uint32_t b = back[c], d = diff[c];
        for (int i = 0; i < 8; ++i) px[i] = b ^ (d & m[i]);
      }
    }
  }

  // The text cursor: scan lines start..stop of its cell in the cell's
  // foreground. A start below the stop (such as 7, 0) draws nothing.
  if (!page.cursorVisible || !blinkOn) return;
  if (page.row < 1 || page.row > kRows || page.col < 1 || page.col > kCols) return;
  if (page.cursorStart > page.cursorStop) return;
  const int first = page.cursorStart, last = page.cursorStop < 16 ? page.cursorStop : 15;
  const Cell cell = page.cells[size_t(page.row - 1)][size_t(page.col - 1)];
  const uint32_t fg = colour[cell.attr & 15];
  for (int y = first; y <= last; ++y) {
    Fill8(out + (size_t(page.row - 1) * 16 + size_t(y)) * kFrameWidth + size_t(page.col - 1) * 8, fg);
  }
}

}  // namespace con
