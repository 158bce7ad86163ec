// Bombs: launched from the lowest live alien of the drawn column, falling a
// row per move, destroying the ship on anything but a space or another bomb
// on row 24, and leaving the field past it.
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;

struct LaunchCase {
  std::vector<int16_t> deadRows;   // rows whose alien of the drawn column is destroyed
  std::vector<int16_t> emptyRows;  // rows with no alien left at all
  bool slotsFull;
  int16_t wantRow;  // the alien row the bomb comes from; 0: none
};

TEST_F(Play, BombComesFromTheLowestLiveAlienOfTheDrawnColumn) {
  const LaunchCase cases[] = {
      {{}, {}, false, 6},
      {{6, 5}, {}, false, 4},
      {{}, {6}, false, 5},
      {{1, 2, 3, 4, 5, 6}, {}, false, 0},
      {{}, {}, true, 0},
  };
  for (const LaunchCase& c : cases) {
    StartLevel();
    s.Run([&] {
      Reseed(1234);
      const int column = static_cast<int>(std::floor(RandomNumber() * 10.0f));
      const float second = RandomNumber();
      Reseed(1234);
      for (int16_t j : c.deadRows) {
        OverwritePart(G.SwarmRow[j].ref(), 7 * column + 1, 7, std::string(7, ' '));
        OverwritePart(G.RowAlive[j].ref(), column + 1, 1, "0");
      }
      for (int16_t j : c.emptyRows) G.SwarmRow[j] = "";
      if (c.slotsFull)
        for (int16_t b = 1; b <= 3; b++) G.BombCode[b] = 999;

      LaunchBomb(G.SwarmCol);

      // One number drawn, launch or not.
      EXPECT_EQ(RandomNumber(), second);
      const int16_t want =
          c.wantRow == 0 ? (c.slotsFull ? 999 : 0)
                         : static_cast<int16_t>((13 - 2 * (6 - c.wantRow)) * 80 + 6 + 7 * column + 3);
      EXPECT_EQ(G.BombCode[1], want) << "alien column " << column;
      if (!c.slotsFull) {
        EXPECT_EQ(G.BombCode[2], 0);
      }
      EXPECT_EQ(G.BombRow[1], 0);  // nothing drawn until the first move
    });
    ClearGameVariables();
  }
}

TEST_F(Play, FirstMoveStartsBelowTheLaunchCellAndBlanksIt) {
  StartLevel();
  s.Run([] {
    G.BombCode[2] = 13 * 80 + 9;  // the "O" of the first alien of row 6
    MoveBombs(G.Level);
  });
  EXPECT_EQ(G.BombRow[2], 14);
  EXPECT_EQ(G.BombCol[2], 9);
  EXPECT_EQ(inspect::Char(0, 14, 9), 25);
  EXPECT_EQ(inspect::Attr(0, 14, 9), 0x06);
  EXPECT_EQ(inspect::Char(0, 13, 9), ' ');
  EXPECT_EQ(inspect::Page(0).row, 24);
  EXPECT_EQ(inspect::Page(0).col, 41);
  EXPECT_EQ(G.Level, 0);
}

struct LandingCase {
  int under;  // the character on row 24 under the bomb
  int16_t wantLevel;
};

// The ship stands at columns 40 to 42; the bomb lands in column 60. Another
// bomb's glyph there (25) is no ship.
TEST_F(Play, AnythingButASpaceOrABombUnderABombOnRow24IsTheShip) {
  for (const LandingCase& c : {LandingCase{' ', 0}, LandingCase{25, 0}, LandingCase{218, -1},
                               LandingCase{'-', -1}, LandingCase{24, -1}, LandingCase{0, -1}}) {
    StartLevel();
    s.Run([&] {
      LocateCursor(24, 60);
      PrintText(CharFromCode(c.under), false);
      LocateCursor(24, 41);
      G.BombCode[1] = 3 * 80 + 60;
      G.BombRow[1] = 23;
      G.BombCol[1] = 60;
      MoveBombs(G.Level);
    });
    EXPECT_EQ(G.Level, c.wantLevel) << c.under;
    EXPECT_EQ(inspect::Char(0, 24, 60), 25);
    EXPECT_EQ(inspect::Char(0, 23, 60), ' ');
    ClearGameVariables();
  }
}

struct MoveCase {
  int16_t rows[3];  // 0: free
  int16_t want[3];
  int16_t wantLevel;
};

// Slot 1 falls in the ship's column (41), slots 2 and 3 beside it.
TEST_F(Play, BombLeavingTheFieldEndsTheMoveAndAHitDoesNot) {
  const int16_t cols[3] = {41, 30, 20};
  const MoveCase cases[] = {
      {{23, 10, 0}, {24, 11, 0}, -1},
      {{0, 24, 10}, {0, 0, 10}, 0},
      {{0, 10, 24}, {0, 11, 0}, 0},
      {{0, 23, 0}, {0, 24, 0}, 0},
  };
  for (const MoveCase& c : cases) {
    StartLevel();
    s.Run([&] {
      for (int16_t b = 1; b <= 3; b++) {
        const int16_t row = c.rows[b - 1];
        if (row == 0) continue;
        G.BombCode[b] = static_cast<int16_t>(3 * 80 + cols[b - 1]);
        G.BombRow[b] = row;
        G.BombCol[b] = cols[b - 1];
        LocateCursor(row, cols[b - 1]);
        PrintText(CharFromCode(25), false);
      }
      LocateCursor(24, 41);
      MoveBombs(G.Level);
    });
    for (int16_t b = 1; b <= 3; b++) {
      EXPECT_EQ(G.BombRow[b], c.want[b - 1]) << "slot " << b;
      EXPECT_EQ(G.BombCode[b] != 0, c.want[b - 1] != 0) << "slot " << b;
      if (c.rows[b - 1] == 24) {
        EXPECT_EQ(inspect::Char(0, 24, cols[b - 1]), ' ');
      }
    }
    EXPECT_EQ(G.Level, c.wantLevel);
    EXPECT_EQ(inspect::Page(0).row, 24);
    EXPECT_EQ(inspect::Page(0).col, 41);
    EXPECT_EQ(inspect::Page(0).fg, 6);
    ClearGameVariables();
  }
}

}  // namespace
