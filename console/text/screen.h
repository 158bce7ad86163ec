// The text screen: the 80 x 25 character screen the game is played on,
// eight pages of it (page.h), one drawn on and one shown. Its operations
// (text.cpp) print, move the cursor, set colours and palettes, and serve a
// pixel image instead when drawing goes to one. This is its part of the
// machine: the pages, the active and the visible one, and the VGA DAC latch.
#pragma once

#include <array>
#include <cstddef>

#include "console/text/page.h"

namespace con {

struct TextScreen {
  TextScreen() {
    for (TextPage& page : pages) page.Reset();
  }
  std::array<TextPage, kPages> pages;
  int activePage = 0, visiblePage = 0;
  // The DAC latch (0x3C8 / 0x3C9): the selected entry and its next component.
  int dacIndex = 0, dacComponent = 0;

  TextPage& Active() { return pages[size_t(activePage)]; }
};

// The text screen of the machine that is on (machine.cpp).
TextScreen& Text();

}  // namespace con
