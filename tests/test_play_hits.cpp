// Hits and scoring: which alien a shot strikes, the points by level, the row
// blanked and redrawn, the bonus-ship rhythm, shot bombs with and without
// the thunder clips, a shot that strikes an alien and a bomb at once, and a
// level that ends only once its last bombs are gone.
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;

// A level after its first swarm step, as every shot finds it: SwarmCol 5,
// character k of a row string at column 5 + k, no bomb launched.
class Hits : public Play {
 protected:
  void SetUp() override {
    StartLevel();
    s.Run([] {
      StepSwarm(G.SwarmCol, G.SwarmStartCol, G.Level);
      for (int16_t b = 1; b <= G.MaxBombs; b++) G.BombCode[b] = 0;
    });
  }

  // A fresh level for the next case of a table.
  void Fresh() {
    ClearGameVariables();
    s.Run([] {
      SetColors(7, 0);
      ClearScreen();
    });
    SetUp();
  }

  // A due shot in slot 1, moved once through the game's shot handling.
  void Shoot(int row, int column) {
    s.Run([&] {
      G.ShotRow[1] = static_cast<int16_t>(row);
      G.ShotCol[1] = static_cast<int16_t>(column);
      G.ShotDue[1] = -1;
      MoveShots();
    });
  }

  // Only the test of slot 1; returns Hit.
  int16_t Test(int row, int column) {
    int16_t hit = 0;
    s.Run([&] {
      G.ShotRow[1] = static_cast<int16_t>(row);
      G.ShotCol[1] = static_cast<int16_t>(column);
      G.LoopI = 1;
      TestShotHit(G.Hit, G.SwarmCol, G.HitRow, G.LoopI);
      hit = G.Hit;
    });
    return hit;
  }

  // A falling bomb in slot b, drawn.
  void PutBomb(int16_t b, int row, int column) {
    s.Run([&] {
      G.BombCode[b] = static_cast<int16_t>(5 * 80 + column);
      G.BombRow[b] = static_cast<int16_t>(row);
      G.BombCol[b] = static_cast<int16_t>(column);
      LocateCursor(row, column);
      PrintText(CharFromCode(25), false);
      LocateCursor(G.ShipRow, G.ShipCol);
    });
  }
};

std::string Blanked(std::string row, int alien) {
  row.replace(size_t(7 * alien), alien == 9 ? 5 : 7, alien == 9 ? 5 : 7, ' ');
  return row;
}

struct AimCase {
  int row, column;
  int wantRow;    // alien row struck; 0: nothing
  int wantAlien;  // its alien index
};

TEST_F(Hits, ShotStrikesTheAlienUnderItAndNeverItsNeighbour) {
  const AimCase cases[] = {
      {13, 6, 6, 0},   // outermost glyph of the first alien
      {13, 8, 6, 0},   // its "O"
      {13, 10, 6, 0},  // its last glyph, next to the gap
      {13, 11, 0, 0},  // the gap
      {13, 12, 0, 0},
      {13, 13, 6, 1},  // first glyph of the second alien
      {3, 73, 1, 9},   // last glyph of the row
      {13, 74, 0, 0},  // past the row
      {12, 8, 0, 0},   // a gap line between alien rows
      {15, 8, 0, 0},   // below the swarm
      {5, 37, 2, 4},
  };
  for (const AimCase& c : cases) {
    Fresh();
    std::vector<std::string> before;
    for (int16_t i = 1; i <= 6; i++) before.push_back(G.SwarmRow[i]);
    const size_t tones = s.Tones().size();
    const int16_t hit = Test(c.row, c.column);
    EXPECT_EQ(hit > 0, c.wantRow != 0) << c.row << "," << c.column;
    EXPECT_EQ(s.Tones().size(), tones + (c.wantRow != 0 ? 3 : 0));
    for (int16_t i = 1; i <= 6; i++) {
      const std::string want = i == c.wantRow ? Blanked(before[size_t(i - 1)], c.wantAlien)
                                              : before[size_t(i - 1)];
      EXPECT_EQ(G.SwarmRow[i].str(), want) << c.row << "," << c.column << " row " << i;
      for (int k = 0; k < 10; k++) {
        const bool dead = i == c.wantRow && k == c.wantAlien;
        EXPECT_EQ(G.RowAlive[i].str()[size_t(k)] == '0', dead);
      }
    }
    // The screen is left to ScoreHit.
    if (c.wantRow != 0) {
      EXPECT_EQ(G.HitRow, c.wantRow);
      EXPECT_NE(inspect::Char(0, c.row, c.column), ' ');
    }
  }
}

