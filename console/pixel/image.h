// A pixel image: an off-screen picture of 256 palette indexes or 32-bit
// colours, which can also be the screen shown and the destination of drawing.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "console/colors.h"
#include "console/pixel/font8x16.h"

namespace con {

// A hardware copy of an image (DuplicateImage with 33): 32-bit straight
// alpha, in bands of rows. A copy made after a change shares with the copy
// before it every band that the change left alone.
struct HardwareImage {
  static constexpr int kBandRows = 8;
  using Band = std::shared_ptr<const uint32_t[]>;
  int width = 0, height = 0;
  std::vector<Band> bands;  // band b holds rows b * kBandRows on

  const uint32_t* Row(int y) const {
    return bands[size_t(y / kBandRows)].get() + size_t(y % kBandRows) * size_t(width);
  }
};

struct Image {
  int width = 0, height = 0;
  int mode = 256;                  // 256 or 32
  std::vector<uint8_t> index;      // mode 256
  std::vector<uint32_t> argb;      // mode 32, 0xAARRGGBB
  std::array<Rgb, 256> palette{};  // mode 256
  int64_t fg = 15, bg = 0;         // current colours
  double gx = 0, gy = 0;           // graphics cursor
  int64_t drawColor = 15;
  int textRow = 1, textCol = 1;    // text cursor, in 8 x 16 cells
  int32_t font = kBuiltinFont;

  // The hardware form of the image (DuplicateImage with 33) and the rows
  // changed since it was made (none while top > bottom): a loop that
  // presents an unchanged image over and over copies it once, and one that
  // changes a few rows between presentations copies only their bands.
  // Whatever changes pixels calls ChangedRows with their rows; whatever
  // changes the size, the palette or the whole image calls Changed().
  std::shared_ptr<const HardwareImage> hardwareForm;
  int changedTop = INT_MAX, changedBottom = -1;
  // Moves at every change of the pixels, so that an operation can tell
  // whether it changed any.
  uint64_t changes = 0;
  void Changed() {
    hardwareForm.reset();
    ++changes;
  }
  void ChangedRows(int top, int bottom) {
    changedTop = std::min(changedTop, top);
    changedBottom = std::max(changedBottom, bottom);
    ++changes;
  }
};

// The images made by CreateImage, by their (negative) handles.
using ImagesByHandle = std::map<int32_t, std::shared_ptr<Image>>;

}  // namespace con
