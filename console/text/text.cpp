// The text screen's operations: page copies, the cursor, colours, printing
// with its wrap and line-end rules, cell read-back, and the per-page
// palettes. When drawing goes to a pixel image they serve that image.
//
// Every operation works under the machine lock so that a frame never shows
// a half-done change; those that only read take it to look, and so do the
// calls that find nothing to change, which touch nothing (the bonus ship's
// flight sets the same colours and cursor on every pass of the frame loop,
// and a game that only polls may sleep, console/clock.cpp). Errors are
// raised after the lock is let go, so an error dialog never holds up the
// frame builder.
#include <algorithm>
#include <mutex>

#include "console/machine_lock.h"
#include "console/pixel/draw.h"
#include "console/text/screen.h"

using con::MachineLock;
using con::MachineLockToLook;
using con::Pixels;
using con::Text;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
constexpr int kIllegalCall = 5;

void Raise(int code) {
  if (code != 0) RaiseError(code);
}

uint8_t Attribute(const con::TextPage& page) {
  return uint8_t((page.fg & 15) | ((page.bg & 7) << 4) | ((page.fg & 16) ? 0x80 : 0));
}

bool InRange(std::optional<int> v, int lo, int hi) { return !v || (*v >= lo && *v <= hi); }

int NearestColor(const con::Rgb* palette, int count, int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    const long dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Moves the whole print area up one row; the new bottom row is blank in
// the page's current colours.
void ScrollPrintArea(con::TextPage& page) {
  const int top = page.viewTop - 1, bottom = page.viewBottom - 1;
  for (int r = top; r < bottom; ++r) page.cells[size_t(r)] = page.cells[size_t(r + 1)];
  page.cells[size_t(bottom)].fill(con::Cell{' ', Attribute(page)});
}

// Column 1 of the next row, scrolling when the cursor is on the print
// area's last row. Below the print area (only the screen's last row can be)
// the cursor stays on its row.
void NewLine(con::TextPage& page) {
  page.wrapPending = false;
  page.col = 1;
  if (page.row < page.viewBottom) {
    ++page.row;
  } else if (page.row == page.viewBottom) {
    ScrollPrintArea(page);
  }
}

void ClearPrintArea(con::TextPage& page) {
  const con::Cell blank{' ', Attribute(page)};
  for (int r = page.viewTop - 1; r < page.viewBottom; ++r) page.cells[size_t(r)].fill(blank);
  page.row = page.viewTop;
  page.col = 1;
  page.wrapPending = false;
}

void PutGlyph(con::TextPage& page, uint8_t code) {
  if (page.wrapPending) NewLine(page);
  page.cells[size_t(page.row - 1)][size_t(page.col - 1)] = con::Cell{code, Attribute(page)};
  if (page.col == con::kCols) {
    page.wrapPending = true;
  } else {
    ++page.col;
  }
}

// The control codes. Returns false for a code drawn as a glyph.
bool Control(con::TextPage& page, uint8_t code) {
  switch (code) {
    case 9: {  // tab: the next column 9, 17, 25, ...
      if (page.wrapPending) NewLine(page);
      const int next = (page.col - 1) / 8 * 8 + 9;
      if (next > con::kCols) {
        NewLine(page);
      } else {
        page.col = next;
      }
      return true;
    }
    case 10:  // line feed and carriage return both end the line
    case 13:
      NewLine(page);
      return true;
    case 11:  // home
      page.row = page.viewTop;
      page.col = 1;
      page.wrapPending = false;
      return true;
    case 12:
      ClearPrintArea(page);
      return true;
    case 28:  // right, on to the next row from the last column
      if (page.wrapPending || page.col == con::kCols) {
        NewLine(page);
      } else {
        ++page.col;
      }
      return true;
    case 29:  // left, back to the previous row from the first column
      page.wrapPending = false;
      if (page.col > 1) {
        --page.col;
      } else if (page.row > page.viewTop) {
        --page.row;
        page.col = con::kCols;
      }
      return true;
    case 30:  // up, stopping at the print area's top
      page.wrapPending = false;
      if (page.row > page.viewTop) --page.row;
      return true;
    case 31:  // down, stopping at the print area's bottom
      page.wrapPending = false;
      if (page.row < page.viewBottom) ++page.row;
      return true;
    default:
      return false;
  }
}

}  // namespace

void CopyPage(int source, int destination) {
  if (source < 0 || source >= con::kPages || destination < 0 || destination >= con::kPages) {
    Raise(kIllegalCall);
    return;
  }
  Guard g(MachineLock());
  con::TextScreen& t = Text();
  t.pages[size_t(destination)].cells = t.pages[size_t(source)].cells;
}

