// The display: which screen is shown (SetScreen), the frames taken of it
// for a back end, and the switch between automatic frames and ShowFrame.
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "console/display/display.h"
#include "console/display/frame.h"
#include "console/host.h"
#include "console/machine_lock.h"
#include "console/pixel/images.h"
#include "console/text/screen.h"
#include "platform/console.h"

namespace con {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
// Blinking text shows and hides in turns of about a quarter second.
constexpr double kBlinkPhase = 0.27;
// How often a frame thread tries the machine lock before it gives up for now.
constexpr int kCaptureTries = 64;
}  // namespace

void CaptureFrame(FrameSource& out, double now) {
  Guard g(MachineLockToLook());
  ImageTable& pixels = Pixels();
  out.text = true;
  out.image.reset();
  if (pixels.screen < 0) {
    auto it = pixels.images.find(pixels.screen);
    if (it != pixels.images.end()) {
      out.text = false;
      out.image = std::make_shared<const Image>(*it->second);
    }
  }
  if (out.text) out.page = Text().pages[size_t(Text().visiblePage)];
  out.overlays = std::move(pixels.placed);
  pixels.placed.clear();
  out.blinkOn = std::fmod(std::floor(now / kBlinkPhase), 2.0) == 0.0;
  out.at = now;
}

FrameTake TryCaptureFrame(FrameSource& out) {
  std::recursive_mutex& lock = MachineLockToLook();
  // Never block on the lock: the game may hold it for a while. A busy game
  // lets go of it between its operations, so try a little before giving up.
  bool locked = false;
  for (int tries = 0; tries < kCaptureTries && !locked; ++tries) {
    locked = lock.try_lock();
    if (!locked) std::this_thread::yield();
  }
  if (!locked) return FrameTake::Busy;
  Guard g(lock, std::adopt_lock);
  if (!Display().autoFrames) return FrameTake::AutoFramesOff;
  CaptureFrame(out, H().Monotonic());
  return FrameTake::Taken;
}

bool AutoFramesOn() {
  Guard g(MachineLockToLook());
  return Display().autoFrames;
}

double NextChangeByItself(const FrameSource& src, double now) {
  if (!src.text) return std::numeric_limits<double>::infinity();
  if (!SomethingBlinks(src.page)) return std::numeric_limits<double>::infinity();
  return (std::floor(now / kBlinkPhase) + 1) * kBlinkPhase;
}

}  // namespace con

using con::Guard;

namespace {
bool InRange(std::optional<int> v, int lo, int hi) { return !v || (*v >= lo && *v <= hi); }
}  // namespace

void SetScreen(int32_t modeOrImage, std::optional<int> active, std::optional<int> visible) {
  if (modeOrImage > 0 || !InRange(active, 0, con::kPages - 1) ||
      !InRange(visible, 0, con::kPages - 1)) {
    RaiseError(5);
    return;
  }
  con::ImageTable& pixels = con::Pixels();
  bool known = true, change = false;
  {
    Guard g(con::MachineLock());
    if (modeOrImage < 0) known = pixels.images.count(modeOrImage) != 0;
    change = pixels.screen != modeOrImage;
  }
  if (!known) {
    RaiseError(5);
    return;
  }
  // A new screen must not meet a frame half built from the old one.
  if (change) con::H().WaitFrameBuilderIdle();
  Guard g(con::MachineLock());
  if (modeOrImage < 0) {
    if (pixels.images.find(modeOrImage) == pixels.images.end()) return;  // released meanwhile
    pixels.screen = modeOrImage;
    pixels.destination = modeOrImage;
    return;
  }
  con::TextScreen& text = con::Text();
  if (change) {
    for (auto& page : text.pages) page.Reset();
    pixels.screen = 0;
  }
  if (active) text.activePage = *active;
  if (visible) text.visiblePage = *visible;
  pixels.destination = 0;
}

void ShowFrame() {
  // The first call after automatic display switches it off: the back end's
  // frame thread builds this frame as its last.
  con::FrameSource frame;
  bool handOver = false, changes = false;
  {
    Guard g(con::MachineLockToLook());
    con::DisplayState& display = con::Display();
    handOver = display.autoFrames;
    display.autoFrames = false;
    con::CaptureFrame(frame, con::H().Monotonic());
    // A frame of the picture the screen already shows changes nothing: a
    // loop that shows the same frame over and over is doing nothing. Only
    // the game thread changes the screen, and each change moves the count,
    // so an unmoved count spares comparing the page.
    const uint64_t touches = con::ScreenTouches();
    const bool same = display.haveShown && (touches == display.shownTouches
                                                ? con::SameOverThePage(frame, display.shown)
                                                : con::SamePicture(frame, display.shown));
    changes = handOver || !same;
    display.shown = frame;
    display.haveShown = true;
    // With this frame's own touch, made below.
    display.shownTouches = touches + (changes ? 1 : 0);
  }
  if (changes) con::TouchScreen();
  con::H().ShowFrame(std::move(frame), handOver);
}

void ResumeAutoFrames() {
  {
    Guard g(con::MachineLock());
    con::DisplayState& display = con::Display();
    display.autoFrames = true;
    // Frames built meanwhile show other pictures than the game's last.
    display.haveShown = false;
    display.shown = {};
  }
  con::H().ResumeAutoFrames();
}
