// Frames into pixels: a text page or a pixel screen, then the overlay
// copies placed for the frame. Everything here is pure.
#include <algorithm>
#include <array>

#include "console/display/frame.h"

namespace con {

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
  // The cursor shows in the on phase when its start line is not past its stop.
  bool blinks = page.cursorVisible && page.cursorStart <= page.cursorStop;
  for (const auto& row : page.cells) {
    for (const Cell& cell : row) blinks = blinks || (cell.attr & 0x80) != 0;
  }
  return blinks;
}

bool SamePicture(const FrameSource& a, const FrameSource& b) {
  // A copy's hardware form is shared by every copy of an unchanged image, so
  // the same forms in the same order draw the same pixels.
  if (!a.text || !b.text || a.overlays != b.overlays) return false;
  const TextPage& p = a.page;
  const TextPage& q = b.page;
  const bool same = p.cells == q.cells && p.palette == q.palette && p.row == q.row && p.col == q.col &&
                    p.cursorVisible == q.cursorVisible && p.cursorStart == q.cursorStart &&
                    p.cursorStop == q.cursorStop;
  // The blink phase shows only where something blinks.
  return same && (a.blinkOn == b.blinkOn || !SomethingBlinks(p));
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
