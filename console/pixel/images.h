// Pixel images: off-screen pictures the game draws on (points, lines,
// circles, fills, text), shows as the screen, or lays over the text screen
// as hardware copies; fonts.h adds TrueType text. This is their part of the
// machine: the images by handle, which of them is the screen and which the
// destination of drawing, and the hardware copies on their way to a frame.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "console/pixel/image.h"

namespace con {

// A hardware copy between DuplicateImage and PlaceImage.
struct HardwareCopy {
  std::shared_ptr<const HardwareImage> image;
  int32_t source = 0;
};

struct ImageTable {
  ImagesByHandle images;
  int32_t next = -1;  // the next handle, shared with the hardware copies
  // The screen shown: 0 = the text screen, negative = an image handle.
  int32_t screen = 0;
  // Where drawing goes: 0 = the text screen's active page, negative = image.
  int32_t destination = 0;

  std::map<int32_t, HardwareCopy> copies;
  // Copies placed since the last frame, in the order placed.
  std::vector<std::shared_ptr<const HardwareImage>> placed;
  // Which image the copy placed last came from, while it is still waiting
  // for its frame.
  const HardwareImage* lastPlaced = nullptr;
  int32_t lastPlacedSource = 0;

  // The destination image, or nullptr when drawing goes to a text page.
  Image* Destination() {
    if (destination >= 0) return nullptr;
    auto it = images.find(destination);
    return it == images.end() ? nullptr : it->second.get();
  }
};

// The images of the machine that is on (machine.cpp).
ImageTable& Pixels();

}  // namespace con
