#include "backends/desktop/x_errors.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/host/program.h"

namespace con::desk {

namespace {

std::atomic<unsigned long> gOwnWindow{0};

int OnIoError(Display*) { EndForLostDisplay(); }

void OnIoErrorExit(Display*, void*) { EndForLostDisplay(); }

int OnProtocolError(Display* display, XErrorEvent* error) {
  // The process is ending already: whatever fails now is of no account.
  if (ProcessEndClaimed()) AwaitProcessEnd();
  const unsigned long own = gOwnWindow.load();
  if (own != 0 && error->resourceid == own &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    EndProgramOnce(0);
  }
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "krelldrop: X protocol error: %s (request %d.%d, resource 0x%lx)\n", text,
               error->request_code, error->minor_code, error->resourceid);
  EndProgramOnce(1);
}

// Whether a descriptor is a local connection to an X server that the server
// has closed. Only system calls: safe in a signal handler.
bool ClosedXConnection(int fd) {
  sockaddr_un peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX) return false;
  if (length <= offsetof(sockaddr_un, sun_path) + 1) return false;
  // The server's socket, "/tmp/.X11-unix/X<n>" in the file system or in the
  // abstract namespace (a leading 0).
  const size_t size = length - offsetof(sockaddr_un, sun_path);
  const char* path = peer.sun_path;
  const char* end = path + size;
  if (*path == '\0') ++path;
  static const char kX[] = ".X11-unix/X";
  const size_t kXLength = sizeof kX - 1;
  bool isX = false;
  for (const char* p = path; p + kXLength <= end && !isX; ++p) isX = std::memcmp(p, kX, kXLength) == 0;
  if (!isX) return false;
  pollfd probe{fd, short(POLLIN | POLLRDHUP), 0};
  return poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

void OnCrash(int) {
  for (int fd = 0; fd < 1024; ++fd)
    if (ClosedXConnection(fd)) EndForLostDisplay();
  // A crash after all: SA_RESETHAND has put the default back, and the
  // signal raised again ends the process once this returns.
  raise(SIGSEGV);
}

}  // namespace

void CatchDriverCrashOnLostDisplay(bool on) {
  static struct sigaction before {};
  if (on) {
    struct sigaction action {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGSEGV, &action, &before);
  } else {
    sigaction(SIGSEGV, &before, nullptr);
  }
}

bool DisplayReachable() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

void InstallXErrorHandlers() {
  XSetIOErrorHandler(OnIoError);
  XSetErrorHandler(OnProtocolError);
}

void GuardXConnection(void* display) {
  if (display) XSetIOErrorExitHandler(static_cast<Display*>(display), OnIoErrorExit, nullptr);
}

void SetOwnWindow(unsigned long window) { gOwnWindow = window; }

void OnGlutError(const char* format, va_list args) {
  char text[512] = "";
  std::vsnprintf(text, sizeof text, format, args);
  // FreeGLUT gives up when the server went away under glutInit (it cannot
  // open the display that our first look found) or while it made the window.
  if (!DisplayReachable()) EndForLostDisplay();
  std::fprintf(stderr, "krelldrop: freeglut: %s\n", text);
  EndProgramOnce(1);
}

}  // namespace con::desk