void SetTextSize(int columns, int rows) {
  bool ok = false;
  {
    Guard g(MachineLock());
    con::Image* image = Pixels().Destination();
    if (image == nullptr) {
      // The text screen has the one size.
      ok = columns == con::kCols && rows == con::kRows;
    } else if (con::pixel::ValidSize(int64_t(columns) * 8, int64_t(rows) * 16)) {
      con::pixel::Resize(*image, columns * 8, rows * 16);
      image->textRow = 1;
      image->textCol = 1;
      ok = true;
    }
  }
  if (!ok) RaiseError(5);
}

void ClearScreen() {
  Guard g(MachineLock());
  if (con::Image* img = Pixels().Destination()) {
    img->Changed();
    if (img->mode == 32) {
      std::fill(img->argb.begin(), img->argb.end(), uint32_t(img->bg));
    } else {
      std::fill(img->index.begin(), img->index.end(), uint8_t(img->bg));
    }
    img->textRow = 1;
    img->textCol = 1;
    return;
  }
  auto& page = Text().Active();
  const con::Cell blank{' ', Attribute(page)};
  for (auto& row : page.cells) row.fill(blank);
  page.row = 1;
  page.col = 1;
  page.wrapPending = false;
}

namespace {

// LocateCursor's arguments, checked against the image or page they move.
bool CursorCallValid(const con::Image& img, std::optional<int> row, std::optional<int> column) {
  const int rows = std::max(1, img.height / 16), cols = std::max(1, img.width / 8);
  return InRange(row, 1, rows) && InRange(column, 1, cols);
}
bool CursorCallValid(const con::TextPage& page, std::optional<int> row, std::optional<int> column,
                     std::optional<int> visible, std::optional<int> start, std::optional<int> stop) {
  const bool rowOk = !row || *row == con::kRows || (*row >= page.viewTop && *row <= page.viewBottom);
  return rowOk && InRange(column, 1, con::kCols) && InRange(visible, 0, 1) && InRange(start, 0, 31) &&
         InRange(stop, 0, 31);
}

template <class T>
bool Keeps(std::optional<T> wanted, T now) {
  return !wanted || *wanted == now;
}

// A valid LocateCursor that would leave the cursor as it is.
bool CursorStays(std::optional<int> row, std::optional<int> column, std::optional<int> visible,
                 std::optional<int> start, std::optional<int> stop) {
  Guard g(MachineLockToLook());
  if (const con::Image* img = Pixels().Destination()) {
    return CursorCallValid(*img, row, column) && Keeps(row, img->textRow) && Keeps(column, img->textCol);
  }
  const auto& page = Text().Active();
  return CursorCallValid(page, row, column, visible, start, stop) && Keeps(row, page.row) &&
         Keeps(column, page.col) && !((row || column) && page.wrapPending) &&
         Keeps(visible, page.cursorVisible ? 1 : 0) && Keeps(start, page.cursorStart) &&
         Keeps(stop, page.cursorStop);
}

// A valid SetColors that would leave the colours as they are.
bool ColorsStay(std::optional<int64_t> foreground, std::optional<int64_t> background) {
  Guard g(MachineLockToLook());
  if (const con::Image* img = Pixels().Destination()) {
    return Keeps(foreground, img->fg) && Keeps(background, img->bg) &&
           (img->mode != 256 || Keeps(foreground, img->drawColor));
  }
  // The current colours are valid ones.
  const auto& page = Text().Active();
  return Keeps<int64_t>(foreground, page.fg) && Keeps<int64_t>(background, page.bg);
}

}  // namespace

void LocateCursor(std::optional<int> row, std::optional<int> column, std::optional<int> visible,
                  std::optional<int> start, std::optional<int> stop) {
  if (CursorStays(row, column, visible, start, stop)) return;
  int err = 0;
  {
    Guard g(MachineLock());
    if (con::Image* img = Pixels().Destination()) {
      // The text cursor of a pixel image, in cells of the built-in font.
      if (!CursorCallValid(*img, row, column)) {
        err = kIllegalCall;
      } else {
        if (row) img->textRow = *row;
        if (column) img->textCol = *column;
      }
    } else {
      auto& page = Text().Active();
      if (!CursorCallValid(page, row, column, visible, start, stop)) {
        err = kIllegalCall;
      } else {
        if (row) page.row = *row;
        if (column) page.col = *column;
        if (row || column) page.wrapPending = false;
        if (visible) page.cursorVisible = *visible != 0;
        if (start) page.cursorStart = *start;
        if (stop) page.cursorStop = *stop;
      }
    }
  }
  Raise(err);
}

int CursorRow() {
  Guard g(MachineLockToLook());
  if (const con::Image* img = Pixels().Destination()) {
    // Column past the last one: a wrap is pending, which reads as the next row.
    const int rows = img->height / 16;
    if (img->textCol > img->width / 8 && img->textRow < rows) return img->textRow + 1;
    return img->textRow;
  }
  const auto& page = Text().Active();
  // A pending wrap already counts as being on the next row.
  if (page.wrapPending && page.row < page.viewBottom) return page.row + 1;
  return page.row;
}

