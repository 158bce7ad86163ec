// The frame loop as a whole: its passes before the first shot of a game
// has moved, the swarm's pace per level, every timer across midnight, and
// what a level change keeps.
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;

// Until a shot has moved, passes repeat on the FrameTime of the loop's
// start and skip the end tests. So the first press of a game late in the
// loop finds the reload long due: three shots on its tick, then one per
// reload.
TEST_F(Play, FirstShotOfAGameLateInTheLoopFiresABurst) {
  StartQuietLevel();
  std::vector<int64_t> fires;
  int16_t lastColor = G.ShipColor;
  int16_t clearAtPress = 99;
  const int64_t start = Tick();
  Loop([&] {
    const int64_t t = Tick() - start;
    if (t == 20 && clearAtPress == 99) {
      clearAtPress = G.BombsClear;
      Hold();
    }
    if (G.ShipColor != lastColor) {
      lastColor = G.ShipColor;
      if (lastColor == 12) fires.push_back(t);
    }
    return t >= 50;
  });
  EXPECT_EQ(fires, (std::vector<int64_t>{20, 20, 20, 31, 42}));
  EXPECT_EQ(clearAtPress, 0);  // no end test before the first shot moved
  EXPECT_EQ(G.BombsClear, 1);
}

// The swarm's delay, 0.65 s less a fifteenth per level number, counted in
// whole ticks by the loop itself (the steps before the first turn).
TEST_F(Play, SwarmStepsEvery11And10And9TicksOnLevels1To3) {
  for (const int16_t level : {int16_t{1}, int16_t{2}, int16_t{3}}) {
    G.LevelNumber = static_cast<int16_t>(level - 1);
    StartLevel();
    std::vector<int64_t> steps;
    float last = G.LastMoveTime;
    Loop([&] {
      if (G.LastMoveTime != last) {
        last = G.LastMoveTime;
        steps.push_back(Tick());
      }
      return steps.size() == 5;
    });
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < steps.size(); i++) gaps.push_back(steps[i] - steps[i - 1]);
    const int64_t want = 12 - level;
    EXPECT_EQ(gaps, (std::vector<int64_t>(4, want))) << "level " << level;
    ClearGameVariables();
  }
}

// Starts a minute before midnight.
class AtMidnight : public Play {
 protected:
  AtMidnight() : Play(Options()) {}
  static con::HeadlessOptions Options() {
    con::HeadlessOptions o;
    o.startSecondsOfDay = 86400 - 60;
    return o;
  }
  // The tick of the clock reading, counted from midnight (negative before).
  int64_t FromMidnight() const {
    const int64_t t = Tick() % 1572480;
    return t > 786240 ? t - 1572480 : t;
  }
};

// Every timer of the loop compares absolute differences, so the fall back
// to 0 at midnight makes each of them pass at once, and each keeps its own
// rhythm from there.
TEST_F(AtMidnight, EveryTimerPassesOnceAtMidnightAndKeepsItsRhythm) {
  StartLevel();
  s.Advance((86400 - 5.25 / 18.2) - s.TimeOfDay());
  ASSERT_EQ(FromMidnight(), -5);

  std::vector<int64_t> steps, reloads, swarm, bombs, bonusGone, shotMoves;
  float lastStep = 0, lastMove = 0, lastBomb = 0, lastShown = 0, lastShot = 0;
  int16_t lastColor = 6;
  Hold();
  Loop(
      [&] {
        const int64_t t = FromMidnight();
        if (G.LastStepTime != lastStep) steps.push_back(t);
        if (G.LastMoveTime != lastMove) swarm.push_back(t);
        if (G.LastBombTime != lastBomb) bombs.push_back(t);
        if (G.ShipColor == 6 && lastColor == 12) reloads.push_back(t);
        if (G.BonusShownAt == 0 && lastShown != 0) bonusGone.push_back(t);
        if (G.LastShotTime != lastShot) shotMoves.push_back(t);
        lastStep = G.LastStepTime;
        lastMove = G.LastMoveTime;
        lastBomb = G.LastBombTime;
        lastColor = G.ShipColor;
        lastShown = G.BonusShownAt;
        lastShot = G.LastShotTime;
        return t >= 25;
      },
      [&] {
        // Every timer renewed five ticks before midnight; the ship reloading.
        const float now = SecondsOfDay();
        G.LastStepTime = G.LastMoveTime = G.LastBombTime = G.LastShotTime = now;
        G.FireTime = G.BonusShownAt = now;
        G.BonusTextCol = 30;
        G.BonusPoints = 1500;
        G.ShipColor = 12;
        RedrawShip();
        lastStep = lastMove = lastBomb = lastShown = lastShot = now;
      });
  EXPECT_EQ(steps, (std::vector<int64_t>{-2, 0, 3, 6, 9, 12, 15, 18, 21, 24}));
  EXPECT_EQ(reloads, (std::vector<int64_t>{0, 11, 22}));
  EXPECT_EQ(swarm, (std::vector<int64_t>{0, 11, 22}));
  EXPECT_EQ(bombs, (std::vector<int64_t>{0, 6, 12, 18, 24}));
  EXPECT_EQ(bonusGone, (std::vector<int64_t>{0}));
  // The shot clock: its own midnight correction, the first move of the shot
  // fired at 0, then every two ticks, with the first moves of the shots
  // fired at 11 and 22 starting the count again.
  EXPECT_EQ(shotMoves, (std::vector<int64_t>{0, 0, 2, 4, 6, 8, 10, 11, 13, 15, 17, 19, 21, 22, 24}));
}

