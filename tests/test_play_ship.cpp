// The single key and the ship: reversal at each new press, steps every three
// ticks while held, firing when ready, the field limits, and a level change
// under a held key.
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;
using con::ModKey;

struct KeyCase {
  std::vector<ModKey> held;
  int16_t want;
};

TEST_F(Play, ActionKeyIsAltAloneOrBothShiftsWithCtrl) {
  const KeyCase cases[] = {
      {{}, 0},
      {{ModKey::AltLeft}, -1},
      {{ModKey::AltRight}, -1},
      {{ModKey::AltLeft, ModKey::ShiftLeft}, 0},
      {{ModKey::AltLeft, ModKey::CtrlLeft}, 0},
      {{ModKey::ShiftLeft, ModKey::ShiftRight, ModKey::CtrlLeft}, -1},
      {{ModKey::ShiftLeft, ModKey::ShiftRight, ModKey::CtrlRight}, -1},
      {{ModKey::ShiftLeft, ModKey::CtrlLeft}, 0},
      {{ModKey::ShiftLeft, ModKey::ShiftRight}, 0},
      {{ModKey::ShiftLeft, ModKey::ShiftRight, ModKey::CtrlLeft, ModKey::AltLeft}, 0},
  };
  for (const KeyCase& c : cases) {
    for (ModKey k : c.held) s.Press(k, s.Now());
    int16_t got = 1;
    s.Run([&] { got = ActionKeyDown(); });
    EXPECT_EQ(got, c.want) << c.held.size() << " keys";
    for (ModKey k : c.held) s.Release(k, s.Now());
  }
}

// Ticks at which the ship's centre changed and at which it fired, relative
// to the first step.
struct Trace {
  std::vector<int> cols;
  std::vector<int64_t> steps, fires;
};

TEST_F(Play, HeldKeyStepsEveryThreeTicksAndFiresEveryReload) {
  StartQuietLevel();
  Hold();
  Trace t;
  int16_t lastCol = G.ShipCol, lastColor = G.ShipColor;
  const int64_t start = Tick();
  // Let go after 20 ticks, then watch the ship stay put.
  Loop([&] {
    if (G.ShipCol != lastCol) {
      lastCol = G.ShipCol;
      t.cols.push_back(lastCol);
      t.steps.push_back(Tick() - start);
    }
    if (G.ShipColor != lastColor) {
      lastColor = G.ShipColor;
      if (lastColor == 12) t.fires.push_back(Tick() - start);
    }
    if (Tick() - start == 20) LetGo();
    return Tick() - start >= 40;
  });
  // The first press goes left, at once.
  EXPECT_EQ(t.cols, (std::vector<int>{40, 39, 38, 37, 36, 35, 34}));
  EXPECT_EQ(t.steps, (std::vector<int64_t>{0, 3, 6, 9, 12, 15, 18}));
  EXPECT_EQ(t.fires, (std::vector<int64_t>{0, 11}));
  EXPECT_EQ(inspect::RowText(0, 24).substr(32, 4), kShip + " ");
}

TEST_F(Play, NewPressReversesAndStepsAtOnce) {
  StartQuietLevel();
  std::vector<int> cols;
  int16_t lastCol = G.ShipCol;
  const int64_t start = Tick();
  // Two short presses: left, then right.
  Loop([&] {
    const int64_t t = Tick() - start;
    if (t == 0) Hold();
    if (t == 2) LetGo();
    if (t == 8) Hold();
    if (t == 9) LetGo();
    if (G.ShipCol != lastCol) cols.push_back(lastCol = G.ShipCol);
    return t >= 14;
  });
  EXPECT_EQ(cols, (std::vector<int>{40, 41}));
  EXPECT_EQ(G.ShipDir, 0.0f);
  EXPECT_EQ(G.KeyHeld, 0.0f);
}

struct LimitCase {
  int startCol;
  float dirBefore;  // the press reverses it
  int wantCol;
};

