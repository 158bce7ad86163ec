// The display: which screen the window shows (SetScreen), and the frames of
// it, built by a back end's frame thread while automatic display is on or
// shown by the game itself (ShowFrame); frame.h turns them into pixels.
// This is its part of the machine: whether automatic display is on, and
// what the game showed last.
#pragma once

#include "console/host.h"

namespace con {

struct DisplayState {
  bool autoFrames = true;
  // What the game's last ShowFrame showed: a frame of the same picture
  // changes nothing on the screen.
  bool haveShown = false;
  FrameSource shown;
  // ScreenTouches() once that frame was shown: while it has not moved,
  // nothing has changed the page since.
  uint64_t shownTouches = 0;
};

// The display of the machine that is on (machine.cpp).
DisplayState& Display();

}  // namespace con
