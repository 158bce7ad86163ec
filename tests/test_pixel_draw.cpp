// Pixel images: creation and release, text size, single pixels, lines and
// boxes (with 32-bit colour blending), text on a pixel screen, rendering.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/inspector.h"

namespace {

// Looks up the current destination among the images, so it only makes sense while an image, not a
// text page, is the destination.
con::Image& Dest() { return *inspect::Images().at(inspect::Destination()); }

struct PixelDraw : Headless {
  // Runs body with a fresh image of that size and mode as the destination.
  void OnImage(int w, int h, int mode, const std::function<void()>& body) {
    // The image is created and made the destination inside the session's run, before body runs.
    s.Run([&] {
      SetDestination(CreateImage(w, h, mode));
      body();
    });
  }
};

TEST_F(PixelDraw, NewImagesStartInTheirModesDefaults) {
  s.Run([&] {
    // Image handles come back negative and distinct from each other.
    const int32_t a = CreateImage(800, 600, 256), b = CreateImage(640, 400, 32);
    EXPECT_LT(a, 0);
    EXPECT_LT(b, 0);
    EXPECT_NE(a, b);
    const con::Image& i256 = *inspect::Images().at(a);
    EXPECT_EQ(i256.width, 800);
    EXPECT_EQ(i256.height, 600);
    // A 256-colour image starts with foreground and drawing colour 15, background 0, every pixel
    // index 0 and the default palette; a 32-bit one starts with opaque white on fully transparent
    // black.
    EXPECT_EQ(i256.fg, 15);
    EXPECT_EQ(i256.bg, 0);
    EXPECT_EQ(i256.drawColor, 15);
    EXPECT_EQ(i256.index, std::vector<uint8_t>(800 * 600, 0));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(i256.palette[size_t(i)], con::Default256Color(i));
    const con::Image& i32 = *inspect::Images().at(b);
    EXPECT_EQ(i32.fg, 0xFFFFFFFF);
    EXPECT_EQ(i32.bg, 0);
    EXPECT_EQ(i32.argb, std::vector<uint32_t>(640 * 400, 0));
  });
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(PixelDraw, BadSizesModesAndHandlesAreIllegalCalls) {
  // Seven calls report code 5: three bad CreateImage calls (each returning 0), the release of an
  // unknown handle, both SetTextSize calls and the PlotPixel; PixelAt only returns -1, with no
  // error of its own.
  const std::vector<int> codes = ErrorsOf([] {
    EXPECT_EQ(CreateImage(0, 10, 256), 0);
    EXPECT_EQ(CreateImage(10, -1, 32), 0);
    EXPECT_EQ(CreateImage(10, 10, 16), 0);
    ReleaseImage(-99);
    SetTextSize(40, 25);  // the text screen has one size
    SetTextSize(80, 25);
    PlotPixel(1, 1, 1);  // no pixels on a text page
    EXPECT_EQ(PixelAt(1, 1), -1);
  });
  EXPECT_EQ(codes, (std::vector<int>{5, 5, 5, 5, 5, 5, 5}));
}

TEST_F(PixelDraw, ReleasingTheDestinationHandsDrawingBackToTheScreen) {
  s.Run([&] {
    const int32_t a = CreateImage(10, 10, 32);
    SetDestination(a);
    // Releasing the current destination removes the image and sets the destination back to 0.
    ReleaseImage(a);
    EXPECT_EQ(inspect::Images().count(a), 0u);
    EXPECT_EQ(inspect::Destination(), 0);
    const int32_t screen = CreateImage(10, 10, 256);
    SetScreen(screen);
    // Releasing the image on show is refused: it stays, and this is the one error expected.
    ReleaseImage(screen);  // still shown
    EXPECT_EQ(inspect::Images().count(screen), 1u);
  });
  EXPECT_EQ(ErrorCodes(), std::vector<int>{5});
}

TEST_F(PixelDraw, TextSizeMakesCellsOfEightBySixteenAndClears) {
  OnImage(800, 600, 256, [] {
    PlotPixel(5, 5, 9);
    LocateCursor(3, 7);
    // 80 by 25 cells of 8 by 16 pixels give 640 by 400; the image is cleared and the cursor goes
    // home, while the palette keeps its default colours.
    SetTextSize(80, 25);
    EXPECT_EQ(ImageWidth(), 640);
    EXPECT_EQ(ImageHeight(), 400);
    EXPECT_EQ(PixelAt(5, 5), 0);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(Dest().palette[9], con::Default256Color(9));
  });
}

TEST_F(PixelDraw, PixelsAndTheGraphicsCursor) {
  OnImage(20, 10, 256, [] {
    PlotPixel(3, 4, 7);
    // An off-image plot draws nothing but still moves the graphics cursor, as the check of gx = 25
    // shows.
    PlotPixel(25, 4, 7);  // outside: nothing, no error
    EXPECT_EQ(PixelAt(3, 4), 7);
    // 2.6 rounds to 3 and 3.5 to 4, so this reads back (3, 4).
    EXPECT_EQ(PixelAt(2.6, 3.5), 7);  // coordinates round half to even
    EXPECT_EQ(PixelAt(-1, 0), -1);
    EXPECT_EQ(PixelAt(20, 0), -1);
    EXPECT_EQ(Dest().gx, 25);
    // With no colour given, the drawing colour 7 from the earlier calls is used.
    PlotPixel(1, 1);  // the drawing colour of the last call
    EXPECT_EQ(PixelAt(1, 1), 7);
    // 256 lies outside the palette's 0 to 255: the test's single error.
    PlotPixel(1, 1, 256);
  });
  EXPECT_EQ(ErrorCodes(), std::vector<int>{5});
}

// Which pixels of a small image have colour c, as rows of '#' and '.'.
std::string Art(int c) {
  // One row of characters per pixel row, each ended by a newline, '#' where the pixel has colour
  // c.
  const con::Image& im = Dest();
  std::string out;
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) out += PixelAt(x, y) == c ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST_F(PixelDraw, LinesAndBoxesIncludeBothCornersAndClip) {
  struct Case {
    double x1, y1, x2, y2;
    LineKind kind;
    const char* art;
  };
  // Both end points are drawn (0,0 to 5,2 covers six columns over three rows); box corners may
  // come in any order; parts off the 6 by 4 image are clipped away, yet gx and gy still take the
  // second corner, even 1000.
  const Case cases[] = {
      {0, 0, 5, 2, LineKind::Line, "##....\n..##..\n....##\n......\n"},
      {5, 3, 0, 3, LineKind::Line, "......\n......\n......\n######\n"},
      {4, 3, 1, 0, LineKind::Box, ".####.\n.#..#.\n.#..#.\n.####.\n"},
      {1, 1, 3, 2, LineKind::FilledBox, "......\n.###..\n.###..\n......\n"},
      {-3, -3, 2, 1, LineKind::FilledBox, "###...\n###...\n......\n......\n"},
      {-100, 1, 1000, 1, LineKind::Line, "......\n######\n......\n......\n"},
  };
  for (const Case& c : cases) {
    OnImage(6, 4, 256, [&] {
      DrawLine(c.x1, c.y1, c.x2, c.y2, 4, c.kind);
      EXPECT_EQ(Art(4), c.art) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
      EXPECT_EQ(Dest().gx, c.x2);
      EXPECT_EQ(Dest().gy, c.y2);
      EXPECT_EQ(Dest().drawColor, 4);
    });
  }
}

TEST_F(PixelDraw, ColoursOnThirtyTwoBitImagesLayOver) {
  struct Case {
    uint32_t under, color, expected;
  };
  // Alpha 0x80 of white over opaque black gives 0x80 in each channel; over a fully transparent
  // pixel the colour is stored as it is.
  const Case cases[] = {
      {0xFF102030, 0xFF8C00FF, 0xFF8C00FF},  // opaque replaces
      {0xFF102030, 0x00FFFFFF, 0xFF102030},  // alpha 0 leaves the pixel
      {0xFF000000, 0x80FFFFFF, 0xFF808080},  // half over opaque black
      {0x00000000, 0x80FF0000, 0x80FF0000},  // over nothing: the colour itself
  };
  for (const Case& c : cases) {
    OnImage(4, 4, 32, [&] {
      DrawLine(0, 0, 3, 3, c.under, LineKind::FilledBox);
      // The box from (1,1) to (2,2) covers all four inner pixels, so (1,1) is blended while the
      // corner (0,0) keeps the colour beneath.
      DrawLine(1, 1, 2, 2, c.color, LineKind::Box);
      EXPECT_EQ(uint32_t(PixelAt(1, 1)), c.expected) << std::hex << c.color;
      EXPECT_EQ(uint32_t(PixelAt(0, 0)), c.under);
    });
  }
}

TEST_F(PixelDraw, TextOnAPixelScreenUsesTheBuiltInFontInItsCells) {
  OnImage(640, 400, 256, [] {
    // Only the foreground is given; the background stays 0.
    SetColors(13);
    LocateCursor(2, 3);
    PrintText("A", false);
    EXPECT_EQ(CursorColumn(), 4);
    // Cell row 2, column 3 starts at pixel (16, 16): (3 - 1) x 8 across and (2 - 1) x 16 down.
    const uint8_t* glyph = con::kFont8x16 + 'A' * 16;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int want = (glyph[y] >> (7 - x)) & 1 ? 13 : 0;
        EXPECT_EQ(PixelAt(16 + x, 16 + y), want) << x << "," << y;
      }
    }
    // The cell's other pixels are set to the background.
    DrawLine(24, 16, 31, 31, 5, LineKind::FilledBox);
    PrintText(" ", true);
    EXPECT_EQ(PixelAt(24, 16), 0);
    EXPECT_EQ(CursorRow(), 3);
    EXPECT_EQ(CursorColumn(), 1);
  });
}

