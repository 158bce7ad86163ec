// The contract between the machine and a back end, the whole of it: a back
// end (the real desktop, the headless session of the tests, or another) is
// written from this header and the kit beside it in console/host/, and
// includes nothing else of console/. Every header of the two compiles on
// its own.
//
// What a back end does:
// - It is handed the game's main routine, a `void (*)()` (GameMain for the
//   game, declared in game/routines.h, which the program's main passes on).
//   It installs itself (InstallHost), which powers the machine on, and runs
//   that routine on one thread, the game thread; when the routine returns,
//   the game's EndProgram follows (the routine may call it itself). Every
//   operation of platform/console.h runs on the game thread; the machine
//   calls the back end through Host and AudioOutput from that thread alone,
//   unless a comment says otherwise.
// - Around it, it may run threads of its own, from which it takes frames of
//   the screen (TryCaptureFrame, CaptureFrame), pulls the tone stream
//   (RenderTones) and posts the keys (KeyDown, KeyUp, TypeKey). The machine
//   keeps its own state consistent and never lets a back end see its lock.
//   The desktop runs a window thread (the window's events and its redraws),
//   an input thread (keys and focus, in the order the X server sends them),
//   a frame thread (console/host/frame_pump.h), an audio thread and a
//   signal thread; the headless session runs none: its clock moves only
//   when the game thread reads it or waits.
// - Every end of the program goes through the back end, which calls
//   CloseMachine once (a lost display aside) and then ends: the game's EndProgram calls
//   Host::EndProgram (so does the back end when the game's main routine
//   returns), and the back end may end the program on its own (the window
//   closed, a signal). Two ends that meet make one: the first closes the
//   machine, the other waits for the process to end. Which status and
//   which line on stderr belong to which end: console/host/program.h.
//
// The kit (console/host/): a back end that runs in real time builds on
// real_time_host.h (clocks, waits, frames) and program.h (the program's
// first moment with the ending signals and its folder, the game thread,
// the end once, and each end's exit status and line on stderr); beside
// them the frame thread (frame_pump.h), the real clock and precise waits
// (precise_clock.h), the game thread's priority (game_priority.h), the
// sound output of a back end without sound (silent_audio.h), a frame as
// text (text_view.h), the scan codes of typed keys (scan_codes.h) and the
// error dialog's picture (error_dialog.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "console/colors.h"
#include "console/text/page.h"
#include "platform/str.h"

// The message of a numbered run-time error ("Disk full" for 61).
const char* ErrorMessage(int code);

