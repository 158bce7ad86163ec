// The pumpkin scene: the finished picture against a kept image, what must
// hold of it whatever the pixel algorithms, the candle flicker in virtual
// time, and the blank text screen it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "backends/headless/headless.h"
#include "game/routines.h"
#include "intro/pumpkin.h"
#include "tests/support/inspector.h"
#include "tests/support/png.h"

namespace {

const std::string kGolden = std::string(TESTS_DIR) + "/golden/pumpkin.png";

// The picture before the flicker, drawn once for the tests that only look.
const con::Image& Picture() {
  static const con::Image picture = [] {
    con::HeadlessSession s;
    con::Image copy;
    s.Run([&] { copy = *inspect::Images().at(DrawPumpkinPicture()); });
    return copy;
  }();
  return picture;
}

int At(int x, int y) {
  const con::Image& p = Picture();
  return p.index[size_t(y) * size_t(p.width) + size_t(x)];
}

// Where pixels may differ from black outside the pumpkin: the greeting, its
// hidden source in the top-left corner, the hidden light mask, the stem.
bool InsideBody(int x, int y, double margin) {
  const double dx = (x - 320) / 100.0, dy = (y - 240) / 90.0;
  return dx * dx + dy * dy <= margin;
}
bool NearMask(int x, int y) { return std::hypot(x - 100, y - 240) <= 33; }
bool InSource(int x, int y) { return x < 128 && y < 16; }
bool InGreeting(int x, int y) { return x >= 64 && x < 64 + 4 * 128 && y >= 30 && y < 30 + 4 * 16; }
bool InStem(int x, int y) { return x >= 270 && x <= 345 && y >= 105 && y <= 165; }

TEST(PumpkinPicture, MatchesTheKeptImage) {
  std::vector<uint32_t> frame(size_t(con::kFrameWidth) * con::kFrameHeight);
  con::RenderImage(Picture(), frame.data());
  if (test_support::UpdatingGoldens()) {
    ASSERT_TRUE(test_support::WritePng(kGolden, frame));
  }
  std::vector<uint32_t> kept;
  int w = 0, h = 0;
  ASSERT_TRUE(test_support::ReadPng(kGolden, kept, w, h)) << kGolden;
  ASSERT_EQ(w, con::kFrameWidth);
  ASSERT_EQ(h, con::kFrameHeight);
  int differing = 0;
  for (size_t i = 0; i < frame.size(); ++i) differing += frame[i] != kept[i];
  if (differing > 40) test_support::WritePng(std::string(TESTS_DIR) + "/golden/pumpkin.actual.png", frame);
  EXPECT_LE(differing, 40) << "the picture drawn is written beside the kept one";
}

TEST(PumpkinPicture, IsThePixelScreenWithTheScenePalette) {
  const con::Image& p = Picture();
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 400);
  const std::map<int, con::Rgb> entries = {
      {1, {40, 12, 0}},  {2, {6, 12, 0}}, {3, {30, 8, 0}},    {4, {3, 8, 0}},     {7, {63, 0, 0}},
      {8, {46, 0, 0}},   {9, {63, 63, 63}}, {13, {0, 0, 0}}, {14, {55, 35, 0}},
  };
  for (int i = 0; i < 256; ++i) {
    con::Rgb want = con::Default256Color(i);
    if (auto it = entries.find(i); it != entries.end()) {
      want = {con::DacToByte(it->second.r), con::DacToByte(it->second.g), con::DacToByte(it->second.b)};
    }
    EXPECT_EQ(p.palette[size_t(i)], want) << "entry " << i;
  }
}

TEST(PumpkinPicture, NothingLeaksOutOfTheBody) {
  int stray = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int c = At(x, y);
      if (c == 5) ++stray;  // drawn only to be painted over
      if (c == 0 || InsideBody(x, y, 1.03) || InStem(x, y) || InGreeting(x, y)) continue;
      if (c == 13 && (NearMask(x, y) || InSource(x, y))) continue;
      ++stray;
    }
  }
  EXPECT_EQ(stray, 0);
}

TEST(PumpkinPicture, BodyColoursSitWhereTheyBelong) {
  struct Sample {
    int x, y, color;
  };
  const Sample samples[] = {
      {305, 180, 1}, {335, 180, 1}, {248, 230, 1}, {320, 225, 1}, {290, 255, 1},  // inner body
      {320, 318, 3}, {419, 240, 3}, {420, 240, 0}, {220, 240, 0},  // the outer ring, not its outline
      {320, 140, 2},  // stem
      {285, 215, 15}, {355, 215, 15}, {320, 240, 9}, {320, 290, 15},  // the light
  };
  for (const Sample& s : samples) EXPECT_EQ(At(s.x, s.y), s.color) << s.x << "," << s.y;
  int inner = 0, light = 0;
  for (int y = 100; y < 340; ++y) {
    for (int x = 200; x < 440; ++x) {
      const int c = At(x, y);
      if (c == 1) {
        ++inner;
        EXPECT_TRUE(InsideBody(x, y, 1.0)) << x << "," << y;
      }
      light += c == 15 || c == 9;
      // Within 32 pixels of the candle the light is steady white, beyond
      // it the flickering colour.
      const double d = std::hypot(x - 320, y - 240);
      if (c == 9) {
        EXPECT_LE(d, 32.5) << x << "," << y;
      } else if (c == 15) {
        EXPECT_GT(d, 31.5) << x << "," << y;
      }
    }
  }
  EXPECT_GT(inner, 10000);
  EXPECT_GT(light, 2000);
}

