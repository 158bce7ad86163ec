#include "console/desktop/window.h"

#include <GL/glew.h>
// GLEW first: it must come before any other OpenGL header.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "console/desktop/error_dialog.h"
#include "console/desktop/precise_clock.h"
#include "console/desktop/x_errors.h"
#include "console/host.h"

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

bool ModifierFor(int key, ModKey& out) {
  switch (key) {
    case GLUT_KEY_SHIFT_L: out = ModKey::ShiftLeft; return true;
    case GLUT_KEY_SHIFT_R: out = ModKey::ShiftRight; return true;
    case GLUT_KEY_CTRL_L: out = ModKey::CtrlLeft; return true;
    case GLUT_KEY_CTRL_R: out = ModKey::CtrlRight; return true;
    case GLUT_KEY_ALT_L: out = ModKey::AltLeft; return true;
    case GLUT_KEY_ALT_R: out = ModKey::AltRight; return true;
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

std::string ExtendedKeyText(int glutKey) {
  int scan = 0;
  switch (glutKey) {
    case GLUT_KEY_F1: case GLUT_KEY_F2: case GLUT_KEY_F3: case GLUT_KEY_F4: case GLUT_KEY_F5:
    case GLUT_KEY_F6: case GLUT_KEY_F7: case GLUT_KEY_F8: case GLUT_KEY_F9: case GLUT_KEY_F10:
      scan = 59 + (glutKey - GLUT_KEY_F1);
      break;
    case GLUT_KEY_F11: scan = 133; break;
    case GLUT_KEY_F12: scan = 134; break;
    case GLUT_KEY_UP: scan = 72; break;
    case GLUT_KEY_DOWN: scan = 80; break;
    case GLUT_KEY_LEFT: scan = 75; break;
    case GLUT_KEY_RIGHT: scan = 77; break;
    case GLUT_KEY_PAGE_UP: scan = 73; break;
    case GLUT_KEY_PAGE_DOWN: scan = 81; break;
    case GLUT_KEY_HOME: scan = 71; break;
    case GLUT_KEY_END: scan = 79; break;
    case GLUT_KEY_INSERT: scan = 82; break;
    case GLUT_KEY_DELETE: scan = 83; break;
    default: return "";
  }
  return std::string(1, '\0') + char(scan);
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
  glutPostRedisplay();
}

void DesktopWindow::Run(int& argc, char** argv, const std::string& initialCaption, void (*onClose)()) {
  gWindow = this;
  onClose_ = onClose;
  windowThread_ = std::this_thread::get_id();
  compose_.assign(size_t(kFrameWidth) * kFrameHeight, 0);

  // Before glutInit: its failures must end the process as ours do.
  glutInitErrorFunc(OnGlutError);
  CatchDriverCrashOnLostDisplay(true);
  glutInit(&argc, argv);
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

  glutIgnoreKeyRepeat(1);
  glutDisplayFunc(OnDisplay);
  glutReshapeFunc(OnReshape);
  glutKeyboardFunc(OnKeyboard);
  glutSpecialFunc(OnSpecial);
  glutSpecialUpFunc(OnSpecialUp);
  glutCloseFunc(OnClose);

  bool canWake;
  {
    std::lock_guard g(wakeMutex_);
    xWindow_ = window;
    wakeDisplay_ = XOpenDisplay(nullptr);
    canWake = wakeDisplay_ != nullptr;
    GuardXConnection(wakeDisplay_);
  }
  if (!canWake) glutTimerFunc(kTickMs, OnTick, 0);
  std::thread([this] { WatchFocus(); }).detach();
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

void DesktopWindow::OnKeyboard(unsigned char key, int, int) {
  DesktopWindow& w = *gWindow;
  bool dialog;
  {
    std::lock_guard g(w.mutex_);
    dialog = w.dialogUp_;
  }
  if (dialog) {
    DialogAnswer a = DialogAnswerForKey(key);
    if (a != DialogAnswer::Ignored) w.Answer(a == DialogAnswer::Continue);
    return;
  }
  TypeKey(Str(1, char(key)));
}

void DesktopWindow::OnSpecial(int key, int, int) {
  ModKey mod;
  if (ModifierFor(key, mod)) {
    KeyDown(mod);
    return;
  }
  DesktopWindow& w = *gWindow;
  {
    std::lock_guard g(w.mutex_);
    if (w.dialogUp_) return;
  }
  std::string text = ExtendedKeyText(key);
  if (!text.empty()) TypeKey(text);
}

void DesktopWindow::OnSpecialUp(int key, int, int) {
  ModKey mod;
  if (ModifierFor(key, mod)) KeyUp(mod);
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

// X sends no key releases to a window that has lost the keyboard focus
// (Alt+Tab, or a grab by the window manager), so a modifier would stay
// held: on losing the focus every key counts as released. A window
// destroyed from outside (not closed through the window manager's
// protocol) ends the program as closing it does; FreeGLUT would not notice.
void DesktopWindow::WatchFocus() {
  NameThread("kd-focus");
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  GuardXConnection(dpy);
  XSelectInput(dpy, xWindow_, FocusChangeMask | StructureNotifyMask);
  XFlush(dpy);
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == FocusOut && e.xfocus.detail != NotifyInferior) ReleaseAllKeys();
    // A server going down destroys the windows too: only a server that still
    // answers destroyed the window on request (else the round trip ends the
    // process as a lost display).
    if (e.type == DestroyNotify && e.xdestroywindow.window == xWindow_) {
      XSync(dpy, False);
      onClose_();
    }
  }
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
      glutPositionWindow((sw - ww) / 2, (sh - wh) / 2);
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
