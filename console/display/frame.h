// Building a frame into pixels: BuildFrame (console/host.h) draws the text
// page or the pixel screen, then lays the overlay copies over it. Pure.
#pragma once

#include <cstdint>

#include "console/host.h"
#include "console/pixel/image.h"

namespace con {

// A text page in the built-in font, blinking cells in their on or off phase.
void RenderText(const TextPage& page, bool blinkOn, uint32_t* out);
// A pixel screen, cropped or padded with black to the frame.
void RenderImage(const Image& image, uint32_t* out);
// A hardware copy over the frame at its top-left corner.
void CompositeOverlay(const HardwareImage& overlay, uint32_t* out);
// True when the page shows blinking cells or a cursor: its picture changes
// with the blink phase.
bool SomethingBlinks(const TextPage& page);
// SamePicture for two captures of one text page that nothing has changed
// between them: only the overlay copies and the blink phase can differ.
bool SameOverThePage(const FrameSource& a, const FrameSource& b);

}  // namespace con
