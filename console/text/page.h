// A page of the 80 x 25 text screen: its cells, its own palette, cursor,
// print area and current colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/colors.h"

namespace con {

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kPages = 8;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

struct TextPage {
  std::array<std::array<Cell, kCols>, kRows> cells{};  // [row-1][col-1]
  std::array<Rgb, 16> palette{};
  int row = 1, col = 1;
  bool wrapPending = false;
  bool cursorVisible = false;
  int cursorStart = 6, cursorStop = 7;
  int viewTop = 1, viewBottom = kRows;  // the print area
  int fg = 7, bg = 0;                   // fg 0..31 (16+ blinks), bg 0..7
  // Blank page: spaces in 7 on 0, default palette, cursor home.
  void Reset() {
    *this = TextPage{};
    ResetPalette();
  }
  void ResetPalette() {
    for (int i = 0; i < 16; ++i) palette[size_t(i)] = DefaultTextColor(i);
  }
};

}  // namespace con
