// A stand-in for the game on the real desktop host, driven by the window
// test: it draws a known page, reports the key state on stdout, queues a
// tone, raises an error on request, and can ask a window to close. Its game
// mode runs the game's own storm and high-score table, from the folder the
// probe lies in (copy it beside the clips and the font).
//
//   desktop_probe run EXPECT.png [HZ TICKS [CLIP]]
//   desktop_probe game SCORE          (the storm, then the table for SCORE)
//   desktop_probe idle wait|prompt    (the page, then WaitSeconds or the closing prompt)
//   desktop_probe idle save FILE      (the page and FILE open with a record written, then WaitSeconds)
//   desktop_probe idle spin           (the page, a few waits, then a loop that never sleeps)
//   desktop_probe sound HZ TICKS [CLIP...]  (once the device has paused: the tone and clips)
//   desktop_probe close WINDOW_ID     (sends WM_DELETE_WINDOW, as a user's click would)
//   desktop_probe destroy WINDOW_ID   (destroys the window from outside)
//   desktop_probe wm                  (a stand-in window manager, see ActAsWindowManager)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "backends/desktop/audio_openal.h"
#include "backends/desktop/desktop_host.h"
#include "backends/desktop/runtime.h"
#include "console/host.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "platform/console.h"
#include "tests/support/png.h"

namespace {

std::string gExpect;
double gToneHz = 0, gToneTicks = 0;
std::string gClip;
std::string gScore;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Every colour pair, a run of code page 437 glyphs and a framed box: a page
// whose pixels leave no doubt about what was shown.
void DrawKnownPage() {
  SetScreen(0, 0, 0);
  SetColors(7, 0);
  ClearScreen();
  LocateCursor(1, 1, 0);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      LocateCursor(bg + 2, fg * 4 + 3);
      SetColors(fg, bg);
      PrintText(std::string("A") + char(219) + char(176 + (fg % 3)) + " ", false);
    }
  }
  SetColors(14, 1);
  LocateCursor(12, 10);
  PrintText(std::string(1, char(201)) + std::string(40, char(205)) + char(187), false);
  LocateCursor(13, 10);
  PrintText(std::string(1, char(186)) + "  Krelldrop desktop probe: the page.   " + " " + char(186), false);
  LocateCursor(14, 10);
  PrintText(std::string(1, char(200)) + std::string(40, char(205)) + char(188), false);
  SetColors(15, 0);
  std::string glyphs;
  for (int c = 1; c < 256; ++c)
    if (c != 7 && !(c >= 9 && c <= 13) && !(c >= 28 && c <= 31)) glyphs += char(c);
  LocateCursor(17, 1);
  PrintText(glyphs.substr(0, 80), false);
  LocateCursor(18, 1);
  PrintText(glyphs.substr(80, 80), false);
  LocateCursor(19, 1);
  PrintText(glyphs.substr(160), false);
  SetColors(0, 3);
  LocateCursor(25, 68);
  PrintText("Score 000150", false);
}

void WriteExpectedFrame() {
  std::vector<uint32_t> frame(size_t(con::kFrameWidth) * con::kFrameHeight);
  con::FrameSource src;
  con::CaptureFrame(src, con::H().Monotonic());
  con::BuildFrame(src, frame.data());
  if (!test_support::WritePng(gExpect, frame)) Say("cannot write " + gExpect);
}

void ProbeMain() {
  CenterWindow();
  SetWindowCaption("Krelldrop / Gloamtide Edition");
  DrawKnownPage();
  WriteExpectedFrame();
  if (gToneHz > 0) PlayTone(gToneHz, gToneTicks);
  if (!gClip.empty()) {
    int32_t clip = LoadSoundClip(gClip, "SYNC");
    Say("clip " + std::to_string(clip));
    StartSound(clip);
  }
  Say("ready");
  int flags = -1;
  for (;;) {
    SetSegment(0);
    int now = PeekByte(1047);
    SetSegment();
    if (now != flags) {
      flags = now;
      Say("flags " + std::to_string(flags));
    }
    Str key = NextKey();
    if (!key.empty()) {
      Say("key " + std::to_string(int(uint8_t(key[0]))) + (key.size() > 1 ? " " + std::to_string(int(uint8_t(key[1]))) : ""));
      if (key == "x") {
        RaiseError(5);
        Say("continued");
      } else if (key == "q") {
        EndProgram();
      }
    }
    WaitSeconds(0.002);
  }
}

