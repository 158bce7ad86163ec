// Pixel primitives shared by the drawing operations of the console layer.
// They expect the caller to hold the machine lock; OnDestination and
// ImagePrintText take it themselves.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "console/machine_lock.h"
#include "console/pixel/images.h"
#include "platform/console.h"

namespace con::pixel {

// A coordinate as the layer stores numbers into integers: rounded half to
// even, held inside a range that keeps every later sum far from overflow.
int RoundCoord(double v);

// The colour a drawing call uses: the given one, else the drawing colour.
// A 256-colour image takes palette indexes 0..255; a 32-bit image takes the
// low 32 bits (0xAARRGGBB). false: the colour is out of range.
bool ResolveColor(const Image& image, std::optional<int64_t> color, uint32_t& out);

inline bool Inside(const Image& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// The raw value of an inside pixel (palette index or 0xAARRGGBB).
inline uint32_t Get(const Image& image, int x, int y) {
  const size_t at = size_t(y) * size_t(image.width) + size_t(x);
  return image.mode == 256 ? image.index[at] : image.argb[at];
}

// Straight-alpha source-over of two 0xAARRGGBB colours: alpha 0 leaves the
// destination, alpha 255 replaces it.
uint32_t BlendOver(uint32_t dst, uint32_t src);

// Sets an inside pixel; on a 32-bit image the colour is laid over. A pixel
// that keeps its value leaves its row unchanged.
inline void PutInside(Image& image, int x, int y, uint32_t c) {
  const size_t at = size_t(y) * size_t(image.width) + size_t(x);
  bool changed = false;
  if (image.mode == 256) {
    changed = image.index[at] != uint8_t(c);
    image.index[at] = uint8_t(c);
  } else {
    const uint32_t was = image.argb[at];
    image.argb[at] = BlendOver(was, c);
    changed = image.argb[at] != was;
  }
  if (changed) image.ChangedRows(y, y);
}
inline void Put(Image& image, int x, int y, uint32_t c) {
  if (Inside(image, x, y)) PutInside(image, x, y, c);
}

// A line from one pixel to another, both ends included, clipped.
void Line(Image& image, int x1, int y1, int x2, int y2, uint32_t c);
// The rectangle between two corners, both included, clipped.
void FilledBox(Image& image, int x1, int y1, int x2, int y2, uint32_t c);

// Flood fill through left, right, up and down neighbours to the border
// colour. Nothing happens when the start lies outside or has the border.
void Fill(Image& image, int x, int y, uint32_t fill, uint32_t border);

// Whether an image may have that size.
bool ValidSize(int64_t width, int64_t height);
// Gives an image a new size, every pixel 0.
void Resize(Image& image, int width, int height);

}  // namespace con::pixel

namespace con {

// Text printed on a pixel image in the built-in font, in cells of 8 x 16.
void ImagePrintText(Image& image, const Str& text, bool lineEnd);

}  // namespace con

namespace con::pixel {

// Runs one drawing step on the destination image under the machine lock
// (the lock to look, for a step that only reads); the pixels it sets mark
// their rows changed. A text destination, or a step that returns false, is
// error 5, raised once the lock is released so that an error dialog never
// holds up the frames.
template <class Step>
void OnDestination(Step step, bool onlyLooks = false) {
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(onlyLooks ? MachineLockToLook() : MachineLock());
    Image* image = Pixels().Destination();
    ok = image != nullptr && step(*image);
  }
  if (!ok) RaiseError(5);
}

}  // namespace con::pixel
