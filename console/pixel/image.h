// A pixel image: an off-screen picture of 256 palette indexes or 32-bit
// colours, which can also be the screen shown and the destination of drawing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "console/colors.h"
#include "console/pixel/font8x16.h"

namespace con {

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

  // The hardware form of the image as it stands (DuplicateImage with 33),
  // kept until the image changes: a loop that presents an unchanged image
  // over and over then copies it once. Whatever changes the pixels, the
  // size or the palette calls Changed().
  std::shared_ptr<const Image> hardwareForm;
  void Changed() { hardwareForm.reset(); }
};

// The images made by CreateImage, by their (negative) handles.
using ImagesByHandle = std::map<int32_t, std::shared_ptr<Image>>;

}  // namespace con
