// Ellipses and arcs, flood fill and the turtle command strings: the shapes
// the pumpkin scene is built from, checked by what must hold whatever the
// exact pixels are.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "backends/headless/headless.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/inspector.h"

namespace {

constexpr double kPi = std::numbers::pi;

con::Image& Dest() { return *inspect::Images().at(inspect::Destination()); }

struct PixelShapes : Headless {
  void OnImage(int w, int h, const std::function<void()>& body) {
    s.Run([&] {
      SetDestination(CreateImage(w, h, 256));
      body();
    });
  }
};

// The neighbours of (x, y) in colour c, corners included.
int Neighbours(int x, int y, int c) {
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx != 0 || dy != 0) && PixelAt(x + dx, y + dy) == c) ++n;
    }
  }
  return n;
}

struct Extent {
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, count = 0;
};
Extent ExtentOf(int c) {
  Extent e;
  for (int y = 0; y < Dest().height; ++y) {
    for (int x = 0; x < Dest().width; ++x) {
      if (PixelAt(x, y) != c) continue;
      e.left = std::min(e.left, x);
      e.right = std::max(e.right, x);
      e.top = std::min(e.top, y);
      e.bottom = std::max(e.bottom, y);
      ++e.count;
    }
  }
  return e;
}

TEST_F(PixelShapes, EllipsesAreClosedOnePixelOutlinesOfTheirRadii) {
  struct Case {
    double radius, aspect;
    int rx, ry;
  };
  const Case cases[] = {
      {20, 1, 20, 20},  {20, 0.5, 20, 10}, {20, 2, 10, 20},    {100, 0.9, 100, 90},
      {100, 1.05, 95, 100}, {100, 5.0, 20, 100}, {12, 0.3, 12, 4}, {12, 0.2, 12, 2},
      {3, 1, 3, 3},     {40, 0.4, 40, 16},
  };
  for (const Case& c : cases) {
    OnImage(240, 240, [&] {
      DrawCircle(120, 120, c.radius, 3, {}, {}, c.aspect);
      const Extent e = ExtentOf(3);
      const std::string at = "radius " + std::to_string(c.radius) + " aspect " + std::to_string(c.aspect);
      EXPECT_EQ(e.left, 120 - c.rx) << at;
      EXPECT_EQ(e.right, 120 + c.rx) << at;
      EXPECT_EQ(e.top, 120 - c.ry) << at;
      EXPECT_EQ(e.bottom, 120 + c.ry) << at;
      // Closed: every pixel continues both ways. One pixel wide: no pixel
      // has more than four outline neighbours, and few have more than two.
      int crowded = 0;
      for (int y = e.top; y <= e.bottom; ++y) {
        for (int x = e.left; x <= e.right; ++x) {
          if (PixelAt(x, y) != 3) continue;
          const int n = Neighbours(x, y, 3);
          EXPECT_GE(n, 2) << at << " at " << x << "," << y;
          EXPECT_LE(n, 4) << at << " at " << x << "," << y;
          crowded += n > 2;
        }
      }
      EXPECT_LE(crowded * 5, e.count) << at;
      // A fill inside stays inside.
      FillArea(120, 120, 3);
      EXPECT_EQ(PixelAt(0, 0), 0) << at;
      EXPECT_EQ(PixelAt(120, 120), 3) << at;
      EXPECT_EQ(Dest().gx, 120);
      EXPECT_EQ(Dest().drawColor, 3);
    });
  }
}

TEST_F(PixelShapes, ArcsRunCounterClockwiseFromStartToEnd) {
  struct Case {
    double start, end;
    // Which quarters (0 upper right, 1 upper left, 2 lower left, 3 lower
    // right, as seen on screen) the arc reaches.
    bool quarter[4];
  };
  const Case cases[] = {
      {0, kPi / 2, {true, false, false, false}},
      {kPi / 2, kPi, {false, true, false, false}},
      {3.14159, 0, {false, false, true, true}},  // through angle 0: the lower half
      {6.0, 1.1, {true, false, false, true}},
      {3.3, 6.0, {false, false, true, true}},
      {1.5, 2.0, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    OnImage(100, 100, [&] {
      DrawCircle(50, 50, 30, 6, c.start, c.end);
      bool seen[4] = {};
      int ends = 0;
      for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
          if (PixelAt(x, y) != 6) continue;
          const int dx = x - 50, dy = 50 - y;
          const double a = std::atan2(dy, dx) < 0 ? std::atan2(dy, dx) + 2 * kPi : std::atan2(dy, dx);
          // Every pixel lies on the arc's angles, within one pixel's width.
          const bool in = c.start <= c.end ? a >= c.start - 0.05 && a <= c.end + 0.05
                                           : a >= c.start - 0.05 || a <= c.end + 0.05;
          EXPECT_TRUE(in) << c.start << "->" << c.end << " at " << x << "," << y;
          if (dx > 0 && dy > 0) seen[0] = true;
          if (dx < 0 && dy > 0) seen[1] = true;
          if (dx < 0 && dy < 0) seen[2] = true;
          if (dx > 0 && dy < 0) seen[3] = true;
          ends += Neighbours(x, y, 6) == 1;
        }
      }
      for (int q = 0; q < 4; ++q) EXPECT_EQ(seen[q], c.quarter[q]) << c.start << "->" << c.end << " q" << q;
      EXPECT_EQ(ends, 2) << c.start << "->" << c.end;  // one unbroken chain
      // Both ends are reached.
      for (const double a : {c.start, c.end}) {
        const int ex = int(std::lround(50 + 30 * std::cos(a))), ey = int(std::lround(50 - 30 * std::sin(a)));
        EXPECT_TRUE(PixelAt(ex, ey) == 6 || Neighbours(ex, ey, 6) > 0) << a;
      }
    });
  }
}

