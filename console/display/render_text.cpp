// Drawing a text page into a 640 x 400 frame in the built-in 8 x 16 font.
//
// The hot loop writes eight pixels of a glyph row at once: each glyph byte
// has a precomputed row of eight all-ones/all-zeros masks, so a pixel is
// bg ^ ((fg ^ bg) & mask) with no branch.
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KRELLDROP_X86 1
#endif

#include "console/display/frame.h"
#include "console/display/shown.h"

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

// One text row, resolved to colours: background and fg ^ bg of each cell.
struct RowColours {
  uint32_t back[kCols], diff[kCols];
  const uint8_t* glyph[kCols];
};

using RowPainter = void (*)(const RowColours&, uint32_t*);

// Paints the 16 scan lines of a text row from its top-left pixel.
void PaintRowPlain(const RowColours& row, uint32_t* line) {
  const auto& masks = Masks().bits;
  for (int y = 0; y < 16; ++y, line += kFrameWidth) {
    uint32_t* px = line;
    for (int c = 0; c < kCols; ++c, px += 8) {
      const uint32_t* m = masks[row.glyph[c][y]];
      const uint32_t b = row.back[c], d = row.diff[c];
      for (int i = 0; i < 8; ++i) px[i] = b ^ (d & m[i]);
    }
  }
}

#if defined(KRELLDROP_X86)
__attribute__((target("avx2"))) void PaintRowAvx2(const RowColours& row, uint32_t* line) {
  const auto& masks = Masks().bits;
  __m256i back[kCols], diff[kCols];
  for (int c = 0; c < kCols; ++c) {
    back[c] = _mm256_set1_epi32(int(row.back[c]));
    diff[c] = _mm256_set1_epi32(int(row.diff[c]));
  }
  for (int y = 0; y < 16; ++y, line += kFrameWidth) {
    auto* px = reinterpret_cast<__m256i*>(line);
    for (int c = 0; c < kCols; ++c) {
      const __m256i m = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[row.glyph[c][y]]));
      _mm256_storeu_si256(px + c, _mm256_xor_si256(back[c], _mm256_and_si256(diff[c], m)));
    }
  }
}

__attribute__((target("sse2"))) void PaintRowSse2(const RowColours& row, uint32_t* line) {
  const auto& masks = Masks().bits;
  __m128i back[kCols], diff[kCols];
  for (int c = 0; c < kCols; ++c) {
    back[c] = _mm_set1_epi32(int(row.back[c]));
    diff[c] = _mm_set1_epi32(int(row.diff[c]));
  }
  for (int y = 0; y < 16; ++y, line += kFrameWidth) {
    auto* px = reinterpret_cast<__m128i*>(line);
    for (int c = 0; c < kCols; ++c, px += 2) {
      const auto* m = reinterpret_cast<const __m128i*>(masks[row.glyph[c][y]]);
      _mm_storeu_si128(px, _mm_xor_si128(back[c], _mm_and_si128(diff[c], _mm_load_si128(m))));
      _mm_storeu_si128(px + 1, _mm_xor_si128(back[c], _mm_and_si128(diff[c], _mm_load_si128(m + 1))));
    }
  }
}
#endif

RowPainter ChoosePainter() {
#if defined(KRELLDROP_X86)
  if (__builtin_cpu_supports("avx2")) return PaintRowAvx2;
  if (__builtin_cpu_supports("sse2")) return PaintRowSse2;
#endif
  return PaintRowPlain;
}

void Fill8(uint32_t* dst, uint32_t colour) {
  for (int i = 0; i < 8; ++i) dst[i] = colour;
}

}  // namespace

void RenderText(const TextPage& page, bool blinkOn, uint32_t* out) {
  static const RowPainter paint = ChoosePainter();
  uint32_t colour[16];
  for (int i = 0; i < 16; ++i) colour[i] = PackRGBA(page.palette[size_t(i)]);

  RowColours row;
  for (int r = 0; r < kRows; ++r) {
    const auto& cells = page.cells[size_t(r)];
    for (int c = 0; c < kCols; ++c) {
      const Cell cell = cells[size_t(c)];
      const CellColours shown = CellShows(cell, blinkOn);
      const uint32_t bg = colour[shown.bg];
      row.back[c] = bg;
      row.diff[c] = colour[shown.fg] ^ bg;
      row.glyph[c] = &kFont8x16[cell.ch * 16];
    }
    paint(row, out + size_t(r) * 16 * kFrameWidth);
  }

  // The text cursor: its scan lines in its cell's foreground.
  const std::optional<CursorLines> cursor = CursorShows(page, blinkOn);
  if (!cursor) return;
  const Cell cell = page.cells[size_t(cursor->row - 1)][size_t(cursor->col - 1)];
  const uint32_t fg = colour[cell.attr & 15];
  for (int y = cursor->first; y <= cursor->last; ++y) {
    Fill8(out + (size_t(cursor->row - 1) * 16 + size_t(y)) * kFrameWidth + size_t(cursor->col - 1) * 8, fg);
  }
}

}  // namespace con