// Says "settled" once the frame thread sleeps through the still screen and
// the sound device has paused in the silence: from then on only the game
// thread has reason to wake.
void SaySettled() {
  auto* host = dynamic_cast<con::desk::DesktopHost*>(&con::H());
  auto* audio = dynamic_cast<con::desk::OpenAlAudio*>(&con::H().Audio());
  std::thread([host, audio] {
    if (!host || !host->Pump().WaitAsleep(20)) return;
    for (int i = 0; i < 2000 && audio && !audio->Paused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Say("settled");
  }).detach();
}

// The known page, then a wait that lasts: WaitSeconds, or the game's own
// closing prompt (30 passes a second) until the single key or Esc; or
// WaitSeconds with a numbered file open and a record written, which the end
// writes back.
std::string gIdle, gHeld;
void IdleProbeMain() {
  CenterWindow();
  SetWindowCaption("Krelldrop / Gloamtide Edition");
  DrawKnownPage();
  if (gIdle == "save") {
    OpenNumberedFile(gHeld, 1, 4);
    PutBytes(1, 1, "abcd");
  }
  if (gIdle == "spin") {
    for (int i = 0; i < 5; ++i) WaitSeconds(0.1);
    Say("idle spin");
    volatile uint64_t spins = 0;
    for (;;) spins = spins + 1;
  }
  Say("idle " + gIdle);
  SaySettled();
  if (gIdle == "prompt") {
    ClosingPrompt();
    Say("single key");
    EndProgram();
  }
  for (;;) WaitSeconds(3600);
}

// Sound after the device has paused: the tone and the clips (each file its
// own handle, all started together), then the program ends once they have
// played out. Reports the stream's underruns.
std::vector<std::string> gClips;
void SoundProbeMain() {
  CenterWindow();
  SetWindowCaption("Krelldrop / Gloamtide Edition");
  DrawKnownPage();
  std::vector<int32_t> clips;
  for (const std::string& file : gClips) clips.push_back(LoadSoundClip(file, "SYNC"));
  auto* audio = dynamic_cast<con::desk::OpenAlAudio*>(&con::H().Audio());
  double until = con::H().Monotonic() + 10;
  while (audio && !audio->Paused() && con::H().Monotonic() < until) WaitSeconds(0.05);
  Say(audio && audio->Paused() ? "paused" : "not paused");
  for (int32_t clip : clips) StartSound(clip);
  const double before = con::H().Monotonic();
  if (gToneHz > 0) PlayTone(gToneHz, gToneTicks);
  // A long tone waits for most of its sound.
  Say("tone waited " + std::to_string(std::lround((con::H().Monotonic() - before) * 1000)) + " ms");
  Say("queued");
  WaitSeconds(gToneTicks / 18.2 + 1.5);
  if (audio) Say("underruns " + std::to_string(audio->Underruns()) + " ahead " + std::to_string(audio->AheadFrames()));
  EndProgram();
}

// A later game's opening, then its end with a score for the table.
void GameProbeMain() {
  CenterWindow();
  ClearGameVariables();
  StartGame();
  SetScreen(0, 2, 0);
  DrawEditorScreenDark();
  Say("storm");
  PlayStorm();
  Say("storm over");
  G.Score = gScore;
  EnterHighScore();
  Say("table over");
}

// Asks a window to close as a user's click would (WM_DELETE_WINDOW), or
// destroys it from outside; prints "sent" and the microseconds since the
// epoch at which the server had the request.
int EndWindow(const char* id, bool destroy) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  ::Window w = ::Window(std::strtoul(id, nullptr, 0));
  if (destroy) {
    XDestroyWindow(d, w);
  } else {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
  }
  XSync(d, False);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Say("sent " + std::to_string(int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000));
  XCloseDisplay(d);
  return 0;
}

// A stand-in window manager: for every window that asks to be mapped it
// reports what a real one reads at that moment, "map CLASS PID" (the
// WM_CLASS name and class, and _NET_WM_PID; "-" for none), then maps it;
// moves and resizes go through as asked.
int ActAsWindowManager() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  // A window may be gone before it is looked at.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
  XSync(d, False);
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Say("wm ready");
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapRequest) {
      ::Window w = e.xmaprequest.window;
      std::string cls = "-", pid = "-";
      XClassHint hint{};
      if (XGetClassHint(d, w, &hint)) {
        cls = std::string(hint.res_name ? hint.res_name : "") + "," + (hint.res_class ? hint.res_class : "");
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
              Success &&
          data) {
        if (type == XA_CARDINAL && format == 32 && count == 1) pid = std::to_string(*reinterpret_cast<long*>(data));
        XFree(data);
      }
      Say("map " + cls + " " + pid);
      XMapWindow(d, w);
    } else if (e.type == ConfigureRequest) {
      const XConfigureRequestEvent& r = e.xconfigurerequest;
      XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
      XConfigureWindow(d, r.window, unsigned(r.value_mask), &c);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int one = 1;
  if (argc >= 3 && std::strcmp(argv[1], "close") == 0) return EndWindow(argv[2], false);
  if (argc >= 3 && std::strcmp(argv[1], "destroy") == 0) return EndWindow(argv[2], true);
  if (argc >= 2 && std::strcmp(argv[1], "wm") == 0) return ActAsWindowManager();
  if (argc >= 4 && std::strcmp(argv[1], "sound") == 0) {
    gToneHz = std::atof(argv[2]);
    gToneTicks = std::atof(argv[3]);
    for (int i = 4; i < argc; ++i) gClips.push_back(argv[i]);
    return con::RunDesktop(one, argv, SoundProbeMain);
  }
  if (argc >= 3 && std::strcmp(argv[1], "idle") == 0) {
    gIdle = argv[2];
    if (gIdle == "save" && argc >= 4) gHeld = argv[3];
    return con::RunDesktop(one, argv, IdleProbeMain);
  }
  if (argc >= 3 && std::strcmp(argv[1], "game") == 0) {
    gScore = argv[2];
    return con::RunDesktop(one, argv, GameProbeMain);
  }
  if (argc < 3 || std::strcmp(argv[1], "run") != 0) {
    std::fprintf(stderr, "usage: %s run EXPECT.png [HZ TICKS [CLIP]] | game SCORE | idle wait|prompt | idle save FILE | idle spin | sound HZ TICKS [CLIP...] | close|destroy WINDOW_ID | wm\n", argv[0]);
    return 2;
  }
  gExpect = argv[2];
  if (argc >= 5) {
    gToneHz = std::atof(argv[3]);
    gToneTicks = std::atof(argv[4]);
  }
  if (argc >= 6) gClip = argv[5];
  return con::RunDesktop(one, argv, ProbeMain);
}