TEST_F(PixelShapes, ArcAnglesFollowTheAspect) {
  OnImage(200, 100, [] {
    // A flat ellipse, 40 wide and 10 high: 45 degrees on the stretched
    // circle is the point (20 * 0.707, -10 * 0.707) from the centre.
    DrawCircle(100, 50, 40, 2, 0, kPi / 4, 0.25);
    const Extent e = ExtentOf(2);
    EXPECT_EQ(e.right, 140);
    EXPECT_NEAR(e.left, 100 + 40 * 0.7071, 1.01);
    EXPECT_NEAR(e.top, 50 - 10 * 0.7071, 1.01);
    EXPECT_EQ(e.bottom, 50);
  });
}

TEST_F(PixelShapes, NegativeAnglesAddRadiusLinesAndBadArgumentsAreIllegalCalls) {
  OnImage(100, 100, [] {
    DrawCircle(50, 50, 20, 4, -kPi / 2, kPi);
    EXPECT_EQ(PixelAt(50, 50), 4);  // the line from the centre
    EXPECT_EQ(PixelAt(50, 40), 4);  // up to the arc's start at the top
    EXPECT_EQ(PixelAt(40, 50), 0);  // no line to the end
    DrawCircle(50, 50, -1, 4);
    DrawCircle(50, 50, 10, 4, 7.0, 1);
    DrawCircle(50, 50, 10, 999);
  });
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5, 5}));
}

TEST_F(PixelShapes, FillSpreadsToTheBorderThroughPixelsOfAnyOtherColour) {
  OnImage(20, 20, [] {
    DrawLine(2, 2, 12, 12, 2, LineKind::Box);
    DrawLine(7, 3, 7, 11, 4);   // already the fill colour: passed through
    PlotPixel(4, 4, 9);         // another colour: painted over
    PlotPixel(15, 15, 4);       // outside the border: untouched
    FillArea(4, 6, 4, 2);
    for (int y = 3; y <= 11; ++y) {
      for (int x = 3; x <= 11; ++x) EXPECT_EQ(PixelAt(x, y), 4) << x << "," << y;
    }
    EXPECT_EQ(PixelAt(2, 7), 2);
    EXPECT_EQ(PixelAt(1, 1), 0);
    EXPECT_EQ(PixelAt(15, 15), 4);
    EXPECT_EQ(Dest().gx, 4);
    EXPECT_EQ(Dest().gy, 6);
  });
}

TEST_F(PixelShapes, FillPassesOnlyThroughSideNeighbours) {
  OnImage(12, 12, [] {
    DrawLine(0, 11, 11, 0, 5);  // a diagonal, touching only at corners
    FillArea(0, 0, 5);
    EXPECT_EQ(PixelAt(1, 1), 5);
    EXPECT_EQ(PixelAt(11, 11), 0);
    FillArea(11, 11, 6, 5);
    EXPECT_EQ(PixelAt(10, 10), 6);
    EXPECT_EQ(PixelAt(1, 1), 5);
  });
}

TEST_F(PixelShapes, FillStartingOnTheBorderOrOutsideDoesNothing) {
  OnImage(10, 10, [] {
    DrawLine(0, 5, 9, 5, 3);
    FillArea(4, 5, 7, 3);
    FillArea(-1, 2, 7);
    FillArea(4, 20, 7);
    EXPECT_EQ(ExtentOf(7).count, 0);
    // Relative to the graphics cursor, which the last fill left at (4, 20).
    FillArea(0, -18, 7, 3, true);
    EXPECT_EQ(ExtentOf(7).count, 50);
    EXPECT_EQ(PixelAt(4, 8), 0);
    EXPECT_EQ(Dest().gy, 2);
  });
}

