// The aliens' bombs: three slots. A bomb is launched from the "O" of the
// lowest live alien of a random column and falls one row per bomb step as
// character 25; landing on anything but a space (or another bomb) on row 24
// destroys the ship.
//
// BombCode holds the launch cell packed as row x 80 + column.
#include "game/colors.h"
#include "game/game_state.h"
#include "game/glyphs.h"
#include "game/routines.h"

void LaunchBomb(int16_t& SwarmCol) {
  // Drawn on every call, launch or not.
  const auto column = static_cast<int16_t>(IntPart(RandomNumber() * 10.0f));

  int16_t slot = 1;
  while (slot <= G.MaxBombs && G.BombCode[slot] != 0) slot++;
  if (slot > G.MaxBombs) return;

  for (int16_t j = G.SwarmRows; j >= 1; j--) {
    if (TrimRight(G.SwarmRow[j]).empty()) continue;
    if (MiddlePart(G.RowAlive[j], column + 1, 1) == "0") continue;
    const auto o = static_cast<int16_t>(SwarmCol + FindSubstring(G.SwarmRow[j], "O", 7 * column + 1));
    const auto row = static_cast<int16_t>(G.SwarmBase - 2 * (G.SwarmRows - j));
    G.BombCode[slot] = static_cast<int16_t>(row * 80 + o);
    return;
  }
}

void MoveBombs(int16_t& Level) {
  G.SavedRow = static_cast<int16_t>(CursorRow());
  G.SavedCol = static_cast<int16_t>(CursorColumn());
  for (int16_t i = 1; i <= G.MaxBombs; i++) {
    if (G.BombCode[i] == 0) continue;
    if (G.BombRow[i] == 0) {
      // First move: the bomb starts on its launch cell.
      G.BombRow[i] = static_cast<int16_t>(G.BombCode[i] / 80);
      G.BombCol[i] = static_cast<int16_t>(G.BombCode[i] % 80);
    }
    const auto below = static_cast<int16_t>(G.BombRow[i] + 1);
    LocateCursor(below, G.BombCol[i]);
    SetColors(kBrown, G.BackColor);
    if (below <= 24) {
      // Read before the bomb covers it: anything there is the ship, except
      // the glyph of another bomb that has just landed in that column.
      if (below == 24) {
        const int under = ScreenCharAt(24, G.BombCol[i], 0);
        if (under != kSpace && under != kBombGlyph) Level = -1;
      }
      PrintText(CharFromCode(kBombGlyph), false);
      LocateCursor(G.BombRow[i], G.BombCol[i]);
      PrintText(" ", false);
      G.BombRow[i] = below;
    } else {
      // Past the ship's row: gone, and no later slot moves this time.
      G.BombCode[i] = 0;
      LocateCursor(G.BombRow[i], G.BombCol[i]);
      PrintText(" ", false);
      G.BombRow[i] = 0;
      LocateCursor(G.SavedRow, G.SavedCol);
      return;
    }
  }
  LocateCursor(G.SavedRow, G.SavedCol);
}
