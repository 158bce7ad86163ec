// Whole games from launch, played with the single key by a pilot that reads
// the game's state at every clock reading: one lost to a bomb, one won
// through all three levels; and one played to a fixed script, polling the
// clock and waiting for it. Each ends at the closing prompt with Esc.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "backends/headless/headless.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "tests/support/inspector.h"

namespace {

using con::ModKey;

// Runs in a folder of its own holding a high-score table that no game here
// can enter, so every game ends without the initials entry.
class WholeGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (std::filesystem::temp_directory_path() / "krelldrop-play-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    folder_ = folder;
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    std::string table;
    for (int n = 1; n <= 5; n++) table += "0" + std::to_string(n) + "  AAA  999999  10-31-26";
    FILE* f = std::fopen("krelldrop-high-score.dat", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
    ClearGameVariables();
  }
  // Whatever a failed game left in the folder goes with it.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    EXPECT_FALSE(ec) << ec.message();
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    ClearGameVariables();
  }

  std::filesystem::path folder_, home_;
};

// Steers the ship with the one key. A new press reverses the direction, so
// turning takes a release the game has seen and a fresh press.
class Pilot {
 public:
  explicit Pilot(con::HeadlessSession& s) : s_(s) {}

  // want: -1 left, 0 right, kStay to stand still.
  static constexpr int kStay = 1;
  void Steer(int want, double now) {
    if (down_) {
      if (G.KeyHeld == 0) return;  // the press is not seen yet
      if (want == kStay || G.ShipDir != static_cast<float>(want)) Up(now);
    } else if (want != kStay && G.KeyHeld == 0) {
      s_.Press(ModKey::AltLeft, now);
      down_ = true;
    }
  }
  void Up(double now) {
    if (!down_) return;
    s_.Release(ModKey::AltLeft, now);
    down_ = false;
  }

 private:
  con::HeadlessSession& s_;
  bool down_ = false;
};

bool InPlay() { return !G.ShipGlyph.empty() && G.Level >= 0 && G.Level < 3 && !G.BombCode.Empty(); }

bool ClosingTextShown(const std::string& text) {
  return inspect::RowText(0, 3).substr(2, text.size()) == text;
}

// Esc at the closing prompt, once its text is being typed; a game that
// never gets there fails.
void QuitAtClosingPrompt(con::HeadlessSession& s, double now, bool& escTyped) {
  if (now > 3000) {
    ADD_FAILURE() << "no end after 3000 s: level " << G.Level << ", kills " << G.KillCount;
    EndProgram();
  }
  if (!escTyped && (ClosingTextShown("Congratulations, you saved the planet!") ||
                    ClosingTextShown("Game Over. Press Alt to play again..."))) {
    s.Type("\x1B", now);
    escTyped = true;
  }
}

// The direction toward a column, or kStay when there.
int Toward(int column, int tolerance) {
  if (G.ShipCol < column - tolerance) return 0;
  if (G.ShipCol > column + tolerance) return -1;
  return Pilot::kStay;
}

TEST_F(WholeGame, ChasingTheBombsLosesTheGame) {
  con::HeadlessSession s;
  Pilot pilot(s);
  bool escTyped = false;
  int16_t lostLevel = 0;
  s.OnAdvance([&](double now) {
    if (InPlay()) {
      // Under the lowest falling bomb.
      int16_t row = 0, col = 0;
      for (int16_t b = 1; b <= G.MaxBombs; b++) {
        if (G.BombCode[b] != 0 && G.BombRow[b] > row) {
          row = G.BombRow[b];
          col = G.BombCol[b];
        }
      }
      pilot.Steer(row == 0 ? Pilot::kStay : Toward(col, 0), now);
      return;
    }
    pilot.Up(now);
    if (G.Level < 0 && lostLevel == 0) lostLevel = G.Level;
    QuitAtClosingPrompt(s, now, escTyped);
  });
  EXPECT_TRUE(s.Run(GameMain));
  s.OnAdvance(nullptr);
  EXPECT_TRUE(escTyped);
  EXPECT_EQ(lostLevel, -1);
  EXPECT_EQ(G.Level, -1);
  EXPECT_EQ(G.LevelNumber, 1);
  EXPECT_TRUE(s.Errors().empty());
}

// Under an outer column of the swarm, which widens the march, led by the
// swarm's steps while the shot climbs; away from any bomb about to land
// close by.
int Aim() {
  for (int16_t b = 1; b <= G.MaxBombs; b++) {
    if (G.BombCode[b] == 0 || G.BombRow[b] < 15) continue;
    const int gap = G.BombCol[b] - G.ShipCol;
    if (gap >= -3 && gap <= 3) return (gap >= 0 && G.ShipCol > 8) || G.ShipCol > 72 ? -1 : 0;
  }
  // The lowest live alien of each column.
  int lowest[10] = {};
  for (int16_t j = 1; j <= G.SwarmRows; j++) {
    const std::string& row = G.SwarmRow[j];
    for (int k = 0; k < 10; k++)
      if (row[size_t(7 * k + 2)] == 'O') lowest[k] = j;
  }
  int first = -1, last = -1;
  for (int k = 0; k < 10; k++) {
    if (lowest[k] == 0) continue;
    if (first < 0) first = k;
    last = k;
  }
  if (first < 0) return Pilot::kStay;
  const auto columnOf = [](int k) { return G.SwarmCol + 7 * k + 3; };
  const int k = std::abs(columnOf(first) - G.ShipCol) <= std::abs(columnOf(last) - G.ShipCol) ? first : last;
  const int line = G.SwarmBase - 2 * (G.SwarmRows - lowest[k]);
  const double ticksPerStep = G.SwarmDelay * 18.2 + 1;
  const int lead = static_cast<int>(2 * (24 - line) / ticksPerStep + 0.5);
  const int target = columnOf(k) + (G.SwarmMovingRight != 0 ? lead : -lead);
  const int want = Toward(target, 1);
  // Keep walking through the target, so the key stays down and fires.
  if (want != Pilot::kStay) return want;
  return static_cast<int>(G.ShipDir);
}

