// The machine: one value that holds every unit's part of the machine state
// and the lock that keeps what a frame shows consistent. Power-on
// (InstallHost) constructs a fresh one. Private to machine.cpp, which hands
// each unit its part; the units and the back ends never see the whole.
#pragma once

#include <mutex>

#include "console/clock.h"
#include "console/display/display.h"
#include "console/files/files.h"
#include "console/keyboard.h"
#include "console/pixel/fonts.h"
#include "console/pixel/images.h"
#include "console/random.h"
#include "console/sound/clip_table.h"
#include "console/sound/tones.h"
#include "console/text/screen.h"

namespace con {

struct Machine {
  std::recursive_mutex lock;  // console/machine_lock.h
  TextScreen text;
  ImageTable pixels;
  FontTable fonts;
  DisplayState display;
  Keyboard keys;
  FrameRateLimiter limiter;
  ClockWatch watch;
  Generator rng;
  FileTable files;
  ToneQueue tones;
  ClipTable clips;
};

}  // namespace con