TEST_F(PixelDraw, TextWrapsAtTheLastColumnAndScrollsAtTheBottom) {
  // 32 pixels give 4 cells of 8 across and 2 cells of 16 down.
  OnImage(32, 32, 256, [] {  // 4 columns, 2 rows
    SetColors(3);
    PrintText("abcd", false);  // a wrap is pending after column 4
    PrintText("", true);       // and counts as the line end
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorColumn(), 1);
    // "efgh" fills row 2 and "i" wraps past the last row, so the page scrolls up once and "i"
    // lands in row 2, column 1.
    PrintText("efghi", false);  // wraps below the last row: one scroll
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorColumn(), 2);
    // 'e' moved up to row 1; 'i' stands in row 2, column 1.
    const uint8_t* e = con::kFont8x16 + 'e' * 16;
    const uint8_t* i = con::kFont8x16 + 'i' * 16;
    for (int y = 0; y < 16; ++y) {
      // Pixel x = 1 is bit 6 of the glyph byte, 0x80 >> 1, and x = 3 in "i"'s cell is bit 4; "i"'s
      // cell starts 16 pixels down.
      EXPECT_EQ(PixelAt(1, y) == 3, bool((e[y] >> 6) & 1)) << y;
      EXPECT_EQ(PixelAt(3, 16 + y) == 3, bool((i[y] >> 4) & 1)) << y;
    }
  });
}

