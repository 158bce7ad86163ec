// The life of a shot: placed on the firing pass, first move on the next,
// then in step every two ticks; the blind erase below it; the shot timer
// across midnight; the bonus-ship hit and its text.
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;

void PutChar(int row, int column, int code) {
  inspect::Page(0).cells[size_t(row - 1)][size_t(column - 1)].ch = static_cast<uint8_t>(code);
}

TEST_F(Play, ShotRisesFromRow23ToRow3InTwentyOneMovesTwoTicksApart) {
  StartQuietLevel();
  Hold();
  std::vector<int> rows;
  std::vector<int64_t> ticks;
  int16_t last = 0;
  int64_t fired = -1;
  bool erasedBlindly = false, markPlaced = false, arrowSeen = false;
  Loop([&] {
    if (fired < 0 && G.ShipColor == 12) {
      fired = Tick();
      LetGo();
    }
    const int16_t row = G.ShotRow[1];
    if (row != last) {
      last = row;
      rows.push_back(row);
      ticks.push_back(Tick() - fired);
      // Between moves the arrow stands one row below ShotRow.
      if (row == 10) arrowSeen = inspect::Char(0, 11, 40) == 24 && inspect::Char(0, 12, 40) == ' ';
      if (row == 14) {
        PutChar(15, 40, 'X');  // over the arrow
        PutChar(16, 40, 'Y');  // below it
        markPlaced = true;
      }
      if (row == 13 && markPlaced) erasedBlindly = inspect::Char(0, 15, 40) == ' ' && inspect::Char(0, 16, 40) == 'Y';
    }
    return fired >= 0 && row == 0;
  });
  std::vector<int> wantRows{-1};
  for (int r = 23; r >= 3; r--) wantRows.push_back(r);
  wantRows.push_back(0);
  EXPECT_EQ(rows, wantRows);
  // Requested and placed at the firing tick, first move at once (23 to 22),
  // then one move every two ticks: 21 moves in all.
  std::vector<int64_t> wantTicks{0, 0};
  for (int move = 1; move <= 21; move++) wantTicks.push_back(2 * (move - 1));
  EXPECT_EQ(ticks, wantTicks);
  EXPECT_EQ(G.ShotCol[1], 0);
  EXPECT_TRUE(arrowSeen);
  EXPECT_TRUE(erasedBlindly);
  for (int r = 3; r <= 23; r++) EXPECT_EQ(inspect::Char(0, r, 40), r == 16 ? 'Y' : ' ') << r;
}

struct TimerCase {
  float lastShot, frame;
  bool wantDue;
  float wantLast;
};

TEST_F(Play, ShotTimerCorrectsOnlyAReadingLaterThanThePass) {
  const float tick = 1 / 18.2f;
  const TimerCase cases[] = {
      {100.0f, 100.0f + 2 * tick, true, 100.0f},
      {100.0f, 100.0f + tick, false, 100.0f},
      // Just before midnight, and the pass just after it.
      {86399.95f, 0.05f, true, 86399.95f - 86400.0f},
      // The move read the clock a tick after the pass began.
      {100.0f + tick, 100.0f, true, 100.0f + tick - 86400.0f},
  };
  StartQuietLevel();
  for (const TimerCase& c : cases) {
    s.Run([&] {
      G.ShotRow[2] = 12;
      G.ShotRow[4] = -13;
      G.ShotDue[2] = G.ShotDue[4] = 0;
      G.LastShotTime = c.lastShot;
      G.FrameTime = c.frame;
      RunShotTimer();
    });
    EXPECT_EQ(G.ShotDue[2], c.wantDue ? -1 : 0) << c.lastShot << " " << c.frame;
    EXPECT_EQ(G.ShotDue[4], c.wantDue ? -1 : 0);
    EXPECT_EQ(G.ShotDue[1], 0);
    EXPECT_EQ(G.LastShotTime, c.wantLast);
  }
}

struct BonusCase {
  int shotCol;
  int16_t level;
  int wantTextCol;
  std::string wantScore;
};

TEST_F(Play, AnythingUnderAShotOnTheTopRowIsTheBonusShip) {
  const BonusCase cases[] = {
      {3, 0, 2, "001500"},  {6, 0, 2, "001500"},   {40, 1, 36, "002500"},
      {72, 2, 68, "005000"}, {73, 2, 67, "005000"}, {78, 0, 67, "001500"},
  };
  for (const BonusCase& c : cases) {
    StartQuietLevel();
    const size_t tonesBefore = s.Tones().size();
    s.Run([&] {
      G.Level = c.level;
      G.UfoState = 1;
      LocateCursor(3, 30);
      PrintText("(" + CharFromCode(127) + CharFromCode(179) + CharFromCode(127) + ")", false);
      PutChar(3, c.shotCol, '-');  // an alien's glyph counts too
      LocateCursor(G.ShipRow, G.ShipCol);
      G.ShotRow[1] = 3;
      G.ShotCol[1] = static_cast<int16_t>(c.shotCol);
      G.ShotDue[1] = -1;
      MoveShots();
    });
    EXPECT_EQ(G.UfoState, 0);
    EXPECT_EQ(G.Score, c.wantScore);
    EXPECT_EQ(G.BonusTextCol, c.wantTextCol) << c.shotCol;
    EXPECT_NE(G.BonusShownAt, 0.0f);
    EXPECT_EQ(G.ShotRow[1], 0);
    const std::string text = "BONUS " + c.wantScore.substr(2);
    const std::string want = std::string(size_t(c.wantTextCol - 2), ' ') + text +
                             std::string(size_t(78 - (c.wantTextCol - 2) - 10), ' ');
    EXPECT_EQ(inspect::RowText(0, 3).substr(1, 78), want);
    EXPECT_EQ(inspect::Attr(0, 3, c.wantTextCol), 0x82);  // green, blinking
    // The score line shows the new total only at its next redraw.
    EXPECT_EQ(inspect::RowText(0, 25).substr(73, 6), "000000");
    ASSERT_EQ(s.Tones().size(), tonesBefore + 4);
    EXPECT_EQ(s.Tones()[tonesBefore].frequency, 1000);
    EXPECT_EQ(s.Tones()[tonesBefore + 3].frequency, 2400);
    EXPECT_EQ(inspect::Page(0).row, 24);
    EXPECT_EQ(inspect::Page(0).col, 41);
    ClearGameVariables();
  }
}

TEST_F(Play, EmptyTopCellIsNoBonusHitAndTheTextGoesAfter28Ticks) {
  StartQuietLevel();
  s.Run([] {
    G.UfoState = 1;
    G.ShotRow[1] = 3;
    G.ShotCol[1] = 50;
    G.ShotDue[1] = -1;
    MoveShots();
  });
  EXPECT_EQ(G.UfoState, 1);
  EXPECT_EQ(G.BonusShownAt, 0.0f);

  s.Run([] {
    G.ShotRow[1] = 3;
    G.ShotCol[1] = 50;
    G.ShotDue[1] = -1;
    LocateCursor(3, 50);
    PrintText("Z", false);
    LocateCursor(G.ShipRow, G.ShipCol);
    MoveShots();
  });
  ASSERT_NE(G.BonusShownAt, 0.0f);
  const int64_t shown = std::llround(G.BonusShownAt * 18.2);
  int64_t blanked = -1;
  Loop([&] {
    if (G.BonusShownAt == 0) blanked = Tick();
    return blanked >= 0;
  });
  EXPECT_EQ(blanked - shown, 28);
  EXPECT_EQ(inspect::RowText(0, 3).substr(1, 78), std::string(78, ' '));
}

}  // namespace
