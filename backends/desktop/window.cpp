#include "backends/desktop/window.h"

#include <GL/glew.h>
// GLEW first: it must come before any other OpenGL header.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "backends/desktop/x_errors.h"
#include "console/host.h"
#include "console/host/error_dialog.h"
#include "console/host/precise_clock.h"
#include "console/host/program.h"

namespace con::desk {
namespace {

DesktopWindow* gWindow = nullptr;

constexpr int kTexW = 1024, kTexH = 512;  // power-of-two texture holding the frame
// New frames, posts and dialogs wake the window at once through a second
// connection to the X server; without one, a tick at the frame rate polls
// for them instead.
constexpr int kTickMs = 32;

// The window manager gets plain ASCII; other codes of the caption show as '?'.
std::string CaptionText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += (c >= 32 && c < 127) ? char(c) : '?';
  return out;
}

bool ModifierFor(KeySym sym, ModKey& out) {
  switch (sym) {
    case XK_Shift_L: out = ModKey::ShiftLeft; return true;
    case XK_Shift_R: out = ModKey::ShiftRight; return true;
    case XK_Control_L: out = ModKey::CtrlLeft; return true;
    case XK_Control_R: out = ModKey::CtrlRight; return true;
    case XK_Alt_L: out = ModKey::AltLeft; return true;
    case XK_Alt_R: out = ModKey::AltRight; return true;
    default: return false;
  }
}

// What lets a window manager or task bar group the window and tie it to this
// process: its class, and the process id with the host it belongs to.
// FreeGLUT maps the window before it returns it, and a window manager reads
// the class only when a window is mapped: the window is withdrawn, named and
// mapped again.
void NameForDesktop(Display* dpy, ::Window window) {
  XWithdrawWindow(dpy, window, DefaultScreen(dpy));
  XClassHint hint{const_cast<char*>("krelldrop"), const_cast<char*>("Krelldrop")};
  XSetClassHint(dpy, window, &hint);
  utsname host{};
  if (uname(&host) == 0) {
    char* name = host.nodename;
    XTextProperty machine{};
    if (XStringListToTextProperty(&name, 1, &machine)) {
      XSetWMClientMachine(dpy, window, &machine);
      XFree(machine.value);
    }
  }
  long pid = long(getpid());
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XMapWindow(dpy, window);
  XFlush(dpy);
}

}  // namespace

