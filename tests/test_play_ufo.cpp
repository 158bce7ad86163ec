// The bonus ship: its flight along the top field row with the turns at
// columns 79 and 2, and its wait for the swarm's first step down.
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;

TEST_F(Play, BonusShipFliesBetweenColumnsTwoAndSeventyNine) {
  StartQuietLevel();
  std::vector<int> cols;
  std::string firstRow, afterRightTurn, afterLeftTurn;
  int colorsOffStep = -1;
  s.Run([&] {
    G.UfoState = -1;
    while (cols.size() < 150) {
      const int16_t before = G.UfoCol;
      MoveUfo(G.UfoState);
      if (G.UfoCol == before) {
        if (colorsOffStep < 0) colorsOffStep = inspect::Page(0).fg;
        continue;
      }
      cols.push_back(G.UfoCol);
      if (cols.size() == 1) firstRow = inspect::RowText(0, 3);
      if (before == 75) afterRightTurn = inspect::RowText(0, 3);
      if (before == 2 && cols.size() > 1) afterLeftTurn = inspect::RowText(0, 3);
      // The cursor always goes back to the ship's centre.
      EXPECT_EQ(CursorRow(), 24);
      EXPECT_EQ(CursorColumn(), 41);
    }
  });
  std::vector<int> want;
  for (int c = 3; c <= 75; c++) want.push_back(c);
  for (int c = 74; c >= 2; c--) want.push_back(c);
  for (int c = 3; want.size() < 150; c++) want.push_back(c);
  EXPECT_EQ(cols, want);
  EXPECT_EQ(G.UfoState, 1);
  EXPECT_EQ(colorsOffStep, 6);

  const std::string glyph = "(" + CharFromCode(127) + CharFromCode(179) + CharFromCode(127) + ")";
  EXPECT_EQ(firstRow.substr(1, 7), " " + glyph + " ");
  EXPECT_EQ(afterRightTurn.substr(73, 7), glyph + "  ");
  EXPECT_EQ(afterLeftTurn.substr(1, 7), " " + glyph + " ");
  EXPECT_EQ(inspect::Attr(0, 3, G.UfoCol), 0x67);      // light grey on brown
  EXPECT_EQ(inspect::Attr(0, 3, G.UfoCol + 1), 0x6E);  // yellow on brown
  EXPECT_EQ(inspect::Page(0).fg, 7);
}

TEST_F(Play, BonusShipWaitsForTheSwarmsFirstStepDown) {
  StartQuietLevel();
  G.UfoState = -1;
  LoopFor(10);
  EXPECT_EQ(G.UfoState, -1);
  EXPECT_EQ(inspect::RowText(0, 3).substr(1, 78), std::string(78, ' '));

  G.Level = 0;
  G.SwarmBase = 14;
  LoopFor(10);
  EXPECT_EQ(G.UfoState, 1);
  // From column 2: a step at once, then one a tick.
  EXPECT_EQ(G.UfoCol, 13);
}

}  // namespace
