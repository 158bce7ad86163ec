// Pages and palettes: every page keeps its own cells, palette, cursor and
// colours; page copies move cells only; palette entries recolour cells at
// the next frame; the DAC ports; the text screen rebuilt after an image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/inspector.h"

namespace {

// Fill reads a cell holding this code as showing its foreground, and a cell holding any other code
// as showing its background.
constexpr char kBlock = char(219);

struct TextPages : Headless {
  // The colour that fills cell (row, col) as shown now: a block's
  // foreground, a space's background.
  con::Rgb Fill(int row, int col) {
    // Rows and columns count from 1 here but index the shown cells from 0; the colours are those
    // of the page currently visible.
    const con::TextCellShown cell = s.Text().value().cells[size_t(row - 1)][size_t(col - 1)];
    return cell.code == uint8_t(kBlock) ? cell.fg : cell.bg;
  }
};

con::Rgb Rgba(int r, int g, int b) { return con::Rgb{uint8_t(r), uint8_t(g), uint8_t(b)}; }

TEST_F(TextPages, EachPageShowsInItsOwnPalette) {
  s.Run([] {
    for (int page : {0, 1}) {
      SetScreen(0, page, page);
      // The same palette entry 2 gets a different level on each page, so the one block at 5,5 can
      // show two colours depending only on which page is visible.
      SetAttributeColor(2, page == 1 ? 59 : 2);
      SetColors(2, 0);
      LocateCursor(5, 5);
      PrintText(std::string(1, kBlock), false);
    }
    // Page 0 stays active while page 1 is visible, so the frame follows the visible page's palette
    // even though page 0 was written last.
    SetScreen(0, 0, 1);
  });
  EXPECT_EQ(Fill(5, 5), Rgba(0x55, 0xFF, 0xFF));  // page 1: light cyan
  s.Run([] { SetScreen(0, 0, 0); });
  EXPECT_EQ(Fill(5, 5), Rgba(0, 0xAA, 0));  // page 0: the default green
}

TEST_F(TextPages, APaletteEntryRecoloursItsCellsAtOnce) {
  s.Run([] {
    SetColors(0, 3);
    LocateCursor(1, 1);
    // Cell 1,1 uses entry 0 as its foreground and cell 10,10 as its background, so one palette
    // change must reach both roles.
    PrintText(std::string(1, kBlock), false);  // attribute 0 as foreground
  });
  const auto cellsBefore = inspect::Page(0).cells;
  EXPECT_EQ(Fill(10, 10), Rgba(0, 0, 0));
  s.Run([] { SetAttributeColor(0, 36); });
  EXPECT_EQ(Fill(10, 10), Rgba(0xFF, 0, 0));  // as background
  EXPECT_EQ(Fill(1, 1), Rgba(0xFF, 0, 0));    // as foreground
  s.Run([] { SetAttributeColor(0, 63); });
  EXPECT_EQ(Fill(10, 10), Rgba(0xFF, 0xFF, 0xFF));
  // Recolouring changes only the palette; the stored characters and attributes stay byte for byte
  // the same.
  EXPECT_EQ(inspect::Page(0).cells, cellsBefore);
  s.Run([] {
    // Entry 16, level 64 and entry -1 are each out of range and each record error 5.
    SetAttributeColor(16, 0);
    SetAttributeColor(0, 64);
    SetAttributeColor(-1, 5);
  });
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5, 5}));
  // With no arguments every entry returns to its default, so 10,10 is black again.
  s.Run([] { SetAttributeColor(); });
  EXPECT_EQ(Fill(10, 10), Rgba(0, 0, 0));
}

