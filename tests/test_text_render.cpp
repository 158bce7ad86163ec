// The text renderer: glyph pixels, per-page colours, blink and the cursor
// shape, plus one golden frame of a varied page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "console/host/text_view.h"
#include "tests/support/inspector.h"
#include "tests/support/png.h"

namespace {

using con::kFrameWidth;

// A whole frame of packed pixels, stored row by row, so At(x, y) reads index y * kFrameWidth + x.
struct Frame {
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t(kFrameWidth) * con::kFrameHeight);
  uint32_t At(int x, int y) const { return px[size_t(y) * kFrameWidth + size_t(x)]; }
};

// Reset is what gives a fresh page its default palette and cells, which later tests rely on.
con::TextPage BlankPage() {
  con::TextPage page;
  page.Reset();
  return page;
}

// blinkOn defaults to the on phase, in which blinking cells still show their glyph.
Frame Render(const con::TextPage& page, bool blinkOn = true) {
  Frame f;
  con::RenderText(page, blinkOn, f.px.data());
  return f;
}

// Expectations go through the page's own palette, so an override such as palette[2] is followed
// too.
uint32_t Colour(const con::TextPage& page, int index) {
  return con::PackRGBA(page.palette[size_t(index)]);
}

// Every pixel of cell (row, col), 1-based, is the glyph in fg on bg.
void ExpectCell(const Frame& f, int row, int col, int ch, uint32_t fg, uint32_t bg) {
  // A cell is 8 by 16 pixels and the font holds 16 bytes per glyph, top line first, with bit 7 as
  // the leftmost pixel. For example, cell (2, 3) starts at pixel (16, 16). ASSERT_EQ leaves this
  // helper at the first wrong pixel.
  for (int y = 0; y < 16; ++y) {
    const uint8_t bits = con::kFont8x16[ch * 16 + y];
    for (int x = 0; x < 8; ++x) {
      const uint32_t want = (bits & (0x80 >> x)) ? fg : bg;
      ASSERT_EQ(f.At((col - 1) * 8 + x, (row - 1) * 16 + y), want)
          << "cell " << row << "," << col << " pixel " << x << "," << y;
    }
  }
}