TEST_F(WholeGame, AimingUnderTheSwarmsOuterColumnsWinsAllThreeLevels) {
  con::HeadlessSession s;
  Pilot pilot(s);
  bool escTyped = false;
  int16_t endLevel = 0;
  int levelsStarted = 0;
  int16_t seenLevelNumber = 0;
  s.OnAdvance([&](double now) {
    if (G.LevelNumber != seenLevelNumber) {
      seenLevelNumber = G.LevelNumber;
      levelsStarted++;
    }
    if (InPlay()) {
      pilot.Steer(Aim(), now);
      return;
    }
    pilot.Up(now);
    if (endLevel == 0 && (G.Level < 0 || G.Level == 3)) endLevel = G.Level;
    QuitAtClosingPrompt(s, now, escTyped);
  });
  EXPECT_TRUE(s.Run(GameMain));
  s.OnAdvance(nullptr);
  EXPECT_EQ(endLevel, 3);
  EXPECT_TRUE(escTyped);
  EXPECT_EQ(levelsStarted, 3);
  EXPECT_EQ(G.LevelNumber, 3);
  EXPECT_EQ(G.RowsLeft, 0);
  EXPECT_GE(G.KillCount, 180);
  // 60 aliens a level at 150, 250 and 350 points, bonus ships on top.
  EXPECT_GE(std::atoi(G.Score.c_str()), 45000);
  EXPECT_EQ(inspect::RowText(0, 25).substr(73, 6), G.Score);
  EXPECT_TRUE(s.Errors().empty());
}

// A whole game played to a fixed script of presses, once polling the clock
// and once waiting for its ticks as the desktop does: the same game, tick
// for tick. The presses fall in the middle of ticks, which the two see alike.
TEST_F(WholeGame, AScriptedGamePlaysTheSameWaitingForTheClock) {
  struct Outcome {
    std::string score;
    int16_t kills = 0, level = 0, levelNumber = 0;
    std::vector<std::string> rows;
    // The tick each was queued in: where it starts behind the ones before
    // it depends on where in the tick the game queued them.
    std::vector<std::tuple<long long, double, int64_t>> tones;  // tick, frequency, length
    std::vector<long long> clipTicks;
    uint32_t random = 0;
    size_t idles = 0;
  };
  auto play = [](bool idle) {
    con::HeadlessOptions o;
    o.idle = idle;
    con::HeadlessSession s(o);
    ClearGameVariables();
    const auto tick = [&o](double t) { return std::llround((o.startSecondsOfDay + t) * 18.2); };
    // Alt held for 5 ticks in every 16 for the first five minutes, then
    // nothing until Esc at the closing prompt.
    for (int n = 20; n < 300 * 18; n += 16) {
      s.Press(ModKey::AltLeft, n / 18.2);
      s.Release(ModKey::AltLeft, (n + 5) / 18.2);
    }
    s.Type("\x1B", 1500);
    s.OnAdvance([](double now) {
      if (now > 3000) {
        ADD_FAILURE() << "no end after 3000 s";
        EndProgram();
      }
    });
    EXPECT_TRUE(s.Run(GameMain));
    s.OnAdvance(nullptr);
    Outcome out;
    out.score = G.Score;
    out.kills = G.KillCount;
    out.level = G.Level;
    out.levelNumber = G.LevelNumber;
    for (int r = 1; r <= 25; ++r) out.rows.push_back(inspect::RowText(0, r));
    for (const con::ToneEvent& t : s.Tones()) out.tones.emplace_back(tick(t.queued), t.frequency, t.frames);
    for (const con::ClipEvent& c : s.Clips()) out.clipTicks.push_back(tick(c.time));
    out.random = inspect::RandomState();
    out.idles = s.Idles().size();
    EXPECT_TRUE(s.Errors().empty());
    return out;
  };
  const Outcome polled = play(false);
  ClearGameVariables();
  const Outcome waited = play(true);
  EXPECT_EQ(polled.idles, 0u);
  EXPECT_GT(waited.idles, 1000u);
  EXPECT_GT(polled.kills, 0);
  EXPECT_LT(polled.level, 0);  // lost, and at the closing prompt
  EXPECT_EQ(waited.score, polled.score);
  EXPECT_EQ(waited.kills, polled.kills);
  EXPECT_EQ(waited.level, polled.level);
  EXPECT_EQ(waited.levelNumber, polled.levelNumber);
  EXPECT_EQ(waited.rows, polled.rows);
  EXPECT_EQ(waited.tones, polled.tones);
  EXPECT_EQ(waited.clipTicks, polled.clipTicks);
  EXPECT_EQ(waited.random, polled.random);
}

}  // namespace
