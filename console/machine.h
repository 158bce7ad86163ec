// The emulated machine's state, shared by every part of the console layer,
// and the Host interface through which the layer reaches the outside world
// (the real desktop, or the deterministic headless harness of the tests).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console.h"

namespace con {

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kPages = 8;
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 400;
constexpr double kTicksPerSecond = 18.2;
constexpr double kTick = 1.0 / kTicksPerSecond;
constexpr int kSampleRate = 44100;
constexpr int kBuiltinFont = 16;

// The built-in 8 x 16 font, glyph index = code page 437 code, 16 bytes a
// glyph, most significant bit leftmost. Generated at build time.
extern const uint8_t kFont8x16[256 * 16];

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Frames are 640 x 400 pixels, one uint32_t each, bytes R, G, B, A in memory.
inline uint32_t PackRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
inline uint32_t PackRGBA(Rgb c) { return PackRGBA(c.r, c.g, c.b); }

// 6-bit DAC level to 8 bits: 6 shows as 24, 16 as 65, 63 as 255.
inline uint8_t DacToByte(int level) {
  level &= 63;
  return uint8_t((level << 2) | (level >> 4));
}
// EGA colour 0..63 (bits rgbRGB) to RGB.
Rgb EgaToRgb(int ega);
// The default colour of text attribute 0..15 (EGA 0,1,2,3,4,5,20,7,56..63).
Rgb DefaultTextColor(int attribute);
// The default 256-colour palette.
Rgb Default256Color(int index);

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const Cell&) const = default;
};

struct TextPage {
  std::array<std::array<Cell, kCols>, kRows> cells{};  // [row-1][col-1]
  std::array<Rgb, 16> palette{};
  int row = 1, col = 1;
  bool wrapPending = false;
  bool cursorVisible = false;
  int cursorStart = 6, cursorStop = 7;
  int viewTop = 1, viewBottom = kRows;  // the print area
  int fg = 7, bg = 0;                   // fg 0..31 (16+ blinks), bg 0..7
  // Blank page: spaces in 7 on 0, default palette, cursor home.
  void Reset();
  void ResetPalette();
};

// A pixel image: 256 palette indexes or 32-bit colours (0xAARRGGBB).
struct Image {
  int width = 0, height = 0;
  int mode = 256;                  // 256 or 32
  std::vector<uint8_t> index;      // mode 256
  std::vector<uint32_t> argb;      // mode 32
  std::array<Rgb, 256> palette{};  // mode 256
  int64_t fg = 15, bg = 0;         // current colours
  double gx = 0, gy = 0;           // graphics cursor
  int64_t drawColor = 15;
  int textRow = 1, textCol = 1;    // text cursor, in 8 x 16 cells
  int32_t font = kBuiltinFont;
};

// The single-key state: the held modifiers and the typed-key queue.
enum class ModKey { ShiftRight, ShiftLeft, CtrlLeft, CtrlRight, AltLeft, AltRight, Count };

struct Keyboard {
  std::mutex mutex;
  std::array<bool, size_t(ModKey::Count)> held{};
  std::atomic<uint8_t> flags{0};  // the BIOS keyboard-flags byte at 0:1047
  std::deque<Str> queue;           // up to 15 typed keys
  void Down(ModKey k);
  void Up(ModKey k);
  void ReleaseAll();  // focus lost: nothing may stay held
  void Type(const Str& key);
  Str Next();
  void ClearQueue();

 private:
  void Rebuild();  // caller holds mutex
};

// A decoded sound clip: interleaved 16-bit stereo at 44100 Hz.
struct ClipData {
  std::vector<int16_t> samples;
  size_t Frames() const { return samples.size() / 2; }
};

// Where sound goes. The real host plays through OpenAL; the headless host
// records. Tones are pulled by the output from the machine's ToneQueue.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void StartClip(int32_t handle, std::shared_ptr<const ClipData> clip) = 0;
  virtual void Close() {}
};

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
  // Every clock reading (headless: the virtual clock moves on a little).
  virtual void OnClockRead() {}
  virtual void SetCaption(const Str& text) = 0;
  virtual void CenterWindow() = 0;
  // true: go on with the next statement; false: the program ends.
  virtual bool ReportError(int code, const char* message) = 0;
  [[noreturn]] virtual void EndProgram() = 0;
  // Display: the hand-over of ShowFrame and the frame builder's idleness.
  virtual void ShowFrame() = 0;
  virtual void ResumeAutoFrames() = 0;
  virtual void WaitFrameBuilderIdle() {}
  virtual AudioOutput& Audio() = 0;
};

// Everything of the machine that several areas of the layer share. One
// recursive lock guards it: every public operation takes `lock` while it
// touches the screen, so the frame builder never sees a half-done change.
struct Machine {
  std::recursive_mutex lock;

  // Text screen.
  std::array<TextPage, kPages> pages{};
  int activePage = 0, visiblePage = 0;
  // The screen shown: 0 = the text screen, negative = an image handle.
  int32_t screen = 0;
  // Where drawing goes: 0 = the text screen's active page, negative = image.
  int32_t destination = 0;

  // Images by (negative) handle.
  std::map<int32_t, std::shared_ptr<Image>> images;
  int32_t nextImage = -1;

  // The VGA DAC latch (0x3C8 / 0x3C9): selected entry and next component.
  int dacIndex = 0, dacComponent = 0;

  // Overlay copies placed since the last frame, in the order placed.
  std::vector<std::shared_ptr<const Image>> placed;
  bool autoFrames = true;

  Keyboard keys;
  int segment = -1;  // -1: the default segment

  // Random generator state (24 bits).
  uint32_t rng = 0;

  // Frame-rate limiter mark (Monotonic seconds), < 0 before the first call.
  double frameMark = -1;

  TextPage& Active() { return pages[activePage]; }
  // The destination image, or nullptr when drawing goes to a text page.
  Image* DestImage();
};

Machine& M();
Host& H();
// Installs a host and resets the whole machine to its power-on state.
void InstallHost(Host* host);

// ---- Frames ----------------------------------------------------------------
// What one frame shows, captured under the machine lock.
struct FrameSource {
  bool text = true;
  TextPage page;                                       // text: the visible page
  std::shared_ptr<const Image> image;                  // pixel screen: a copy
  std::vector<std::shared_ptr<const Image>> overlays;  // consumed copies
  bool blinkOn = true;
};
// Captures the visible screen and takes the placed overlay copies.
void CaptureFrame(FrameSource& out, double monotonicNow);
// Builds the 640 x 400 frame. Pure: same source, same pixels.
void BuildFrame(const FrameSource& src, uint32_t* out);
void RenderText(const TextPage& page, bool blinkOn, uint32_t* out);
void RenderImage(const Image& image, uint32_t* out);
void CompositeOverlay(const Image& overlay, uint32_t* out);

// ---- Area hooks (each area's own .cpp) -------------------------------------
void ResetSound();   // tone queue
void ResetClips();   // loaded clips
void ResetFiles();   // numbered files (closes them)
void ResetFonts();   // loaded fonts
void CloseAllFiles();
// Text printed on a pixel screen in the built-in font.
void ImagePrintText(Image& image, const Str& text, bool lineEnd);
// The tone stream: interleaved 16-bit stereo frames pulled by the output.
void RenderTones(int16_t* stereo, int frames);
// Samples of tone still queued (for the waits of PlayTone and PlayMusic).
int64_t QueuedToneFrames();

}  // namespace con