TEST_F(Play, ShipStopsAtColumnsThreeAndSeventyEight) {
  for (const LimitCase& c : {LimitCase{5, 0.0f, 3}, LimitCase{76, -1.0f, 78}}) {
    StartQuietLevel();
    PlaceShip(c.startCol);
    G.ShipDir = c.dirBefore;
    Hold();
    int renewals = 0;
    float lastStep = G.LastStepTime;
    const int64_t start = Tick();
    Loop([&] {
      if (G.LastStepTime != lastStep) {
        lastStep = G.LastStepTime;
        renewals++;
      }
      return Tick() - start >= 14;
    });
    LetGo();
    EXPECT_EQ(G.ShipCol, c.wantCol);
    // A step at the limit draws nothing but still counts as a step.
    EXPECT_EQ(renewals, 5) << c.startCol;
    const std::string row = inspect::RowText(0, 24);
    EXPECT_EQ(row.substr(static_cast<size_t>(c.wantCol - 2), 3), kShip);
    EXPECT_EQ(row[0], ' ');
    EXPECT_EQ(row[79], ' ');
    ClearGameVariables();
  }
}

TEST_F(Play, AllFiveShotsInFlightBlockFiring) {
  StartQuietLevel();
  Hold();
  int64_t freed = -1, fired = -1;
  const int64_t start = Tick();
  Loop(
      [&] {
        if (freed < 0 && G.ShotRow[1] == 0) freed = Tick() - start;
        if (fired < 0 && G.ShipColor == 12) fired = Tick() - start;
        return fired >= 0;
      },
      [] {
        // Slot 1 leaves the field at its next move, two ticks from now.
        const int16_t rows[] = {3, 10, 11, 12, 13};
        for (int16_t i = 1; i <= 5; i++) {
          G.ShotRow[i] = rows[i - 1];
          G.ShotCol[i] = 60;
        }
        G.LastShotTime = SecondsOfDay();
      });
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(fired, freed);
  // Slot 1 taken and placed above the ship in the same pass.
  EXPECT_EQ(G.ShotRow[1], 23);
  EXPECT_EQ(G.ShotCol[1], G.ShipCol);
}

TEST_F(Play, HoldingThroughALevelChangeIsNoNewPress) {
  struct Case {
    float keyHeld;
    float wantDir;
    int wantCol;
  };
  for (const Case& c : {Case{-1.0f, -1.0f, 40}, Case{0.0f, 0.0f, 42}}) {
    StartQuietLevel();
    // Moving left when the previous level ended.
    G.ShipDir = -1;
    G.KeyHeld = c.keyHeld;
    Hold();
    Loop([] { return G.ShipCol != 41; });
    LetGo();
    EXPECT_EQ(G.ShipDir, c.wantDir);
    EXPECT_EQ(G.ShipCol, c.wantCol);
    ClearGameVariables();
  }
}

// A bomb glyph just beyond the ship's end after a step: no firing in that
// pass, and the step time is not renewed, so the next pass steps again.
TEST_F(Play, BombBesideTheShipEndsThePassAfterTheStep) {
  StartQuietLevel();
  s.Run([] {
    SetColors(6, 0);
    LocateCursor(24, 38);
    PrintText(CharFromCode(25), false);
    LocateCursor(G.ShipRow, G.ShipCol);
  });
  Hold();
  std::vector<int> cols;
  std::vector<int16_t> colorAtStep;
  int16_t lastCol = G.ShipCol;
  const int64_t start = Tick();
  Loop([&] {
    if (G.ShipCol != lastCol) {
      cols.push_back(lastCol = G.ShipCol);
      colorAtStep.push_back(G.ShipColor);
    }
    return Tick() - start >= 2;
  });
  // Onto 40 (bomb at 38, beside), then at once onto 39, over the bomb glyph.
  EXPECT_EQ(cols, (std::vector<int>{40, 39}));
  EXPECT_EQ(colorAtStep, (std::vector<int16_t>{6, 6}));
  EXPECT_EQ(G.ShipColor, 12);
  EXPECT_EQ(inspect::RowText(0, 24).substr(37, 3), kShip);
}

}  // namespace
