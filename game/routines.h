// The game's routines, across the three subsystems.
#pragma once

#include <cstdint>

#include "platform/console.h"

// Subsystem 1: game flow and play field.
void GameMain();
void RunFrameLoop();  // the frame loop stage of GameMain
// Parts of the frame loop, each on the shot slot in LoopI where it has one.
void RedrawShip();    // the ship in ShipColor; the cursor back on its centre
void MoveShots();     // places requested shots and moves the due ones
void RunShotTimer();  // makes every active shot due once two ticks have passed
void EraseShot();     // erases the shot of slot LoopI and frees the slot
void TypeMessage();
// The built-in texts and the read positions where the messages begin.
extern const Str MessageData;
constexpr int64_t StoryText = 0;
constexpr int64_t LoadingText = 104;
constexpr int64_t WinText = 170;
// Stages of GameMain, callable on their own.
void StartGame();    // the restart point: caption, seed, screen, constants, rows
void SetUpLevel();   // one level set-up, up to its 1 s wait
void PlayEndSequence();  // bomb hit (Level -1), landing (-2) or win
void ClosingPrompt();    // returns when the single key is down; Esc ends the program
// -1 when the single key is down (KeyFlags low bits exactly 8 or 7), else 0.
int16_t ActionKeyDown();
// A clock reading for a time that 0 marks as unset (FireTime, BonusShownAt,
// LastShotTime).
float MarkTime();
// Adds points to a ScoreText by the score rule.
void AddPoints(Str& score, double points);
void StepSwarm(int16_t& SwarmCol, int16_t& SwarmStartCol, int16_t& Level);
void StepSwarmDown(int16_t& SwarmCol, int16_t& SwarmStartCol, int16_t& SwarmOffset, int16_t& Level);
void LaunchBomb(int16_t& SwarmCol);
void MoveBombs(int16_t& Level);
void MoveUfo(int16_t& UfoState);
void TestShotHit(int16_t& Hit, int16_t& SwarmCol, int16_t& HitRow, int16_t& slot);
void ScoreHit(int16_t& SwarmCol, int16_t& Hit, int16_t& Level, int16_t& HitRow, int16_t& slot,
              int16_t& UfoState);

// Subsystem 2: intro screens and storm.
void DrawEditorScreenBlue();
void DrawEditorScreenDark();
void PlayStorm();
void DrawPumpkinScene();

// Subsystem 3: high-score table.
void EnterHighScore();
