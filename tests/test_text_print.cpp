// Printing on a text page: the pending wrap in the last column, line ends,
// the fit rule, scrolling of the print area, control codes, the cursor
// read-back, LocateCursor's and SetColors' errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/inspector.h"

namespace {

struct TextPrint : Headless {
  std::string Row(int row) const { return inspect::RowText(0, row); }
  // The first n characters of a row.
  std::string Row(int row, size_t n) const { return Row(row).substr(0, n); }
  int Char(int row, int col) const { return inspect::Char(0, row, col); }
  int Attr(int row, int col) const { return inspect::Attr(0, row, col); }
};

// Each case of a table starts on a blank page 0.
con::TextPage& Active() { return inspect::Page(inspect::ActivePage()); }
void FreshPage() { Active().Reset(); }

struct Print {
  std::string text;
  bool lineEnd;
};

struct PrintCase {
  const char* name;
  int row, col;  // where the printing starts
  std::vector<Print> prints;
  int wantRow, wantCol;          // as CursorRow / CursorColumn read them
  int glyphRow, glyphCol;        // where the last glyph printed landed
  char glyph;
};

TEST_F(TextPrint, CursorAfterPrinting) {
  const std::string s78(78, ' '), s79(79, 'x'), s80(80, 'y');
  const PrintCase cases[] = {
      {"79 characters end before the last column", 1, 1, {{s79, false}}, 1, 80, 1, 79, 'x'},
      {"78 spaces from column 2 read column 80", 5, 2, {{s78, false}}, 5, 80, 5, 79, ' '},
      {"80 characters leave a wrap read as the next row", 1, 1, {{s80, false}}, 2, 1, 1, 80, 'y'},
      {"the next character takes the pending wrap", 1, 1, {{s80, false}, {"z", false}}, 2, 2, 2, 1, 'z'},
      {"a line end after a pending wrap lands one row down", 1, 1, {{s80, true}}, 2, 1, 1, 80, 'y'},
      {"and the next text starts there", 1, 1, {{s80, true}, {"q", false}}, 2, 2, 2, 1, 'q'},
      {"an empty text with a line end is a new line", 7, 30, {{"", true}}, 8, 1, 0, 0, 0},
      {"fit rule: an item past column 80 starts a new line", 3, 75, {{"ABCDEFGHIJ", false}}, 4, 11, 4, 10, 'J'},
      {"fit rule: an item that just fits stays", 3, 71, {{"ABCDEFGHIJ", false}}, 4, 1, 3, 80, 'J'},
      {"fit rule: not in column 1", 3, 1, {{std::string(84, 'k'), false}}, 4, 5, 4, 4, 'k'},
      {"fit rule: not with a wrap pending", 3, 1, {{s80, false}, {"ABC", false}}, 4, 4, 4, 3, 'C'},
      {"arrow glyphs 24 to 27 print as glyphs", 9, 9, {{"\x18\x19\x1A\x1B", false}}, 9, 13, 9, 12, 27},
      {"the last row keeps a wrap pending without scrolling", 25, 80, {{"e", false}}, 25, 1, 25, 80, 'e'},
  };
  for (const auto& c : cases) {
    int row = 0, col = 0;
    const auto errors = ErrorsOf([&] {
      FreshPage();
      LocateCursor(c.row, c.col);
      for (const auto& p : c.prints) PrintText(p.text, p.lineEnd);
      row = CursorRow();
      col = CursorColumn();
    });
    EXPECT_EQ(row, c.wantRow) << c.name;
    EXPECT_EQ(col, c.wantCol) << c.name;
    if (c.glyphRow > 0) {
      EXPECT_EQ(Char(c.glyphRow, c.glyphCol), uint8_t(c.glyph)) << c.name;
    }
    EXPECT_TRUE(errors.empty()) << c.name;
  }
}

TEST_F(TextPrint, PendingWrapAtTheLastCellDoesNotScroll) {
  s.Run([] {
    LocateCursor(1, 1);
    PrintText("top", false);
    LocateCursor(25, 68);
    PrintText("C  00001:001 ", false);
  });
  EXPECT_EQ(Row(1, 3), "top");
  EXPECT_EQ(Row(25).substr(67), "C  00001:001 ");
  EXPECT_TRUE(inspect::Page(0).wrapPending);
  EXPECT_EQ(inspect::Page(0).row, 25);
  EXPECT_EQ(inspect::Page(0).col, 80);
}

TEST_F(TextPrint, MovingBelowThePrintAreaScrollsItInCurrentColours) {
  s.Run([] {
    LocateCursor(1, 1);
    PrintText("first", true);
    PrintText("second", false);
    SetColors(14, 1);
    LocateCursor(25, 1);
    PrintText("bottom", true);  // the line end scrolls
    PrintText(std::string(80, '='), false);
    PrintText("!", false);  // the pending wrap scrolls again
  });
  // Two scrolls: "first" and "second" are gone, "bottom" moved up two rows.
  EXPECT_EQ(Row(1, 6), "      ");
  EXPECT_EQ(Row(23, 6), "bottom");
  EXPECT_EQ(Row(24, 3), "===");
  EXPECT_EQ(Row(25), "!" + std::string(79, ' '));
  EXPECT_EQ(Attr(25, 2), 0x1E);  // the new rows are blank in 14 on 1
  EXPECT_EQ(Attr(1, 1), 0x07);
}

TEST_F(TextPrint, ScrollingKeepsRowsOutsideTheArea) {
  s.Run([] {
    Active().viewTop = 3;
    Active().viewBottom = 10;
    LocateCursor(2, 1);  // rows outside the area stay untouched
    LocateCursor(25, 1);
    PrintText("status", false);
    LocateCursor(3, 1);
    PrintText("head", false);
    LocateCursor(10, 1);
    PrintText("tail", true);
    LocateCursor(25, 10);
    PrintText("x", false);
  });
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5}));  // row 2 is outside the area
  EXPECT_EQ(Row(9, 4), "tail");
  EXPECT_EQ(Row(10, 4), "    ");
  EXPECT_EQ(Row(25, 10), "status   x");
  EXPECT_EQ(Row(3, 4), "    ");  // scrolled away
  EXPECT_EQ(inspect::Page(0).row, 25);
}

