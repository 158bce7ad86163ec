// The destination of drawing and hardware copies: snapshots of an image
// laid over the next frame built.
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "console/machine_lock.h"
#include "console/pixel/images.h"
#include "platform/console.h"

namespace con {
namespace {

uint32_t ToArgb(Rgb c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The hardware form of an image: 32-bit straight alpha.
std::shared_ptr<const Image> HardwareForm(const Image& src) {
  auto copy = std::make_shared<Image>();
  copy->width = src.width;
  copy->height = src.height;
  copy->mode = 32;
  if (src.mode == 32) {
    copy->argb = src.argb;
  } else {
    copy->argb.resize(src.index.size());
    std::array<uint32_t, 256> lut{};
    for (size_t i = 0; i < 256; ++i) lut[i] = ToArgb(src.palette[i]);
    std::transform(src.index.begin(), src.index.end(), copy->argb.begin(),
                   [&lut](uint8_t i) { return lut[i]; });
  }
  return copy;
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
    std::lock_guard<std::recursive_mutex> guard(MachineLock());
    con::ImageTable& table = Pixels();
    auto it = table.images.find(image);
    if (it != table.images.end() && it->second) {
      con::Image& src = *it->second;
      if (mode == 33) {
        if (!src.hardwareForm) src.hardwareForm = con::HardwareForm(src);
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
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(MachineLock());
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
  if (!ok) RaiseError(5);
}
