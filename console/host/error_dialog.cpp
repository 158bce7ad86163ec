/*
 * Draws a run-time error box straight into a frame's pixel buffer and maps keys to the user's
 * answer. The headline is shortened to fit, then layered rectangles and bitmap-font text are
 * painted centred on the frame. A key pressed while the box is up becomes Continue, End or
 * Ignored.
 */
#include "console/host/error_dialog.h"

#include <algorithm>
#include <vector>

#include "console/host.h"
#include "console/pixel/font8x16.h"

namespace con {
namespace {

constexpr int kCell = 8, kLine = 16;
constexpr int kBoxCols = 56;

// Clipped to the frame on every side, so a box partly off-screen, like the shadow, never writes
// outside the buffer.
void FillRect(uint32_t* frame, int x0, int y0, int w, int h, uint32_t color) {
  for (int y = std::max(0, y0); y < std::min(kFrameHeight, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(kFrameWidth, x0 + w); ++x) frame[y * kFrameWidth + x] = color;
}

void DrawText(uint32_t* frame, int x0, int y0, const std::string& text, uint32_t fg) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Sixteen bytes per glyph, one per pixel row; casting to uint8_t first keeps characters above
    // 127 from giving a negative index.
    const uint8_t* glyph = &kFont8x16[size_t(uint8_t(text[i])) * 16];
    int gx = x0 + int(i) * kCell;
    for (int r = 0; r < kLine; ++r) {
      int y = y0 + r;
      if (y < 0 || y >= kFrameHeight) continue;
      for (int c = 0; c < kCell; ++c) {
        int x = gx + c;
        if (x < 0 || x >= kFrameWidth) continue;
        // Bit 0x80 is the leftmost column; clear bits leave the pixel as it was, so text has no
        // background of its own.
        if (glyph[r] & (0x80 >> c)) frame[y * kFrameWidth + x] = fg;
      }
    }
  }
}

}  // namespace

std::string ErrorDialogHeadline(int code, const std::string& message) {
  return "Error " + std::to_string(code) + ": " + message;
}

void DrawErrorDialog(uint32_t* frame, int code, const std::string& message) {
  const uint32_t shade = PackRGBA(0, 0, 0), face = PackRGBA(170, 170, 170), title = PackRGBA(0, 0, 170);
  const uint32_t ink = PackRGBA(0, 0, 0), white = PackRGBA(255, 255, 255), key = PackRGBA(170, 0, 0);

  std::string headline = ErrorDialogHeadline(code, message);
  // A headline over 52 characters becomes its first 49 plus three dots, so drawn from column 2 it
  // still ends inside the 56-column box.
  if (headline.size() > size_t(kBoxCols - 4)) headline = headline.substr(0, kBoxCols - 7) + "...";
  const int rows = 8;
  const int w = kBoxCols * kCell, h = rows * kLine;
  const int x0 = (kFrameWidth - w) / 2, y0 = (kFrameHeight - h) / 2;

  // Each fill paints over the last: the face hides the shadow except a 6-pixel strip to the right
  // and below, then the light top/left and dark bottom/right edges go on top.
  FillRect(frame, x0 + 6, y0 + 6, w, h, shade);  // drop shadow
  FillRect(frame, x0, y0, w, h, face);
  FillRect(frame, x0, y0, w, kLine, title);
  FillRect(frame, x0, y0, w, 1, white);
  FillRect(frame, x0, y0, 1, h, white);
  FillRect(frame, x0, y0 + h - 1, w, 1, ink);
  FillRect(frame, x0 + w - 1, y0, 1, h, ink);

  const std::string caption = "Run-time error";
  DrawText(frame, x0 + (w - int(caption.size()) * kCell) / 2, y0, caption, white);
  DrawText(frame, x0 + 2 * kCell, y0 + 2 * kLine, headline, ink);
  int optY = y0 + 4 * kLine + kLine / 2;
  DrawText(frame, x0 + 2 * kCell, optY, "Enter", key);
  DrawText(frame, x0 + 9 * kCell, optY, "Continue with the next statement", ink);
  DrawText(frame, x0 + 2 * kCell, optY + kLine + 4, "Esc", key);
  DrawText(frame, x0 + 9 * kCell, optY + kLine + 4, "End the program", ink);
}

DialogAnswer DialogAnswerForKey(unsigned char key) {
  switch (key) {
    case '\r':
    case '\n':
    case 'c':
    case 'C':
      return DialogAnswer::Continue;
    case 27:
    case 'e':
    case 'E':
      return DialogAnswer::End;
    default:
      return DialogAnswer::Ignored;
  }
}

}  // namespace con
