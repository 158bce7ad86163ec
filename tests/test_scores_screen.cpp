// The high-score screen frame by frame: each frame the game shows at the
// moments that matter is compared whole with a reference built here from
// the cells, palettes and overlay drawings that the table and the entry are
// made of, in the built-in 8 x 16 font.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "game/colors.h"
#include "game/routines.h"
#include "test_scores_support.h"
#include "tests/support/inspector.h"

namespace {

using namespace scores_test;

// Frame pixels: bytes R, G, B, A.
constexpr uint32_t Colour(int r, int g, int b) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
}
constexpr uint32_t kOrangePx = Colour(255, 140, 0), kBlackPx = Colour(0, 0, 0);
constexpr uint32_t kWhitePx = Colour(255, 255, 255), kFieldGrey = Colour(24, 24, 24);

using Palette = std::array<uint32_t, 16>;
// The sixteen text colours as they show by default.
constexpr Palette kDefaultPalette = {
    Colour(0, 0, 0),      Colour(0, 0, 170),    Colour(0, 170, 0),    Colour(0, 170, 170),
    Colour(170, 0, 0),    Colour(170, 0, 170),  Colour(170, 85, 0),   Colour(170, 170, 170),
    Colour(85, 85, 85),   Colour(85, 85, 255),  Colour(85, 255, 85),  Colour(85, 255, 255),
    Colour(255, 85, 85),  Colour(255, 85, 255), Colour(255, 255, 85), Colour(255, 255, 255)};

// Dimmed for the table: black to a dark grey, dark grey, light grey and
// cyan to one middle grey (DAC levels 6 and 16).
Palette Dimmed() {
  Palette p = kDefaultPalette;
  p[0] = Colour(24, 24, 24);
  p[8] = p[7] = p[3] = Colour(65, 65, 65);
  return p;
}

// The glyph rows of the built-in font, read back from an image that the
// console layer printed every code on.
using Glyphs = std::array<std::array<uint8_t, 16>, 256>;
Glyphs BuiltInGlyphs() {
  Glyphs glyphs{};
  const int32_t image = CreateImage(256 * 8, 16, 32);
  SetDestination(image);
  SetColors(0xFFFFFFFF, 0xFF000000);
  for (int code = 0; code < 256; ++code) PrintAtPixel(code * 8, 0, CharFromCode(code));
  for (int code = 0; code < 256; ++code)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (PixelAt(code * 8 + x, y) == 0xFFFFFFFF) glyphs[size_t(code)][size_t(y)] |= uint8_t(0x80 >> x);
  SetDestination(0);
  ReleaseImage(image);
  return glyphs;
}

// Cell attributes: foreground, background x 16, plus kBlinkBit when blinking.
constexpr int kScoreLine = kBlack | kCyan << 4, kBlinkBit = 0x80;

// The characters and attributes of a text page.
struct Screen {
  std::array<uint8_t, 2000> ch{}, attr{};
  void Put(int row, int column, const std::string& text, int a) {
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t at = size_t((row - 1) * 80 + column - 1) + i;
      ch[at] = uint8_t(text[i]);
      attr[at] = uint8_t(a);
    }
  }
};

using Pixels = std::vector<uint32_t>;

// A text page as it shows in a palette (nothing on it blinks).
Pixels Render(const Screen& screen, const Palette& palette, const Glyphs& glyphs) {
  Pixels out(640 * 400);
  for (size_t cell = 0; cell < 2000; ++cell) {
    const uint32_t fg = palette[screen.attr[cell] & 15], bg = palette[(screen.attr[cell] >> 4) & 7];
    const size_t x0 = cell % 80 * 8, y0 = cell / 80 * 16;
    for (size_t y = 0; y < 16; ++y)
      for (size_t x = 0; x < 8; ++x)
        out[(y0 + y) * 640 + x0 + x] = glyphs[screen.ch[cell]][y] & (0x80 >> x) ? fg : bg;
  }
  return out;
}

