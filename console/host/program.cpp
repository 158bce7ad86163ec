#include "console/host/program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "console/host/error_dialog.h"
#include "console/host/precise_clock.h"
#include "platform/console.h"

namespace con {
namespace {

std::atomic<bool> gClaimed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Held while the host is installed and opened: an end that comes meanwhile
// closes the machine only once it stands.
std::mutex gEndWaits;

void OpenMissingStandardStreams() {
  int fd;
  do {
    fd = open("/dev/null", O_RDWR);
  } while (fd >= 0 && fd <= STDERR_FILENO);
  if (fd >= 0) close(fd);
}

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
  const std::string exe(path, size_t(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = slash == 0 ? "/" : exe.substr(0, slash);
  if (chdir(folder.c_str()) != 0) std::perror("krelldrop: cannot enter the program's folder");
}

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

// A thread of its own may do what a handler may not: the normal end.
void WatchEndingSignals(sigset_t set) {
  std::thread([set] {
    NameThread("kd-signals");
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    EndProgramOnce(128 + signal);
  }).detach();
}

}  // namespace

void StartProgram() {
  OpenMissingStandardStreams();
  signal(SIGPIPE, SIG_IGN);
  // Every thread, the libraries' too, inherits the mask: the ending signals
  // reach only the thread that waits for them, which waits from now on.
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  WatchEndingSignals(ending);
  EnterProgramFolder();
}

void InstallAndOpen(Host& host, const std::function<void()>& open) {
  std::lock_guard g(gEndWaits);
  InstallHost(&host);
  open();
}

void StartGameThread(void (*gameMain)()) {
  std::thread([gameMain] {
    NameThread("kd-game");
    TightenTimerSlack();
    gameMain();
    ::EndProgram();
  }).detach();
}

void EndProgramOnce(int status) {
  if (!ClaimProcessEnd()) AwaitProcessEnd();
  std::thread([status] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::fflush(nullptr);
    std::_Exit(status);
  }).detach();
  int error = 0;
  {
    std::lock_guard g(gEndWaits);
    error = CloseMachine();
  }
  // No dialog: this may be a thread that cannot show one, or wait for it.
  if (error != 0) SayRunTimeError(error, ErrorMessage(error));
  std::fflush(nullptr);
  std::_Exit(status);
}

int EndNoDisplay() {
  std::fprintf(stderr, "krelldrop: no display: cannot open a window (is DISPLAY set and the X server running?)\n");
  return 1;
}

void EndForLostDisplay() {
  if (!ClaimProcessEnd()) AwaitProcessEnd();
  static const char kLine[] = "krelldrop: lost the display connection\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(1);
}

bool ClaimProcessEnd() { return !gClaimed.exchange(true); }

bool ProcessEndClaimed() { return gClaimed.load(); }

void AwaitProcessEnd() {
  for (;;) pause();
}

void SayRunTimeError(int code, const char* message) {
  std::fprintf(stderr, "krelldrop: run-time error: %s\n", ErrorDialogHeadline(code, message ? message : "").c_str());
  std::fflush(stderr);
}

}  // namespace con
