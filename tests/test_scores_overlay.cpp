// The table overlay in the frames shown: nothing in the hand-over frame,
// the whole table with its banner in the entry's first frame, nothing after
// the save; the borders where the cell size puts them, with the built-in
// font and with a TrueType "lucon.ttf".
#include "game/routines.h"
#include "test_scores_support.h"
#include "tests/support/inspector.h"
#include "tests/support/png.h"

namespace {

using namespace scores_test;

const char* kSystemMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct OverlayCase {
  const char* name;
  bool trueType;
};

class TableOverlay : public InFreshFolder, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(TableOverlay, FramesShowTheTableOnlyWhilePresented) {
  const bool trueType = GetParam().trueType;
  int w = 8, h = 16;
  if (trueType) {
    ASSERT_TRUE(fs::exists(kSystemMono));
    fs::copy_file(kSystemMono, "lucon.ttf");
  }

  if (trueType) {
    // The cell of the table font, as the console layer reports it, in a
    // session of its own: the game's table font is the first one it loads.
    con::HeadlessSession measuring;
    const int32_t image = CreateImage(8, 8, 32);
    SetDestination(image);
    const int32_t font = LoadFontFile("lucon.ttf", 20, "monospace");
    ASSERT_GE(font, 32);
    UseFont(font);
    w = FontCellWidth();
    h = FontCellHeight();
    EXPECT_EQ(h, 20);
  }
  con::HeadlessOptions options;
  options.readStep = 0.01;
  con::HeadlessSession s(options);

  // The first two frames as they are shown; the last two stay kept.
  std::vector<std::vector<uint32_t>> first;
  s.OnFrameShown([&](size_t number) {
    if (number < 2) first.push_back(s.LastFrame());
  });
  s.KeepFrames(2);
  ScriptInitials(s, "ABC", 0.5);
  ClearGameVariables();
  G.Score = "004250";
  s.Run([] { EnterHighScore(); });
  EXPECT_TRUE(s.Errors().empty());

  ASSERT_GE(s.FramesShown(), 3u);
  ASSERT_EQ(first.size(), 2u);
  if (const char* dump = std::getenv("KRELLDROP_DUMP_FRAMES")) {
    test_support::WritePng(std::string(dump) + "/table-" + GetParam().name + ".png", first[1]);
    test_support::WritePng(std::string(dump) + "/accepted-" + GetParam().name + ".png", s.ShownFrame(s.FramesShown() - 2));
  }

  // The hand-over frame: the dimmed screen (black shows as grey 24) alone.
  EXPECT_TRUE(IsRgb(Px(first[0], 0, 0), 24, 24, 24));
  EXPECT_TRUE(BoxWhere(first[0], IsOrangish).empty());
  EXPECT_TRUE(BoxOf(first[0], 255, 255, 255).empty());

  // The entry's first frame: the box from column 13 to 41 and row 3 to 16
  // of the table font's cells, and the banner at (184, 58), 280 x 16.
  const Box box = BoxWhere(first[1], IsOrangish);
  ASSERT_FALSE(box.empty());
  EXPECT_GE(box.x0, 12 * w);
  EXPECT_LT(box.x0, 13 * w);
  EXPECT_GE(box.x1, 40 * w);
  EXPECT_LT(box.x1, 41 * w);
  EXPECT_GE(box.y0, 2 * h);
  EXPECT_LT(box.y0, 3 * h);
  EXPECT_GE(box.y1, 15 * h);
  EXPECT_LT(box.y1, 16 * h);
  // The sides join up: every pixel row between the corners has border
  // (where the banner's white does not cover it).
  for (int y = 3 * h; y < 15 * h; ++y) {
    bool left = false, right = false;
    for (int x = 12 * w; x < 13 * w; ++x) left = left || IsOrangish(Px(first[1], x, y));
    for (int x = 40 * w; x < 41 * w; ++x) right = right || IsOrangish(Px(first[1], x, y));
    const bool underBanner = y >= 58 && y <= 73 && 40 * w < 464;
    EXPECT_TRUE(left && (right || underBanner)) << "gap in the sides at pixel row " << y;
  }
  // The header's orange background fills its cells.
  EXPECT_TRUE(IsRgb(Px(first[1], 13 * w + 1, 4 * h + 1), 255, 140, 0));

