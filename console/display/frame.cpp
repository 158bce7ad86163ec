// Frames into pixels: a text page or a pixel screen, then the overlay
// copies placed for the frame. Everything here is pure.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "console/display/frame.h"
#include "console/display/shown.h"

namespace con {

namespace {
// The cells are plain bytes, two to a Cell, without padding: equal bytes are
// equal cells, and the page's cells are a whole number of 64-bit words.
using Cells = decltype(TextPage::cells);
static_assert(std::has_unique_object_representations_v<Cells>);
static_assert(sizeof(Cells) == sizeof(Cell) * kRows * kCols && sizeof(Cells) % sizeof(uint64_t) == 0);

// The attribute's blink bit in each of the four cells of a 64-bit word.
constexpr uint64_t BlinkBits() {
  std::array<Cell, sizeof(uint64_t) / sizeof(Cell)> cells{};
  for (Cell& cell : cells) cell = {0, kBlinkBit};
  return std::bit_cast<uint64_t>(cells);
}
constexpr uint64_t kBlinkBits = BlinkBits();

bool SameTextPage(const TextPage& p, const TextPage& q) {
  // The cells as one block: compared cell by cell, this test cost a fifth
  // of a loop that shows frames unpaced.
  return std::memcmp(p.cells.data(), q.cells.data(), sizeof(Cells)) == 0 && p.palette == q.palette &&
         p.row == q.row && p.col == q.col && p.cursorVisible == q.cursorVisible &&
         p.cursorStart == q.cursorStart && p.cursorStop == q.cursorStop;
}
}  // namespace

void BuildFrame(const FrameSource& src, uint32_t* out) {
  if (src.text || !src.image) {
    RenderText(src.page, src.blinkOn, out);
  } else {
    RenderImage(*src.image, out);
  }
  for (const auto& overlay : src.overlays) {
    if (overlay) CompositeOverlay(*overlay, out);
  }
}

bool SomethingBlinks(const TextPage& page) {
  if (CursorCanShow(page)) return true;
  // The blink bits of four cells at a time: a still page has none, and is
  // searched to its end.
  uint64_t bits = 0;
  const auto* cells = reinterpret_cast<const unsigned char*>(page.cells.data());
  for (size_t at = 0; at < sizeof(Cells); at += sizeof bits) {
    uint64_t word;
    std::memcpy(&word, cells + at, sizeof word);
    bits |= word;
  }
  return (bits & kBlinkBits) != 0;
}

bool SameOverThePage(const FrameSource& a, const FrameSource& b) {
  // A copy's hardware form is shared by every copy of an unchanged image, so
  // the same forms in the same order draw the same pixels.
  if (!a.text || !b.text || a.overlays != b.overlays) return false;
  // The blink phase shows only where something blinks.
  return a.blinkOn == b.blinkOn || !SomethingBlinks(a.page);
}

bool SamePicture(const FrameSource& a, const FrameSource& b) {
  return a.text && b.text && SameTextPage(a.page, b.page) && SameOverThePage(a, b);
}

void RenderImage(const Image& image, uint32_t* out) {
  std::array<uint32_t, 256> lut{};
  if (image.mode == 256) {
    for (size_t i = 0; i < 256; ++i) lut[i] = PackRGBA(image.palette[i]);
  }
  const uint32_t black = PackRGBA(0, 0, 0);
  const int w = std::min(image.width, kFrameWidth);
  const int h = std::min(image.height, kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    uint32_t* row = out + size_t(y) * kFrameWidth;
    int x = 0;
    if (y < h) {
      const size_t base = size_t(y) * size_t(image.width);
      if (image.mode == 256) {
        for (; x < w; ++x) row[x] = lut[image.index[base + size_t(x)]];
      } else {
        // A 32-bit screen shows over black.
        for (; x < w; ++x) {
          const uint32_t c = image.argb[base + size_t(x)];
          const uint32_t a = c >> 24;
          auto channel = [&](int shift) { return uint8_t((((c >> shift) & 255) * a + 127) / 255); };
          row[x] = PackRGBA(channel(16), channel(8), channel(0));
        }
      }
    }
    std::fill(row + x, row + kFrameWidth, black);
  }
}

void CompositeOverlay(const HardwareImage& overlay, uint32_t* out) {
  const int w = std::min(overlay.width, kFrameWidth), h = std::min(overlay.height, kFrameHeight);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = overlay.Row(y);
    uint32_t* dst = out + size_t(y) * kFrameWidth;
    for (int x = 0; x < w; ++x) {
      const uint32_t s = src[x];
      const unsigned sa = s >> 24;
      if (sa == 0) continue;
      const unsigned sr = (s >> 16) & 255, sg = (s >> 8) & 255, sb = s & 255;
      if (sa == 255) {
        dst[x] = PackRGBA(uint8_t(sr), uint8_t(sg), uint8_t(sb), 255);
        continue;
      }
      // Straight alpha over the frame: out = s * a + d * (1 - a).
      const uint32_t d = dst[x];
      const unsigned dr = d & 255, dg = (d >> 8) & 255, db = (d >> 16) & 255, da = d >> 24;
      const unsigned rest = 255 - sa;
      auto mix = [sa, rest](unsigned sc, unsigned dc) {
        return uint8_t((sc * sa + dc * rest + 127) / 255);
      };
      dst[x] = PackRGBA(mix(sr, dr), mix(sg, dg), mix(sb, db),
                        uint8_t(sa + (da * rest + 127) / 255));
    }
  }
}

}  // namespace con
