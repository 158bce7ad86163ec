// The tests' window into the machine: what no operation reads back, to look
// at and, where a test sets a case up by hand, to change; and the units that
// tests take apart on their own (the file layer, fonts, clips, the frame
// builder's parts, the clock's constants). The machine is read between the steps of a routine, on the
// thread that runs it: nothing else runs then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "console/clock.h"
#include "console/display/frame.h"
#include "console/files/files.h"
#include "console/host.h"
#include "console/pixel/fonts.h"
#include "console/pixel/image.h"
#include "console/sound/clips.h"
#include "platform/console.h"

namespace inspect {

// Text cells of any page; std::out_of_range outside the screen.
int Char(int page, int row, int column);
int Attr(int page, int row, int column);
Str RowText(int page, int row);  // the 80 characters of a row
con::TextPage& Page(int page);
int ActivePage();
int VisiblePage();
int32_t Screen();       // the screen shown: 0 the text screen, else an image
int32_t Destination();  // where drawing goes: 0 the active page, else an image
// The images by handle. A test may draw on them by hand: none keeps a
// hardware form made before.
con::ImagesByHandle& Images();
// The overlay copies placed for the next frame, in the order placed.
std::vector<std::shared_ptr<const con::HardwareImage>>& PlacedCopies();
uint32_t RandomState();  // the generator's 24 bits
size_t QueuedKeys();     // typed keys not read yet
int Segment();           // SetSegment's segment, -1 the default
double FrameMark();      // LimitFrameRate's last slot, < 0 before its first call

// Holds the machine busy while it lives, as a game thread in the middle of
// an operation does: a frame thread must neither wait for it nor stall the
// game (tests of a back end's frame thread).
class MachineBusy {
 public:
  MachineBusy();
  ~MachineBusy();
  MachineBusy(const MachineBusy&) = delete;
  MachineBusy& operator=(const MachineBusy&) = delete;

 private:
  std::recursive_mutex* lock_;
};

}  // namespace inspect
