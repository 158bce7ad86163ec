// The display: which screen the window shows (SetScreen), and the frames of
// it, built by a back end's frame thread while automatic display is on or
// shown by the game itself (ShowFrame); frame.h turns them into pixels.
// This is its part of the machine: whether automatic display is on.
#pragma once

namespace con {

struct DisplayState {
  bool autoFrames = true;
};

// The display of the machine that is on (machine.cpp).
DisplayState& Display();

}  // namespace con