TEST_F(TextPages, DacLevelsOnTextPages) {
  s.Run([] {
    SetScreen(0, 1, 0);  // the DAC writes go to the active page
    // A 0x3C8 write picks the entry, and each three 0x3C9 writes fill it and move to the next
    // entry. Levels 0 to 63 scale to 0 to 255, for example 6 to 24, 16 to 65 and 63 to 255. Only
    // the low 6 bits count, so 127 and 255 also give 63. The 0x3DA write records no error.
    const int writes[][2] = {{0x3C8, 0}, {0x3C9, 6},  {0x3C9, 6},  {0x3C9, 6},
                             {0x3C8, 8}, {0x3C9, 16}, {0x3C9, 16}, {0x3C9, 16},
                             // entry 9 follows without a new index; low 6 bits count
                             {0x3C9, 63}, {0x3C9, 64 + 63}, {0x3C9, 255},
                             {0x3C8, 3}, {0x3C9, 1},  {0x3C9, 32}, {0x3C9, 48},
                             {0x3C8, 16}, {0x3C9, 9}, {0x3C9, 9},  {0x3C9, 9},
                             {0x3DA, 1}};
    for (const auto& w : writes) WritePort(w[0], w[1]);
  });
  const auto& page1 = inspect::Page(1);
  EXPECT_EQ(page1.palette[0], (con::Rgb{24, 24, 24}));
  EXPECT_EQ(page1.palette[8], (con::Rgb{65, 65, 65}));
  EXPECT_EQ(page1.palette[9], (con::Rgb{255, 255, 255}));
  EXPECT_EQ(page1.palette[3], (con::Rgb{4, 130, 195}));
  // Writes after index 16 change no entry of the 16; entry 15 stays at its default.
  EXPECT_EQ(page1.palette[15], con::DefaultTextColor(15));  // index 16 is nowhere
  EXPECT_EQ(inspect::Page(0).palette[0], con::DefaultTextColor(0));
  EXPECT_TRUE(ErrorCodes().empty());
  s.Run([] { SetScreen(0, 1, 1); });
  // Cell 20,20 is a blank cell on background 0, so it shows entry 0 as set through the DAC once
  // page 1 is visible.
  EXPECT_EQ(Fill(20, 20), Rgba(24, 24, 24));
  s.Run([] { SetAttributeColor(); });
  EXPECT_EQ(inspect::Page(1).palette, inspect::Page(0).palette);
}

TEST_F(TextPages, SelectingPagesKeepsEveryPage) {
  s.Run([] {
    SetScreen(0, 1, 1);
    SetColors(14, 1);
    // Page 1 keeps this cursor, including its visibility, after other pages are selected.
    LocateCursor(7, 30, 1, 0, 15);
    PrintText("page one", false);
    SetAttributeColor(4, 9);
    SetScreen(0, 2, 0);
    PrintText("two", false);
    SetScreen(0, 1);  // visible stays 0
  });
  EXPECT_EQ(inspect::ActivePage(), 1);
  EXPECT_EQ(inspect::VisiblePage(), 0);
  const auto& p1 = inspect::Page(1);
  EXPECT_EQ(inspect::RowText(1, 7).substr(29, 8), "page one");
  // 0x1E is foreground 14 with background 1 shifted up by 4, and the cursor ends at column 38,
  // eight cells after 30.
  EXPECT_EQ(inspect::Attr(1, 7, 30), 0x1E);
  EXPECT_EQ(p1.palette[4], con::EgaToRgb(9));
  EXPECT_EQ(p1.row, 7);
  EXPECT_EQ(p1.col, 38);
  EXPECT_TRUE(p1.cursorVisible);
  EXPECT_EQ(p1.fg, 14);
  EXPECT_EQ(inspect::RowText(2, 1).substr(0, 3), "two");
  s.Run([] {
    // Page 8, visible page -1 and screen 1 are each refused with error 5, and the active page
    // stays 1.
    SetScreen(0, 8, 0);
    SetScreen(0, 0, -1);
    SetScreen(1, 0, 0);
  });
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(inspect::ActivePage(), 1);
}

TEST_F(TextPages, CopyPageMovesCellsOnly) {
  s.Run([] {
    SetColors(12, 4);
    LocateCursor(3, 3);
    PrintText("source", false);
    SetScreen(0, 3, 0);
    SetAttributeColor(4, 63);
    SetColors(14, 1);
    LocateCursor(20, 60);
    // Page 0's cells go to page 3; page 3's palette entry 4, cursor and colours set just before
    // are kept. Source page 8 and target -1 each give error 5.
    CopyPage(0, 3);
    CopyPage(8, 3);
    CopyPage(0, -1);
  });
  const auto& p0 = inspect::Page(0);
  const auto& p3 = inspect::Page(3);
  EXPECT_EQ(p3.cells, p0.cells);
  EXPECT_EQ(p3.palette[4], con::EgaToRgb(63));
  EXPECT_EQ(p3.row, 20);
  EXPECT_EQ(p3.col, 60);
  EXPECT_EQ(p3.fg, 14);
  EXPECT_EQ(p3.bg, 1);
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5}));
}

