// The destination of drawing, 32-bit colours, and hardware copies: snapshots
// of an image laid over the next frame built.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "console/machine.h"

namespace con {
namespace {

// A hardware copy between DuplicateImage and PlaceImage.
struct HardwareCopy {
  std::shared_ptr<Image> image;
  int32_t source = 0;
};

std::map<int32_t, HardwareCopy> g_copies;
// Which image the copy placed last came from, while it is still waiting
// for its frame.
const Image* g_lastPlaced = nullptr;
int32_t g_lastPlacedSource = 0;

uint32_t ToArgb(Rgb c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The hardware form of an image: 32-bit straight alpha.
std::shared_ptr<Image> HardwareForm(const Image& src) {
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

int NearestColor(const Rgb* palette, int count, int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    const long dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

void ResetOverlayCopies() {
  std::lock_guard<std::recursive_mutex> guard(M().lock);
  g_copies.clear();
  g_lastPlaced = nullptr;
  g_lastPlacedSource = 0;
}

void CompositeOverlay(const Image& overlay, uint32_t* out) {
  if (overlay.mode != 32) return;
  const int w = std::min(overlay.width, kFrameWidth), h = std::min(overlay.height, kFrameHeight);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = overlay.argb.data() + size_t(y) * size_t(overlay.width);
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

using con::M;

void SetDestination(int32_t imageOrPage) {
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    if (imageOrPage == 0 || (imageOrPage < 0 && M().images.count(imageOrPage) != 0)) {
      M().destination = imageOrPage;
      ok = true;
    }
  }
  if (!ok) RaiseError(5);
}

uint32_t MakeColor(int red, int green, int blue) {
  const int r = std::clamp(red, 0, 255), g = std::clamp(green, 0, 255), b = std::clamp(blue, 0, 255);
  std::lock_guard<std::recursive_mutex> guard(M().lock);
  if (const con::Image* image = M().DestImage()) {
    if (image->mode == 32) return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    return uint32_t(con::NearestColor(image->palette.data(), 256, r, g, b));
  }
  return uint32_t(con::NearestColor(M().Active().palette.data(), 16, r, g, b));
}

int32_t DuplicateImage(int32_t image, int mode) {
  int32_t handle = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    auto it = M().images.find(image);
    if (it != M().images.end() && it->second) {
      const con::Image& src = *it->second;
      if (mode == 33) {
        handle = M().nextImage--;
        con::g_copies[handle] = {con::HardwareForm(src), image};
      } else if (mode == src.mode) {
        handle = M().nextImage--;
        M().images[handle] = std::make_shared<con::Image>(src);
      }
    }
  }
  if (handle == 0) RaiseError(5);
  return handle;
}

void PlaceImage(int32_t image) {
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    auto it = con::g_copies.find(image);
    if (it != con::g_copies.end()) {
      // The copy leaves the handle table: the frame that shows it frees it.
      con::HardwareCopy copy = std::move(it->second);
      con::g_copies.erase(it);
      auto& placed = M().placed;
      // A pixel of an image never loses opacity between two snapshots, so
      // the newest snapshot of the same image shows what all of them would;
      // laying each over the last would thicken every antialiased edge.
      if (!placed.empty() && placed.back().get() == con::g_lastPlaced &&
          con::g_lastPlacedSource == copy.source) {
        placed.pop_back();
      }
      con::g_lastPlaced = copy.image.get();
      con::g_lastPlacedSource = copy.source;
      placed.push_back(std::move(copy.image));
      ok = true;
    }
  }
  if (!ok) RaiseError(5);
}
