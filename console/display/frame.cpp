// Frames: what the screen shows, captured under the machine lock, then
// built into pixels outside it.
#include <cmath>
#include <mutex>
#include <thread>

#include "console/machine.h"

namespace con {

namespace {
// Blinking text shows and hides in turns of about a quarter second.
constexpr double kBlinkPhase = 0.27;
// How often a frame thread tries the machine lock before it gives up for now.
constexpr int kCaptureTries = 64;
}  // namespace

void CaptureFrame(FrameSource& out, double now) {
  auto& m = M();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  out.text = true;
  out.image.reset();
  if (m.screen < 0) {
    auto it = m.images.find(m.screen);
    if (it != m.images.end()) {
      out.text = false;
      out.image = std::make_shared<const Image>(*it->second);
    }
  }
  if (out.text) out.page = m.pages[size_t(m.visiblePage)];
  out.overlays = std::move(m.placed);
  m.placed.clear();
  out.blinkOn = std::fmod(std::floor(now / kBlinkPhase), 2.0) == 0.0;
  out.at = now;
}

FrameTake TryCaptureFrame(FrameSource& out) {
  std::recursive_mutex& lock = M().lock;
  // The game thread may hold the lock for a while (even while it waits for
  // a hand-over), so never block on it. A busy game thread lets go of it
  // between its operations, so try a little before giving up.
  bool locked = false;
  for (int tries = 0; tries < kCaptureTries && !locked; ++tries) {
    locked = lock.try_lock();
    if (!locked) std::this_thread::yield();
  }
  if (!locked) return FrameTake::Busy;
  std::lock_guard<std::recursive_mutex> g(lock, std::adopt_lock);
  if (!M().autoFrames) return FrameTake::AutoFramesOff;
  CaptureFrame(out, H().Monotonic());
  return FrameTake::Taken;
}

bool AutoFramesOn() {
  std::lock_guard<std::recursive_mutex> g(M().lock);
  return M().autoFrames;
}

void BuildFrame(const FrameSource& src, uint32_t* out) {
  if (src.text || !src.image) {
    RenderText(src.page, src.blinkOn, out);
  } else {
    RenderImage(*src.image, out);
  }
  for (const auto& overlay : src.overlays) {
    if (overlay) CompositeOverlay(*overlay, out);
  }
}

bool SamePicture(const FrameSource& a, const FrameSource& b) {
  if (!a.text || !b.text || !a.overlays.empty() || !b.overlays.empty()) return false;
  const TextPage& p = a.page;
  const TextPage& q = b.page;
  return a.blinkOn == b.blinkOn && p.cells == q.cells && p.palette == q.palette && p.row == q.row &&
         p.col == q.col && p.cursorVisible == q.cursorVisible && p.cursorStart == q.cursorStart &&
         p.cursorStop == q.cursorStop;
}

}  // namespace con
