// The emulated machine's state, shared by every part of the console layer,
// and the Host interface through which the layer reaches the outside world
// (the real desktop, or the deterministic headless harness of the tests).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/display/frame.h"
#include "console/host.h"
#include "console/pixel/image.h"
#include "console/text/page.h"
#include "platform/console.h"

namespace con {

// The single-key state: the held modifiers and the typed-key queue.
struct Keyboard {
  std::mutex mutex;
  std::array<bool, size_t(ModKey::Count)> held{};
  std::atomic<uint8_t> flags{0};  // the BIOS keyboard-flags byte at 0:1047
  std::deque<Str> queue;           // up to 15 typed keys
  void Down(ModKey k);
  void Up(ModKey k);
  void ReleaseAll();  // focus lost: nothing may stay held
  void Type(const Str& key);
  Str Next();
  void ClearQueue();

 private:
  void Rebuild();  // caller holds mutex
};

// Everything of the machine that several areas of the layer share. One
// recursive lock guards it: every public operation takes `lock` while it
// touches the screen, so the frame builder never sees a half-done change.
struct Machine {
  std::recursive_mutex lock;

  // Text screen.
  std::array<TextPage, kPages> pages{};
  int activePage = 0, visiblePage = 0;
  // The screen shown: 0 = the text screen, negative = an image handle.
  int32_t screen = 0;
  // Where drawing goes: 0 = the text screen's active page, negative = image.
  int32_t destination = 0;

  // Images by (negative) handle.
  std::map<int32_t, std::shared_ptr<Image>> images;
  int32_t nextImage = -1;

  // The VGA DAC latch (0x3C8 / 0x3C9): selected entry and next component.
  int dacIndex = 0, dacComponent = 0;

  // Overlay copies placed since the last frame, in the order placed.
  std::vector<std::shared_ptr<const Image>> placed;
  bool autoFrames = true;

  Keyboard keys;
  int segment = -1;  // -1: the default segment

  // Random generator state (24 bits).
  uint32_t rng = 0;

  // Frame-rate limiter mark (Monotonic seconds), < 0 before the first call.
  double frameMark = -1;

  TextPage& Active() { return pages[activePage]; }
  // The destination image, or nullptr when drawing goes to a text page.
  Image* DestImage();
};

Machine& M();

// ---- Area hooks (each area's own .cpp) -------------------------------------
void ResetSound();   // tone queue
void ResetClips();   // loaded clips
void ResetFiles();   // numbered files (closes them)
void ResetFonts();   // loaded fonts
// Text printed on a pixel screen in the built-in font.
void ImagePrintText(Image& image, const Str& text, bool lineEnd);

}  // namespace con
