/*
 * Passes caption, centring and error prompts on to the window, and at Open picks the sound output
 * before the frames start.
 */
#include "backends/desktop/desktop_host.h"

#include <cstdio>
#include <string>

#include "console/host/program.h"

namespace con::desk {

void DesktopHost::SetCaption(const Str& text) { window_.SetCaption(text); }

void DesktopHost::CenterWindow() { window_.Center(); }

bool DesktopHost::ReportError(int code, const char* message) {
  SayRunTimeError(code, message);
  const bool goOn = window_.AskError(code, message ? message : "");
  if (!goOn) std::fprintf(stderr, "krelldrop: the program ends after error %d\n", code);
  return goOn;
}

void DesktopHost::Open() {
  // Without a sound device the silent output starts, and Audio returns it from then on.
  if (!audio_.Open()) {
    silence_.Start();
    output_ = &silence_;
  }
  StartFrames();
}

void DesktopHost::EndProgram() { EndProgramOnce(0); }

}  // namespace con::desk
