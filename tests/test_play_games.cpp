// Whole games from launch, played with the single key by a pilot that reads
// the game's state at every clock reading: one lost to a bomb, one won
// through all three levels. Each ends at the closing prompt with Esc.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
