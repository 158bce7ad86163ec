// The destination of drawing and hardware copies: snapshots of an image
// laid over the next frame built.
#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <mutex>

#include "console/display/display.h"
#include "console/machine_lock.h"
#include "console/pixel/images.h"
#include "platform/console.h"

namespace con {
namespace {

uint32_t ToArgb(Rgb c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// One band of the hardware form: 32-bit straight alpha.
HardwareImage::Band MakeBand(const Image& src, int band) {
  const int top = band * HardwareImage::kBandRows;
  const int rows = std::min(HardwareImage::kBandRows, src.height - top);
  const size_t from = size_t(top) * size_t(src.width), count = size_t(rows) * size_t(src.width);
  auto pixels = std::make_shared_for_overwrite<uint32_t[]>(count);
  if (src.mode == 32) {
    std::copy_n(src.argb.begin() + std::ptrdiff_t(from), count, pixels.get());
  } else {
    std::array<uint32_t, 256> lut{};
    for (size_t i = 0; i < 256; ++i) lut[i] = ToArgb(src.palette[i]);
    std::transform(src.index.begin() + std::ptrdiff_t(from), src.index.begin() + std::ptrdiff_t(from + count),
                   pixels.get(), [&lut](uint8_t i) { return lut[i]; });
  }
  return pixels;
}

// The hardware form of the image as it stands. The form made before, when
// there is one, lends the bands of the rows changed since left alone.
std::shared_ptr<const HardwareImage> HardwareForm(Image& src) {
  const std::shared_ptr<const HardwareImage> before = std::move(src.hardwareForm);
  auto form = std::make_shared<HardwareImage>();
  form->width = src.width;
  form->height = src.height;
  const int bands = (src.height + HardwareImage::kBandRows - 1) / HardwareImage::kBandRows;
  form->bands.reserve(size_t(bands));
  for (int b = 0; b < bands; ++b) {
    const int top = b * HardwareImage::kBandRows, bottom = top + HardwareImage::kBandRows - 1;
    const bool untouched = bottom < src.changedTop || top > src.changedBottom;
    form->bands.push_back(before && untouched ? before->bands[size_t(b)] : MakeBand(src, b));
  }
  src.changedTop = INT_MAX;
  src.changedBottom = -1;
  return form;
}

}  // namespace
}  // namespace con

using con::MachineLock;
using con::Pixels;

void SetDestination(int32_t imageOrPage) {
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(MachineLock());
    con::ImageTable& table = Pixels();
    if (imageOrPage == 0 || (imageOrPage < 0 && table.images.count(imageOrPage) != 0)) {
      table.destination = imageOrPage;
      ok = true;
    }
  }
  if (!ok) RaiseError(5);
}

int32_t DuplicateImage(int32_t image, int mode) {
  int32_t handle = 0;
  {
    // A copy shows nothing until it is placed or made the screen.
    std::lock_guard<std::recursive_mutex> guard(con::MachineLockToLook());
    con::ImageTable& table = Pixels();
    auto it = table.images.find(image);
    if (it != table.images.end() && it->second) {
      con::Image& src = *it->second;
      if (mode == 33) {
        if (!src.hardwareForm || src.changedTop <= src.changedBottom) src.hardwareForm = con::HardwareForm(src);
        handle = table.next--;
        table.copies[handle] = {src.hardwareForm, image};
      } else if (mode == src.mode) {
        handle = table.next--;
        table.images[handle] = std::make_shared<con::Image>(src);
      }
    }
  }
  if (handle == 0) RaiseError(5);
  return handle;
}

void PlaceImage(int32_t image) {
  bool ok = false, touches = false;
  {
    // While the game shows its frames itself, only its next ShowFrame can
    // show the copy, and that frame tells whether the picture changed.
    std::lock_guard<std::recursive_mutex> guard(con::MachineLockToLook());
    touches = con::Display().autoFrames;
    con::ImageTable& table = Pixels();
    auto it = table.copies.find(image);
    if (it != table.copies.end()) {
      // The copy leaves the handle table: the frame that shows it frees it.
      con::HardwareCopy copy = std::move(it->second);
      table.copies.erase(it);
      auto& placed = table.placed;
      // A pixel of an image never loses opacity between two snapshots, so
      // the newest snapshot of the same image shows what all of them would;
      // laying each over the last would thicken every antialiased edge.
      if (!placed.empty() && placed.back().get() == table.lastPlaced &&
          table.lastPlacedSource == copy.source) {
        placed.pop_back();
      }
      table.lastPlaced = copy.image.get();
      table.lastPlacedSource = copy.source;
      placed.push_back(std::move(copy.image));
      ok = true;
    }
  }
  if (ok && touches) con::TouchScreen();
  if (!ok) RaiseError(5);
}
