// Circles, ellipses and arcs. The outline is traced once around the whole
// ellipse as a chain of pixels in which each touches the next at least at a
// corner, so the fills that follow never leak; an arc keeps the part of the
// chain whose angles lie in its range.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "console/pixel/draw.h"

using con::Image;
namespace pixel = con::pixel;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct Offset {
  int x, y;  // y upwards
};

// The quarter from (round(rx), 0) to (0, round(ry)), y upwards: every step
// goes one pixel left, up, or both, to whichever of the three pixels lies
// nearest the true ellipse.
std::vector<Offset> TraceQuarter(double rx, double ry) {
  const int ex = int(std::lround(rx)), ey = int(std::lround(ry));
  const double rx2 = rx * rx, ry2 = ry * ry;
  // Distance from the ellipse, to first order: the implicit function over
  // the length of its gradient.
  auto miss = [&](int x, int y) {
    const double fx = double(x), fy = double(y);
    const double f = fx * fx * ry2 + fy * fy * rx2 - rx2 * ry2;
    const double g = std::hypot(fx * ry2, fy * rx2);
    return g > 0 ? std::abs(f) / g : std::abs(f);
  };
  std::vector<Offset> quarter;
  quarter.reserve(size_t(ex + ey + 1));
  int x = ex, y = 0;
  quarter.push_back({x, y});
  while (x > 0 || y < ey) {
    if (x == 0) {
      ++y;
    } else if (y == ey) {
      --x;
    } else {
      const double diagonal = miss(x - 1, y + 1), left = miss(x - 1, y), up = miss(x, y + 1);
      if (diagonal <= left && diagonal <= up) {
        --x;
        ++y;
      } else if (left < up) {
        --x;
      } else {
        ++y;
      }
    }
    quarter.push_back({x, y});
  }
  return quarter;
}

// The whole outline, counter-clockwise from angle 0, each pixel once: the
// quarter and its mirror images, leaving out the mirrors that land on the
// axes a second time.
std::vector<Offset> TraceEllipse(double rx, double ry) {
  const std::vector<Offset> q = TraceQuarter(rx, ry);
  const size_t n = q.size();
  std::vector<Offset> all;
  all.reserve(n * 4);
  for (size_t i = 0; i < n; ++i) all.push_back(q[i]);
  for (size_t i = n; i-- > 0;) {
    if (q[i].x > 0) all.push_back({-q[i].x, q[i].y});
  }
  for (size_t i = 0; i < n; ++i) {
    if (q[i].y > 0) all.push_back({-q[i].x, -q[i].y});
  }
  for (size_t i = n; i-- > 0;) {
    if (q[i].x > 0 && q[i].y > 0) all.push_back({q[i].x, -q[i].y});
  }
  return all;
}

// The angle of an outline pixel, measured on the ellipse stretched back to
// a circle, in [0, 2 pi).
double AngleOf(const Offset& o, double rx, double ry) {
  constexpr double kTiny = 1e-9;
  double a = std::atan2(double(o.y) / std::max(ry, kTiny), double(o.x) / std::max(rx, kTiny));
  if (a < 0) a += kTwoPi;
  return a;
}

// How far angle a lies from angle b, the short way round.
double AngleApart(double a, double b) {
  const double d = std::fmod(std::abs(a - b), kTwoPi);
  return std::min(d, kTwoPi - d);
}

}  // namespace

void DrawCircle(double x, double y, double radius, std::optional<int64_t> color, Opt start,
                Opt end, Opt aspect) {
  pixel::OnDestination([&](Image& image) {
    uint32_t c = 0;
    if (!pixel::ResolveColor(image, color, c)) return false;
    const double ratio = aspect.value_or(1.0);
    const double a0 = start.value_or(0.0), a1 = end.value_or(kTwoPi);
    constexpr double kAngleSlack = 1e-6;
    if (!(radius >= 0) || !(ratio >= 0) || !(std::abs(a0) <= kTwoPi + kAngleSlack) ||
        !(std::abs(a1) <= kTwoPi + kAngleSlack))
      return false;
    // The longer axis gets the radius.
    double rx = radius, ry = radius;
    if (ratio < 1) {
      ry = radius * ratio;
    } else if (ratio > 1) {
      rx = radius / ratio;
    }
    constexpr double kLongest = 1 << 18;
    if (rx > kLongest || ry > kLongest) return false;
    const int cx = pixel::RoundCoord(x), cy = pixel::RoundCoord(y);
    const std::vector<Offset> outline = TraceEllipse(rx, ry);
    auto plot = [&](const Offset& o) { pixel::Put(image, cx + o.x, cy - o.y, c); };

    const bool whole = !start && !end;
    if (whole) {
      for (const Offset& o : outline) plot(o);
    } else {
      // A negative angle draws the arc from its size and a line from the
      // centre to that end.
      const double from = std::min(std::abs(a0), kTwoPi), to = std::min(std::abs(a1), kTwoPi);
      const bool wraps = from > to;  // then the arc runs through angle 0
      std::vector<bool> keep(outline.size(), false);
      size_t nearFrom = 0, nearTo = 0;
      double bestFrom = 1e9, bestTo = 1e9;
      for (size_t i = 0; i < outline.size(); ++i) {
        const double a = AngleOf(outline[i], rx, ry);
        keep[i] = wraps ? (a >= from || a <= to) : (a >= from && a <= to);
        // The pixels nearest the two ends belong to the arc even when
        // their angles fall just outside it.
        if (const double d = AngleApart(a, from); d < bestFrom) {
          bestFrom = d;
          nearFrom = i;
        }
        if (const double d = AngleApart(a, to); d < bestTo) {
          bestTo = d;
          nearTo = i;
        }
      }
      keep[nearFrom] = keep[nearTo] = true;
      for (size_t i = 0; i < outline.size(); ++i) {
        if (keep[i]) plot(outline[i]);
      }
      if (a0 < 0) {
        const Offset& o = outline[nearFrom];
        pixel::Line(image, cx, cy, cx + o.x, cy - o.y, c);
      }
      if (a1 < 0) {
        const Offset& o = outline[nearTo];
        pixel::Line(image, cx, cy, cx + o.x, cy - o.y, c);
      }
    }
    image.gx = x;
    image.gy = y;
    image.drawColor = color.value_or(image.drawColor);
    return true;
  });
}