Placement Letterbox(int windowWidth, int windowHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return {0, 0, 0, 0};
  double scale = std::min(double(windowWidth) / kFrameWidth, double(windowHeight) / kFrameHeight);
  int w = std::min(windowWidth, int(std::lround(kFrameWidth * scale)));
  int h = std::min(windowHeight, int(std::lround(kFrameHeight * scale)));
  return {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
}

bool ExtendedKeyFor(unsigned long keysym, ExtendedKey& out) {
  switch (keysym) {
    case XK_F1: case XK_F2: case XK_F3: case XK_F4: case XK_F5:
    case XK_F6: case XK_F7: case XK_F8: case XK_F9: case XK_F10:
      out = ExtendedKey(uint8_t(ExtendedKey::F1) + (keysym - XK_F1));
      return true;
    case XK_F11: out = ExtendedKey::F11; return true;
    case XK_F12: out = ExtendedKey::F12; return true;
    case XK_Up: case XK_KP_Up: out = ExtendedKey::Up; return true;
    case XK_Down: case XK_KP_Down: out = ExtendedKey::Down; return true;
    case XK_Left: case XK_KP_Left: out = ExtendedKey::Left; return true;
    case XK_Right: case XK_KP_Right: out = ExtendedKey::Right; return true;
    case XK_Prior: case XK_KP_Prior: out = ExtendedKey::PageUp; return true;
    case XK_Next: case XK_KP_Next: out = ExtendedKey::PageDown; return true;
    case XK_Home: case XK_KP_Home: out = ExtendedKey::Home; return true;
    case XK_End: case XK_KP_End: out = ExtendedKey::End; return true;
    case XK_Insert: case XK_KP_Insert: out = ExtendedKey::Insert; return true;
    case XK_Delete: case XK_KP_Delete: out = ExtendedKey::Delete; return true;
    default: return false;
  }
}

void DesktopWindow::SetCaption(const std::string& text) {
  std::lock_guard g(mutex_);
  pendingCaption_ = CaptionText(text);
  captionPending_ = true;
  Wake();
}

void DesktopWindow::Center() {
  while (!exists_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (std::this_thread::get_id() == windowThread_) return;
  std::unique_lock lk(mutex_);
  uint64_t target = centerDone_ + 1;
  centerPending_ = true;
  lk.unlock();
  Wake();
  lk.lock();
  cv_.wait(lk, [&] { return centerDone_ >= target; });
}

bool DesktopWindow::AskError(int code, const std::string& message) {
  // The window thread cannot wait for its own dialog.
  if (exists_.load() && std::this_thread::get_id() == windowThread_) return true;
  std::unique_lock lk(mutex_);
  cv_.wait(lk, [&] { return !dialogUp_; });  // one dialog at a time
  uint64_t serial = ++dialogSerial_;
  dialogUp_ = true;
  dialogChanged_ = true;
  dialogCode_ = code;
  dialogMessage_ = message;
  lk.unlock();
  Wake();
  lk.lock();
  cv_.wait(lk, [&] { return answeredSerial_ >= serial; });
  return dialogGoOn_;
}

void DesktopWindow::Answer(bool goOn) {
  {
    std::lock_guard g(mutex_);
    if (!dialogUp_) return;
    dialogGoOn_ = goOn;
    dialogUp_ = false;
    dialogChanged_ = true;
    answeredSerial_ = dialogSerial_;
  }
  cv_.notify_all();
  Wake();
}

void DesktopWindow::Run(int& argc, char** argv, const std::string& initialCaption, void (*onClose)()) {
  // The window thread and the threads started from here on (the renderer's,
  // the input thread) show the frames and carry the keys: on a busy machine
  // they would wait behind other programs. Each sleeps until it has work;
  // where the system refuses, they run as before. The game thread, already
  // running, keeps the ordinary scheduling: its loops may spin.
  AskRealTimePriority();
  gWindow = this;
  onClose_ = onClose;
  windowThread_ = std::this_thread::get_id();
  compose_.assign(size_t(kFrameWidth) * kFrameHeight, 0);

  // Before glutInit: its failures must end the process as ours do.
  glutInitErrorFunc(OnGlutError);
  CatchDriverCrashOnLostDisplay(true);
  // The program takes no options. FreeGLUT's own (-display among them)
  // would put the window on another server than the one the keys are read
  // from, so it sees the program's name alone.
  char name[] = "krelldrop";
  char* glutArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : name, nullptr};
  int glutArgc = 1;
  glutInit(&glutArgc, glutArgv);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowSize(kFrameWidth, kFrameHeight);
  glutInitWindowPosition(kInitialX, kInitialY);
  std::string caption;
  {
    std::lock_guard g(mutex_);
    caption = captionPending_ ? pendingCaption_ : CaptionText(initialCaption);
    captionPending_ = false;
  }
  glutCreateWindow(caption.c_str());
  Display* glutDisplay = glXGetCurrentDisplay();
  const ::Window window = glXGetCurrentDrawable();
  GuardXConnection(glutDisplay);
  SetOwnWindow(window);
  NameForDesktop(glutDisplay, window);

  GLenum glew = glewInit();
  CatchDriverCrashOnLostDisplay(false);
  if (glew != GLEW_OK)
    std::fprintf(stderr, "krelldrop: GLEW: %s\n", reinterpret_cast<const char*>(glewGetErrorString(glew)));

  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  std::vector<uint32_t> black(size_t(kTexW) * kTexH, PackRGBA(0, 0, 0));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexW, kTexH, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());

  glutDisplayFunc(OnDisplay);
  glutReshapeFunc(OnReshape);
  glutCloseFunc(OnClose);

  // The keys come through a connection of their own (WatchInput): a
  // display that takes no second connection now is as good as lost.
  Display* input = XOpenDisplay(nullptr);
  if (!input) EndForLostDisplay();
  GuardXConnection(input);
  bool canWake;
  {
    std::lock_guard g(wakeMutex_);
    xWindow_ = window;
    wakeDisplay_ = XOpenDisplay(nullptr);
    canWake = wakeDisplay_ != nullptr;
    GuardXConnection(wakeDisplay_);
  }
  if (!canWake) glutTimerFunc(kTickMs, OnTick, 0);
  std::thread([this, input] { WatchInput(input); }).detach();
  frames_.SetListener([this] { Wake(); });

  exists_ = true;
  glutMainLoop();
  // The loop ends only when the window is gone.
  onClose_();
  std::abort();
}