  const Box banner = BoxOf(first[1], 255, 255, 255);
  ASSERT_FALSE(banner.empty());
  EXPECT_GE(banner.x0, 184);
  EXPECT_LE(banner.x1, 184 + 279);
  EXPECT_GE(banner.y0, 58);
  EXPECT_LE(banner.y1, 58 + 15);
  // The first glyph, "H" (after a space), has pixels in its cell.
  EXPECT_LT(banner.x0, 200);

  // After the save the table is gone, and the screen is its own again.
  EXPECT_TRUE(BoxWhere(s.LastFrame(), IsOrangish).empty());
  EXPECT_TRUE(BoxOf(s.LastFrame(), 255, 255, 255).empty());
  const std::vector<uint32_t> after = s.Frame();
  EXPECT_TRUE(IsRgb(Px(after, 0, 0), 0, 0, 0));
  EXPECT_TRUE(BoxWhere(after, IsOrangish).empty());

  // A loaded table font goes with the table: it can no longer be released.
  // Its handle is the first there is.
  if (trueType) {
    EXPECT_EQ(G.TableFont, 32);
    ReleaseFont(ToLong(G.TableFont));
    ASSERT_EQ(s.Errors().size(), 1u);
    EXPECT_EQ(s.Errors()[0].code, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, TableOverlay,
                         ::testing::Values(OverlayCase{"BuiltIn", false}, OverlayCase{"TrueType", true}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

namespace {

using namespace scores_test;

class OverlayCopies : public InFreshFolder {};

// A copy shows the image as it stood when copied, in the next frame only;
// copies of one image placed before a frame show as the newest of them.
TEST_F(OverlayCopies, BelongToTheNextFrameOnly) {
  con::HeadlessSession s;
  const int32_t overlay = CreateImage(640, 400, 32);
  SetDestination(overlay);
  DrawLine(0, 0, 9, 9, 0x80FFFFFF, LineKind::FilledBox);  // half-white
  PlaceImage(DuplicateImage(overlay, 33));
  PlaceImage(DuplicateImage(overlay, 33));
  DrawLine(20, 0, 29, 9, 0xFFFF0000, LineKind::FilledBox);  // after the copies
  s.KeepFrames(2);
  ShowFrame();
  ShowFrame();
  ASSERT_EQ(s.FramesShown(), 2u);
  const auto& first = s.ShownFrame(0);
  // Half white over black, once: not thickened by the second copy.
  const uint32_t p = Px(first, 5, 5);
  EXPECT_NEAR(int(p & 255), 128, 1);
  EXPECT_EQ(p >> 24, 255u);
  EXPECT_TRUE(IsRgb(Px(first, 25, 5), 0, 0, 0));
  EXPECT_TRUE(IsRgb(Px(s.ShownFrame(1), 5, 5), 0, 0, 0));

  // A placed copy has left the handle table.
  const int32_t copy = DuplicateImage(overlay, 33);
  PlaceImage(copy);
  PlaceImage(copy);
  PlaceImage(overlay);  // not a hardware copy
  ASSERT_EQ(s.Errors().size(), 2u);
  EXPECT_EQ(s.Errors()[0].code, 5);
  EXPECT_TRUE(inspect::Images().count(copy) == 0);
}

}  // namespace

namespace {

using namespace scores_test;

struct ChangeCase {
  const char* name;
  int mode;
  void (*change)();
};

void PrintOnce() { PrintAtPixel(8, 8, "X"); }

// Whatever changes an image after a copy shows in the next copy, exactly as
// in a copy of an image that was never copied before; an image left as it
// was is not copied again.
TEST_F(OverlayCopies, ShowEveryChangeSinceTheCopyBefore) {
  const ChangeCase cases[] = {
      {"PlotPixel", 32, [] { PlotPixel(3, 3, 0xFF00FF00); }},
      {"DrawLine", 32, [] { DrawLine(0, 30, 60, 35, 0xFF00FF00, LineKind::Line); }},
      {"DrawCircle", 32, [] { DrawCircle(40, 40, 10, 0xFF00FF00); }},
      {"FillArea", 32, [] { FillArea(100, 100, 0xFF00FF00); }},
      {"DrawCommands", 32, [] { DrawCommands("BM5,60 R20"); }},
      {"PrintAtPixel", 32, [] { PrintAtPixel(8, 8, "Y"); }},
      {"PrintText", 32, [] { PrintText("Z", false); }},
      {"ClearScreen", 32, [] { ClearScreen(); }},
      {"SetTextSize", 32, [] { SetTextSize(40, 12); }},
      {"PaletteEntry", 256, [] {
         WritePort(0x3C8, 0);
         for (int i = 0; i < 3; ++i) WritePort(0x3C9, 50);
       }},
      {"DefaultPalette", 256, [] { SetAttributeColor(); }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    con::HeadlessSession s;
    s.KeepFrames(4);
    auto setUp = [&c] {
      const int32_t image = CreateImage(640, 400, c.mode);
      SetDestination(image);
      PrintOnce();
      WritePort(0x3C8, 0);  // a 256-colour image shows its entry 0 grey
      for (int i = 0; i < 3; ++i) WritePort(0x3C9, 20);
      return image;
    };
    auto present = [](int32_t image) {
      PlaceImage(DuplicateImage(image, 33));
      ShowFrame();
    };
    const int32_t copied = setUp();
    PlaceImage(DuplicateImage(copied, 33));
    const con::HardwareImage* first = inspect::PlacedCopies().at(0).get();
    ShowFrame();
    PrintOnce();  // the same text again changes nothing: no new copy
    PlaceImage(DuplicateImage(copied, 33));
    EXPECT_EQ(inspect::PlacedCopies().at(0).get(), first);
    ShowFrame();
    c.change();
    present(copied);
    const int32_t fresh = setUp();
    c.change();
    present(fresh);
    EXPECT_TRUE(s.Errors().empty());
    ASSERT_EQ(s.FramesShown(), 4u);
    EXPECT_EQ(s.ShownFrame(0), s.ShownFrame(1));
    EXPECT_NE(s.ShownFrame(1), s.ShownFrame(2));
    EXPECT_EQ(s.ShownFrame(2), s.ShownFrame(3));
  }
}

// A copy after a change shares with the copy before every band of rows the
// change left alone; drawing that sets pixels to what they were, and
// reading them, is no change at all.
TEST_F(OverlayCopies, ShareTheRowsNoChangeTouched) {
  con::HeadlessSession s;
  const int32_t image = CreateImage(640, 400, 32);
  SetDestination(image);
  PrintAtPixel(8, 8, "X");
  auto copy = [image] {
    PlaceImage(DuplicateImage(image, 33));
    auto placed = inspect::PlacedCopies().back();
    ShowFrame();
    return placed;
  };
  const auto first = copy();
  DrawLine(0, 100, 12, 100, 0xFFFF8C00, LineKind::FilledBox);
  const auto second = copy();
  const int changedBand = 100 / con::HardwareImage::kBandRows;
  ASSERT_EQ(second->bands.size(), first->bands.size());
  for (size_t b = 0; b < first->bands.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(second->bands[b] == first->bands[b], int(b) != changedBand);
  }

  DrawLine(0, 100, 12, 100, 0xFFFF8C00, LineKind::FilledBox);
  PrintAtPixel(8, 8, "X");
  EXPECT_EQ(PixelAt(0, 100), 0xFFFF8C00);
  EXPECT_EQ(copy(), second);
  EXPECT_TRUE(s.Errors().empty());

  // The image as the copy shows it (the inspector's look lets go of the copy).
  const std::vector<uint32_t>& pixels = inspect::Images().at(image)->argb;
  for (int y = 0; y < 400; ++y) {
    ASSERT_TRUE(std::equal(pixels.begin() + y * 640, pixels.begin() + (y + 1) * 640, second->Row(y))) << y;
  }
}

}  // namespace