// The overlay: 0 where nothing is drawn, else an opaque frame colour.
struct Overlay {
  const Glyphs* glyphs;
  Pixels px = Pixels(640 * 400, 0);
  // Text at a pixel, one 8 x 16 cell a character; a background of 0 leaves
  // the cells as they are.
  void Print(int x, int y, const std::string& text, uint32_t fg, uint32_t bg = 0) {
    for (size_t i = 0; i < text.size(); ++i)
      for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 8; ++dx) {
          const bool on = (*glyphs)[uint8_t(text[i])][size_t(dy)] & (0x80 >> dx);
          const uint32_t c = on ? fg : bg;
          if (c != 0) px[size_t(y + dy) * 640 + size_t(x + int(i) * 8 + dx)] = c;
        }
  }
  void Cells(int row, int column, const std::string& text, uint32_t fg, uint32_t bg = 0) {
    Print((column - 1) * 8, (row - 1) * 16, text, fg, bg);
  }
  // The entry's underline under a column of row 7: 13 pixels on the pixel
  // row below the cell.
  void Underline(int column, uint32_t colour) {
    for (int x = (column - 1) * 8; x <= (column - 1) * 8 + 12; ++x) px[size_t(7 * 16) * 640 + size_t(x)] = colour;
  }
};

Pixels Compose(Pixels screen, const Overlay* overlay = nullptr) {
  if (overlay)
    for (size_t i = 0; i < screen.size(); ++i)
      if (overlay->px[i] != 0) screen[i] = overlay->px[i];
  return screen;
}

void ExpectFrame(const char* moment, const Pixels& got, const Pixels& want) {
  ASSERT_EQ(got.size(), want.size()) << moment;
  int wrong = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    if (++wrong <= 5) {
      const size_t x = i % 640, y = i / 640;
      char text[160];
      std::snprintf(text, sizeof text, "%s: pixel (%zu, %zu), text cell %zu,%zu: got %08X, want %08X",
                    moment, x, y, y / 16 + 1, x / 8 + 1, got[i], want[i]);
      ADD_FAILURE() << text;
    }
  }
  EXPECT_EQ(wrong, 0) << moment;
}

// The screen a game ends on, as far as the table cares: every colour on
// every background, and the score label blinking as play leaves it.
Screen EndOfGame() {
  Screen screen;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      screen.Put(r, c, std::string(1, char('a' + (7 * r + 3 * c) % 26)), (r + c) % 16 | (r / 2 + c / 5) % 8 << 4);
  screen.Put(25, 68, "Score ", kScoreLine | kBlinkBit);
  screen.Put(25, 74, "000000", kScoreLine);
  return screen;
}

void Draw(const Screen& screen) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const int a = screen.attr[size_t((r - 1) * 80 + c - 1)];
      SetColors((a & 15) + (a & 0x80 ? 16 : 0), (a >> 4) & 7);
      LocateCursor(r, c, 0);
      PrintText(std::string(1, char(screen.ch[size_t((r - 1) * 80 + c - 1)])), false);
    }
}

// The table of a first score, 004250 on 31 October 2026, with its banner
// and the blank initials field.
Overlay FirstScoreTable(const Glyphs& glyphs) {
  Overlay o{&glyphs};
  const std::string line(27, '\xC4'), gap(27, ' ');
  o.Cells(3, 12, " \xDA" + line + "\xBF ", kOrangePx);
  for (int r = 4; r <= 15; ++r) o.Cells(r, 12, " \xB3" + gap + "\xB3 ", kOrangePx);
  o.Cells(16, 12, " \xC0" + line + "\xD9 ", kOrangePx);
  o.Cells(5, 14, "    NAME   SCORE    DATE   ", kBlackPx, kOrangePx);
  o.Cells(7, 15, "01       004250  10-31-26", kOrangePx);
  for (int n = 2; n <= 5; ++n) o.Cells(2 * n + 5, 15, "0" + std::to_string(n) + std::string(23, ' '), kOrangePx);
  o.Print(184, 58, " HIGH SCORE / Enter Your Initials! ", kWhitePx);
  o.Cells(7, 19, "   ", kWhitePx, kFieldGrey);
  return o;
}

class HighScoreScreen : public InFreshFolder {};