namespace con {

// ---- Frames ------------------------------------------------------------------
// Frames are 640 x 400 pixels, one uint32_t each, bytes R, G, B, A in memory.
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 400;
static_assert(kFrameWidth == kCols * 8 && kFrameHeight == kRows * 16);

inline uint32_t PackRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
inline uint32_t PackRGBA(Rgb c) { return PackRGBA(c.r, c.g, c.b); }

struct Image;
struct HardwareImage;

// What one frame shows, taken from the machine at one moment: a value the
// back end keeps, compares and builds on any thread.
struct FrameSource {
  bool text = true;
  TextPage page;                                       // text: the visible page
  std::shared_ptr<const Image> image;                  // pixel screen: a copy
  std::vector<std::shared_ptr<const HardwareImage>> overlays;  // the copies placed for it
  bool blinkOn = true;
  double at = 0;  // the Monotonic() time it was taken at
};

// Takes the visible screen at `now` (Monotonic seconds: the blink phase),
// with the overlay copies placed since the frame before, which no later
// frame shows. Waits for the machine.
void CaptureFrame(FrameSource& out, double now);

// A frame thread's take: as CaptureFrame at Monotonic(), but only while
// automatic display is on, and without waiting for a machine that stays busy.
enum class FrameTake {
  Taken,
  AutoFramesOff,  // nothing taken: the game shows its frames itself
  Busy,           // nothing taken: the game is in an operation, try again soon
};
FrameTake TryCaptureFrame(FrameSource& out);

// Whether automatic display is on (ShowFrame switches it off,
// ResumeAutoFrames on again).
bool AutoFramesOn();

// Builds the kFrameWidth x kFrameHeight frame. Pure: same source, same pixels.
void BuildFrame(const FrameSource& src, uint32_t* out);
// True when two sources build the same frame: the same text screen, palette
// and cursor, the same blink phase where something blinks, and the same
// overlay copies (copies of an unchanged image count as the same).
bool SamePicture(const FrameSource& a, const FrameSource& b);
// When the picture of `src` next changes with nothing drawn: the next flip
// of the blink phase after `now` if it shows blinking cells or a cursor,
// else never (infinity).
double NextChangeByItself(const FrameSource& src, double now);

// Every operation that may change what a frame shows moves this count
// before it starts, or, where only the operation itself can tell (a print
// over the same pixels, a frame shown of the picture already shown), right
// after it, when it did change something (frame captures do not). A frame
// thread that read the same count before and after a capture, while the
// game thread was in one wait all along, knows the screen stays as captured
// until the count moves.
uint64_t ScreenTouches();
// Asks for one call of Host::ScreenTouched at the next operation that moves
// the count.
void WatchScreen();

// ---- Sound -------------------------------------------------------------------
constexpr int kSampleRate = 44100;

// A decoded sound clip: interleaved 16-bit stereo at kSampleRate.
struct ClipData {
  std::vector<int16_t> samples;
  size_t Frames() const { return samples.size() / 2; }
};

// Where sound goes. The output pulls the tone stream itself (RenderTones)
// at the rate of kSampleRate, on a thread of its own, and mixes into it the
// clips it is given: each clip handle is one voice, any number of voices
// sound together, and the sum is limited rather than clipped. An output
// without sound should still take the stream at that rate (SkipTones), so
// that the waits of long tones last as long as the sound would: the kit's
// SilentAudio (console/host/silent_audio.h) is that output. Nobody
// pulling, a long tone's wait gives up a second after the sound queued
// ahead of it would have ended, and short tones are dropped once two
// seconds of sound are queued.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Plays the clip from its start. A handle already sounding starts again
  // from its start (its voice is restarted, not doubled); handle 0 is never
  // given.
  virtual void StartClip(int32_t handle, std::shared_ptr<const ClipData> clip) = 0;
  virtual void Close() {}
  // Sound was queued (called outside the tone queue's lock): an output that
  // sleeps while there is nothing to play wakes up here.
  virtual void WakeForTones() {}
  // Frames of the tone stream taken (RenderTones) and not yet heard (queued
  // in the output's own buffers): the waits of long tones count them with
  // the queued ones, so a long tone returns when most of the sound ahead of
  // it has been heard, not merely taken.
  virtual int64_t TonesHeld() const { return 0; }
  // Each tone or rest as it is queued: its frequency (0: a rest), its length
  // in frames and the frames still queued ahead of it. Called under the tone
  // queue's lock, so it must not queue or pull tones.
  virtual void ToneQueued(double /*frequency*/, int64_t /*frames*/, int64_t /*framesAhead*/) {}
};

// The tone stream: interleaved 16-bit stereo frames at kSampleRate. These
// three take the tone queue's own lock, never the machine's: any thread may
// call them (as a rule the output's own), but not AudioOutput::ToneQueued,
// which runs under that lock.
// Writes the next `frames` frames: the queued tone, then silence.
void RenderTones(int16_t* stereo, int frames);
// Takes the next `frames` frames without synthesising them (an output that
// does not keep the samples). More than are queued takes what is queued
// and no more: the rest is time that passed in silence, and a tone queued
// later starts whole. RenderTones, too, never runs ahead into it.
void SkipTones(int64_t frames);
// Frames of tone still queued.
int64_t QueuedToneFrames();

// ---- Keys --------------------------------------------------------------------
// The keys the game can see held: they make the BIOS keyboard-flags byte.
enum class ModKey { ShiftRight, ShiftLeft, CtrlLeft, CtrlRight, AltLeft, AltRight, Count };

// The keys go in from any thread, and the game sees them in the order they
// were posted. The flags byte is made of the keys held, so a KeyDown for a
// key already held is nothing, not a new press (an X server's auto-repeat
// presses may be passed on as they come), and so is a KeyUp for a key not
// held.
void KeyDown(ModKey key);
void KeyUp(ModKey key);
// Focus lost: nothing may stay held.
void ReleaseAllKeys();
// A typed key into the queue of 15 (a full queue drops it): one character,
// or 0 and a scan code for an extended key (console/host/scan_codes.h).
// Every call types one, a repeat too: a back end that wants no auto-repeat
// in the queue drops the repeats itself.
void TypeKey(const Str& key);
// Moves at every change of the keys as the game can see them: the flags
// byte, a key into or out of the queue (any thread).
uint64_t KeyChanges();

