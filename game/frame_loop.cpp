// The play of one level: the frame loop with the single-key control of the
// ship. There is no frame-rate cap; every activity is paced by comparing a
// fresh clock reading with its own remembered time, so each interval comes
// to a whole number of clock ticks.
//
// Between activities the cursor of page 0 rests on the ship's centre cell,
// and the ship step finds the ship there.
#include <limits>

#include "game/colors.h"
#include "game/game_state.h"
#include "game/glyphs.h"
#include "game/routines.h"

namespace {

// One ship step in ShipDir. Returns true when a bomb glyph stands just
// beyond either end of the ship afterwards: the pass then goes straight to
// the end tests, without renewing the step time and without firing.
bool StepShip() {
  if (G.ShipDir == 0) {
    if (CursorColumn() < G.FieldWidth) {
      SetColors(G.ShipColor, G.BackColor);
      LocateCursor({}, CursorColumn() - 1);
      PrintText(" " + G.ShipGlyph, false);
      LocateCursor({}, CursorColumn() - 2);
    }
  } else if (CursorColumn() > G.FieldLeft + 1) {
    SetColors(G.ShipColor, G.BackColor);
    LocateCursor({}, CursorColumn() - 2);
    PrintText(G.ShipGlyph + " ", false);
    LocateCursor({}, CursorColumn() - 3);
  }
  // Taken from the cursor whether the ship moved or not.
  G.ShipRow = static_cast<int16_t>(CursorRow());
  G.ShipCol = static_cast<int16_t>(CursorColumn());

  if (ScreenCharAt(G.ShipRow, G.ShipCol - 2, 0) == kBombGlyph ||
      ScreenCharAt(G.ShipRow, G.ShipCol + 2, 0) == kBombGlyph) {
    return true;
  }
  G.LastStepTime = SecondsOfDay();
  return false;
}

// Takes the first free shot slot, if any; the shot is placed later in the
// same pass. A ship with all five slots in use stays ready.
void Fire() {
  for (G.LoopI = 1; G.LoopI <= 5; G.LoopI++) {
    if (G.ShotRow[G.LoopI] == 0) break;
  }
  if (G.LoopI > 5) return;
  G.ShipColor = kLightRed;
  RedrawShip();
  G.ShotRow[G.LoopI] = -1;
  G.FireTime = MarkTime();
}

// Blanks the "BONUS " text, and with it all of the top field row.
void BlankBonusText() {
  G.MainSavedRow = static_cast<int16_t>(CursorRow());
  G.MainSavedCol = static_cast<int16_t>(CursorColumn());
  SetColors(kBrown, kBlack);
  LocateCursor(G.FieldTop, G.FieldLeft);
  PrintText(MakeSpaces(G.FieldWidth), false);
  LocateCursor(G.MainSavedRow, G.MainSavedCol);
  G.BonusShownAt = 0;
}

// True once no bomb slot is in use.
bool BombsAllLanded() {
  for (G.LoopI = 1; G.LoopI <= G.MaxBombs; G.LoopI++) {
    if (G.BombCode[G.LoopI] != 0) return false;
  }
  return true;
}

}  // namespace

float MarkTime() {
  // The clock reads 0 for the first tick after midnight, which would read
  // as unset: the ship would never reload, the bonus text would not show and
  // the shots would stop. The float just below 0 is the same moment.
  const float now = SecondsOfDay();
  return now == 0 ? -std::numeric_limits<float>::denorm_min() : now;
}

int16_t ActionKeyDown() {
  // The flags byte is read afresh for each comparison, as it comes.
  SetSegment(0);
  const bool alt = (PeekByte(1047) & 15) == 8;
  const bool shiftsAndCtrl = (PeekByte(1047) & 15) == 7;
  SetSegment();
  return (alt || shiftsAndCtrl) ? -1 : 0;
}

void RedrawShip() {
  SetColors(G.ShipColor, G.BackColor);
  LocateCursor(G.ShipRow, G.ShipCol - 1);
  PrintText(G.ShipGlyph, false);
  LocateCursor(G.ShipRow, G.ShipCol);
  SetColors(kLightGray, G.BackColor);
}

void RunFrameLoop() {
  for (;;) {
    G.FrameTime = SecondsOfDay();

    // One pass per cycle, except while no shot has moved yet since start-up:
    // then passes repeat without a fresh FrameTime and without end tests.
    for (;;) {
      if (G.BonusShownAt != 0 && AbsSingle(G.BonusShownAt - SecondsOfDay()) > 1.5f) {
        BlankBonusText();
      }

      // The bonus ship waits until the swarm's top row has left the top
      // field row, i.e. until the first step down of the level.
      if (G.FieldTop + G.SwarmBase - 2 * G.SwarmRows > G.FieldTop + 1 && G.UfoState != 0) {
        MoveUfo(G.UfoState);
      }

      if (AbsSingle(SecondsOfDay() - G.LastMoveTime) > G.SwarmDelay) {
        StepSwarm(G.SwarmCol, G.SwarmStartCol, G.Level);
        G.LastMoveTime = SecondsOfDay();
      }
      if (G.Level < 0) break;

      // A bomb hit here lets the rest of the pass run.
      if (AbsSingle(SecondsOfDay() - G.LastBombTime) > 0.3f) {
        MoveBombs(G.Level);
        G.LastBombTime = SecondsOfDay();
      }

      if (ActionKeyDown()) {
        if (G.KeyHeld == 0) {
          G.ShipDir = -G.ShipDir - 1;  // each new press reverses
          G.KeyHeld = -1;
        }
        if (AbsSingle(G.LastStepTime - SecondsOfDay()) > 0.15f) {
          if (StepShip()) break;
        }
        if (G.ShipColor == kBrown) Fire();
      } else {
        G.KeyHeld = 0;
      }

      if (AbsSingle(G.FrameTime - G.FireTime) > 0.6f && G.FireTime != 0) {
        G.ShipColor = kBrown;
        RedrawShip();
        G.FireTime = 0;
      }

      MoveShots();

      if (G.LastShotTime == 0) continue;
      RunShotTimer();
      break;
    }

    if (G.Level < 0) return;

    // A level is over once its rows are gone and its last bombs have left.
    if (G.RowsLeft == 0 || G.Level == G.LevelCount) {
      if (BombsAllLanded()) {
        G.BombsClear = -1;
        return;
      }
    } else {
      G.BombsClear = 1;
    }
  }
}