TEST_F(Hits, AlienPointsByLevelAndTheRowRedrawnWithoutIt) {
  for (const auto& [level, score] : std::vector<std::pair<int16_t, std::string>>{
           {0, "000150"}, {1, "000250"}, {2, "000350"}, {3, "000000"}}) {
    Fresh();
    const std::string line = inspect::RowText(0, 13);
    G.Level = level;
    Shoot(13, 20);  // alien 2 of the bottom row, columns 20 to 24
    EXPECT_EQ(G.Score, score);
    EXPECT_EQ(G.KillCount, 1);
    std::string want = line;
    want.replace(19, 5, 5, ' ');
    EXPECT_EQ(inspect::RowText(0, 13), want) << level;
    EXPECT_EQ(inspect::Attr(0, 13, 6), 0x06);
    EXPECT_EQ(inspect::RowText(0, 25).substr(73, 6), score);
    EXPECT_EQ(inspect::Attr(0, 25, 74), 0x30);
    EXPECT_EQ(G.RowCol[6], 80);
    EXPECT_EQ(G.ShotRow[1], 0);
    EXPECT_EQ(G.Hit, 0);
    EXPECT_EQ(inspect::Page(0).row, 24);
    EXPECT_EQ(inspect::Page(0).col, 41);
    EXPECT_EQ(inspect::Page(0).fg, 6);
  }
}

TEST_F(Hits, StruckRowLetsShotsThroughUntilTheNextSwarmStep) {
  Shoot(13, 20);
  EXPECT_EQ(Test(13, 27), 0);
  EXPECT_GT(Test(11, 27), 0);  // the row above still counts
  s.Run([] { StepSwarm(G.SwarmCol, G.SwarmStartCol, G.Level); });
  EXPECT_EQ(G.RowCol[6], 5);
  EXPECT_GT(Test(13, 26), 0);
}

TEST_F(Hits, EmptyingTheLowestRowsMovesLowestAlienRowUpAndEndsTheLevel) {
  s.Run([] {
    G.RowsLeft = 2;
    G.SwarmRow[6] = std::string(7, ' ') + "--O--";  // alien 1 alone
    G.SwarmRow[5] = "";
  });
  Shoot(13, 13);
  EXPECT_EQ(G.RowsLeft, 1);
  EXPECT_EQ(G.LowestAlienRow, 11);  // on the empty row above
  EXPECT_EQ(G.Level, 0);
  EXPECT_EQ(inspect::RowText(0, 13).substr(1, 78), std::string(78, ' '));
  s.Run([] {
    for (int16_t i = 1; i <= 3; i++) G.SwarmRow[i] = "";
    G.SwarmRow[4] = "^^O^^";
  });
  Shoot(9, 6);
  EXPECT_EQ(G.RowsLeft, 0);
  EXPECT_EQ(G.Level, 1);
  EXPECT_EQ(G.LowestAlienRow, 11);
}

struct RequestCase {
  int16_t killsBefore, ufoBefore, ufoAfter;
};

TEST_F(Hits, BonusShipRequestedAtKills5And25And45WhenNoneIsOnItsWay) {
  const RequestCase cases[] = {{4, 0, -1}, {24, 0, -1}, {44, 0, -1}, {5, 0, 0},
                               {14, 0, 0}, {4, 1, 1},   {24, -1, -1}};
  for (const RequestCase& c : cases) {
    Fresh();
    G.KillCount = c.killsBefore;
    G.UfoState = c.ufoBefore;
    Shoot(13, 20);
    EXPECT_EQ(G.UfoState, c.ufoAfter) << "kill " << c.killsBefore + 1;
  }
}

struct BombCase {
  int16_t soundOn, level;
  std::string wantScore;
};

TEST_F(Hits, ShotBombScoresOnlyWithTheThunderClips) {
  const BombCase cases[] = {{0, 0, "000000"},  {-1, 0, "000500"}, {-1, 1, "001500"},
                            {-1, 2, "002500"}, {-1, 3, "000000"}};
  for (const BombCase& c : cases) {
    Fresh();
    // A bomb one row below the shot's gap line: passed by, struck all the same.
    PutBomb(2, 17, 30);
    G.SoundOn = c.soundOn;
    G.Level = c.level;
    std::vector<con::Rgb> flash;
    s.OnAdvance([&](double) {
      const con::Rgb now = inspect::Page(0).palette[0];
      if (flash.empty() || !(flash.back() == now)) flash.push_back(now);
    });
    const size_t tones = s.Tones().size();
    const double start = s.Now();
    Shoot(16, 30);
    s.OnAdvance(nullptr);
    EXPECT_EQ(G.Score, c.wantScore);
    EXPECT_EQ(G.BombCode[2], 0);
    EXPECT_EQ(G.BombRow[2], 0);
    EXPECT_EQ(G.BombCol[2], 30);
    EXPECT_EQ(inspect::Char(0, 17, 30), ' ');
    EXPECT_EQ(G.ShotRow[1], 0);
    EXPECT_EQ(inspect::RowText(0, 25).substr(73, 6), c.wantScore);
    EXPECT_EQ(inspect::Page(0).palette[0], con::EgaToRgb(0));
    if (c.soundOn == 0) {
      ASSERT_EQ(s.Tones().size(), tones + 1);
      EXPECT_EQ(s.Tones().back().frequency, 1000);
    } else {
      // Red, then black first, white and black in turn, black at the end.
      ASSERT_GE(flash.size(), 3u);
      EXPECT_EQ(flash[1], con::EgaToRgb(36));
      EXPECT_EQ(flash[2], con::EgaToRgb(0));
      EXPECT_GE(s.Now() - start, 0.1);
      EXPECT_LE(s.Now() - start, 0.3);
    }
  }
}

