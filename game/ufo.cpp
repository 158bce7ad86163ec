// The bonus ship: five cells flying back and forth along the top field row,
// one column per clock tick, from its launch until a shot brings it down.
#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"

namespace {

// One column on, turning with its last cell on column 79 or its first on
// column 2, and the cell it left blanked.
void StepUfo() {
  const auto length = static_cast<int>(G.UfoGlyph.size());
  if (G.UfoCol + length == G.FieldLeft + G.FieldWidth) {
    G.UfoDir = -1;
  } else if (G.UfoCol == G.FieldLeft) {
    G.UfoDir = 1;
  }
  G.UfoCol = static_cast<int16_t>(G.UfoCol + G.UfoDir);

  LocateCursor(G.FieldTop, G.UfoCol);
  // Yellow domes on the hull, the rest light grey, all on brown.
  static constexpr int16_t kForeground[] = {kLightGray, kYellow, kLightGray, kYellow, kLightGray};
  for (int k = 0; k < length; k++) {
    SetColors(kForeground[k % 5], kBrown);
    PrintText(MiddlePart(G.UfoGlyph, k + 1, 1), false);
  }
  SetColors(kLightGray, G.BackColor);
  if (G.UfoDir == 1) {
    if (G.UfoCol > 1) {
      LocateCursor({}, CursorColumn() - (length + 1));
      PrintText(" ", false);
    }
  } else {
    PrintText(" ", false);
  }
}

}  // namespace

void MoveUfo(int16_t& UfoState) {
  const int row = CursorRow();
  const int column = CursorColumn();
  SetColors(kBrown, G.BackColor);
  if (UfoState == -1) {
    UfoState = 1;
    G.UfoCol = G.FieldLeft;
    G.UfoGlyph = "(" + CharFromCode(127) + CharFromCode(179) + CharFromCode(127) + ")";
    G.UfoDir = 1;
  }
  if (AbsSingle(SecondsOfDay() - G.UfoMoveTime) > 0.05f) {
    StepUfo();
    G.UfoMoveTime = SecondsOfDay();
  }
  LocateCursor(row, column);
}
