// The window caption and position, the end of the program, the restart
// halves, and the display hand-over: the host does the work.
#include <cstdlib>
#include <utility>

#include "console/core.h"
#include "console/machine.h"

using con::H;
using con::M;

void SetWindowCaption(const Str& text) { H().SetCaption(text); }

void CenterWindow() { H().CenterWindow(); }

void EndProgram() {
  con::CloseAllFiles();
  H().Audio().Close();
  H().EndProgram();
  std::abort();  // no host returns from EndProgram
}

void ResetRuntime() {
  // The text screen, pages 0 and 0: nothing is rebuilt while it is already
  // selected. Called without the lock, since a change of screen waits for
  // the frame builder.
  SetScreen(0, 0, 0);
  con::Machine& m = M();
  {
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    con::TextPage& page = m.pages[0];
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
  m.keys.ClearQueue();
}

void ClearVariables() {
  con::CloseAllFiles();
  con::ResetClips();
}

void ShowFrame() {
  // The first call after automatic display switches it off: the back end's
  // frame thread builds this frame as its last.
  con::FrameSource frame;
  bool handOver = false;
  {
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    handOver = M().autoFrames;
    M().autoFrames = false;
    con::CaptureFrame(frame, H().Monotonic());
  }
  H().ShowFrame(std::move(frame), handOver);
}

void ResumeAutoFrames() {
  {
    std::lock_guard<std::recursive_mutex> guard(M().lock);
    M().autoFrames = true;
  }
  H().ResumeAutoFrames();
}