int CursorColumn() {
  Guard g(MachineLockToLook());
  if (const con::Image* img = Pixels().Destination()) return img->textCol > img->width / 8 ? 1 : img->textCol;
  const auto& page = Text().Active();
  return page.wrapPending ? 1 : page.col;
}

void SetColors(std::optional<int64_t> foreground, std::optional<int64_t> background) {
  if (ColorsStay(foreground, background)) return;
  int err = 0;
  {
    Guard g(MachineLock());
    if (con::Image* img = Pixels().Destination()) {
      // Pixel images take palette indexes or 32-bit colours as they come.
      if (foreground) {
        img->fg = *foreground;
        if (img->mode == 256) img->drawColor = *foreground;
      }
      if (background) img->bg = *background;
    } else if ((foreground && (*foreground < 0 || *foreground > 31)) ||
               (background && (*background < 0 || *background > 7))) {
      err = kIllegalCall;
    } else {
      auto& page = Text().Active();
      if (foreground) page.fg = int(*foreground);
      if (background) page.bg = int(*background);
    }
  }
  Raise(err);
}

void PrintText(const Str& text, bool lineEnd) {
  std::unique_lock<std::recursive_mutex> lk(MachineLock());
  if (con::Image* img = Pixels().Destination()) {
    con::ImagePrintText(*img, text, lineEnd);
    return;
  }
  auto& page = Text().Active();
  // An item that would run past the last column starts on a new line.
  if (!text.empty() && !page.wrapPending && page.col != 1 &&
      page.col + int(text.size()) - 1 > con::kCols) {
    NewLine(page);
  }
  for (const char ch : text) {
    const auto code = uint8_t(ch);
    if (code == 7) {
      // The beep may wait; frames go on meanwhile.
      lk.unlock();
      PlayBeep();
      lk.lock();
    } else if (!Control(page, code)) {
      PutGlyph(page, code);
    }
  }
  // A pending wrap is itself the move to the next line.
  if (lineEnd) NewLine(page);
}

int ScreenCharAt(int row, int column, int flag) {
  if (row < 1 || row > con::kRows || column < 1 || column > con::kCols) {
    Raise(kIllegalCall);
    return 0;
  }
  Guard g(MachineLockToLook());
  const con::Cell cell = Text().Active().cells[size_t(row - 1)][size_t(column - 1)];
  return flag == 0 ? cell.ch : cell.attr;
}

uint32_t MakeColor(int red, int green, int blue) {
  const int r = std::clamp(red, 0, 255), g = std::clamp(green, 0, 255), b = std::clamp(blue, 0, 255);
  Guard guard(MachineLockToLook());
  if (const con::Image* image = Pixels().Destination()) {
    if (image->mode == 32) return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    return uint32_t(NearestColor(image->palette.data(), 256, r, g, b));
  }
  return uint32_t(NearestColor(Text().Active().palette.data(), 16, r, g, b));
}

void SetAttributeColor() {
  Guard g(MachineLock());
  if (con::Image* img = Pixels().Destination()) {
    if (img->mode == 256) {
      for (int i = 0; i < 256; ++i) img->palette[size_t(i)] = con::Default256Color(i);
      img->Changed();
    }
    return;
  }
  Text().Active().ResetPalette();
}

void SetAttributeColor(int attribute, int egaColor) {
  if (attribute < 0 || attribute > 15 || egaColor < 0 || egaColor > 63) {
    Raise(kIllegalCall);
    return;
  }
  // Cells keep their attributes; the frame builder applies the palette.
  Guard g(MachineLock());
  Text().Active().palette[size_t(attribute)] = con::EgaToRgb(egaColor);
}

void WritePort(int port, int value) {
  Guard g(MachineLock());
  con::TextScreen& t = Text();
  if (port == 0x3C8) {
    t.dacIndex = value & 255;
    t.dacComponent = 0;
    return;
  }
  if (port != 0x3C9) return;
  con::Rgb* entry = nullptr;
  if (con::Image* img = Pixels().Destination()) {
    if (img->mode == 256) {
      entry = &img->palette[size_t(t.dacIndex)];
      img->Changed();
    }
  } else if (t.dacIndex < 16) {
    // On a text page the DAC entry is the attribute itself.
    entry = &Text().Active().palette[size_t(t.dacIndex)];
  }
  if (entry != nullptr) {
    const uint8_t level = con::DacToByte(value);
    if (t.dacComponent == 0) {
      entry->r = level;
    } else if (t.dacComponent == 1) {
      entry->g = level;
    } else {
      entry->b = level;
    }
  }
  if (++t.dacComponent == 3) {
    t.dacComponent = 0;
    t.dacIndex = (t.dacIndex + 1) & 255;
  }
}

int ImageWidth() {
  Guard g(MachineLockToLook());
  if (const con::Image* img = Pixels().Destination()) return img->width;
  return con::kCols;
}

int ImageHeight() {
  Guard g(MachineLockToLook());
  if (const con::Image* img = Pixels().Destination()) return img->height;
  return con::kRows;
}
