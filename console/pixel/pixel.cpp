// Pixel images: creation and release, single pixels, lines and boxes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/pixel/draw.h"

namespace con {

namespace pixel {

int RoundCoord(double v) {
  // Far enough out that no image is ever reached, near enough that sums of
  // two coordinates stay well inside an int.
  constexpr double kLimit = 1 << 28;
  // NaN passes through std::clamp unchanged, and converting it to int would be undefined, so it is
  // mapped to 0 first.
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -kLimit, kLimit);
  return int(std::nearbyint(v));  // the default rounding: half to even
}

// With no colour given, the image's drawColor is used. In mode 256 only 0 to 255 are accepted, and
// false tells the caller to draw nothing. In mode 32 the low 32 bits are kept, so -1 becomes
// 0xFFFFFFFF.
bool ResolveColor(const Image& image, std::optional<int64_t> color, uint32_t& out) {
  const int64_t c = color.value_or(image.drawColor);
  if (image.mode == 256) {
    if (c < 0 || c > 255) return false;
    out = uint32_t(c);
  } else {
    out = uint32_t(c & 0xFFFFFFFF);
  }
  return true;
}

// Lays straight-alpha ARGB src over dst. For example, src alpha 128 and red 255 over opaque black
// gives ad = 32385 and outA255 = 65025, so the output alpha is 255 and the red is (8323200 +
// 32512) / 65025 = 128. No product exceeds 255^3 * 2, so 32 bits are enough.
uint32_t BlendOver(uint32_t dst, uint32_t src) {
  const uint32_t as = src >> 24;
  if (as == 255) return src;
  if (as == 0) return dst;
  // Everything below is scaled by 255 once more to stay in integers.
  const uint32_t ad = (dst >> 24) * (255 - as);
  // Since as is at least 1 here, outA255 is never zero and the division below is defined.
  const uint32_t outA255 = as * 255 + ad;
  uint32_t out = ((outA255 + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t cs = (src >> shift) & 255, cd = (dst >> shift) & 255;
    const uint32_t c = (cs * as * 255 + cd * ad + outA255 / 2) / outA255;
    out |= std::min<uint32_t>(c, 255) << shift;
  }
  return out;
}

namespace {

// Cuts the segment to the rectangle [lo, hiX] x [lo, hiY] (Liang-Barsky);
// false when nothing of it is left.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double lo, double hiX, double hiY) {
  // The segment is x1 + t * dx for t from 0 to 1. A negative p[i] enters a side and raises t0; a
  // positive one leaves a side and lowers t1.
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - lo, hiX - x1, y1 - lo, hiY - y1};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to a side lies wholly outside it when q is negative.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // Both ends are computed from the original start, because x1 and y1 are overwritten first.
  const double ox = x1, oy = y1;
  x1 = ox + t0 * dx;
  y1 = oy + t0 * dy;
  x2 = ox + t1 * dx;
  y2 = oy + t1 * dy;
  return true;
}

}  // namespace

// Walks with Bresenham's integer error term in all octants. From (0,0) to (3,1), err starts at 2,
// and the walk puts (0,0), (1,0), (2,1), (3,1).
void Line(Image& image, int x1, int y1, int x2, int y2, uint32_t c) {
  // A line whose ends lie far outside is first cut to a margin around the
  // image, so the walk below stays short; nearby ends keep their exact steps.
  constexpr int kMargin = 4096;
  auto far = [&](int x, int y) {
    return x < -kMargin || y < -kMargin || x > image.width + kMargin || y > image.height + kMargin;
  };
  if (far(x1, y1) || far(x2, y2)) {
    double a = x1, b = y1, cc = x2, d = y2;
    if (!ClipSegment(a, b, cc, d, -kMargin, image.width + kMargin, image.height + kMargin)) return;
    x1 = int(std::lround(a));
    y1 = int(std::lround(b));
    x2 = int(std::lround(cc));
    y2 = int(std::lround(d));
  }
  // dy is kept negative, so that err = dx + dy balances the two axes.
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (int x = x1, y = y1;;) {
    Put(image, x, y, c);
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// The corners are sorted and clamped to the image. A box wholly outside it, such as x from -5 to
// -1, gives left 0 and right -1, so nothing is put.
void FilledBox(Image& image, int x1, int y1, int x2, int y2, uint32_t c) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), image.width - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), image.height - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) PutInside(image, x, y, c);
  }
}

namespace {
// Up to 16384 on a side and 2^26 pixels in all. For example, 16384 x 4096 passes, while 16384 x
// 16384 is refused.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(1) << 26;
}  // namespace