struct TurtleCase {
  const char* commands;
  double endX, endY;
  std::vector<std::pair<int, int>> drawn;  // in colour 1
  std::vector<std::pair<int, int>> blank;
};

TEST_F(PixelShapes, EachTurtleCommandMovesAndDrawsFromTheCursor) {
  const TurtleCase cases[] = {
      {"U5", 20, 15, {{20, 15}, {20, 18}}, {{20, 14}}},
      {"D5", 20, 25, {{20, 25}}, {}},
      {"L5", 15, 20, {{15, 20}}, {}},
      {"R5", 25, 20, {{25, 20}}, {}},
      {"E3", 23, 17, {{21, 19}, {23, 17}}, {{21, 20}}},
      {"F3", 23, 23, {{22, 22}}, {}},
      {"G3", 17, 23, {{18, 22}}, {}},
      {"H3", 17, 17, {{18, 18}}, {}},
      {"U", 20, 19, {{20, 19}}, {{20, 18}}},
      {"M30,24", 30, 24, {{30, 24}, {25, 22}}, {}},
      {"M+5,-3", 25, 17, {{25, 17}}, {}},
      {"M-5,+3", 15, 23, {{15, 23}}, {}},
      {"BR5", 25, 20, {}, {{22, 20}, {25, 20}}},
      {"BR3R2", 25, 20, {{24, 20}, {25, 20}}, {{22, 20}}},
      {"NR5U2", 20, 18, {{25, 20}, {20, 18}}, {}},
      {"BNR5", 20, 20, {}, {{23, 20}}},
      {"A1U5", 15, 20, {{15, 20}}, {{20, 15}}},
      {"A2E3", 17, 23, {{17, 23}}, {}},
      {"TA90R5", 20, 15, {{20, 15}}, {}},
      {"TA-90R5", 20, 25, {{20, 25}}, {}},
      {"S8R5", 30, 20, {{30, 20}}, {}},
      {"S2R10", 25, 20, {{25, 20}}, {{26, 20}}},
      {"S8M+2,0", 24, 20, {{24, 20}}, {}},
      {"r5 u5", 25, 15, {{25, 15}}, {}},
      {" R 5 ;; U 5 ", 25, 15, {{25, 15}}, {}},
      {"bm 30 , 22 d2", 30, 24, {{30, 24}}, {{25, 21}}},
  };
  for (const TurtleCase& c : cases) {
    OnImage(50, 50, [&] {
      PlotPixel(20, 20, 1);
      DrawCommands(c.commands);
      EXPECT_EQ(Dest().gx, c.endX) << c.commands;
      EXPECT_EQ(Dest().gy, c.endY) << c.commands;
      for (const auto& [x, y] : c.drawn) EXPECT_EQ(PixelAt(x, y), 1) << c.commands << " " << x << "," << y;
      for (const auto& [x, y] : c.blank) EXPECT_EQ(PixelAt(x, y), 0) << c.commands << " " << x << "," << y;
    });
  }
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(PixelShapes, TurtleColourAndFill) {
  OnImage(40, 40, [] {
    DrawLine(10, 10, 30, 30, 2, LineKind::Box);
    PlotPixel(0, 0, 1);
    // The fill keeps the point; C colours what follows and stays after.
    DrawCommands("BM20,20 P4,2 C3 R3");
    EXPECT_EQ(PixelAt(11, 11), 4);
    EXPECT_EQ(PixelAt(5, 5), 0);
    EXPECT_EQ(PixelAt(20, 20), 3);
    EXPECT_EQ(PixelAt(23, 20), 3);
    EXPECT_EQ(Dest().drawColor, 3);
    PlotPixel(1, 1);
    EXPECT_EQ(PixelAt(1, 1), 3);
  });
}

TEST_F(PixelShapes, BadTurtleSyntaxIsAnIllegalCallAndKeepsWhatWasDrawn) {
  const char* bad[] = {"R5Q", "M10", "M10,", "C", "P4", "A4", "TA400", "S0", "C999", "U+"};
  for (const char* commands : bad) {
    const size_t before = ErrorCodes().size();
    OnImage(50, 50, [&] {
      PlotPixel(20, 20, 1);
      DrawCommands(commands);
    });
    EXPECT_EQ(ErrorCodes().size(), before + 1) << commands;
  }
  EXPECT_EQ(ErrorCodes().back(), 5);
  OnImage(50, 50, [] {
    PlotPixel(20, 20, 1);
    DrawCommands("R5Q");
    EXPECT_EQ(PixelAt(25, 20), 1);
    EXPECT_EQ(Dest().gx, 25);
  });
}

}  // namespace
