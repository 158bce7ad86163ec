#include "backends/desktop/runtime.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/desktop/desktop_host.h"
#include "backends/desktop/x_errors.h"
#include "console/host/program.h"

namespace con {
namespace {

bool DisplayAvailable() {
  const char* name = std::getenv("DISPLAY");
  return name && *name && desk::DisplayReachable();
}

std::string ProgramName(const char* argv0) {
  std::string s = argv0 ? argv0 : "krelldrop";
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

void CloseWindowAndEnd() { EndProgramOnce(0); }

}  // namespace

int RunDesktop(int argc, char** argv, void (*gameMain)()) {
  // Signals end the program from here on (the first connection to the X
  // server may wait for good).
  StartProgram();
  // Several threads talk to the X server (window, focus watch, wake-ups);
  // this must come before any other Xlib call.
  XInitThreads();
  desk::InstallXErrorHandlers();
  if (!DisplayAvailable()) return EndNoDisplay();

  // A software renderer needs no team of threads for one 640 x 400 quad;
  // each of them waking for every redraw costs more than it saves.
  setenv("LP_NUM_THREADS", "1", 0);
  // Nor a cache of compiled shaders on the disk: its thread runs at idle
  // priority, and on a busy machine the end of the process waits until it
  // has run once more (tenths of a second after the window is closed).
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);

  // Lives until the process ends (EndProgramOnce ends it with _Exit).
  auto* host = new desk::DesktopHost();
  InstallAndOpen(*host, [host] { host->Open(); });

  // The game starts before the window exists; it waits for the window only
  // where it asks to (CenterWindow).
  StartGameThread(gameMain);

  host->Window().Run(argc, argv, ProgramName(argc > 0 ? argv[0] : nullptr), CloseWindowAndEnd);
}

}  // namespace con
