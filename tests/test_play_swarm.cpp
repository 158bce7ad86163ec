// The swarm's march: the first step of a level, the turns at the field edges
// with and without the outer aliens, bombs only on steps that meet no edge,
// and the landing on row 22.
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;

void Step() { StepSwarm(G.SwarmCol, G.SwarmStartCol, G.Level); }

// Alien k of every row destroyed, as the hit test leaves it.
void KillColumn(int k) {
  for (int16_t i = 1; i <= G.SwarmRows; i++) {
    OverwritePart(G.SwarmRow[i].ref(), 7 * k + 1, 7, std::string(7, ' '));
    OverwritePart(G.RowAlive[i].ref(), k + 1, 1, "0");
  }
}

bool AnyBomb() {
  for (int16_t b = 1; b <= G.MaxBombs; b++)
    if (G.BombCode[b] != 0) return true;
  return false;
}

std::string Swapped(std::string text) {
  for (char& c : text) c = c == '^' ? '-' : c == '-' ? '^' : c;
  return text;
}

TEST_F(Play, FirstStepRedrawsEveryRowInPlace) {
  StartLevel();
  std::vector<std::string> before;
  for (int r = 3; r <= 13; r += 2) before.push_back(inspect::RowText(0, r));
  s.Run(Step);

  EXPECT_EQ(G.SwarmCol, 5);
  for (int i = 1; i <= 6; i++) {
    const int r = 1 + 2 * i;
    EXPECT_EQ(inspect::RowText(0, r), Swapped(before[size_t(i - 1)])) << "row " << r;
    EXPECT_EQ(inspect::Attr(0, r, 6), 0x06);
    EXPECT_EQ(G.RowCol[i], 6);
  }
  EXPECT_EQ(inspect::RowText(0, 3).substr(5, 5), "^^O^^");  // the top row began "--"

  // Drawn on page 1, copied back whole; page 0 in play again, its cursor
  // back on the ship, switched on with an undrawn shape.
  for (int r = 1; r <= 25; r++) EXPECT_EQ(inspect::RowText(1, r), inspect::RowText(0, r));
  EXPECT_EQ(inspect::ActivePage(), 0);
  EXPECT_EQ(inspect::VisiblePage(), 0);
  const con::TextPage& p0 = inspect::Page(0);
  EXPECT_EQ(p0.row, 24);
  EXPECT_EQ(p0.col, 41);
  EXPECT_TRUE(p0.cursorVisible);
  EXPECT_EQ(p0.cursorStart, 7);
  EXPECT_EQ(p0.cursorStop, 0);

  ASSERT_GE(s.Tones().size(), 2u);
  EXPECT_EQ(s.Tones()[s.Tones().size() - 2].frequency, 800);
  EXPECT_EQ(s.Tones().back().frequency, 200);
  EXPECT_TRUE(AnyBomb());
}

struct EdgeCase {
  std::vector<int> killed;  // alien columns destroyed in every row
  int left, right;          // SwarmCol of the turns
};

TEST_F(Play, SwarmTurnsAndStepsDownAtTheEdgesOfItsLiveAliens) {
  const EdgeCase cases[] = {{{}, 1, 10}, {{0, 9}, -6, 17}, {{0, 1, 9}, -13, 17}};
  for (const EdgeCase& c : cases) {
    StartLevel();
    for (int k : c.killed) KillColumn(k);
    std::vector<int> turns;
    int steps = 0;
    while (turns.size() < 3 && steps < 100) {
      s.Run([&] {
        for (int16_t b = 1; b <= G.MaxBombs; b++) G.BombCode[b] = 0;
        const int16_t base = G.SwarmBase;
        const float delay = G.SwarmDelay;
        Step();
        steps++;
        const bool edge = G.SwarmCol == c.left || G.SwarmCol == c.right;
        EXPECT_EQ(G.SwarmBase, base + (edge ? 1 : 0)) << G.SwarmCol;
        if (edge) {
          turns.push_back(G.SwarmCol);
          EXPECT_EQ(G.SwarmDelay, static_cast<float>(double(delay) - 0.025));
          EXPECT_FALSE(AnyBomb()) << "edge step at " << G.SwarmCol;
        } else if (c.killed.empty()) {
          EXPECT_TRUE(AnyBomb()) << "step at " << G.SwarmCol;
        }
        EXPECT_GE(G.SwarmCol, c.left);
        EXPECT_LE(G.SwarmCol, c.right);
      });
    }
    EXPECT_EQ(turns, (std::vector<int>{c.left, c.right, c.left}));
    EXPECT_EQ(G.SwarmMovingRight, 1);
    EXPECT_EQ(G.SwarmEdge, 0);
    // The rows stand three lines lower, on the columns of the last turn.
    const std::string top = inspect::RowText(0, 6);
    EXPECT_EQ(top.find_first_not_of(' '), 1u);
    EXPECT_EQ(G.Level, 0);
    ClearGameVariables();
  }
}

TEST_F(Play, SwarmLandsWhenItsLowestRowReachesRow22) {
  for (int16_t lowest : {int16_t{20}, int16_t{21}}) {
    StartLevel();
    s.Run([&] {
      Step();
      G.SwarmOffset = -4;  // the next step meets the left edge
      G.LowestAlienRow = lowest;
      Step();
    });
    EXPECT_EQ(G.LowestAlienRow, lowest + 1);
    EXPECT_EQ(G.Level, lowest + 1 == 22 ? -2 : 0);
    // Finished normally either way.
    EXPECT_EQ(inspect::ActivePage(), 0);
    EXPECT_EQ(inspect::Page(0).col, 41);
    ClearGameVariables();
  }
}

TEST_F(Play, EmptiedRowIsNeitherDrawnNorMoved) {
  StartLevel();
  s.Run([] {
    G.SwarmRow[6] = "";
    G.RowCol[6] = 80;
    SetColors(7, 0);
    LocateCursor(13, 2);
    PrintText(std::string(36, ' ') + "X", false);
    LocateCursor(24, 41);
    Step();
    Step();
  });
  EXPECT_EQ(G.RowCol[6], 80);
  EXPECT_EQ(G.RowCol[5], 5);
  EXPECT_EQ(inspect::RowText(0, 13).find_first_not_of(' '), 37u);  // the X in column 38
}

}  // namespace
