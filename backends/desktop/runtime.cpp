#include "backends/desktop/runtime.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "backends/desktop/desktop_host.h"
#include "backends/desktop/process_end.h"
#include "backends/desktop/x_errors.h"
#include "console/host/precise_clock.h"

namespace con {
namespace {

// Started without descriptor 0, 1 or 2 (a launcher that closes them), the
// program would get them back as the next files it opens, the X connection
// among them, and its error lines would go there: each one missing is
// opened on /dev/null.
void OpenMissingStandardStreams() {
  int fd;
  do {
    fd = open("/dev/null", O_RDWR);
  } while (fd >= 0 && fd <= STDERR_FILENO);
  if (fd >= 0) close(fd);
}

// The program's files lie beside it, wherever it was started from.
void EnterProgramFolder() {
  char path[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || size_t(n) == sizeof path) {
    // No /proc, or a folder too deep for the kernel to name.
    std::fprintf(stderr,
                 "krelldrop: cannot find the program's folder (%s); its files are read and written in the "
                 "current folder\n",
                 std::strerror(n < 0 ? errno : ENAMETOOLONG));
    return;
  }
  std::string exe(path, size_t(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return;
  std::string folder = slash == 0 ? "/" : exe.substr(0, slash);
  if (chdir(folder.c_str()) != 0) std::perror("krelldrop: cannot enter the program's folder");
}

bool DisplayAvailable() {
  const char* name = std::getenv("DISPLAY");
  return name && *name && desk::DisplayReachable();
}

std::string ProgramName(const char* argv0) {
  std::string s = argv0 ? argv0 : "krelldrop";
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

void CloseWindowAndEnd() { desk::DesktopHost::Shutdown(0); }

// The signals that ask the program to end (a kill, Ctrl+C), but for one
// that the program was started with ignored (a job started in the
// background by a script ignores Ctrl+C), which stays ignored.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT}) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&set, signal);
  }
  return set;
}

// Before the host is installed nothing is open that an end must close.
std::mutex gHostMutex;
bool gHostInstalled = false;

// Takes the ending signals on a thread of its own, which may do what a
// handler may not: the normal shutdown, then status 128 + the signal.
void WatchEndingSignals(sigset_t set) {
  std::thread([set] {
    NameThread("kd-signals");
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    {
      std::lock_guard g(gHostMutex);
      if (!gHostInstalled) {
        if (!desk::ClaimProcessEnd()) desk::AwaitProcessEnd();
        std::_Exit(128 + signal);
      }
    }
    desk::DesktopHost::Shutdown(128 + signal);
  }).detach();
}

}  // namespace

int RunDesktop(int argc, char** argv, void (*gameMain)()) {
  OpenMissingStandardStreams();
  // A write to a pipe or socket whose reader has gone (stderr, the X
  // connection) is then an error that the writer sees, not the end of the
  // process.
  signal(SIGPIPE, SIG_IGN);
  // Every thread, the libraries' too, inherits the mask: the ending signals
  // reach only the thread that waits for them, which waits from now on (the
  // first connection to the X server may wait for good).
  sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  WatchEndingSignals(ending);
  EnterProgramFolder();
  // Several threads talk to the X server (window, focus watch, wake-ups);
  // this must come before any other Xlib call.
  XInitThreads();
  desk::InstallXErrorHandlers();
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "krelldrop: no display: cannot open a window (is DISPLAY set and the X server "
                 "running?)\n");
    return 1;
  }

  // A software renderer needs no team of threads for one 640 x 400 quad;
  // each of them waking for every redraw costs more than it saves.
  setenv("LP_NUM_THREADS", "1", 0);
  // Nor a cache of compiled shaders on the disk: its thread runs at idle
  // priority, and on a busy machine the end of the process waits until it
  // has run once more (tenths of a second after the window is closed).
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);

  // Lives until the process ends (Shutdown ends it with _Exit).
  auto* host = new desk::DesktopHost();
  {
    std::lock_guard g(gHostMutex);
    InstallHost(host);
    gHostInstalled = true;
  }
  host->Open();

  // The game starts before the window exists; it waits for the window only
  // where it asks to (CenterWindow).
  std::thread game([gameMain] {
    NameThread("kd-game");
    TightenTimerSlack();
    gameMain();
    ::EndProgram();
  });
  game.detach();

  host->Window().Run(argc, argv, ProgramName(argc > 0 ? argv[0] : nullptr), CloseWindowAndEnd);
}

}  // namespace con
