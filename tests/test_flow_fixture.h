// Shared helpers of the game-flow tests: a fresh game, a framed field and
// whole-page comparisons.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "game/colors.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "tests/support/inspector.h"

namespace flow_test {

constexpr double kTick = 1 / 18.2;
// Cell attributes: foreground, background x 16, plus kBlinkBit when blinking.
constexpr int kScoreLine = kBlack | kCyan << 4, kBlinkBit = 0x80;

// A fresh game at its restart point: constants, score, row patterns, text
// screen page 0.
inline void SetStartValues() {
  ClearGameVariables();
  StartGame();
}

// The black editor screen on page 0 turned into the empty framed field.
inline void PrepareField() {
  SetStartValues();
  DrawEditorScreenDark();
  G.DataReadOffset = LoadingText;
  TypeMessage();
}

// The characters and attributes of a whole page.
struct Cells {
  std::vector<int> ch = std::vector<int>(2000), attr = std::vector<int>(2000);
  int& Ch(int r, int c) { return ch[size_t((r - 1) * 80 + c - 1)]; }
  int& Attr(int r, int c) { return attr[size_t((r - 1) * 80 + c - 1)]; }
  void Put(int r, int c, const std::string& text, int a) {
    for (size_t i = 0; i < text.size(); ++i) {
      Ch(r, c + int(i)) = static_cast<unsigned char>(text[i]);
      Attr(r, c + int(i)) = a;
    }
  }
};

inline Cells Grab(int page) {
  Cells g;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      g.Ch(r, c) = inspect::Char(page, r, c);
      g.Attr(r, c) = inspect::Attr(page, r, c);
    }
  return g;
}

inline void ExpectPage(int page, Cells want) {
  Cells got = Grab(page);
  int wrong = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if ((got.Ch(r, c) != want.Ch(r, c) || got.Attr(r, c) != want.Attr(r, c)) && ++wrong <= 10) {
        ADD_FAILURE() << "page " << page << " cell " << r << "," << c << ": " << got.Ch(r, c)
                      << "/" << got.Attr(r, c) << ", want " << want.Ch(r, c) << "/"
                      << want.Attr(r, c);
      }
  EXPECT_EQ(wrong, 0);
}

}  // namespace flow_test
