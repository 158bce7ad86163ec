// The two editor screens, cell for cell and colour for colour.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "backends/headless/headless.h"
#include "game/routines.h"
#include "tests/support/inspector.h"

namespace {

constexpr int B = -1;  // the version's background: 0 dark, 1 blue

// A rectangle of cells, rows row0 to row1 and columns col0 to col1, inclusive and 1-based, sharing
// one character and one colour pair. A text must have exactly one character per column.
struct Span {
  int row0, row1, col0, col1;
  int code;          // the character of every cell, or -1 for `text`
  const char* text;  // laid out from col0
  int fg, bg;
};

// The finished screen, row by row.
const Span kScreen[] = {
    {1, 1, 1, 78, -1, "   File  Edit  View  Search  Run  Debug  Calls  Options                   Help", 0, 7},
    {1, 1, 79, 80, ' ', nullptr, 0, 7},
    {2, 2, 1, 1, 218, nullptr, 7, B},
    {2, 2, 2, 35, 196, nullptr, 7, B},
    {2, 2, 36, 45, -1, " Untitled ", B, 7},
    {2, 2, 46, 75, 196, nullptr, 7, B},
    {2, 2, 76, 76, 180, nullptr, 7, B},
    {2, 2, 77, 77, 24, nullptr, B, 7},
    {2, 2, 78, 78, 195, nullptr, 7, B},
    {2, 2, 79, 79, 196, nullptr, 7, B},
    {2, 2, 80, 80, 191, nullptr, 7, B},
    {3, 20, 1, 1, 179, nullptr, 7, B},
    {3, 20, 2, 79, ' ', nullptr, 15, B},
    {3, 3, 80, 80, 24, nullptr, 0, 7},
    {4, 4, 80, 80, 219, nullptr, 0, 7},
    {5, 19, 80, 80, 176, nullptr, 0, 7},
    {20, 20, 80, 80, 25, nullptr, 0, 7},
    {21, 21, 1, 1, 179, nullptr, 7, B},
    {21, 21, 2, 2, 27, nullptr, 0, 7},
    {21, 21, 3, 3, 219, nullptr, 0, 7},
    {21, 21, 4, 78, 176, nullptr, 0, 7},
    {21, 21, 79, 79, 26, nullptr, 0, 7},
    {21, 21, 80, 80, 179, nullptr, 7, B},
    {22, 22, 1, 1, 195, nullptr, 7, B},
    {22, 22, 2, 34, 196, nullptr, 7, B},
    {22, 22, 35, 45, -1, " Immediate ", 7, B},
    {22, 22, 46, 79, 196, nullptr, 7, B},
    {22, 22, 80, 80, 180, nullptr, 7, B},
    {23, 24, 1, 1, 179, nullptr, 7, B},
    {23, 24, 2, 79, ' ', nullptr, 15, B},
    {23, 24, 80, 80, 179, nullptr, 7, B},
    {25, 25, 1, 58, -1, " <Shift+F1=Help> <F6=Window> <F2=Subs> <F5=Run> <F8=Step> ", 0, 3},
    {25, 25, 59, 62, ' ', nullptr, 0, 3},
    {25, 25, 63, 63, 179, nullptr, 0, 3},
    {25, 25, 64, 67, ' ', nullptr, 0, 3},
    {25, 25, 68, 80, -1, "C  00001:001 ", 0, 3},
};

// The arrays are indexed by 1-based row and column, so row 0 and column 0 stay unused. A character
// of -1 marks a cell that no span has filled.
struct Expected {
  std::array<std::array<int, 81>, 26> ch{}, attr{};
};

// Lays every span into the grid and puts `back` wherever B stands. Foreground goes in the low four
// bits and background above it, so fg 7 on the blue back 1 gives 7 | 16 = 23. It also fails on any
// cell that two spans both claim.
Expected Build(int back) {
  Expected e;
  for (auto& r : e.ch) r.fill(-1);
  for (const Span& s : kScreen) {
    if (s.text) {
      EXPECT_EQ(std::string(s.text).size(), size_t(s.col1 - s.col0 + 1)) << s.text;
    }
    const int fg = s.fg == B ? back : s.fg, bg = s.bg == B ? back : s.bg;
    for (int r = s.row0; r <= s.row1; ++r)
      for (int c = s.col0; c <= s.col1; ++c) {
        EXPECT_EQ(e.ch[r][c], -1) << "table overlaps at " << r << "," << c;
        // The unsigned char cast makes a byte above 127 give a code from 128 to 255, not a
        // negative one.
        e.ch[r][c] = s.text ? static_cast<unsigned char>(s.text[c - s.col0]) : s.code;
        e.attr[r][c] = fg | (bg << 4);
      }
  }
  return e;
}

// Every cell must be covered by the table before it is compared. Only the first ten wrong cells
// are reported, and the final count fails the test once for all of them.
void ExpectScreen(int page, int back) {
  const Expected e = Build(back);
  int wrong = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_NE(e.ch[r][c], -1) << "table misses " << r << "," << c;
      if (inspect::Char(page, r, c) != e.ch[r][c] || inspect::Attr(page, r, c) != e.attr[r][c]) {
        if (++wrong <= 10) {
          ADD_FAILURE() << "cell " << r << "," << c << ": char " << inspect::Char(page, r, c) << " attr "
                        << inspect::Attr(page, r, c) << ", want " << e.ch[r][c] << " attr " << e.attr[r][c];
        }
      }
    }
  EXPECT_EQ(wrong, 0);
}

