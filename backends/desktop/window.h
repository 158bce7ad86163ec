// The window: FreeGLUT and OpenGL, all on the thread that calls Run (the
// main thread). Other threads reach it only through the posting methods.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "console/host/frame_pump.h"
#include "console/host/scan_codes.h"

namespace con::desk {

// Where a frame of 640 x 400 goes in a window of w x h: scaled with its
// aspect kept and centred, the rest left black.
struct Placement {
  int x, y, width, height;
};
Placement Letterbox(int windowWidth, int windowHeight);

// The extended key of an X key symbol that types no character; false for
// keys that type nothing.
bool ExtendedKeyFor(unsigned long keysym, ExtendedKey& out);

class DesktopWindow {
 public:
  static constexpr int kInitialX = 64, kInitialY = 48;

  explicit DesktopWindow(FrameStore& frames) : frames_(frames) {}

  // Any thread.
  void SetCaption(const std::string& text);
  // Waits in 100 ms steps until the window exists, then centres it on the
  // desktop (on a desktop smaller than the window, its top-left corner at
  // 0, 0) and returns once it has been moved.
  void Center();
  // Shows the run-time error dialog and blocks the caller until the user
  // answers it: true to go on with the next statement.
  bool AskError(int code, const std::string& message);

  // The main thread: makes the window and runs its event loop. onClose is
  // called when the user closes the window (on this thread) or the window is
  // destroyed from outside (on another); it must not return.
  [[noreturn]] void Run(int& argc, char** argv, const std::string& initialCaption, void (*onClose)());

 private:
  static void OnDisplay();
  static void OnReshape(int w, int h);
  static void OnTick(int);
  static void OnClose();
  void ApplyPosts();
  bool DialogChanged();
  void Draw();
  void Answer(bool goOn);
  // Makes the window thread redraw and look at the posts soon (any thread).
  void Wake();
  // The input thread, on its own connection to the X server.
  void WatchInput(void* connection);
  void OnKeyPress(int character, unsigned long keysym);

  FrameStore& frames_;
  std::atomic<bool> exists_{false};
  std::thread::id windowThread_;
  void (*onClose_)() = nullptr;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::string pendingCaption_;
  bool captionPending_ = false;
  bool centerPending_ = false;
  uint64_t centerDone_ = 0;
  // The error dialog.
  bool dialogUp_ = false;
  bool dialogChanged_ = false;
  int dialogCode_ = 0;
  std::string dialogMessage_;
  uint64_t dialogSerial_ = 0, answeredSerial_ = 0;
  bool dialogGoOn_ = true;

  // Window thread only.
  int width_ = kFrameWidth, height_ = kFrameHeight;
  unsigned texture_ = 0;
  uint64_t shownSeq_ = ~uint64_t(0);
  bool showingDialog_ = false;
  Frame compose_;

  // Two connections of our own to the X server: one to wake the window
  // thread (an Expose sent to the window), one for the keys and the focus
  // (WatchInput's).
  std::mutex wakeMutex_;
  void* wakeDisplay_ = nullptr;
  unsigned long xWindow_ = 0;
};

}  // namespace con::desk
