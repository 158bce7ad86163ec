// The three ways a game ends: the ship is bombed, the swarm lands, or the
// third level is cleared. Each is a fixed run of sounds, drawing and waits.
#include <cstddef>

#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"

namespace {

void BlankShipRows() {
  LocateCursor(G.ShipRow - 1, G.FieldLeft);
  PrintText(MakeSpaces(G.FieldWidth), false);
  LocateCursor(G.ShipRow, G.FieldLeft);
  PrintText(MakeSpaces(G.FieldWidth), false);
}

void ShipDestroyed() {
  PlayTone(800, 0.3);
  PlayTone(250, 1);
  for (G.LoopI = 1; G.LoopI <= 5; G.LoopI++) {
    SetColors(kYellow, kRed);
    LocateCursor(G.ShipRow, G.ShipCol - 1);
    PrintText(G.ShipGlyph, false);
    WaitSeconds(0.1);
    SetColors(kDarkGray, G.BackColor);
    LocateCursor(G.ShipRow, G.ShipCol - 1);
    PrintText(G.ShipGlyph, false);
    WaitSeconds(0.1);
  }
  SetColors(kBrown, G.BackColor);
  BlankShipRows();
  WaitSeconds(0.5);
  // Grey the field by reprinting what each cell shows.
  SetColors(kDarkGray, kBlack);
  for (G.LoopI = 1; G.LoopI <= 20; G.LoopI++) {
    LocateCursor(G.LoopI + 2, G.FieldLeft);
    for (G.LoopK = 1; G.LoopK <= static_cast<float>(ImageWidth() - 2); G.LoopK++) {
      PrintText(CharFromCode(ScreenCharAt(CursorRow(), CursorColumn(), 0)), false);
    }
  }
  SetColors(kBrown, kBlack);
  WaitSeconds(2);
}

void SwarmLanded() {
  PlayTone(1000, 0.3);
  PlayTone(2400, 0.6);
  PlayTone(700, 2);
  SetColors(kLightGray, kBlack);
  for (G.LoopI = 0; G.LoopI <= 21; G.LoopI++) {
    LocateCursor(G.FieldTop + G.LoopI, G.FieldLeft);
    PrintText(MakeSpaces(G.FieldWidth), false);
  }
  SetColors(kBrown, G.BackColor);
  BlankShipRows();
  // The surviving rows, lowest first, stacked up from the ship's row; each
  // keeps the column at which the swarm last drew it.
  SetColors(kDarkGray, G.BackColor);
  for (G.LoopI = G.SwarmRows; G.LoopI >= 1; G.LoopI--) {
    const Str& row = G.SwarmRow[G.LoopI];
    const int64_t firstAlien = FindSubstring(row, "O");
    if (firstAlien == 0) continue;
    LocateCursor({}, static_cast<int>(G.SwarmCol + firstAlien - 2));
    PrintText(TrimLeft(TrimRight(row)), false);
    LocateCursor(CursorRow() - 2);
  }
  WaitSeconds(2.5);
}

struct TuneItem {
  const char* length;
  const char* note;
};

template <std::size_t N>
void PlayTune(const TuneItem (&items)[N]) {
  for (const TuneItem& item : items) {
    G.NoteLen = item.length;
    G.Note = item.note;
    PlayMusic("L" + G.NoteLen + G.Note);
  }
}

// Synthesised notes only, so it takes the same time with or without clips.
void GameWon() {
  static const TuneItem opening[] = {{"4", "n29"}, {"4", "n24"}, {"4", "n33"}, {"4", "n29"}};
  static const TuneItem closing[] = {
      {"7", "n24"}, {"7", "n28"}, {"7", "n28"}, {"6", "n31"}, {"8", "n28"}};
  PlayTune(opening);
  WaitSeconds(0.75);
  PlayTune(closing);
  WaitSeconds(1);
}

}  // namespace

void PlayEndSequence() {
  if (G.Level == -1) {
    ShipDestroyed();
  } else if (G.Level == -2) {
    SwarmLanded();
  } else {
    GameWon();
  }
}