// A tab moves on to the next stop of columns 9, 17, ..., 73, from a stop
// itself and from a column that is a multiple of 8 as from any other; past
// the last stop it ends the line. A pending wrap is taken first.
TEST_F(TextPrint, TabGoesToTheNextStop) {
  struct Case {
    int from, row, col;
  };
  const Case cases[] = {{1, 3, 9},   {2, 3, 9},   {8, 3, 9},   {9, 3, 17}, {16, 3, 17},
                        {17, 3, 25}, {64, 3, 65}, {72, 3, 73}, {73, 4, 1}, {80, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    int row = 0, col = 0;
    s.Run([&] {
      FreshPage();
      LocateCursor(3, c.from);
      PrintText("\t", false);
      row = CursorRow();
      col = CursorColumn();
    });
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(Row(3), std::string(80, ' '));  // a tab writes nothing
  }
  // "x" in column 80 leaves the wrap pending; the tab then starts from
  // column 1 of the next row.
  int row = 0, col = 0;
  s.Run([&] {
    FreshPage();
    LocateCursor(3, 80);
    PrintText("x", false);
    PrintText("\ty", false);
    row = CursorRow();
    col = CursorColumn();
  });
  EXPECT_EQ(Char(3, 80), 'x');
  EXPECT_EQ(Char(4, 9), 'y');
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 10);
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(TextPrint, ControlCodes) {
  int tabCol = 0, homeRow = 0, homeCol = 0, leftCol = 0, downRow = 0;
  s.Run([&] {
    LocateCursor(4, 3);
    PrintText("a\tb", false);  // tab from column 4 to column 9
    tabCol = CursorColumn();
    PrintText("\r", false);  // carriage return ends the line
    PrintText("c\nd", false);
    PrintText("\x1C\x1C" "e", false);  // right twice
    PrintText("\x1D\x1D\x1D" "f", false);  // left three times
    leftCol = CursorColumn();
    PrintText("\x1E" "g\x1F\x1F", false);  // up, then down twice
    downRow = CursorRow();
    PrintText("\v", false);
    homeRow = CursorRow();
    homeCol = CursorColumn();
  });
  EXPECT_EQ(Row(4, 10), "  a     b ");
  EXPECT_EQ(tabCol, 10);
  EXPECT_EQ(Row(5, 2), "c ");
  EXPECT_EQ(Row(6, 5), "df e ");
  EXPECT_EQ(leftCol, 3);
  EXPECT_EQ(Row(5, 4), "c g ");
  EXPECT_EQ(downRow, 7);
  EXPECT_EQ(homeRow, 1);
  EXPECT_EQ(homeCol, 1);
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(TextPrint, FormFeedClearsThePrintAreaAndBeepPrintsNothing) {
  s.Run([] {
    LocateCursor(10, 10);
    PrintText("gone", false);
    SetColors(2, 4);
    PrintText("\f", false);
    PrintText("\a", false);
    PrintText("k", false);
  });
  EXPECT_EQ(Row(10), std::string(80, ' '));
  EXPECT_EQ(Row(1, 2), "k ");
  EXPECT_EQ(Attr(20, 40), 0x42);
}

TEST_F(TextPrint, LocateCursorRangesAndErrors) {
  struct Case {
    int row, col;
    bool ok;
  };
  const Case cases[] = {{1, 1, true},  {25, 80, true}, {0, 1, false},  {26, 1, false},
                        {1, 0, false}, {1, 81, false}, {-3, 5, false}, {12, 40, true}};
  for (const auto& c : cases) {
    int row = 0, col = 0;
    const auto errors = ErrorsOf([&] {
      LocateCursor(7, 7);
      LocateCursor(c.row, c.col);
      row = CursorRow();
      col = CursorColumn();
    });
    EXPECT_EQ(errors, c.ok ? std::vector<int>{} : std::vector<int>{5}) << c.row << "," << c.col;
    EXPECT_EQ(row, c.ok ? c.row : 7) << c.row << "," << c.col;
    EXPECT_EQ(col, c.ok ? c.col : 7) << c.row << "," << c.col;
  }
}

TEST_F(TextPrint, LocateCursorOmittedPartsAndShape) {
  int row = 0, col = 0;
  s.Run([&] {
    LocateCursor(5, 9);
    LocateCursor({}, 41);
    LocateCursor(12);
    row = CursorRow();
    col = CursorColumn();
    LocateCursor({}, {}, 1, 7, 0);
    LocateCursor({}, {}, 2);          // visibility is 0 or 1
    LocateCursor({}, {}, 0, 32, 0);   // scan lines 0 to 31
    LocateCursor({}, {}, 0, 0, -1);
  });
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 41);
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5, 5}));
  const auto& page = inspect::Page(0);
  EXPECT_TRUE(page.cursorVisible);
  EXPECT_EQ(page.cursorStart, 7);
  EXPECT_EQ(page.cursorStop, 0);
}

