// The window caption and position, the end of the program and the two
// halves of a restart: the host does the work.
#include <cstdlib>
#include <mutex>

#include "console/files/files.h"
#include "console/host.h"
#include "console/keyboard.h"
#include "console/machine_lock.h"
#include "console/random.h"
#include "console/sound/clip_table.h"
#include "console/text/screen.h"
#include "platform/console.h"

using con::H;

void SetWindowCaption(const Str& text) { H().SetCaption(text); }

void CenterWindow() { H().CenterWindow(); }

namespace con {

int CloseMachine() {
  // The end may come on any thread, one that cannot show a dialog or wait
  // for its answer among them: the error goes back to the back end.
  const int error = WriteBackAllFiles();
  H().Audio().Close();
  return error;
}

}  // namespace con

void EndProgram() {
  H().EndProgram();
  std::abort();  // no host returns from EndProgram
}

void ResetRuntime() {
  // The text screen, pages 0 and 0: nothing is rebuilt while it is already
  // selected. Called without the lock, since a change of screen waits for
  // the frame builder.
  SetScreen(0, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> guard(con::MachineLock());
    con::TextPage& page = con::Text().pages[0];
    page.viewTop = 1;
    page.viewBottom = con::kRows;
    page.row = 1;
    page.col = 1;
    page.wrapPending = false;
    page.ResetPalette();
    page.fg = 7;
    page.bg = 0;
    con::RestoreInitialSeed();
  }
  con::Keys().ClearQueue();
}

void ClearVariables() {
  con::CloseAllFiles();
  con::Clips().Clear();
}
