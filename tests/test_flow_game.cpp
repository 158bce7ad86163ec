// The closing prompt, and whole games from launch through a restart to Esc.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/inspector.h"
#include "tests/test_flow_fixture.h"

namespace {

using namespace flow_test;
using con::ModKey;

const Str kEsc = "\x1B";

TEST(ClosingPrompt, QueuedEscQuitsAfterTheKeysBeforeItOnePerPass) {
  con::HeadlessSession s;
  for (const Str& k : {Str("a"), Str("b"), kEsc, Str("c")}) s.Type(k, 0);
  double start = 0;
  const bool ended = s.Run([&] {
    start = s.Now();
    ClosingPrompt();
  });
  EXPECT_TRUE(ended);
  // Passes at 0, 1/30 and 2/30 s: the Esc is the third key read.
  EXPECT_NEAR(s.Now() - start, 2.0 / 30, 0.003);
  EXPECT_EQ(G.WaitKey, kEsc);
}

struct Held {
  const char* name;
  std::vector<ModKey> keys;
  bool restarts;
};

class PromptKeys : public ::testing::TestWithParam<Held> {};

// The single key found held at the first pass wins over a queued Esc behind
// the key that pass reads.
TEST_P(PromptKeys, HeldSingleKeyLeavesThePrompt) {
  const Held& h = GetParam();
  con::HeadlessSession s;
  for (ModKey k : h.keys) s.Press(k, 0);
  s.Type("x", 0);
  s.Type(kEsc, 0);
  double took = -1;
  const bool ended = s.Run([&] {
    const double start = s.Now();
    ClosingPrompt();
    took = s.Now() - start;
  });
  EXPECT_EQ(ended, !h.restarts);
  if (h.restarts) {
    EXPECT_LT(took, 0.01);
    EXPECT_EQ(G.WaitKey, "x");
    EXPECT_EQ(inspect::Segment(), -1);  // the default segment again
    EXPECT_EQ(inspect::QueuedKeys(), 1u);
  } else {
    EXPECT_EQ(G.WaitKey, kEsc);
  }
}

const Held kHeld[] = {
    {"Alt", {ModKey::AltLeft}, true},
    {"RightAlt", {ModKey::AltRight}, true},
    {"ShiftsAndCtrl", {ModKey::ShiftLeft, ModKey::ShiftRight, ModKey::CtrlLeft}, true},
    {"CtrlAlt", {ModKey::CtrlLeft, ModKey::AltLeft}, false},
    {"OneShiftAndCtrl", {ModKey::ShiftLeft, ModKey::CtrlLeft}, false},
};
std::string HeldName(const ::testing::TestParamInfo<Held>& h) { return h.param.name; }
INSTANTIATE_TEST_SUITE_P(Keys, PromptKeys, ::testing::ValuesIn(kHeld), HeldName);

const std::string kStoryLine = "The Great Pumpkin has fired an EM pulse at your computer.";
const std::string kGameOver = "Game Over. Press Alt to play again...";

// What the screen showed at the moments that matter, seen from the clock.
struct Watch {
  int games = 0;            // opening messages seen
  bool storySeen[2] = {};   // per game
  bool loadingSeen[2] = {};
  int gameOvers = 0;
  bool restartClean = false;
  int firstRun = 99;
  Str score;
  size_t queuedAtRestart = 99;
  // Pages when the storm first shows page 1 at launch.
  int stormPage1 = -1, stormPage2 = -1, stormPage0 = -1;
  // What attribute 2 (the "BONUS " text) shows in play, per game.
  std::optional<con::Rgb> bonusColor[2];
};

TEST(GameMain, LaunchLossRestartLossThenQueuedEsc) {
  con::HeadlessSession s;
  Watch w;
  bool pressed = false, escTyped = false, typedInPlay = false;
  s.OnAdvance([&](double now) {
    const Str row3 = inspect::RowText(0, 3).substr(2, 60);
    const bool story = row3.compare(0, kStoryLine.size(), kStoryLine) == 0;
    const bool loading = row3.compare(0, 11, "Loading... ") == 0 && inspect::Attr(0, 3, 3) == kBrown;
    const bool over = row3.compare(0, kGameOver.size(), kGameOver) == 0;
    if (w.games == 0 && story) w.storySeen[0] = true;
    if (w.stormPage1 < 0 && inspect::VisiblePage() == 1) {
      w.stormPage1 = inspect::Attr(1, 3, 2);
      w.stormPage2 = inspect::Attr(2, 3, 2);
      w.stormPage0 = inspect::Attr(0, 3, 2) | inspect::Char(0, 3, 2) << 8;
    }
    if (w.games >= 1 && w.gameOvers == 1 && loading && !w.loadingSeen[1]) {
      // The second game's opening message: the restart is behind us.
      w.loadingSeen[1] = true;
      w.firstRun = G.FirstRun;
      w.score = G.Score;
      w.restartClean = G.Level == 0 && G.KillCount == 0 && G.Score == "000000";
      w.queuedAtRestart = inspect::QueuedKeys();
    }
    if (w.loadingSeen[1] && story) w.storySeen[1] = true;
    if (w.games == 0 && G.LevelNumber == 1) w.games = 1;
    if (w.gameOvers == 0 && over) {
      w.gameOvers = 1;
    }
    // In the first game's play: the prompt's first pass reads "x" and finds
    // the single key held; the Esc behind it must not outlive the restart.
    if (w.games == 1 && w.gameOvers == 0 && !typedInPlay) {
      s.Type("x", now);
      s.Type(kEsc, now);
      typedInPlay = true;
    }
    // Hold the single key through the start of the first closing prompt.
    if (w.gameOvers == 1 && !pressed) {
      pressed = true;
      s.Press(ModKey::AltLeft, now);
      s.Release(ModKey::AltLeft, now + 10);
    }
    // Keys typed during the second game's play: Esc quits in its turn.
    if (w.loadingSeen[1] && G.LevelNumber == 1 && !escTyped) {
      escTyped = true;
      s.Type("p", now);
      s.Type(kEsc, now);
      s.Type("q", now);
    }
    if (w.loadingSeen[1] && w.gameOvers == 1 && over && G.LevelNumber >= 1) w.gameOvers = 2;
    const int game = w.loadingSeen[1] ? 1 : 0;
    if (G.LevelNumber == 1 && !G.BombCode.Empty() && w.gameOvers == game && !w.bonusColor[game])
      w.bonusColor[game] = inspect::Page(0).palette[2];
  });
  const bool ended = s.Run(GameMain);
  s.OnAdvance([](double) {});

  EXPECT_TRUE(ended);
  EXPECT_EQ(s.CenterCalls(), 1);
  ASSERT_EQ(s.Captions().size(), 2u);
  EXPECT_EQ(s.Captions()[1], "Krelldrop / Gloamtide Edition");
  // At launch the blue screen stands on page 1 and the black one on page 2
  // before the storm; page 0 is still blank.
  EXPECT_EQ(w.stormPage1, 0x1F);
  EXPECT_EQ(w.stormPage2, 0x0F);
  EXPECT_EQ(w.stormPage0, 0x07 | ' ' << 8);
  EXPECT_TRUE(w.storySeen[0]);
  EXPECT_TRUE(w.loadingSeen[1]);
  EXPECT_FALSE(w.storySeen[1]);
  EXPECT_EQ(w.firstRun, 0);
  EXPECT_TRUE(w.restartClean);
  EXPECT_EQ(w.queuedAtRestart, 0u);  // the Esc typed in the first game is gone
  EXPECT_EQ(w.gameOvers, 2);
  // Light cyan from the black editor screen drawn on page 0 at launch; green,
  // page 0's default, after the replay, whose editor screen is drawn on
  // page 2 and copied over cell by cell.
  EXPECT_EQ(w.bonusColor[0], (con::Rgb{85, 255, 255}));
  EXPECT_EQ(w.bonusColor[1], (con::Rgb{0, 170, 0}));
  EXPECT_EQ(G.WaitKey, kEsc);
  // The game-over text typed after the second loss, unframed.
  EXPECT_EQ(inspect::RowText(0, 3).substr(2, kGameOver.size()), kGameOver);
  EXPECT_EQ(inspect::Char(0, 21, 2), 27);
  EXPECT_EQ(inspect::RowText(0, 25).substr(67, 6), "Score ");
}

}  // namespace
