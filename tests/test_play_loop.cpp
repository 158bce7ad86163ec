// The frame loop as a whole: every timer across midnight.
#include <string>
#include <vector>

#include "tests/test_play_fixture.h"

namespace {

using namespace play_test;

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
  EXPECT_EQ(s.RowText(0, 3).substr(45, 10), "BONUS 1500");
  int64_t blanked = -1;
  Loop([&] {
    if (G.BonusShownAt == 0) blanked = FromMidnight();
    return blanked >= 0 || FromMidnight() > 40;
  });
  EXPECT_EQ(blanked, 28);
  EXPECT_EQ(s.RowText(0, 3).substr(1, 78), std::string(78, ' '));
}

}  // namespace