// The alien that dropped the bomb under the shot: both are struck, and the
// row it empties counts as emptied.
TEST_F(Hits, ShotStrikingAnAlienAndABombCountsBoth) {
  for (int16_t rowsLeft : {int16_t{6}, int16_t{1}}) {
    Fresh();
    s.Run([&] {
      G.SwarmRow[6] = "^^O^^";
      G.RowsLeft = rowsLeft;
    });
    PutBomb(1, 14, 8);
    Shoot(13, 8);
    EXPECT_EQ(G.KillCount, 1);
    EXPECT_EQ(G.Score, "000150");
    EXPECT_EQ(G.RowAlive[6].str()[0], '0');
    EXPECT_EQ(G.RowsLeft, rowsLeft - 1);
    EXPECT_EQ(G.LowestAlienRow, 11);
    EXPECT_EQ(G.Level, rowsLeft == 1 ? 1 : 0);
    EXPECT_EQ(G.BombCode[1], 0);
    EXPECT_EQ(inspect::Char(0, 14, 8), ' ');
    EXPECT_EQ(inspect::RowText(0, 13).substr(1, 78), std::string(78, ' '));
    EXPECT_EQ(G.HitAlien, 0);
  }
}

// A bomb lands on the ship and, later in the same pass, a shot empties the
// level's last row: the rest of the pass runs (the kill counts, for no
// points at Level -1), but the loss stands, on the first level as on the
// third.
TEST_F(Hits, LastKillInThePassOfABombHitDoesNotUndoTheLoss) {
  for (const int16_t level : {int16_t{0}, int16_t{2}}) {
    Fresh();
    s.Run([&] {
      for (int16_t i = 1; i <= 5; i++) G.SwarmRow[i] = "";
      G.SwarmRow[6] = std::string(28, ' ') + "^^O^^";  // alien 4: columns 34 to 38
      G.RowsLeft = 1;
      G.Level = level;
      G.SwarmDelay = 1e9f;
    });
    PutBomb(1, 23, 41);  // over the ship's centre, due at the first pass
    s.Run([] {
      G.ShotRow[1] = 13;
      G.ShotCol[1] = 36;
      G.ShotDue[1] = -1;
    });
    EXPECT_TRUE(LoopFor(30)) << "level " << level;
    EXPECT_EQ(G.Level, -1);
    EXPECT_EQ(G.RowsLeft, 0);
    EXPECT_EQ(G.KillCount, 1);
    EXPECT_EQ(G.Score, "000000");
    EXPECT_EQ(G.BombRow[1], 24);  // the loop ended with that pass
  }
}

// The last alien dies with a bomb still falling: the loop runs on until the
// bomb has left the field, then ends the level.
TEST_F(Hits, LevelEndsOnlyWhenTheLastBombHasLeftTheField) {
  s.Run([] {
    for (int16_t i = 1; i <= 5; i++) G.SwarmRow[i] = "";
    G.SwarmRow[6] = std::string(28, ' ') + "^^O^^";  // alien 4: columns 34 to 38
    G.RowsLeft = 1;
    G.SwarmDelay = 1e9f;
  });
  PlaceShip(37);
  PutBomb(1, 5, 60);
  Hold();
  int64_t killed = -1;
  const int64_t start = Tick();
  const bool ended = Loop([&] {
    if (G.ShipColor == 12) LetGo();
    if (killed < 0 && G.Level == 1) killed = Tick() - start;
    return Tick() - start > 400;
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(G.Level, 1);
  EXPECT_EQ(G.RowsLeft, 0);
  EXPECT_EQ(G.BombsClear, -1);
  EXPECT_EQ(G.BombCode[1], 0);
  // 11 shot moves up to row 13; 20 bomb moves from row 5 off the field.
  EXPECT_EQ(killed, 20);
  EXPECT_GE(Tick() - start, 19 * 6);
  EXPECT_LE(Tick() - start, 20 * 6 + 1);
  EXPECT_EQ(inspect::Char(0, 24, 60), ' ');
}

}  // namespace
