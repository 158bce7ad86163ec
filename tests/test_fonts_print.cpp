// Fonts and PrintAtPixel: finding and sizing TrueType fonts, the cells,
// the blending of backgrounds and glyphs, and the handles' errors.
#include "test_scores_support.h"
#include "tests/support/bytes_read.h"
#include "tests/support/inspector.h"

namespace {

using namespace scores_test;

const char* kSystemMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class Fonts : public InFreshFolder {
 protected:
  con::HeadlessSession s;
  int32_t image = 0;
  void NewImage(int w, int h, int mode = 32) {
    image = CreateImage(w, h, mode);
    SetDestination(image);
  }
  uint32_t At(int x, int y) {
    return inspect::Images().at(image)->argb[size_t(y) * size_t(ImageWidth()) + size_t(x)];
  }
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const auto& e : s.Errors()) codes.push_back(e.code);
    return codes;
  }
};

TEST_F(Fonts, BuiltInGlyphsPaintTheirCells) {
  NewImage(40, 20);
  SetColors(0xFFFFFFFF, 0xFF102030);
  PrintAtPixel(1.5, 2.5, "A\xC4");  // nearest pixel, a half to even: (2, 2)
  for (int i = 0; i < 2; ++i) {
    const uint8_t* glyph = &con::kFont8x16[size_t(i == 0 ? 'A' : 0xC4) * 16];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(At(2 + 8 * i + x, 2 + y), (glyph[y] & (0x80 >> x)) ? 0xFFFFFFFFu : 0xFF102030u);
  }
  EXPECT_EQ(At(1, 2), 0u);
  EXPECT_EQ(At(18, 2), 0u);
  EXPECT_EQ(At(2, 1), 0u);
  EXPECT_EQ(At(2, 18), 0u);
  EXPECT_TRUE(s.Errors().empty());
}

TEST_F(Fonts, BackgroundsAndGlyphsLayOver) {
  NewImage(8, 16);
  DrawLine(0, 0, 7, 15, 0xFF0000FF, LineKind::FilledBox);
  // A transparent background leaves the pixels; a half-transparent one
  // mixes; the glyph goes on top.
  SetColors(0xFFFFFFFF, 0);
  PrintAtPixel(0, 0, " ");
  EXPECT_EQ(At(0, 0), 0xFF0000FFu);
  SetColors(0xFFFFFFFF, 0x80FF0000);
  PrintAtPixel(0, 0, " ");
  const uint32_t p = At(0, 0);
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_NEAR(int((p >> 16) & 255), 128, 1);
  EXPECT_NEAR(int(p & 255), 127, 1);
}

TEST_F(Fonts, PaletteImagesTakeIndexes) {
  NewImage(8, 16, 256);
  SetColors(14, 1);
  PrintAtPixel(0, 0, "\xDB");  // the full block
  EXPECT_EQ(PixelAt(3, 8), 14);
  PrintAtPixel(0, 0, " ");
  EXPECT_EQ(PixelAt(3, 8), 1);
}

TEST_F(Fonts, TrueTypeFoundSizedAndMonospaced) {
  EXPECT_EQ(LoadFontFile("lucon.ttf", 20, "monospace"), -1);
  WriteAll("lucon.ttf", "not a font at all");
  EXPECT_EQ(LoadFontFile("lucon.ttf", 20, "monospace"), -1);
  EXPECT_TRUE(s.Errors().empty());

  // The working directory first, then the system font folders.
  fs::remove("lucon.ttf");
  fs::copy_file(kSystemMono, "lucon.ttf");
  const int32_t local = LoadFontFile("lucon.ttf", 20, "MonoSpace");
  const int32_t system = LoadFontFile("DejaVuSansMono.ttf", 13, "monospace");
  ASSERT_GE(local, 32);
  ASSERT_GE(system, 32);
  EXPECT_NE(local, system);

  NewImage(400, 40);
  EXPECT_EQ(FontCellWidth(), 8);
  EXPECT_EQ(FontCellHeight(), 16);
  UseFont(system);
  EXPECT_EQ(FontCellHeight(), 13);
  UseFont(local);
  const int w = FontCellWidth();
  EXPECT_EQ(FontCellHeight(), 20);
  EXPECT_GE(w, 10);
  EXPECT_LE(w, 13);

  // One cell per character, whatever the glyph: an opaque background
  // covers exactly n cells.
  SetColors(0xFFFF8C00, 0xFF000000);
  const std::string text = "W.i\xC4\xC4\xB3";
  PrintAtPixel(0, 0, text);
  const int n = int(text.size());
  EXPECT_NE(At(n * w - 1, 19), 0u);
  EXPECT_EQ(At(n * w, 0), 0u);
  EXPECT_EQ(At(0, 20), 0u);
  // Box drawing comes from the code page: the horizontal lines run across
  // their cells without a break, on some pixel row.
  bool joined = false;
  for (int y = 0; y < 20 && !joined; ++y) {
    joined = true;
    for (int x = 3 * w; x < 5 * w; ++x) joined = joined && ((At(x, y) >> 16) & 255) > 128;
  }
  EXPECT_TRUE(joined);
  // The vertical line fills its cell's height.
  for (int y = 0; y < 20; ++y) {
    bool any = false;
    for (int x = 5 * w; x < 6 * w; ++x) any = any || ((At(x, y) >> 16) & 255) > 128;
    EXPECT_TRUE(any) << "row " << y;
  }

  ReleaseFont(local);
  EXPECT_EQ(FontCellWidth(), 8);  // the image falls back to the built-in font
  ReleaseFont(system);
  EXPECT_TRUE(s.Errors().empty());
}

// A font file's size is looked at before a byte of it is read: a huge
// (here sparse) one gives -1 at once; a font of exactly the largest size
// loads, one byte more does not.
TEST_F(Fonts, SizeIsCheckedBeforeReading) {
  fs::copy_file(kSystemMono, "huge.ttf");
  fs::resize_file("huge.ttf", uint64_t(8) << 30);
  const auto before = test_support::BytesReadSoFar();
  EXPECT_EQ(LoadFontFile("huge.ttf", 20, "monospace"), -1);
  const auto after = test_support::BytesReadSoFar();
  ASSERT_TRUE(before && after) << "no /proc/self/io";
  EXPECT_LT(*after - *before, 4096u);

  fs::copy_file(kSystemMono, "largest.ttf");
  fs::resize_file("largest.ttf", con::kMaxFontFileBytes);
  fs::copy_file(kSystemMono, "larger.ttf");
  fs::resize_file("larger.ttf", con::kMaxFontFileBytes + 1);
  const int32_t largest = LoadFontFile("largest.ttf", 20, "monospace");
  EXPECT_GE(largest, 32);
  EXPECT_EQ(LoadFontFile("larger.ttf", 20, "monospace"), -1);
  ReleaseFont(largest);
  EXPECT_TRUE(s.Errors().empty());
}

TEST_F(Fonts, WrongHandlesAreError5) {
  EXPECT_EQ(FontCellWidth(), 8);  // text page 0
  EXPECT_EQ(FontCellHeight(), 16);
  UseFont(16);
  ReleaseFont(16);
  ReleaseFont(40);
  UseFont(40);
  PrintAtPixel(0, 0, "x");  // a text page has no pixels
  SetDestination(-99);
  EXPECT_EQ(Codes(), (std::vector<int>{5, 5, 5, 5, 5}));
}

}  // namespace
