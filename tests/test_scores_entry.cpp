// The initials entry on the virtual clock: letters, commits, clears,
// confirmation, rejection, and the row the entry goes to. Key events are
// placed 0.4 tick before a tick's centre, so the 60-per-second passes see
// them within the same tick.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "game/routines.h"
#include "test_scores_support.h"
#include "tests/support/inspector.h"

namespace {

using namespace scores_test;

constexpr double kTicks = 18.2;
double AtTick(int tick) { return (tick - 0.4) / kTicks; }
int TickOf(double seconds) { return int(std::lround(seconds * kTicks)); }

struct Key {
  int down, up;  // ticks
};

// The tick of every tone of one frequency.
std::vector<int> TicksOf(const con::HeadlessSession& s, double frequency) {
  std::vector<int> ticks;
  for (const con::ToneEvent& t : s.Tones())
    if (std::fabs(t.frequency - frequency) < 0.5) ticks.push_back(TickOf(t.start));
  return ticks;
}

// Whether a frame shows `ch` from the built-in font in orange on field grey
// in table cell (row, column).
bool CellShows(const std::vector<uint32_t>& f, int row, int column, char ch) {
  const uint8_t* glyph = &con::kFont8x16[size_t(uint8_t(ch)) * 16];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t p = Px(f, (column - 1) * 8 + x, (row - 1) * 16 + y);
      const bool on = glyph[y] & (0x80 >> x);
      if (!(on ? IsRgb(p, 255, 140, 0) : IsRgb(p, 24, 24, 24))) return false;
    }
  return true;
}

// Watches every frame shown for the letters in cells of a row: for each
// column, the letters in the order shown, each run counted once.
void WatchLetters(con::HeadlessSession& s, int row, std::map<int, std::string>& seen) {
  s.OnFrameShown([&s, row, &seen](size_t) {
    const auto& f = s.LastFrame();
    for (auto& [column, letters] : seen) {
      for (char ch = 'A'; ch <= 'Z'; ++ch) {
        if (CellShows(f, row, column, ch)) {
          if (letters.empty() || letters.back() != ch) letters += ch;
          break;
        }
      }
    }
  });
}

class InitialsEntry : public InFreshFolder {
 protected:
  // Plays a new best score (row 7) with the keys given; stops the program
  // at `endTick` when it is above 0.
  void Play(con::HeadlessSession& s, const std::vector<Key>& keys, int endTick = 0) {
    for (const Key& k : keys) {
      s.Press(con::ModKey::AltLeft, AtTick(k.down));
      s.Release(con::ModKey::AltLeft, AtTick(k.up));
    }
    if (endTick > 0) {
      const double end = AtTick(endTick);
      s.OnAdvance([end](double now) {
        if (now >= end) EndProgram();
      });
    }
    ClearGameVariables();
    G.Score = "004250";
    s.Run([] { EnterHighScore(); });
    EXPECT_TRUE(s.Errors().empty());
  }
  static con::HeadlessOptions Fine() {
    con::HeadlessOptions o;
    o.readStep = 0.001;
    return o;
  }
  static con::HeadlessOptions Coarse() {
    con::HeadlessOptions o;
    o.readStep = 0.005;  // the unpaced confirmation makes a frame a step
    return o;
  }
};

struct TimerCase {
  const char* name;
  std::vector<Key> keys;
  int endTick;
  std::vector<int> commits;  // 1500 Hz
  std::vector<int> clears;   // 300 Hz
  std::vector<int> clicks;   // 1000 Hz
};

class EntryTimers : public InitialsEntry, public ::testing::WithParamInterface<TimerCase> {};
void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

