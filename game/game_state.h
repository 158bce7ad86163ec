// The shared game variables: one set for the whole run, read and written
// directly by the routines of every subsystem. A restart resets all of them
// at once (ClearGameVariables).
#pragma once

#include <cstdint>

#include "platform/arrays.h"
#include "platform/console.h"

struct GameState {
  // Constants, set at the restart point.
  int16_t SwarmRows = 0;
  int16_t MaxBombs = 0;
  int16_t FieldLeft = 0;
  int16_t FieldRight = 0;
  int16_t FieldTop = 0;
  int16_t SwarmStartCol = 0;
  int16_t LevelCount = 0;
  int16_t FieldWidth = 0;
  int16_t BackColor = 0;

  // Game-wide.
  int16_t FirstRun = 0;
  Str WindowTitle;
  Str Score;  // a ScoreText
  int16_t Level = 0;
  int16_t LevelNumber = 0;
  int64_t DataReadOffset = 0;
  Str WaitKey;

  // Swarm.
  Str AlienA, AlienB;
  Str RowPatternA, RowPatternB;
  BArray<FixedStr<68>> SwarmRow;
  BArray<FixedStr<10>> RowAlive;
  BArray<int16_t> RowCol;
  int16_t RowsLeft = 0;
  int16_t SwarmCol = 0;
  int16_t SwarmBase = 0;
  int16_t LowestAlienRow = 0;
  float SwarmDelay = 0;
  int16_t NewLevel = 0;
  int16_t SwarmOffset = 0;
  int16_t SwarmEdge = 0;
  int16_t SwarmMovingRight = 0;

  // Ship.
  Str ShipGlyph;
  int16_t ShipColor = 0;  // also its state: kBrown ready to fire, kLightRed reloading
  int16_t ShipRow = 0;
  int16_t ShipCol = 0;

  // Shot and bomb slots.
  BArray<int16_t> ShotRow, ShotCol, ShotDue;
  BArray<int16_t> BombCode, BombRow, BombCol;

  // Shared working variables.
  int16_t SavedRow = 0, SavedCol = 0;
  int16_t LoopI = 0;
  int16_t Hit = 0, HitRow = 0;
  // The alien struck by a shot whose move also struck a bomb (Hit then
  // names the bomb); 0 otherwise.
  int16_t HitAlien = 0;

  // Bonus ship.
  int16_t UfoState = 0;
  int16_t UfoCol = 0;
  int16_t UfoDir = 0;
  float UfoMoveTime = 0;
  Str UfoGlyph;

  int16_t KillCount = 0;

  // Thunder clips.
  int16_t SoundOn = 0;
  int32_t Thunder1 = 0, Thunder2 = 0, Thunder3 = 0, Thunder4 = 0;
  int32_t Thunder5 = 0, Thunder6 = 0, Thunder7 = 0, Thunder8 = 0;

  // Frame loop timers, flags and working variables.
  float FrameTime = 0;
  float LastMoveTime = 0, LastBombTime = 0, LastStepTime = 0;
  float LastShotTime = 0;
  float FireTime = 0;
  float KeyHeld = 0;
  float ShipDir = 0;
  float BonusShownAt = 0;
  float BonusPoints = 0;
  float BonusTextCol = 0;
  int16_t MainSavedRow = 0, MainSavedCol = 0;
  int16_t BombsClear = 0;

  // End sequences.
  float LoopK = 0;
  Str NoteLen, Note;

  // High-score overlay.
  float OverlayImage = 0;
  float TableFont = 0;
  float CursorBlink = 0;
};

// The one set of game variables.
extern GameState G;

// Every game variable becomes 0 or empty and every array loses its elements.
inline void ClearGameVariables() { G = GameState{}; }
