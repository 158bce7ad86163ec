// What a rising shot has struck, and what follows. Aliens are tested against
// the swarm's row strings (character k of a row at column SwarmCol + k),
// bombs against the bomb slots.
//
// A shot can strike an alien and a bomb in the same move (an alien that has
// just dropped a bomb right under the shot). Both then count: the alien is
// scored and its row redrawn or retired, and the bomb destroyed, so a row
// emptied that way still ends the level.
#include <algorithm>

#include "game/colors.h"
#include "game/game_state.h"
#include "game/glyphs.h"
#include "game/routines.h"
#include "game/screen_layout.h"

namespace {

Str RowText(int16_t row) { return TrimLeft(TrimRight(G.SwarmRow[row])); }

// The points of levels 1 to 3 (Level 0 to 2); none once the game is won.
double LevelPoints(int16_t level, double first, double second, double third) {
  switch (level + 1) {
    case 1: return first;
    case 2: return second;
    case 3: return third;
    default: return 0;
  }
}

// Kill, points, the bonus-ship request, and the struck row blanked and then
// redrawn without the alien, or retired when it is empty.
void ScoreAlien(int16_t& SwarmCol, int16_t& Level, int16_t& HitRow, int16_t& slot,
                int16_t& UfoState) {
  G.KillCount = static_cast<int16_t>(G.KillCount + 1);
  AddPoints(G.Score, LevelPoints(Level, 150, 250, 350));
  // The 5th, 25th, 45th ... kill, unless a bonus ship is already on its way.
  if ((G.KillCount + 15) % 20 == 0 && UfoState == 0) UfoState = -1;

  const int16_t line = G.ShotRow[slot];
  LocateCursor(line, G.FieldLeft);
  PrintText(MakeSpaces(G.FieldWidth), false);
  // One past the field until the next swarm step: shots pass through.
  G.RowCol[HitRow] = static_cast<int16_t>(CursorColumn());

  if (TrimRight(G.SwarmRow[HitRow]).empty()) {
    G.RowsLeft = static_cast<int16_t>(G.RowsLeft - 1);
    // A bomb that hit the ship earlier in the pass (Level -1) stands: the
    // last kill must not turn the loss into a level or a win.
    if (G.RowsLeft == 0 && Level >= 0) Level = static_cast<int16_t>(Level + 1);
    if (line == G.LowestAlienRow) G.LowestAlienRow = static_cast<int16_t>(G.LowestAlienRow - 2);
  } else {
    LocateCursor(line, static_cast<int>(SwarmCol + FindSubstring(G.SwarmRow[HitRow], "O") - 2));
    PrintText(RowText(HitRow), false);
  }
}

// The bomb erased and freed; with the thunder clips, the field flashes red
// and white and the bomb scores.
void ScoreBomb(int16_t bomb, int16_t& Level) {
  LocateCursor(G.BombRow[bomb], G.BombCol[bomb]);
  PrintText(" ", false);
  G.BombRow[bomb] = 0;
  G.BombCode[bomb] = 0;

  if (G.SoundOn == 0) {
    PlayTone(1000, 0.5);
    return;
  }
  float flashToggle = 0;
  SetAttributeColor(0, kEgaBrightRed);
  StartSound(G.Thunder1);
  WaitSeconds(0.05);
  StartSound(G.Thunder7);
  const float flashTime = SecondsOfDay();
  for (;;) {
    if (AbsSingle(flashTime - SecondsOfDay()) > 0.1f) {
      SetAttributeColor(0, kEgaBlack);
      break;
    }
    flashToggle = flashToggle == 0 ? -1.0f : 0.0f;  // the first flicker shows black
    SetAttributeColor(0, flashToggle == 0 ? kEgaWhite : kEgaBlack);
    WaitSeconds(0.05);
  }
  const auto bombPoints = static_cast<float>(LevelPoints(Level, 500, 1500, 2500));
  AddPoints(G.Score, bombPoints);
}

}  // namespace

void TestShotHit(int16_t& Hit, int16_t& SwarmCol, int16_t& HitRow, int16_t& slot) {
  Hit = 0;
  G.HitAlien = 0;
  const int16_t shotRow = G.ShotRow[slot];
  const int16_t shotCol = G.ShotCol[slot];

  // Alien rows stand on every other line from SwarmBase up.
  if ((G.SwarmBase - shotRow) % 2 == 0) {
    HitRow = static_cast<int16_t>(G.SwarmRows - (G.SwarmBase - shotRow) / 2);
    if (shotRow <= G.LowestAlienRow && HitRow >= 1 && HitRow <= G.SwarmRows) {
      Str& row = G.SwarmRow[HitRow].ref();
      const auto length = static_cast<int64_t>(TrimRight(row).size());
      const int64_t t = shotCol - SwarmCol;
      if (length > 0 && shotCol >= G.RowCol[HitRow] && t <= length && t >= 1 &&
          static_cast<unsigned char>(row[static_cast<size_t>(t - 1)]) > kSpace) {
        PlayTone(1100, 0.2);
        PlayTone(334, 0.1);
        PlayTone(590, 0.4);
        Hit = static_cast<int16_t>(t + 1);
        // The struck alien's own "O": the search starts past the "O" of the
        // alien to its left.
        const int64_t o = FindSubstring(row, "O", std::max<int64_t>(t - 5, 1) + 1);
        OverwritePart(row, o - 2, 7, MakeSpaces(7));
        OverwritePart(G.RowAlive[HitRow].ref(), (o - 1) / 7 + 1, 1, "0");
      }
    }
  }

  for (int16_t b = 1; b <= G.MaxBombs; b++) {
    if (G.BombCode[b] != 0 && G.BombRow[b] >= shotRow && G.BombCol[b] == shotCol) {
      G.HitAlien = Hit;
      Hit = static_cast<int16_t>(-b);
      return;
    }
  }
}

void ScoreHit(int16_t& SwarmCol, int16_t& Hit, int16_t& Level, int16_t& HitRow, int16_t& slot,
              int16_t& UfoState) {
  if (Hit > 0 || G.HitAlien > 0) ScoreAlien(SwarmCol, Level, HitRow, slot, UfoState);
  if (Hit < 0) ScoreBomb(static_cast<int16_t>(-Hit), Level);
  G.HitAlien = 0;

  Hit = 0;
  G.ShotRow[slot] = static_cast<int16_t>(-G.ShotRow[slot]);  // spent

  SetColors(kBlack, kCyan);
  const int row = CursorRow();
  const int column = CursorColumn();
  LocateCursor(kScoreRow, kScoreDigitsCol);
  PrintText(G.Score, false);
  LocateCursor(row, column);
  SetColors(kBrown, G.BackColor);
}