TEST(TextRender, DefaultPaletteIsTheVgaTextSet) {
  const con::TextPage page = BlankPage();
  const con::Rgb want[16] = {{0, 0, 0},       {0, 0, 0xAA},    {0, 0xAA, 0},    {0, 0xAA, 0xAA},
                             {0xAA, 0, 0},    {0xAA, 0, 0xAA}, {0xAA, 0x55, 0}, {0xAA, 0xAA, 0xAA},
                             {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55},
                             {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF},
                             {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  // Reset's palette must equal the sixteen colours listed above; the EgaToRgb checks pin three of
  // its inputs, and Default256Color must agree on its first sixteen entries.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(page.palette[size_t(i)], want[i]) << i;
  EXPECT_EQ(con::EgaToRgb(59), (con::Rgb{0x55, 0xFF, 0xFF}));
  EXPECT_EQ(con::EgaToRgb(36), (con::Rgb{0xFF, 0, 0}));
  EXPECT_EQ(con::EgaToRgb(20), (con::Rgb{0xAA, 0x55, 0}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(con::Default256Color(i), want[i]) << i;
}

TEST(TextRender, GlyphsTakeTheirCellsColoursThroughThePagePalette) {
  con::TextPage page = BlankPage();
  // Cells are indexed [row - 1][col - 1]; the attribute's low nibble is the foreground and the
  // next three bits are the background, so 0x1F draws 15 on 1 and 0x4E draws 14 on 4.
  page.cells[0][0] = {'A', 0x1F};    // white on blue
  page.cells[24][79] = {219, 0x4E};  // yellow on red, last cell
  page.cells[11][40] = {25, 0x02};   // an arrow glyph in green on black
  page.palette[2] = con::EgaToRgb(59);
  const Frame f = Render(page);
  ExpectCell(f, 1, 1, 'A', Colour(page, 15), Colour(page, 1));
  ExpectCell(f, 25, 80, 219, Colour(page, 14), Colour(page, 4));
  // The replaced palette[2] is expected directly as packed RGB, so RenderText must read the page's
  // palette rather than a fixed one.
  ExpectCell(f, 12, 41, 25, con::PackRGBA(0x55, 0xFF, 0xFF), Colour(page, 0));
  // An untouched neighbour keeps Reset's attribute and draws a space in 7 on 0.
  ExpectCell(f, 12, 42, ' ', Colour(page, 7), Colour(page, 0));
}

TEST(TextRender, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
  con::TextPage page = BlankPage();
  // Bit 7 marks a blinking cell: 0x80 | 0x30 | 2 is green on cyan, blinking.
  page.cells[2][3] = {'B', 0x80 | 0x30 | 2};  // green blinking on cyan
  page.cells[2][4] = {'B', 0x30 | 2};         // the same, steady
  const Frame on = Render(page, true), off = Render(page, false);
  ExpectCell(on, 3, 4, 'B', Colour(page, 2), Colour(page, 3));
  // In the off phase the blinking cell is all background, drawn as a space in 3 on 3, while its
  // steady neighbour is unchanged.
  ExpectCell(off, 3, 4, ' ', Colour(page, 3), Colour(page, 3));
  ExpectCell(off, 3, 5, 'B', Colour(page, 2), Colour(page, 3));
}

struct CursorCase {
  const char* name;
  bool visible, blinkOn;
  int start, stop;
  // With -1 for both lines, y >= -1 && y <= -1 holds for no y from 0 to 15, so no line counts as
  // drawn.
  int firstLine, lastLine;  // drawn lines, or -1 for none
};

// These shapes are reused by the test that compares the text view with the built frame.
const CursorCase kCursorCases[] = {
    {"underline", true, true, 6, 7, 6, 7},
    {"block", true, true, 0, 15, 0, 15},
    {"past the cell is cut at its last line", true, true, 12, 31, 12, 15},
    {"stop 0 with start 7 is not drawn", true, true, 7, 0, -1, -1},
    {"hidden", false, true, 0, 15, -1, -1},
    {"off phase", true, false, 0, 15, -1, -1},
    {"start 0 stop 0 is one line", true, true, 0, 0, 0, 0},
    {"below the cell is not drawn", true, true, 20, 31, -1, -1},
};

// The cursor sits at row 10, column 20, which is cell [9][19] at pixel origin (152, 144); drawn
// lines must be yellow (14), the foreground of 0x1E, and all other lines blue (1), since a space
// leaves them as background.
TEST(TextRender, CursorScanLines) {
  for (const auto& c : kCursorCases) {
    con::TextPage page = BlankPage();
    page.cells[9][19] = {' ', 0x1E};  // yellow on blue under the cursor
    page.row = 10;
    page.col = 20;
    page.cursorVisible = c.visible;
    page.cursorStart = c.start;
    page.cursorStop = c.stop;
    const Frame f = Render(page, c.blinkOn);
    for (int y = 0; y < 16; ++y) {
      const bool drawn = y >= c.firstLine && y <= c.lastLine;
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(f.At(19 * 8 + x, 9 * 16 + y), drawn ? Colour(page, 14) : Colour(page, 1))
            << c.name << " line " << y;
      }
    }
  }
}

// A page of every glyph in varied colours, blinking cells and a cursor.
con::TextPage GoldenPage() {
  con::TextPage page = BlankPage();
  for (int i = 0; i < 256; ++i) {
    // Glyph i lands in every other row and column: i = 33 goes to row 4, column 10, and i = 255 to
    // row 16, column 70.
    const int row = 2 + i / 32 * 2, col = 8 + (i % 32) * 2;
    // Masking with 0x7F clears the blink bit, so none of these 256 cells blink; i = 20 gives 141 &
    // 0x7F = 0x0D.
    page.cells[size_t(row - 1)][size_t(col - 1)] = {uint8_t(i), uint8_t((i * 7 + 1) & 0x7F)};
  }
  const std::string title = " Krelldrop text page ";
  // The title starts at column 31 in 0 on 7; 0x70 puts black on light gray.
  for (size_t i = 0; i < title.size(); ++i) page.cells[0][30 + i] = {uint8_t(title[i]), 0x70};
  for (int c = 0; c < 80; ++c) page.cells[24][size_t(c)] = {uint8_t(c % 2 ? 176 : 219), 0x31};
  // 0x8C is red (12) on black with the blink bit set, so this is the page's one blinking cell.
  page.cells[20][10] = {'*', 0x8C};  // blinking, drawn in the on phase
  page.palette[2] = con::EgaToRgb(59);
  page.palette[0] = con::Rgb{24, 24, 24};
  page.row = 22;
  page.col = 5;
  page.cursorVisible = true;
  page.cursorStart = 13;
  page.cursorStop = 14;
  return page;
}

TEST(TextRender, GoldenPage) {
  const std::string path = std::string(TESTS_DIR) + "/golden/text_page.png";
  const Frame f = Render(GoldenPage());
  // When goldens are being updated, the image is written first and then still read back and
  // compared, so the written file is checked as well.
  if (test_support::UpdatingGoldens()) {
    ASSERT_TRUE(test_support::WritePng(path, f.px));
  }
  std::vector<uint32_t> golden;
  int w = 0, h = 0;
  ASSERT_TRUE(test_support::ReadPng(path, golden, w, h)) << path;
  // The size is asserted before the comparison because the loop indexes f.px by the golden's
  // length.
  ASSERT_EQ(w, kFrameWidth);
  ASSERT_EQ(h, con::kFrameHeight);
  size_t differing = 0;
  for (size_t i = 0; i < golden.size(); ++i) differing += golden[i] != f.px[i];
  EXPECT_EQ(differing, 0u);
}

// The text view of a frame is the frame: its cells drawn in the built-in
// font, and its cursor lines, give the pixels BuildFrame gives, in either
// phase of the blink (the golden page has a blinking cell) and for every
// shape of the cursor, also over a blinking cell.
TEST(TextRender, TheTextOfAFrameDrawsAsTheFrame) {
  for (const CursorCase& cursor : kCursorCases) {
    for (const bool blinkOn : {true, false}) {
      SCOPED_TRACE(std::string(cursor.name) + (blinkOn ? ", blink on" : ", blink off"));
      con::FrameSource src;
      src.page = GoldenPage();
      src.page.cursorVisible = cursor.visible;
      src.page.cursorStart = cursor.start;
      src.page.cursorStop = cursor.stop;
      // The cell under the cursor becomes a blinking '#', yellow on blue (0x9E), so each cursor
      // shape is also checked over a blinking cell.
      src.page.cells[size_t(src.page.row - 1)][size_t(src.page.col - 1)] = {'#', 0x9E};  // blinking
      src.blinkOn = blinkOn;
      Frame want;
      con::BuildFrame(src, want.px.data());
      const std::optional<con::FrameText> text = con::TextOf(src);
      ASSERT_TRUE(text.has_value());
      Frame drawn;
      for (int r = 0; r < con::kRows; ++r) {
        for (int c = 0; c < con::kCols; ++c) {
          // TextOf gives each cell already resolved for the phase, as the code shown and its fg
          // and bg colours, so the loop applies no blink rule of its own.
          const con::TextCellShown& cell = text->cells[size_t(r)][size_t(c)];
          for (int y = 0; y < 16; ++y) {
            const uint8_t bits = con::kFont8x16[cell.code * 16 + y];
            // cursorRow and cursorCol are 1-based, while r and c count from 0; the first and last
            // cursor lines are pixel lines within the cell.
            const bool cursorLine =
                r + 1 == text->cursorRow && c + 1 == text->cursorCol && y >= text->cursorFirst && y <= text->cursorLast;
            for (int x = 0; x < 8; ++x) {
              // A cursor line is inked across all eight pixels of the cell, whatever the glyph's
              // bits are.
              const bool ink = cursorLine || (bits & (0x80 >> x));
              drawn.px[size_t(r * 16 + y) * kFrameWidth + size_t(c * 8 + x)] = con::PackRGBA(ink ? cell.fg : cell.bg);
            }
          }
        }
      }
      size_t differing = 0;
      for (size_t i = 0; i < want.px.size(); ++i) differing += want.px[i] != drawn.px[i];
      EXPECT_EQ(differing, 0u);
      // The 21 characters from index 30 are the title placed at columns 31 to 51.
      EXPECT_EQ(text->Row(1).substr(30, 21), " Krelldrop text page ");
    }
  }
  con::FrameSource pixels;
  // A frame that is not text has no text view at all.
  pixels.text = false;
  EXPECT_FALSE(con::TextOf(pixels).has_value());
}

}  // namespace

// Two captures in opposite phases of the blink are the same picture exactly
// when they draw the same pixels: a page where nothing blinks looks the same
// in both, and showing it again must build nothing.
TEST(TextRender, TheBlinkPhaseMattersOnlyWhereSomethingBlinks) {
  struct Case {
    const char* name;
    con::Cell cell;
    size_t row, col;  // where the cell is, 0-based
    bool cursorVisible;
    int start, stop;
  };
  const Case cases[] = {
      {"nothing blinks", {'x', 0x07}, 3, 4, false, 13, 14},
      {"a character past 127 that does not blink", {0xDB, 0x07}, 3, 4, false, 13, 14},
      {"a blinking cell", {'x', 0x87}, 3, 4, false, 13, 14},
      {"a blinking first cell", {'x', 0x87}, 0, 0, false, 13, 14},
      {"a blinking last cell", {'x', 0x87}, con::kRows - 1, con::kCols - 1, false, 13, 14},
      {"a cursor", {'x', 0x07}, 3, 4, true, 13, 14},
      {"a cursor not drawn", {'x', 0x07}, 3, 4, true, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con::FrameSource on, off;
    on.page = BlankPage();
    on.page.cells[c.row][c.col] = c.cell;
    on.page.row = 10;
    on.page.col = 10;
    on.page.cursorVisible = c.cursorVisible;
    on.page.cursorStart = c.start;
    on.page.cursorStop = c.stop;
    // off is copied from on after the page is set up, so the two sources differ only in their
    // blink phase.
    off = on;
    on.blinkOn = true;
    off.blinkOn = false;
    Frame a, b;
    con::BuildFrame(on, a.px.data());
    con::BuildFrame(off, b.px.data());
    // SamePicture must report equal exactly when BuildFrame gives identical pixels in both phases,
    // no more often and no less.
    EXPECT_EQ(con::SamePicture(on, off), a.px == b.px);
    EXPECT_TRUE(con::SamePicture(on, on));
  }
}

// Whatever a frame shows of the page tells two captures apart, wherever on
// the page it is; the print colours and area, which show nothing, do not.
TEST(TextRender, SamePictureSeesEveryDifferenceThatShows) {
  struct Case {
    const char* name;
    std::function<void(con::FrameSource&)> change;
    bool same;
  };
  // One shared default image, captured by reference, serves as the overlay laid over the page.
  const auto form = std::make_shared<const con::HardwareImage>();
  const Case cases[] = {
      {"nothing", [](con::FrameSource&) {}, true},
      {"the first character", [](con::FrameSource& f) { f.page.cells[0][0].ch = 'y'; }, false},
      {"the last character", [](con::FrameSource& f) { f.page.cells[con::kRows - 1][con::kCols - 1].ch = 'y'; }, false},
      {"the last colour", [](con::FrameSource& f) { f.page.cells[con::kRows - 1][con::kCols - 1].attr = 0x17; }, false},
      {"a palette entry", [](con::FrameSource& f) { f.page.palette[15] = {1, 2, 3}; }, false},
      {"the cursor row", [](con::FrameSource& f) { f.page.row = 5; }, false},
      {"the cursor column", [](con::FrameSource& f) { f.page.col = 5; }, false},
      {"the cursor hidden", [](con::FrameSource& f) { f.page.cursorVisible = false; }, false},
      {"the cursor start", [](con::FrameSource& f) { f.page.cursorStart = 2; }, false},
      {"the cursor stop", [](con::FrameSource& f) { f.page.cursorStop = 15; }, false},
      {"a copy over the page", [&form](con::FrameSource& f) { f.overlays.push_back(form); }, false},
      {"a pixel screen", [](con::FrameSource& f) { f.text = false; }, false},
      {"the print colours and area",
       [](con::FrameSource& f) {
         // The print colours, the top of the print area and the pending wrap are changed here;
         // none of them is drawn.
         f.page.fg = 14;
         f.page.bg = 1;
         f.page.viewTop = 3;
         f.page.wrapPending = true;
       },
       true},
  };
  con::FrameSource before;
  before.page = BlankPage();
  before.page.cells[0][0] = {'x', 0x07};
  before.page.cells[con::kRows - 1][con::kCols - 1] = {'x', 0x07};
  before.page.cursorVisible = true;
  before.page.cursorStart = 13;
  before.page.cursorStop = 14;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each change starts from a fresh copy of the same page, and both argument orders are checked,
    // so SamePicture must give the same answer either way round.
    con::FrameSource after = before;
    c.change(after);
    EXPECT_EQ(con::SamePicture(after, before), c.same);
    EXPECT_EQ(con::SamePicture(before, after), c.same);
  }
}
