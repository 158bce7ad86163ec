// Frames: what the screen shows, captured under the machine lock, then
// built into pixels outside it.
#include <cmath>
#include <mutex>

#include "console/machine.h"

namespace con {

namespace {
// Blinking text shows and hides in turns of about a quarter second.
constexpr double kBlinkPhase = 0.27;
}  // namespace

void CaptureFrame(FrameSource& out, double monotonicNow) {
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
  out.blinkOn = std::fmod(std::floor(monotonicNow / kBlinkPhase), 2.0) == 0.0;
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

}  // namespace con