TEST_F(PixelDraw, RenderingCropsOrPadsToTheFrame) {
  s.Run([] {
    con::Image big;
    big.width = 800;
    big.height = 600;
    big.index.assign(800 * 600, 0);
    for (int i = 0; i < 256; ++i) big.palette[size_t(i)] = con::Default256Color(i);
    big.palette[9] = {1, 2, 3};
    big.index[399 * 800 + 639] = 9;
    big.index[400 * 800 + 640] = 9;
    // Filled with 7 first, so every frame pixel the render writes shows up as changed.
    std::vector<uint32_t> frame(640 * 400, 7);
    con::RenderImage(big, frame.data());
    // An 800 by 600 image is cropped: pixel (639, 399) is shown, and the marked pixel at (640,
    // 400) falls outside the frame.
    EXPECT_EQ(frame[399 * 640 + 639], con::PackRGBA(1, 2, 3));
    EXPECT_EQ(frame[0], con::PackRGBA(0, 0, 0));

    con::Image small;
    small.mode = 32;
    small.width = 2;
    small.height = 1;
    small.argb = {0xFFFF8C00, 0x80FFFFFF};
    // A 2 by 1 image is padded: frame pixels beyond it, at index 2 and 640, come out black, and
    // its half-transparent white is shown over black as 128.
    con::RenderImage(small, frame.data());
    EXPECT_EQ(frame[0], con::PackRGBA(255, 140, 0));
    EXPECT_EQ(frame[1], con::PackRGBA(128, 128, 128));  // shown over black
    EXPECT_EQ(frame[2], con::PackRGBA(0, 0, 0));
    EXPECT_EQ(frame[640], con::PackRGBA(0, 0, 0));
  });
}

}  // namespace