TEST(PumpkinPicture, TheGreetingIsItsHiddenGlyphsFourTimesEnlarged) {
  const uint8_t* font = con::kFont8x16;
  const std::string text = "HAPPY HALLOWEEN!";
  int boxes = 0;
  for (int y = 0; y <= 16; ++y) {
    for (int x = 0; x <= 300; ++x) {
      // Only the printed glyphs are in colour 13 up here, the rest is black.
      const size_t ch = size_t(x / 8);
      const bool glyph = y < 16 && ch < text.size() &&
                         (font[size_t(uint8_t(text[ch])) * 16 + size_t(y)] >> (7 - x % 8)) & 1;
      ASSERT_EQ(At(x, y), glyph ? 13 : 0) << x << "," << y;
      if (!glyph) continue;
      ++boxes;
      const int want = y <= 6 ? 7 : 8;
      for (int k = 0; k < 16; ++k) EXPECT_EQ(At(64 + 4 * x + k % 4, 30 + 4 * y + k / 4), want);
    }
  }
  EXPECT_GT(boxes, 200);
  // Rows 6 and 7 of the glyphs both have pixels, so both colours show.
  int upper = 0, lower = 0;
  for (int x = 64; x < 576; ++x) {
    upper += At(x, 30 + 4 * 6) == 7;
    lower += At(x, 30 + 4 * 7) == 8;
  }
  EXPECT_GT(upper, 0);
  EXPECT_GT(lower, 0);
}

// One flicker change as seen from outside: when, and with which offset.
struct Change {
  double time;
  int offset;
};

// The offset r of entries 14 and 15, or -1 when they do not agree on one.
int FlickerOffset(const con::Image& image) {
  for (int r = 0; r < 20; ++r) {
    auto is = [&](int entry, int red, int green, int blue) {
      const con::Rgb& c = image.palette[size_t(entry)];
      return c == con::Rgb{con::DacToByte(red + r), con::DacToByte(green + r), con::DacToByte(blue + r)};
    };
    if (is(14, 40, 25, 10) && is(15, 43, 38, 20)) return r;
  }
  return -1;
}

struct Flicker {
  explicit Flicker(con::HeadlessOptions options = {}) : session(options) {}
  con::HeadlessSession session;
  std::vector<Change> changes;
  double started = 0, ended = 0;

  void Run() {
    bool flickering = false;
    uint32_t lastDraw = 0;
    session.OnAdvance([&](double now) {
      // Every change draws one random number.
      if (!flickering || inspect::RandomState() == lastDraw) return;
      lastDraw = inspect::RandomState();
      changes.push_back({now, FlickerOffset(*inspect::Images().at(inspect::Screen()))});
    });
    session.Run([&] {
      DrawPumpkinPicture();
      started = session.Now();
      lastDraw = inspect::RandomState();
      flickering = true;
      FlickerCandleLight();
      flickering = false;
      ended = session.Now();
    });
  }
};

TEST(PumpkinFlicker, ChangesTwentyTimesASecondForFourSeconds) {
  Flicker f;
  f.Run();
  EXPECT_NEAR(f.ended - f.started, 4.0, 0.08);
  ASSERT_GE(f.changes.size(), 78u);
  EXPECT_LE(f.changes.size(), 82u);
  // Three refreshes of the 60 Hz display clock before each change.
  EXPECT_NEAR(f.changes[0].time - f.started, 3 / 60.0, 0.02);
  bool offsetsVary = false;
  for (size_t i = 0; i < f.changes.size(); ++i) {
    EXPECT_GE(f.changes[i].offset, 0) << i;
    if (i == 0) continue;
    EXPECT_NEAR(f.changes[i].time - f.changes[i - 1].time, 3 / 60.0, 0.004) << i;
    offsetsVary |= f.changes[i].offset != f.changes[0].offset;
  }
  EXPECT_TRUE(offsetsVary);
}

TEST(PumpkinFlicker, EndsAtOnceWhenTheClockPassesMidnight) {
  con::HeadlessOptions options;
  options.startSecondsOfDay = 86400 - 0.3;
  Flicker f(options);
  f.Run();
  EXPECT_LT(f.ended - f.started, 0.5);
  EXPECT_GE(f.changes.size(), 3u);
}

TEST(PumpkinScene, LeavesEveryTextPageBlank) {
  con::HeadlessSession s;
  s.Run([] {
    SetColors(14, 1);
    PrintText("the editor screen", true);
    SetScreen(0, 2, 0);
    SetAttributeColor(2, 59);
    PrintText("page two", false);
    DrawPumpkinScene();
  });
  EXPECT_EQ(inspect::Screen(), 0);
  EXPECT_EQ(inspect::ActivePage(), 0);
  EXPECT_EQ(inspect::VisiblePage(), 0);
  EXPECT_TRUE(inspect::Images().empty());
  con::TextPage blank;
  blank.Reset();
  for (int p = 0; p < con::kPages; ++p) {
    const con::TextPage& page = inspect::Page(p);
    EXPECT_EQ(page.cells, blank.cells) << "page " << p;
    EXPECT_EQ(page.palette, blank.palette) << "page " << p;
  }
  EXPECT_TRUE(s.Errors().empty());
}

}  // namespace
