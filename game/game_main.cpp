// The game from top to bottom: start-up, intro, opening message, the level
// cycle around the frame loop, the end of a game, the closing prompt and the
// restart. It never returns.
#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "game/screen_layout.h"

namespace {

void PlayIntro() {
  if (G.FirstRun) {
    SetScreen(0, 1, 1);
    DrawEditorScreenBlue();
    // The black screen is drawn out of sight while blank page 0 shows.
    SetScreen(0, 2, 0);
    DrawEditorScreenDark();
    PlayStorm();
    DrawPumpkinScene();
    DrawEditorScreenDark();
  } else {
    // The previous game's closing screen stays in view meanwhile.
    SetScreen(0, 2, 0);
    DrawEditorScreenDark();
    PlayStorm();
  }
}

void PlayLevels() {
  for (;;) {
    SetUpLevel();
    RunFrameLoop();
    if (G.Level == G.LevelCount || G.Level < 0) return;
    G.NewLevel = -1;
  }
}

void EndGame() {
  PlayEndSequence();
  EnterHighScore();
  DrawEditorScreenDark();
  // After a loss the typer reads on from where the opening message ended,
  // which is the game-over text.
  if (G.Level == G.LevelCount) G.DataReadOffset = WinText;
  TypeMessage();
}

}  // namespace

void StartGame() {
  G.WindowTitle = "Krelldrop / Gloamtide Edition";
  SetWindowCaption(G.WindowTitle);
  Reseed(SecondsOfDay());
  SetScreen(0, 0, 0);
  G.Score = "000000";

  G.SwarmRows = 6;
  G.MaxBombs = 3;
  G.FieldLeft = 2;
  G.FieldRight = 79;
  G.FieldTop = 3;
  G.SwarmStartCol = 6;
  G.LevelCount = 3;
  G.FieldWidth = static_cast<int16_t>(G.FieldRight - G.FieldLeft + 1);
  G.BackColor = kBlack;

  G.SwarmRow.Create(G.SwarmRows);

  G.AlienA = "^^" + CharFromCode(79) + "^^  ";
  G.AlienB = "--" + CharFromCode(79) + "--  ";
  G.RowPatternA.clear();
  G.RowPatternB.clear();
  for (int k = 0; k < 10; k++) {
    G.RowPatternA += (k % 2 == 0) ? G.AlienA : G.AlienB;
    G.RowPatternB += (k % 2 == 0) ? G.AlienB : G.AlienA;
  }
}

void SetUpLevel() {
  // Later levels start from the empty framed field saved on page 3.
  if (G.NewLevel == -1) CopyPage(3, 0);
  G.ShipGlyph = CharFromCode(218) + CharFromCode(127) + CharFromCode(191);
  G.ShipColor = kBrown;

  G.ShotRow.Recreate(5);
  G.ShotCol.Recreate(5);
  G.ShotDue.Recreate(5);
  G.RowCol.Recreate(G.SwarmRows);
  G.BombCode.Recreate(G.MaxBombs);
  G.BombRow.Recreate(G.MaxBombs);
  G.BombCol.Recreate(G.MaxBombs);
  G.RowAlive.Recreate(G.SwarmRows);
  G.RowsLeft = G.SwarmRows;

  G.SwarmDelay = 0.65f;
  G.LevelNumber = static_cast<int16_t>(G.LevelNumber + 1);
  G.SwarmDelay = static_cast<float>(static_cast<double>(G.SwarmDelay) - G.LevelNumber / 15.0);
  G.NewLevel = -1;

  SetColors(kBrown, G.BackColor);
  G.SwarmCol = G.SwarmStartCol;
  LocateCursor(2, G.SwarmCol);
  for (G.LoopI = 1; G.LoopI <= G.SwarmRows; G.LoopI++) {
    PrintText("", true);
    LocateCursor({}, G.SwarmCol);
    if (G.LoopI == G.SwarmRows) {
      G.LowestAlienRow = static_cast<int16_t>(CursorRow());
      G.SwarmBase = G.LowestAlienRow;
    }
    G.SwarmRow[G.LoopI] = (G.LoopI % 2 == 0) ? G.RowPatternA : G.RowPatternB;
    PrintText(G.SwarmRow[G.LoopI], true);
  }

  // The label blinks from every level start on; the digits stay steady.
  SetColors(kBlack + kBlink, kCyan);
  LocateCursor(kScoreRow, kScoreLabelCol);
  PrintText("Score ", false);
  SetColors(kBlack, kCyan);
  PrintText(G.Score, false);

  SetColors(kBrown, G.BackColor);
  LocateCursor(24, 40);
  G.ShipRow = static_cast<int16_t>(CursorRow());
  G.ShipCol = static_cast<int16_t>(CursorColumn() + 1);
  PrintText(G.ShipGlyph, false);
  // The cursor rests on the ship's centre during play.
  LocateCursor({}, CursorColumn() - 2);
  WaitSeconds(1);
}

void ClosingPrompt() {
  SetSegment(0);
  for (;;) {
    LimitFrameRate(30);
    // One queued key per pass, so an Esc typed in play quits in its turn.
    G.WaitKey = NextKey();
    if (StringsEqual(G.WaitKey, CharFromCode(27))) EndProgram();
    if (ActionKeyDown()) break;
  }
  SetSegment();
}

void GameMain() {
  CenterWindow();
  G.FirstRun = -1;
  for (;;) {
    StartGame();
    PlayIntro();
    G.DataReadOffset = G.FirstRun ? StoryText : LoadingText;
    TypeMessage();
    PlayLevels();
    EndGame();
    ClosingPrompt();
    // A replay is a full restart; FirstRun is 0 from here on.
    ResetRuntime();
    ClearVariables();
    ClearGameVariables();
  }
}