TEST_F(TextPrint, LocateCancelsAPendingWrap) {
  int col = 0;
  s.Run([&] {
    LocateCursor(3, 1);
    PrintText(std::string(80, '-'), false);
    LocateCursor({}, 80);
    col = CursorColumn();
    PrintText("+", false);
  });
  EXPECT_EQ(col, 80);
  EXPECT_EQ(Char(3, 80), '+');
  EXPECT_EQ(Char(4, 1), ' ');
}

TEST_F(TextPrint, SetColorsEitherAloneAndTheirRanges) {
  std::vector<int> attrs;
  s.Run([&] {
    auto printed = [&] {
      LocateCursor(1, 1);
      PrintText("x", false);
      attrs.push_back(ScreenCharAt(1, 1, 1));
    };
    SetColors(12, 3);
    printed();
    SetColors({}, 6);
    printed();
    SetColors(18);
    printed();
    SetColors(32, 0);  // neither changes on an error
    SetColors(1, 8);
    SetColors(-1);
    printed();
  });
  EXPECT_EQ(attrs, (std::vector<int>{0x3C, 0x6C, 0x80 | 0x62, 0x80 | 0x62}));
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5, 5}));
}

TEST_F(TextPrint, ScreenCharAtReadsTheActivePage) {
  std::vector<int> got;
  s.Run([&] {
    SetScreen(0, 1, 0);
    LocateCursor(2, 80);
    PrintText("\x19", false);
    got.push_back(ScreenCharAt(2, 80));
    got.push_back(ScreenCharAt(2, 80, 1));
    SetScreen(0, 0, 0);
    got.push_back(ScreenCharAt(2, 80));
    got.push_back(ScreenCharAt(0, 1));
    got.push_back(ScreenCharAt(1, 81));
  });
  EXPECT_EQ(got, (std::vector<int>{25, 7, 32, 0, 0}));
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{5, 5}));
}

TEST_F(TextPrint, ClearScreenUsesCurrentColoursAndHomesTheCursor) {
  int row = 0, col = 0;
  s.Run([&] {
    LocateCursor(9, 9);
    PrintText("old", false);
    SetColors(15, 1);
    ClearScreen();
    row = CursorRow();
    col = CursorColumn();
  });
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(Row(9), std::string(80, ' '));
  EXPECT_EQ(Attr(25, 80), 0x1F);
}

}  // namespace