TEST_F(HighScoreScreen, EachMomentShowsItsExpectedFrame) {
  con::HeadlessOptions options;
  options.readStep = 0.01;
  con::HeadlessSession s(options);
  const Glyphs glyphs = BuiltInGlyphs();
  const Screen before = EndOfGame();
  s.Run([&] { Draw(before); });

  // Frames taken as the game shows them; the key script starts once the
  // underline has blinked twice.
  std::optional<Pixels> handOver, table, blink1, blink2, letter, hidden, shown, afterSave;
  size_t count = 0, countAtSave = 0;
  double thirdCommit = -1, fileSeen = -1, frameSeen = -1, paletteSeen = -1;
  s.OnAdvance([&](double now) {
    int clicks = 0, commits = 0;
    for (const con::ToneEvent& t : s.Tones()) {
      clicks += t.frequency == 1000;
      commits += t.frequency == 1500;
    }
    if (s.FramesShown() != count) {
      count = s.FramesShown();
      std::optional<Pixels>* early[] = {&handOver, &table, &blink1, &blink2};
      if (count <= 4) *early[count - 1] = s.LastFrame();
      if (count == 4) ScriptInitials(s, "ABC", now + 0.05);
      if (clicks == 1 && !letter) letter = s.LastFrame();
    }
    if (commits == 3 && thirdCommit < 0) thirdCommit = now;
    if (thirdCommit < 0) return;
    if (!hidden && now >= thirdCommit + 2 / 18.2) hidden = s.LastFrame();
    if (!shown && now >= thirdCommit + 8 / 18.2) shown = s.LastFrame();
    if (fileSeen < 0 && fs::exists(kHighScoreFile)) {
      fileSeen = now;
      countAtSave = count;
    }
    if (fileSeen >= 0 && frameSeen < 0 && count == countAtSave + 1) {
      frameSeen = now;
      afterSave = s.LastFrame();
    }
    if (frameSeen >= 0 && paletteSeen < 0 && inspect::Page(0).palette[0] == con::Rgb{0, 0, 0}) paletteSeen = now;
  });
  ClearGameVariables();
  G.Score = "004250";
  s.Run([] { EnterHighScore(); });
  const double end = s.Now();
  s.OnAdvance(nullptr);
  EXPECT_TRUE(s.Errors().empty());
  EXPECT_EQ(ReadAll(kHighScoreFile).substr(0, 25), "01  ABC  004250  10-31-26");

  // The score line is printed again, its label steady.
  Screen during = before;
  during.Put(25, 68, "Score 004250", kScoreLine);
  const Pixels dimmed = Render(during, Dimmed(), glyphs);

  Overlay o = FirstScoreTable(glyphs);
  ASSERT_TRUE(handOver && table && blink1 && blink2 && letter && hidden && shown && afterSave);
  ExpectFrame("hand-over", *handOver, dimmed);
  ExpectFrame("table drawn", *table, Compose(dimmed, &o));
  // The underline blinks grey first, then orange.
  Overlay u = o;
  u.Underline(19, kFieldGrey);
  ExpectFrame("first blink", *blink1, Compose(dimmed, &u));
  u.Underline(19, kOrangePx);
  ExpectFrame("second blink", *blink2, Compose(dimmed, &u));
  u.Cells(7, 19, "A", kOrangePx, kFieldGrey);
  u.Underline(19, kFieldGrey);
  ExpectFrame("letter shown", *letter, Compose(dimmed, &u));

  // Confirming: every underline hidden, the initials grey, then orange.
  for (int c = 19; c <= 22; ++c) o.Underline(c, kFieldGrey);
  o.Cells(7, 19, "ABC", kFieldGrey, kFieldGrey);
  ExpectFrame("initials hidden", *hidden, Compose(dimmed, &o));
  o.Cells(7, 19, "ABC", kOrangePx, kFieldGrey);
  ExpectFrame("initials shown", *shown, Compose(dimmed, &o));

  // One second after the save, the dimmed screen alone; one more, and the
  // palette is back with the banner's row blanked from column 21 to 60.
  ExpectFrame("after the save", *afterSave, dimmed);
  EXPECT_NEAR(frameSeen - fileSeen, 1.0, 0.001);
  EXPECT_NEAR(paletteSeen - frameSeen, 1.0, 0.001);
  EXPECT_NEAR(end - paletteSeen, 0.0, 0.001);
  EXPECT_EQ(s.FramesShown(), countAtSave + 1);
  Screen after = during;
  after.Put(4, 21, std::string(40, ' '), kBrown);
  ExpectFrame("after the removal", s.Frame(), Render(after, kDefaultPalette, glyphs));
}

}  // namespace