void DesktopWindow::OnDisplay() { gWindow->Draw(); }

void DesktopWindow::OnReshape(int w, int h) {
  gWindow->width_ = w;
  gWindow->height_ = h;
  glutPostRedisplay();
}

void DesktopWindow::OnTick(int) {
  gWindow->ApplyPosts();
  if (gWindow->frames_.Seq() != gWindow->shownSeq_ || gWindow->DialogChanged()) glutPostRedisplay();
  glutTimerFunc(kTickMs, OnTick, 0);
}

bool DesktopWindow::DialogChanged() {
  std::lock_guard g(mutex_);
  return dialogChanged_;
}

void DesktopWindow::OnClose() { gWindow->onClose_(); }

void DesktopWindow::Wake() {
  std::lock_guard g(wakeMutex_);
  auto* dpy = static_cast<Display*>(wakeDisplay_);
  if (!dpy || !xWindow_) return;
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.window = xWindow_;
  e.xexpose.width = kFrameWidth;
  e.xexpose.height = kFrameHeight;
  e.xexpose.count = 0;
  XSendEvent(dpy, xWindow_, False, ExposureMask, &e);
  XFlush(dpy);
}

// The keys, the focus and the window's end, read on a connection of our
// own in the order the server sent them. With detectable auto-repeat the
// server sends a held key's repeats as presses alone, never as a release and
// a press, and every event keeps its key code: however late the events are
// read, a repeat cannot pass for a new press (FreeGLUT's own test asks the
// server whether the key is down now, and a release read after the real
// release makes its repeat a press). Where the server cannot, a release
// followed at once by a press of the same key at the same moment is a repeat.
//
// X sends no key releases to a window that has lost the keyboard focus
// (Alt+Tab, or a grab by the window manager), so a modifier would stay
// held: on losing the focus every key counts as released. A window
// destroyed from outside (not closed through the window manager's
// protocol) ends the program as closing it does; FreeGLUT would not notice.
void DesktopWindow::WatchInput(void* connection) {
  NameThread("kd-input");
  auto* dpy = static_cast<Display*>(connection);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy, True, &detectable);
  XSelectInput(dpy, xWindow_, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
  XFlush(dpy);
  std::bitset<256> held;
  // What each key's press set: its release frees that, whatever the
  // modifiers held at the release make the key read as.
  std::array<std::optional<ModKey>, 256> pressedMod{};
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == KeyPress || e.type == KeyRelease) {
      const unsigned code = e.xkey.keycode & 0xFF;
      if (e.type == KeyRelease && !detectable && XEventsQueued(dpy, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(dpy, &next);
        if (next.type == KeyPress && next.xkey.keycode == e.xkey.keycode && next.xkey.time == e.xkey.time) {
          XNextEvent(dpy, &next);
          continue;
        }
      }
      if (e.type == KeyPress && held.test(code)) continue;  // a repeat
      held.set(code, e.type == KeyPress);
      if (e.type == KeyRelease) {
        if (pressedMod[code]) KeyUp(*pressedMod[code]);
        pressedMod[code].reset();
        continue;
      }
      char text[8];
      KeySym sym = NoSymbol;
      const int n = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
      // Which modifier a key is, from its unshifted symbol: with Shift held
      // the Alt keys read as Meta.
      if (ModKey mod; n <= 0 && ModifierFor(XLookupKeysym(&e.xkey, 0), mod)) {
        pressedMod[code] = mod;
        KeyDown(mod);
      } else {
        OnKeyPress(n > 0 ? int(uint8_t(text[0])) : -1, sym);
      }
    } else if (e.type == FocusOut && e.xfocus.detail != NotifyInferior) {
      held.reset();
      pressedMod.fill(std::nullopt);
      ReleaseAllKeys();
    } else if (e.type == DestroyNotify && e.xdestroywindow.window == xWindow_) {
      // A server going down destroys the windows too: only a server that
      // still answers destroyed the window on request (else the round trip
      // ends the process as a lost display).
      XSync(dpy, False);
      onClose_();
    }
  }
}