TEST_F(TextPages, AnImageScreenAndTheRebuiltTextScreen) {
  int width = 0, height = 0, textWidth = 0;
  std::shared_ptr<con::Image> img;
  s.Run([&] {
    SetScreen(0, 2, 2);
    SetColors(3, 5);
    LocateCursor(9, 9);
    PrintText("doomed", false);
    SetAttributeColor(1, 60);
    // On the text screen ImageWidth reports 80, the column count, not pixels.
    textWidth = ImageWidth();
    {
      img = std::make_shared<con::Image>();
      img->width = 640;
      img->height = 400;
      img->index.assign(640 * 400, 0);
      for (int i = 0; i < 256; ++i) img->palette[size_t(i)] = con::Default256Color(i);
      // Registering the image under handle -7 lets SetScreen select it without CreateImage.
      inspect::Images()[-7] = img;
    }
    SetScreen(-7);
    width = ImageWidth();
    height = ImageHeight();
    SetColors(13);
    LocateCursor(2, 5);
    // DAC writes on an image screen go to its 256-entry palette, so entry 14 becomes 223, 142, 0
    // from levels 55, 35, 0.
    WritePort(0x3C8, 14);
    for (int level : {55, 35, 0}) WritePort(0x3C9, level);
    // An unknown handle records error 5 and leaves -7 as the screen.
    SetScreen(-8);  // no such image
  });
  EXPECT_EQ(textWidth, 80);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);
  EXPECT_EQ(inspect::Screen(), -7);
  EXPECT_EQ(img->fg, 13);
  EXPECT_EQ(img->drawColor, 13);
  EXPECT_EQ(img->textRow, 2);
  EXPECT_EQ(img->textCol, 5);
  EXPECT_EQ(img->palette[14], (con::Rgb{223, 142, 0}));
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5}));
  s.Run([] { SetAttributeColor(); });
  EXPECT_EQ(img->palette[14], con::Default256Color(14));

  // Returning to the text screen rebuilds every page blank, as the loop checks: default cells and
  // palette, cursor at 1,1, colours 7 on 0. Page 2's text and entry 1 are gone.
  s.Run([] { SetScreen(0, 0, 0); });
  con::TextPage blank;
  blank.Reset();
  for (int p = 0; p < con::kPages; ++p) {
    const auto& page = inspect::Page(p);
    EXPECT_EQ(page.cells, blank.cells) << p;
    EXPECT_EQ(page.palette, blank.palette) << p;
    EXPECT_EQ(page.row, 1) << p;
    EXPECT_EQ(page.col, 1) << p;
    EXPECT_EQ(page.fg, 7) << p;
    EXPECT_EQ(page.bg, 0) << p;
  }
  EXPECT_EQ(inspect::Screen(), 0);
  EXPECT_EQ(inspect::Destination(), 0);
}

TEST_F(TextPages, CaptureTakesTheBlinkPhaseAndThePlacedCopies) {
  s.Run([] {
    // Adding 16 to the foreground makes the cell blink.
    SetColors(16 + 15, 0);
    LocateCursor(1, 1);
    PrintText(std::string(1, kBlock), false);
  });
  inspect::PlacedCopies().push_back(std::make_shared<const con::HardwareImage>());
  con::FrameSource src;
  std::vector<bool> phases;
  for (double t : {0.1, 0.3, 0.6, 0.85}) {
    // Each capture takes the blink phase for its time and moves the placed copies into the
    // overlays. The first capture empties the list, so the later ones find no copies and end with
    // no overlays.
    con::CaptureFrame(src, t);
    phases.push_back(src.blinkOn);
    if (t == 0.1) {
      EXPECT_EQ(src.overlays.size(), 1u);
      EXPECT_TRUE(inspect::PlacedCopies().empty());
    }
  }
  EXPECT_TRUE(src.overlays.empty());
  EXPECT_EQ(phases, (std::vector<bool>{true, false, true, false}));
  std::vector<uint32_t> on(size_t(con::kFrameWidth) * con::kFrameHeight), off(on.size());
  src.blinkOn = true;
  con::BuildFrame(src, on.data());
  src.blinkOn = false;
  con::BuildFrame(src, off.data());
  // Pixel 3 of the top row lies inside the blinking block, white in the on phase and background
  // black in the off phase.
  EXPECT_EQ(on[3], con::PackRGBA(255, 255, 255));
  EXPECT_EQ(off[3], con::PackRGBA(0, 0, 0));
}

}  // namespace

// On a pixel screen a character in the last column leaves a wrap pending,
// which the cursor reads like the text screen's: column 1 of the next row.
TEST_F(TextPages, APendingWrapOnAnImageReadsAsTheNextRow) {
  int row = 0, col = 0;
  s.Run([&] {
    const int32_t img = CreateImage(640, 400, 256);
    SetScreen(img);
    // Column 80 is the last column. The print there records no error, and the pending wrap is what
    // the cursor reads as row 4, column 1.
    LocateCursor(3, 80);
    PrintText("x", false);
    row = CursorRow();
    col = CursorColumn();
  });
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 1);
  EXPECT_TRUE(ErrorCodes().empty());
}