struct Version {
  const char* name;
  void (*draw)();
  int back;
};
const Version kVersions[] = {{"dark", DrawEditorScreenDark, 0}, {"blue", DrawEditorScreenBlue, 1}};

class EditorScreen : public ::testing::TestWithParam<Version> {};

TEST_P(EditorScreen, MatchesTheTableOverAnyPriorContent) {
  const Version v = GetParam();
  con::HeadlessSession s;
  s.Run([&] {
    SetScreen(0, 2, 0);
    // Leftovers that must not survive: text, colours, a moved cursor.
    SetColors(20, 5);
    // Rows 1 to 24 get a full line of 'B' to 'Y' in the colours set just above. Any cell that the
    // draw skips, or leaves in another colour, then shows up as wrong.
    for (int r = 1; r <= 24; ++r) {
      LocateCursor(r, 1);
      PrintText(RepeatChar(80, 'A' + r), false);
    }
    v.draw();
  });
  ExpectScreen(2, v.back);

  const con::TextPage& p = inspect::Page(2);
  // Ends on the last cell with a wrap pending and nothing scrolled.
  EXPECT_EQ(p.row, 25);
  EXPECT_EQ(p.col, 80);
  EXPECT_TRUE(p.wrapPending);
  EXPECT_EQ(p.fg, 0);
  EXPECT_EQ(p.bg, 3);
  // Only palette entry 2 is remapped, and only on the drawn page.
  EXPECT_EQ(p.palette[2], con::EgaToRgb(59));
  for (int a = 0; a < 16; ++a)
    if (a != 2) {
      EXPECT_EQ(p.palette[size_t(a)], con::DefaultTextColor(a)) << a;
    }
  // Other pages keep their palettes.
  EXPECT_EQ(inspect::Page(0).palette[2], con::DefaultTextColor(2));
  EXPECT_EQ(inspect::Page(1).palette[2], con::DefaultTextColor(2));
  EXPECT_TRUE(s.Errors().empty());
}

// Drawing over an already drawn page must leave the same cells. The cursor is read after the
// second draw.
TEST_P(EditorScreen, DrawnTwiceGivesTheSamePageAndReadsTheCappedCursor) {
  const Version v = GetParam();
  con::HeadlessSession s;
  int row = 0, column = 0;
  s.Run([&] {
    SetScreen(0, 1, 1);
    v.draw();
    v.draw();
    row = CursorRow();
    column = CursorColumn();
  });
  ExpectScreen(1, v.back);
  // The pending wrap reads as column 1 of the next row, capped at row 25.
  EXPECT_EQ(row, 25);
  EXPECT_EQ(column, 1);
}

// Names each instance after its version, so the tests read as dark and blue.
std::string VersionName(const ::testing::TestParamInfo<Version>& v) { return v.param.name; }
INSTANTIATE_TEST_SUITE_P(Versions, EditorScreen, ::testing::ValuesIn(kVersions), VersionName);

}  // namespace