// The clock reads 0 for the first tick after midnight, and 0 also means "no
// bonus text": one shown then must still show and go after its 28 ticks.
TEST_F(AtMidnight, BonusTextShownInTheFirstTickAfterMidnightGoesAfter28Ticks) {
  StartQuietLevel();
  s.Advance((86400 - 0.25 / 18.2) - s.TimeOfDay());
  s.Run([] {
    ASSERT_EQ(SecondsOfDay(), 0.0f);
    G.UfoState = 1;
    LocateCursor(3, 50);
    PrintText("Z", false);
    LocateCursor(G.ShipRow, G.ShipCol);
    G.ShotRow[1] = 3;
    G.ShotCol[1] = 50;
    G.ShotDue[1] = -1;
    MoveShots();
  });
  EXPECT_EQ(G.UfoState, 0);
  EXPECT_EQ(inspect::RowText(0, 3).substr(45, 10), "BONUS 1500");
  int64_t blanked = -1;
  Loop([&] {
    if (G.BonusShownAt == 0) blanked = FromMidnight();
    return blanked >= 0 || FromMidnight() > 40;
  });
  EXPECT_EQ(blanked, 28);
  EXPECT_EQ(inspect::RowText(0, 3).substr(1, 78), std::string(78, ' '));
}

// A level ends with a bonus ship flying, the "BONUS " text up, the ship
// moving left and the shot clock running. The next level keeps all four
// (the restored field shows neither ship nor text), and a shot that meets
// the top alien row while the bonus ship is still due there pays both.
TEST_F(Play, LevelChangeKeepsBonusShipTextDirectionAndShotClock) {
  StartLevel();
  s.Run([] {
    StepSwarm(G.SwarmCol, G.SwarmStartCol, G.Level);
    for (int16_t b = 1; b <= G.MaxBombs; b++) G.BombCode[b] = 0;
    for (int16_t i = 1; i <= 5; i++) G.SwarmRow[i] = "";
    G.SwarmRow[6] = std::string(28, ' ') + "^^O^^";  // the last alien: columns 34 to 38
    G.RowsLeft = 1;
    G.SwarmDelay = 1e9f;
    G.UfoState = 1;
    G.UfoCol = 50;
    G.UfoDir = -1;
    G.BonusShownAt = G.LastShotTime = SecondsOfDay();
    G.BonusTextCol = 30;
    G.BonusPoints = 1500;
    G.ShipDir = -1;
    G.ShotRow[1] = 13;
    G.ShotCol[1] = 36;
    G.ShotDue[1] = -1;
  });
  ASSERT_TRUE(LoopFor(30));
  ASSERT_EQ(G.Level, 1);
  ASSERT_EQ(G.Score, "000150");

  const float shownAt = G.BonusShownAt, lastShot = G.LastShotTime;
  s.Run([] {
    G.NewLevel = -1;
    SetUpLevel();
  });
  EXPECT_EQ(G.UfoState, 1);
  EXPECT_EQ(G.UfoCol, 50);
  EXPECT_EQ(G.UfoDir, -1);
  EXPECT_EQ(G.BonusShownAt, shownAt);
  EXPECT_EQ(G.ShipDir, -1.0f);
  EXPECT_EQ(G.LastShotTime, lastShot);
  EXPECT_EQ(inspect::RowText(0, 3).substr(1, 78), std::string(4, ' ') + G.SwarmRow[1].str() + std::string(6, ' '));

  // The first pass steps the swarm in place (SwarmCol 5); the shot then
  // meets the "O" of the top row's second alien, in column 15.
  Hold();
  Loop([] { return G.ShotRow[1] == 0; },
       [] {
         G.ShotRow[1] = 3;
         G.ShotCol[1] = 15;
         G.ShotDue[1] = -1;
       });
  EXPECT_EQ(G.ShipCol, 42);  // the press reversed the carried direction
  EXPECT_EQ(G.UfoState, 0);
  EXPECT_EQ(G.KillCount, 2);
  EXPECT_EQ(G.RowAlive[1].str()[1], '0');
  EXPECT_EQ(G.Score, "002900");  // 150, then 2500 and 250 on the second level
  EXPECT_EQ(inspect::RowText(0, 3).substr(10, 10), "BONUS 2500");
  EXPECT_EQ(inspect::RowText(0, 25).substr(73, 6), "002900");
}

}  // namespace
