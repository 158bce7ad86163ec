// The player's shots: five slots, placed on the row above the ship on the
// pass that fired them, moved up one row together on the shot step, tested
// against the swarm, the bombs and (on the top field row) the bonus ship.
//
// ShotRow of a slot: 0 free, -1 requested, > 0 the row of its next move,
// < -1 spent by a hit (minus the row where it was last drawn).
#include "game/colors.h"
#include "game/game_state.h"
#include "game/glyphs.h"
#include "game/routines.h"

namespace {

int16_t& Slot(BArray<int16_t>& slots) { return slots[G.LoopI]; }

// Whatever stands on the top field row under a shot counts as the bonus
// ship, whether it is drawn there or not.
void HitBonusShip() {
  PlayTone(1000, 0.75);
  switch (G.Level + 1) {
    case 1: G.BonusPoints = 1500; break;
    case 2: G.BonusPoints = 2500; break;
    case 3: G.BonusPoints = 5000; break;
    default: break;
  }
  AddPoints(G.Score, G.BonusPoints);
  G.MainSavedRow = static_cast<int16_t>(CursorRow());
  G.MainSavedCol = static_cast<int16_t>(CursorColumn());
  PlayTone(800, 0.5);
  PlayTone(1600, 0.5);
  PlayTone(2400, 0.5);
  LocateCursor(G.FieldTop, G.FieldLeft);
  PrintText(MakeSpaces(G.FieldWidth), false);

  // "BONUS " and the points: ten characters kept inside the field.
  G.BonusTextCol = static_cast<float>(Slot(G.ShotCol) - 4);
  if (G.BonusTextCol < G.FieldLeft) G.BonusTextCol = static_cast<float>(G.FieldLeft);
  if (G.BonusTextCol + 10 > G.FieldWidth) G.BonusTextCol = static_cast<float>(G.FieldWidth - 11);
  G.BonusShownAt = MarkTime();
  LocateCursor(G.MainSavedRow, G.MainSavedCol);
  G.UfoState = 0;
}

void ShowBonusText() {
  G.MainSavedRow = static_cast<int16_t>(CursorRow());
  G.MainSavedCol = static_cast<int16_t>(CursorColumn());
  LocateCursor(G.FieldTop, ToInteger(G.BonusTextCol));
  SetColors(kGreen + kBlink);
  PrintText("BONUS " + TrimLeft(FormatSingle(G.BonusPoints)), false);
  LocateCursor(G.MainSavedRow, G.MainSavedCol);
}

// One move of the shot in slot LoopI: tested, drawn at its row, the arrow
// of the previous move erased below it, scored, then risen or freed.
void MoveShot() {
  TestShotHit(G.Hit, G.SwarmCol, G.HitRow, G.LoopI);
  G.LastShotTime = MarkTime();
  Slot(G.ShotDue) = 0;

  SetColors(kBrown, G.BackColor);
  LocateCursor(Slot(G.ShotRow), Slot(G.ShotCol));
  // The cell is read before the arrow covers it.
  if (Slot(G.ShotRow) == G.FieldTop && G.UfoState != 0 &&
      ScreenCharAt(Slot(G.ShotRow), Slot(G.ShotCol), 0) != kSpace) {
    HitBonusShip();
  }
  PrintText(CharFromCode(kShotGlyph), true);
  // Blind erase below; nothing below a shot on the row above the ship.
  if (CursorRow() != G.ShipRow) {
    LocateCursor({}, Slot(G.ShotCol));
    PrintText(" ", false);
  }
  if (G.Hit != 0) ScoreHit(G.SwarmCol, G.Hit, G.Level, G.HitRow, G.LoopI, G.UfoState);
  LocateCursor(G.ShipRow, G.ShipCol);

  if (Slot(G.ShotRow) > G.FieldTop) {
    Slot(G.ShotRow) = static_cast<int16_t>(Slot(G.ShotRow) - 1);
  } else {
    EraseShot();  // reached the top, or spent by a hit
  }

  if (G.BonusShownAt != 0) ShowBonusText();
}

}  // namespace

void EraseShot() {
  LocateCursor(AbsInteger(Slot(G.ShotRow)), Slot(G.ShotCol));
  PrintText(" ", false);
  Slot(G.ShotRow) = 0;
  Slot(G.ShotCol) = 0;
  Slot(G.ShotDue) = 0;
  LocateCursor(G.ShipRow, G.ShipCol);
}

void MoveShots() {
  for (G.LoopI = 1; G.LoopI <= 5; G.LoopI++) {
    const int16_t row = Slot(G.ShotRow);
    if (row == -1) {
      // Fired this pass: placed now, first move on the next pass.
      Slot(G.ShotRow) = static_cast<int16_t>(G.ShipRow - 1);
      Slot(G.ShotCol) = G.ShipCol;
    } else if (row > 0 && (Slot(G.ShotDue) == -1 || row == G.ShipRow - 1)) {
      MoveShot();
    }
  }
}

void RunShotTimer() {
  // A move later in the pass than FrameTime (or one before midnight) reads
  // as later than the pass itself; only this timer corrects the wrap.
  if (G.LastShotTime > G.FrameTime) G.LastShotTime = G.LastShotTime - 86400.0f;
  if (G.FrameTime - G.LastShotTime >= 0.06f) {
    for (G.LoopI = 1; G.LoopI <= 5; G.LoopI++) {
      if (Slot(G.ShotRow) != 0) Slot(G.ShotDue) = -1;
    }
  }
}