// ---- The host ----------------------------------------------------------------
class Host {
 public:
  virtual ~Host() = default;
  // Local time since midnight in seconds, unrounded.
  virtual double LocalSecondsOfDay() = 0;
  virtual std::tm LocalDate() = 0;
  // Monotonic seconds, for waits and pacing.
  virtual double Monotonic() = 0;
  // Blocks the game thread until Monotonic() >= deadline while the window
  // keeps being serviced (headless: advances the virtual clock).
  virtual void SleepUntil(double deadline) = 0;
  // The same for the pass-rate limiter (LimitFrameRate), to which a wake-up
  // a fraction of a millisecond late does not matter: the desktop spares
  // the precise wait's spin there.
  virtual void PaceUntil(double deadline) { SleepUntil(deadline); }
  // Every clock reading (headless: the virtual clock moves on a little).
  virtual void OnClockRead() {}
  // The game polls the clock with nothing to do before its next tick or a
  // key change: 64 readings in a row (kQuietReadings) found the same tick,
  // the same keys and queue (KeyChanges), no change of what the screen
  // shows (ScreenTouches) and nothing else done (no sound queued, no random
  // number drawn, no wait) since the reading before. Until the tick moves or
  // a key changes, the game can only do the same again, so the host may
  // block the game thread until Monotonic() >= deadline, just past the
  // tick's edge, or until KeyChanges() moves from `keysSeen`, which must end
  // the wait at once: to the game the same as a slower processor. Returns
  // whether it blocked; false (the default, and the headless session's
  // unless told otherwise: its clock moves only as it always has) leaves the
  // reading as it was, and the game polls on.
  virtual bool IdleUntil(double /*deadline*/, uint64_t /*keysSeen*/) { return false; }
  // KeyChanges() has moved: ends an IdleUntil. Any thread.
  virtual void KeysChanged() {}
  virtual void SetCaption(const Str& text) = 0;
  // Centres the window on the desktop. The game calls it first of all, and
  // waits here until the window exists (the desktop makes it on its window
  // thread, while the game thread has already started).
  virtual void CenterWindow() = 0;
  // A numbered run-time error of the game thread (ErrorMessage(code) is its
  // message): the user chooses. true: the game goes on with the next
  // statement; false: the machine calls EndProgram next.
  virtual bool ReportError(int code, const char* message) = 0;
  // The game's EndProgram: CloseMachine, then the process ends (headless:
  // Run returns). ReportError answering false comes here too.
  [[noreturn]] virtual void EndProgram() = 0;
  // The game thread shows `frame` now. With `handOver` automatic display
  // has just been switched off: a frame thread builds this frame as its last.
  virtual void ShowFrame(FrameSource frame, bool handOver) = 0;
  // Automatic display is on again.
  virtual void ResumeAutoFrames() = 0;
  // Returns once no frame is being built or handed over. The game thread
  // waits here when it changes screens (SetScreen between the text screen
  // and an image), as the machine it imitates did: frames are values, built
  // on any thread, so this keeps order, not safety; a frame of the old
  // screen is not shown after the change. A back end that builds its frames
  // on the game thread, or none, has nothing to wait for.
  virtual void WaitFrameBuilderIdle() {}
  // After WatchScreen: an operation that may change the screen is starting
  // (on the game thread, before it takes the machine lock).
  virtual void ScreenTouched() {}
  // A numbered file's open takes the file's exclusive lock (flock) on `fd`,
  // waiting while another program holds it: a game of another process in
  // its save, one stopped with Ctrl+Z there, a lock held by hand. `name` is
  // the file as the game named it; `saving` says that the open is the save
  // of what the game read from the file since it (re)started, so that the
  // new entry is lost if the wait is cut short. Returns 0 or an errno, and
  // ECANCELED when the program ends during the wait: an end does not wait
  // for another program's lock, so the open gives up and the game thread
  // joins that end. The default waits in the kernel as long as it takes,
  // saying nothing (the headless session, where no end comes from another
  // thread and the clock does not move meanwhile).
  virtual int LockFile(int fd, const Str& name, bool saving);
  virtual AudioOutput& Audio() = 0;
};

// Installs a host (nullptr: none) and powers the machine on afresh. Not
// while another thread uses the machine.
void InstallHost(Host* host);
// The host installed.
Host& H();

// The end of a run: writes back and closes the numbered files, then closes
// the sound output. The back end calls it once, at every end of the program,
// from whichever thread ends it. Returns the numbered run-time error of a
// write-back that failed (0: none; ErrorMessage gives its text): nothing
// is reported through the host, so the back end says it and ends all the
// same.
[[nodiscard]] int CloseMachine();

}  // namespace con
