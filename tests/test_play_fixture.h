// Shared set-up of the play tests: a level set up by the game's own level
// set-up on the headless machine, optionally without a swarm, and the frame
// loop run on the virtual clock until a test has seen enough.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "backends/headless/headless.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "tests/support/quiet_level.h"

namespace play_test {

// Ends a loop run by the test rather than by the game.
constexpr int16_t kStopped = -9;

const std::string kShip = "\xDA\x7F\xBF";

class Play : public ::testing::Test {
 protected:
  explicit Play(con::HeadlessOptions options = {}) : s(options) { ClearGameVariables(); }
  ~Play() override { ClearGameVariables(); }
  // No run-time error of the console layer in any test of play.
  void TearDown() override { EXPECT_TRUE(s.Errors().empty()) << s.Errors().front().code; }

  // The restart point and one level set-up: swarm, score line, ship.
  void StartLevel() {
    s.Run([] {
      StartGame();
      SetUpLevel();
    });
  }

  // A level without aliens that never steps its swarm (quiet_level.h).
  void StartQuietLevel() {
    StartLevel();
    s.Run(EmptyTheSwarm);
  }

  // The ship drawn afresh with its centre on `column`, row 24 otherwise blank.
  void PlaceShip(int column) {
    s.Run([column] {
      SetColors(7, 0);
      LocateCursor(24, 2);
      PrintText(std::string(78, ' '), false);
      G.ShipCol = static_cast<int16_t>(column);
      RedrawShip();
    });
  }

  // Runs the frame loop until `stop` holds (asked at every clock reading) or
  // the loop ends by itself; `before` runs on the game thread first. True
  // when the game ended the loop.
  bool Loop(const std::function<bool()>& stop, const std::function<void()>& before = {}) {
    s.OnAdvance([&](double) {
      if (G.Level != kStopped && stop()) G.Level = kStopped;
    });
    s.Run([&] {
      if (before) before();
      RunFrameLoop();
    });
    s.OnAdvance(nullptr);
    return G.Level != kStopped;
  }

  // Runs the frame loop for a number of clock ticks.
  bool LoopFor(double ticks, const std::function<void()>& before = {}) {
    const double until = s.Now() + ticks / 18.2;
    return Loop([this, until] { return s.Now() >= until; }, before);
  }

  // The clock tick the game reads now.
  int64_t Tick() const { return std::llround(s.TimeOfDay() * 18.2); }

  void Hold() { s.Press(con::ModKey::AltLeft, s.Now()); }
  void LetGo() { s.Release(con::ModKey::AltLeft, s.Now()); }

  con::HeadlessSession s;
};

}  // namespace play_test
