// Flood fill to a border colour. Pixels already in the fill colour do not
// stop the spread, so the fill remembers where it has been rather than
// looking at colours it has painted.
#include <initializer_list>
#include <vector>

#include "console/pixel/draw.h"

namespace con {

namespace pixel {

void Fill(Image& image, int x, int y, uint32_t fill, uint32_t border) {
  if (!Inside(image, x, y) || Get(image, x, y) == border) return;
  const int w = image.width, h = image.height;
  std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
  auto open = [&](int px, int py) {
    return seen[size_t(py) * size_t(w) + size_t(px)] == 0 && Get(image, px, py) != border;
  };
  struct Seed {
    int x, y;
  };
  std::vector<Seed> seeds{{x, y}};
  while (!seeds.empty()) {
    const Seed s = seeds.back();
    seeds.pop_back();
    if (!open(s.x, s.y)) continue;
    // The whole run of open pixels on this row through the seed.
    int left = s.x, right = s.x;
    while (left > 0 && open(left - 1, s.y)) --left;
    while (right < w - 1 && open(right + 1, s.y)) ++right;
    for (int px = left; px <= right; ++px) {
      seen[size_t(s.y) * size_t(w) + size_t(px)] = 1;
      PutInside(image, px, s.y, fill);
    }
    // One seed for every open run just above and below it.
    for (const int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool o = open(px, ny);
        if (o && !inRun) seeds.push_back({px, ny});
        inRun = o;
      }
    }
  }
}

}  // namespace pixel

}  // namespace con

using con::Image;
namespace pixel = con::pixel;

void FillArea(double x, double y, std::optional<int64_t> fill, std::optional<int64_t> border,
              bool relative) {
  pixel::OnDestination([&](Image& image) {
    uint32_t f = 0, b = 0;
    if (!pixel::ResolveColor(image, fill, f)) return false;
    if (!pixel::ResolveColor(image, border ? border : std::optional<int64_t>(f), b)) return false;
    const double px = relative ? image.gx + x : x;
    const double py = relative ? image.gy + y : y;
    pixel::Fill(image, pixel::RoundCoord(px), pixel::RoundCoord(py), f, b);
    image.gx = px;
    image.gy = py;
    return true;
  });
}
