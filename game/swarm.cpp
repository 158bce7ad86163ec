// The swarm's march: one column sideways per step, one line down and a turn
// at each field edge. A step is drawn on page 1 while page 0 stays in view
// and then copied whole to page 0, so the swarm never shows half drawn.
//
// Character k of a row string stands at screen column SwarmCol + k, and row
// i on screen row SwarmBase - 2 x (SwarmRows - i).
#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"

namespace {

bool RowIsEmpty(int16_t i) { return TrimRight(G.SwarmRow[i]).empty(); }

Str RowText(int16_t i) { return TrimLeft(TrimRight(G.SwarmRow[i])); }

// Column of the row's first glyph: two before its first "O".
int16_t FirstGlyphColumn(int16_t swarmCol, int16_t i) {
  return static_cast<int16_t>(swarmCol + FindSubstring(G.SwarmRow[i], "O") - 2);
}

int16_t ScreenRowOf(int16_t i) { return static_cast<int16_t>(G.SwarmBase - 2 * (G.SwarmRows - i)); }

// Every "^" becomes "-" and every "-" "^": the other frame of the animation.
void FlipFrame(int16_t i) {
  for (char& c : G.SwarmRow[i].ref()) {
    if (c == '^') {
      c = '-';
    } else if (c == '-') {
      c = '^';
    }
  }
}

}  // namespace

void StepSwarm(int16_t& SwarmCol, int16_t& SwarmStartCol, int16_t& Level) {
  PlayTone(800, 0.1);
  PlayTone(200, 0.33);
  if (G.NewLevel == -1) {
    // Each level's march starts afresh, moving left.
    G.NewLevel = 0;
    G.SwarmOffset = 0;
    G.SwarmEdge = 0;
    G.SwarmMovingRight = 0;
  }
  G.SavedRow = static_cast<int16_t>(CursorRow());
  G.SavedCol = static_cast<int16_t>(CursorColumn());
  CopyPage(0, 1);
  SetScreen(0, 1, 0);
  LocateCursor(G.SavedRow, G.SavedCol, 0, 7, 0);

  G.SwarmOffset = static_cast<int16_t>(G.SwarmOffset + (G.SwarmMovingRight != 0 ? 1 : -1));
  SetColors(kBrown, G.BackColor);
  for (int16_t i = G.SwarmRows; i >= 1; i--) {
    if (RowIsEmpty(i)) continue;
    FlipFrame(i);
    SwarmCol = static_cast<int16_t>(SwarmStartCol + G.SwarmOffset);
    LocateCursor(ScreenRowOf(i), FirstGlyphColumn(SwarmCol, i));
    if (CursorColumn() == G.FieldLeft) G.SwarmEdge = 1;
    G.RowCol[i] = static_cast<int16_t>(CursorColumn());
    // The space blanks the cell the row's end has just left.
    if (G.SwarmMovingRight != 0) {
      LocateCursor({}, CursorColumn() - 1);
      PrintText(" " + RowText(i), true);
    } else {
      PrintText(RowText(i) + " ", true);
    }
    if (SwarmCol + static_cast<int>(TrimRight(G.SwarmRow[i]).size()) == G.FieldWidth) {
      G.SwarmEdge = -1;
    }
  }

  if (G.SwarmEdge == 1) {
    G.SwarmMovingRight = 1;
    StepSwarmDown(SwarmCol, SwarmStartCol, G.SwarmOffset, Level);
  }
  if (G.SwarmEdge == -1) {
    G.SwarmMovingRight = 0;
    StepSwarmDown(SwarmCol, SwarmStartCol, G.SwarmOffset, Level);
  }
  // Only a step that meets no edge may launch a bomb.
  if (G.SwarmEdge != 0) {
    G.SwarmEdge = 0;
  } else {
    LaunchBomb(SwarmCol);
  }

  CopyPage(1, 0);
  SetScreen(0, 0, 0);
  LocateCursor(G.SavedRow, G.SavedCol, 1, 7, 0);
}

void StepSwarmDown(int16_t& SwarmCol, int16_t& SwarmStartCol, int16_t& SwarmOffset, int16_t& Level) {
  SetColors(kBrown, G.BackColor);
  G.LowestAlienRow = static_cast<int16_t>(G.LowestAlienRow + 1);
  G.SwarmBase = static_cast<int16_t>(G.SwarmBase + 1);
  for (int16_t i = 1; i <= G.SwarmRows; i++) {
    if (RowIsEmpty(i)) continue;
    SwarmCol = static_cast<int16_t>(SwarmStartCol + SwarmOffset);
    // Blank the line the row stood on; the line end lands on its new line.
    LocateCursor(ScreenRowOf(i) - 1, G.FieldLeft);
    PrintText(MakeSpaces(G.FieldWidth), true);
    LocateCursor({}, FirstGlyphColumn(SwarmCol, i));
    G.RowCol[i] = static_cast<int16_t>(CursorColumn());
    PrintText(RowText(i), true);
  }
  LocateCursor(G.SavedRow, G.SavedCol);
  G.SwarmDelay = static_cast<float>(static_cast<double>(G.SwarmDelay) - 0.025);
  if (G.LowestAlienRow == 22) Level = -2;
}