TEST_P(EntryTimers, FireOnTheirTick) {
  const TimerCase& c = GetParam();
  con::HeadlessSession s(Fine());
  Play(s, c.keys, c.endTick);
  EXPECT_EQ(TicksOf(s, 1500), c.commits);
  EXPECT_EQ(TicksOf(s, 300), c.clears);
  EXPECT_EQ(TicksOf(s, 1000), c.clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryTimers,
    ::testing::Values(
        // 1.5 s after the release is first exceeded 28 ticks on.
        TimerCase{"CommitAfter28TicksUp", {{10, 12}}, 80, {40}, {}, {10}},
        // A press on tick 27 steps the letter on instead.
        TimerCase{"PressBeforeCommitStepsOn", {{10, 12}, {39, 41}}, 80, {69}, {}, {10, 39}},
        // Held more than 2 s (37 ticks) with a letter committed: clear all,
        // and again every 37 ticks while held.
        TimerCase{"HoldClearsAfter37Ticks", {{10, 12}, {50, 130}}, 140, {40}, {87, 124}, {10, 50}},
        // At the first position the hold clears the standing letter.
        TimerCase{"HoldAtFirstPosition", {{10, 60}}, 70, {}, {47}, {10}},
        // After a clear the released key leaves nothing to commit.
        TimerCase{"NothingCommitsAfterAClear", {{10, 50}}, 120, {}, {47}, {10}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(InitialsEntry, LettersRunFromAToZAndRoundAgain) {
  con::HeadlessSession s(Coarse());
  std::vector<Key> keys;
  int t = 10;
  for (int i = 0; i < 26; ++i, t += 4) keys.push_back({t, t + 2});  // Z at column 19
  t += 40;
  for (int i = 0; i < 27; ++i, t += 4) keys.push_back({t, t + 2});  // A again at column 20
  t += 40;
  keys.push_back({t, t + 2});  // A at column 21
  std::map<int, std::string> letters{{19, ""}, {20, ""}};
  WatchLetters(s, 7, letters);
  Play(s, keys);
  EXPECT_EQ(letters[19], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(letters[20], "ABCDEFGHIJKLMNOPQRSTUVWXYZA");
  EXPECT_EQ(ReadAll(kHighScoreFile).substr(4, 3), "ZAA");
}

TEST_F(InitialsEntry, AcceptedAtTick46OfTheConfirmation) {
  con::HeadlessSession s(Coarse());
  s.KeepFrames(2);
  Play(s, {{10, 12}, {50, 52}, {90, 92}});
  ASSERT_EQ(TicksOf(s, 1500), (std::vector<int>{40, 80, 120}));
  // The tune follows the acceptance after one second.
  double tune = -1;
  for (const con::ToneEvent& e : s.Tones())
    if (e.frequency > 250 && e.frequency < 270) {
      tune = e.start;
      break;
    }
  ASSERT_GT(tune, 0);
  EXPECT_EQ(TickOf(tune - 1.0), 120 + 46);
  EXPECT_EQ(ReadAll(kHighScoreFile).substr(4, 3), "AAA");

  // The frame of the acceptance shows them; the one after the save does
  // not show the table at all.
  ASSERT_GE(s.FramesShown(), 2u);
  const auto& accepted = s.ShownFrame(s.FramesShown() - 2);
  for (int c = 19; c <= 21; ++c) EXPECT_TRUE(CellShows(accepted, 7, c, 'A'));
  EXPECT_TRUE(BoxOf(s.LastFrame(), 255, 140, 0).empty());
}

TEST_F(InitialsEntry, PressWhileBlinkingRejectsAndStartsAfresh) {
  con::HeadlessSession s(Coarse());
  // BBB, rejected by a press on tick 160 still held at the fresh start,
  // which takes it as the first press: then AAA.
  Play(s, {{10, 12}, {14, 16}, {50, 52}, {54, 56}, {90, 92}, {94, 96}, {160, 170}, {210, 212}, {250, 252}});
  const std::vector<int> beeps = TicksOf(s, 783.99);
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0], 160);
  EXPECT_EQ(TicksOf(s, 1000).size(), 9u);
  EXPECT_EQ(ReadAll(kHighScoreFile).substr(4, 3), "AAA");
}

// The confirmation blinks, accepts and rejects on the same ticks whether
// the game polls the clock or waits for it between ticks as the desktop
// does, and waiting it spends nearly every tick asleep.
TEST_F(InitialsEntry, ConfirmationKeepsItsTicksWaitingForTheClock) {
  struct Outcome {
    std::vector<std::pair<int, bool>> blinks;  // tick, initials shown
    std::vector<std::pair<int, int>> tones;    // tick, frequency
    std::string file;
    int idlesConfirming = 0;
  };
  auto play = [this](const std::vector<Key>& keys, bool idle, int confirmedUntil) {
    con::HeadlessOptions o;
    o.readStep = 2e-5;  // a pass as quick as on the desktop, so it can idle
    o.idle = idle;
    con::HeadlessSession s(o);
    s.KeepFrames(2);
    Outcome out;
    // The phase a tick ends in: the last frame of each tick.
    int lastTick = -1;
    auto note = [&](size_t number) {
      const auto& f = s.ShownFrame(number);
      bool shown = false;
      for (char ch = 'A'; ch <= 'Z' && !shown; ++ch) shown = CellShows(f, 7, 19, ch);
      if (out.blinks.empty() || out.blinks.back().second != shown) out.blinks.emplace_back(lastTick, shown);
    };
    s.OnFrameShown([&](size_t number) {
      const int tick = TickOf(s.Now());
      if (number > 0 && tick != lastTick) note(number - 1);
      lastTick = tick;
    });
    Play(s, keys);
    note(s.FramesShown() - 1);
    for (const con::ToneEvent& t : s.Tones()) out.tones.emplace_back(TickOf(t.start), int(std::lround(t.frequency)));
    out.file = ReadAll(kHighScoreFile);
    for (const con::IdleEvent& e : s.Idles())
      if (e.start > AtTick(120) && e.end < AtTick(confirmedUntil)) ++out.idlesConfirming;
    std::remove(kHighScoreFile);
    return out;
  };
  struct Script {
    const char* name;
    std::vector<Key> keys;
    int confirmedUntil;  // the tick the first confirmation ends on
  };
  const Script scripts[] = {
      {"accepted", {{10, 12}, {50, 52}, {90, 92}}, 166},
      {"rejected at tick 140", {{10, 12}, {50, 52}, {90, 92}, {140, 150}, {190, 192}, {230, 232}}, 140},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    const Outcome polled = play(script.keys, false, script.confirmedUntil);
    const Outcome waited = play(script.keys, true, script.confirmedUntil);
    EXPECT_EQ(waited.blinks, polled.blinks);
    EXPECT_EQ(waited.tones, polled.tones);
    EXPECT_EQ(waited.file, polled.file);
    EXPECT_EQ(polled.idlesConfirming, 0);
    // Asleep in nearly every tick of the confirmation.
    EXPECT_GE(waited.idlesConfirming, script.confirmedUntil - 120 - 3);
    // Hidden from the third commit, shown 6 ticks on, and so on.
    const auto third = std::find(polled.blinks.begin(), polled.blinks.end(), std::pair{120, false});
    ASSERT_GE(std::distance(third, polled.blinks.end()), 3);
    EXPECT_EQ(*std::next(third), (std::pair{126, true}));
    EXPECT_EQ(*std::next(third, 2), (std::pair{132, false}));
  }
}

TEST_F(InitialsEntry, RowFollowsTheRank) {
  WriteAll(kHighScoreFile, Record("01", "QQQ", "005000", "01-02-25") + Record("02", "QQQ", "004000", "01-02-25") +
                               Record("03", "QQQ", "003000", "01-02-25") + Record("04", "QQQ", "002000", "01-02-25") +
                               Record("05", "QQQ", "001000", "01-02-25"));
  con::HeadlessSession s(Coarse());
  s.KeepFrames(2);
  ScriptInitials(s, "ABC", 0.5);
  ClearGameVariables();
  G.Score = "001500";
  s.Run([] { EnterHighScore(); });
  ASSERT_GE(s.FramesShown(), 2u);
  const auto& accepted = s.ShownFrame(s.FramesShown() - 2);
  EXPECT_TRUE(CellShows(accepted, 15, 19, 'A'));
  EXPECT_TRUE(CellShows(accepted, 15, 20, 'B'));
  EXPECT_TRUE(CellShows(accepted, 15, 21, 'C'));
  EXPECT_EQ(ReadAll(kHighScoreFile).substr(100, 25), Record("05", "ABC", "001500", "10-31-26"));
}

}  // namespace