bool ValidSize(int64_t width, int64_t height) {
  // The side checks come first, so the int64 product below them stays small.
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

// Drops the hardware form, sets every pixel to 0 in the buffer of the image's mode and empties the
// other buffer. The size must already have passed ValidSize.
void Resize(Image& image, int width, int height) {
  image.Changed();
  image.width = width;
  image.height = height;
  const size_t n = size_t(width) * size_t(height);
  if (image.mode == 256) {
    image.index.assign(n, 0);
    image.argb.clear();
  } else {
    image.argb.assign(n, 0);
    image.index.clear();
  }
}

}  // namespace pixel

}  // namespace con

using namespace con;

// The image is built before the lock is taken, since no one else can see it yet. Handles count
// down from table.next, and the hardware copies use the same count.
int32_t CreateImage(int width, int height, int mode) {
  if (!pixel::ValidSize(width, height) || (mode != 256 && mode != 32)) {
    RaiseError(5);
    return 0;
  }
  auto image = std::make_shared<Image>();
  image->mode = mode;
  pixel::Resize(*image, width, height);
  if (mode == 256) {
    for (int i = 0; i < 256; ++i) image->palette[size_t(i)] = Default256Color(i);
    image->fg = 15;
    image->bg = 0;
  } else {
    // The default foreground in mode 32 is opaque white.
    image->fg = 0xFFFFFFFF;
    image->bg = 0;
  }
  image->drawColor = image->fg;
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  ImageTable& table = Pixels();
  const int32_t handle = table.next--;
  table.images[handle] = std::move(image);
  return handle;
}

void ReleaseImage(int32_t handle) {
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(MachineLock());
    ImageTable& table = Pixels();
    auto it = table.images.find(handle);
    // The image shown as the screen cannot go while it is shown.
    if (it != table.images.end() && handle != table.screen) {
      table.images.erase(it);
      // Drawing that went to the released image goes to the screen instead: the text page when the
      // screen is 0, otherwise the shown image.
      if (table.destination == handle) table.destination = table.screen;
      ok = true;
    }
  }
  if (!ok) RaiseError(5);
}

void PlotPixel(double x, double y, std::optional<int64_t> color) {
  pixel::OnDestination([&](Image& image) {
    uint32_t c = 0;
    if (!pixel::ResolveColor(image, color, c)) return false;
    pixel::Put(image, pixel::RoundCoord(x), pixel::RoundCoord(y), c);
    // The graphics cursor keeps the unrounded coordinates, and a colour given here becomes the new
    // drawColor.
    image.gx = x;
    image.gy = y;
    image.drawColor = color.value_or(image.drawColor);
    return true;
  });
}

int64_t PixelAt(double x, double y) {
  // Stays -1 when the rounded point is outside the image.
  int64_t result = -1;
  pixel::OnDestination([&](Image& image) {
    const int px = pixel::RoundCoord(x), py = pixel::RoundCoord(y);
    if (pixel::Inside(image, px, py)) result = pixel::Get(image, px, py);
    return true;
  }, true);
  return result;
}

void DrawLine(double x1, double y1, double x2, double y2, std::optional<int64_t> color,
              LineKind kind) {
  pixel::OnDestination([&](Image& image) {
    uint32_t c = 0;
    if (!pixel::ResolveColor(image, color, c)) return false;
    const int ax = pixel::RoundCoord(x1), ay = pixel::RoundCoord(y1);
    const int bx = pixel::RoundCoord(x2), by = pixel::RoundCoord(y2);
    switch (kind) {
      case LineKind::Line:
        pixel::Line(image, ax, ay, bx, by, c);
        break;
      case LineKind::FilledBox:
        pixel::FilledBox(image, ax, ay, bx, by, c);
        break;
      // With top 2 and bottom 3 only the two rows are filled, and no sides. With ay equal to by
      // the box is a single row.
      case LineKind::Box: {
        // Each pixel once, so a see-through colour is not laid on twice.
        const int top = std::min(ay, by), bottom = std::max(ay, by);
        pixel::FilledBox(image, ax, top, bx, top, c);
        if (bottom != top) pixel::FilledBox(image, ax, bottom, bx, bottom, c);
        if (bottom - top > 1) {
          pixel::FilledBox(image, ax, top + 1, ax, bottom - 1, c);
          if (bx != ax) pixel::FilledBox(image, bx, top + 1, bx, bottom - 1, c);
        }
        break;
      }
    }
    // The graphics cursor moves to the second end.
    image.gx = x2;
    image.gy = y2;
    image.drawColor = color.value_or(image.drawColor);
    return true;
  });
}