// A key pressed that is no modifier: a typed character (-1 for none) or
// the key's symbol.
void DesktopWindow::OnKeyPress(int character, unsigned long keysym) {
  bool dialog;
  {
    std::lock_guard g(mutex_);
    dialog = dialogUp_;
  }
  if (character >= 0) {
    if (!dialog) {
      TypeKey(Str(1, char(character)));
    } else if (DialogAnswer a = DialogAnswerForKey(uint8_t(character)); a != DialogAnswer::Ignored) {
      Answer(a == DialogAnswer::Continue);
    }
    return;
  }
  if (dialog) return;
  if (ExtendedKey key; ExtendedKeyFor(keysym, key)) TypeKey(ExtendedKeyText(key));
}

void DesktopWindow::ApplyPosts() {
  bool centred = false;
  {
    std::lock_guard g(mutex_);
    if (captionPending_) {
      glutSetWindowTitle(pendingCaption_.c_str());
      captionPending_ = false;
    }
    if (centerPending_) {
      int sw = glutGet(GLUT_SCREEN_WIDTH), sh = glutGet(GLUT_SCREEN_HEIGHT);
      int ww = glutGet(GLUT_WINDOW_WIDTH), wh = glutGet(GLUT_WINDOW_HEIGHT);
      // On a screen smaller than the window its top-left corner stays on
      // the screen, where the caption and the start of the page show.
      glutPositionWindow(std::max(0, (sw - ww) / 2), std::max(0, (sh - wh) / 2));
      centerPending_ = false;
      ++centerDone_;
      centred = true;
    }
  }
  if (centred) {
    glFinish();  // the move reaches the server before the caller goes on
    cv_.notify_all();
  }
}

void DesktopWindow::Draw() {
  ApplyPosts();
  uint64_t seq = 0;
  std::shared_ptr<const Frame> frame = frames_.Latest(&seq);
  bool dialog;
  int code;
  std::string message;
  {
    std::lock_guard g(mutex_);
    dialog = dialogUp_;
    code = dialogCode_;
    message = dialogMessage_;
    dialogChanged_ = false;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (frame && (seq != shownSeq_ || dialog || showingDialog_)) {
    const uint32_t* pixels = frame->data();
    if (dialog) {
      std::memcpy(compose_.data(), frame->data(), compose_.size() * sizeof(uint32_t));
      DrawErrorDialog(compose_.data(), code, message);
      pixels = compose_.data();
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    shownSeq_ = seq;
    showingDialog_ = dialog;
  } else if (!frame && dialog) {
    std::fill(compose_.begin(), compose_.end(), PackRGBA(0, 0, 0));
    DrawErrorDialog(compose_.data(), code, message);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    compose_.data());
    showingDialog_ = true;
  }

  glViewport(0, 0, width_, height_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width_, height_, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Placement p = Letterbox(width_, height_);
  const float u = float(kFrameWidth) / kTexW, v = float(kFrameHeight) / kTexH;
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2i(p.x, p.y);
  glTexCoord2f(u, 0);
  glVertex2i(p.x + p.width, p.y);
  glTexCoord2f(u, v);
  glVertex2i(p.x + p.width, p.y + p.height);
  glTexCoord2f(0, v);
  glVertex2i(p.x, p.y + p.height);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glutSwapBuffers();
}

}  // namespace con::desk
