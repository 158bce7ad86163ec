// Text printed on a pixel screen: the built-in 8 x 16 font in cells of 8 x 16
// pixels, with the same cursor rules as the text screen. A text column one
// past the last means a wrap is pending after a character in the last column.
#include <algorithm>
#include <cstring>

#include "console/pixel/draw.h"

namespace con {

namespace {

constexpr int kCellW = 8, kCellH = 16;

uint32_t RawColor(const Image& image, int64_t c) {
  return image.mode == 256 ? uint32_t(c & 255) : uint32_t(c & 0xFFFFFFFF);
}

void Flood(Image& image, int top, int bottom, uint32_t c) {
  image.ChangedRows(top, bottom - 1);
  const size_t from = size_t(top) * size_t(image.width), to = size_t(bottom) * size_t(image.width);
  if (image.mode == 256) {
    std::fill(image.index.begin() + ptrdiff_t(from), image.index.begin() + ptrdiff_t(to), uint8_t(c));
  } else {
    std::fill(image.argb.begin() + ptrdiff_t(from), image.argb.begin() + ptrdiff_t(to), c);
  }
}

// The text rows move up one cell; the freed row takes the background.
void ScrollUp(Image& image, int rows) {
  const int band = rows * kCellH;
  const size_t rowPixels = size_t(image.width);
  const size_t shift = rowPixels * kCellH, keep = rowPixels * size_t(band - kCellH);
  if (image.mode == 256) {
    std::memmove(image.index.data(), image.index.data() + shift, keep);
  } else {
    std::memmove(image.argb.data(), image.argb.data() + shift, keep * sizeof(uint32_t));
  }
  image.ChangedRows(0, band - kCellH - 1);
  Flood(image, band - kCellH, band, RawColor(image, image.bg));
}

void DrawGlyph(Image& image, uint8_t code, int left, int top) {
  const uint32_t fg = RawColor(image, image.fg), bg = RawColor(image, image.bg);
  const uint8_t* glyph = kFont8x16 + size_t(code) * kCellH;
  for (int y = 0; y < kCellH; ++y) {
    for (int x = 0; x < kCellW; ++x) {
      const bool on = (glyph[y] >> (7 - x)) & 1;
      pixel::Put(image, left + x, top + y, on ? fg : bg);
    }
  }
}

class ImageCursor {
 public:
  explicit ImageCursor(Image& image)
      : image_(image), cols_(std::max(1, image.width / kCellW)), rows_(std::max(1, image.height / kCellH)) {
    image_.textRow = std::clamp(image_.textRow, 1, rows_);
    image_.textCol = std::clamp(image_.textCol, 1, cols_ + 1);
  }

  int Cols() const { return cols_; }
  bool Pending() const { return image_.textCol > cols_; }

  void NextLine() {
    image_.textCol = 1;
    if (image_.textRow < rows_) {
      ++image_.textRow;
    } else {
      ScrollUp(image_, rows_);
    }
  }

  void Glyph(uint8_t code) {
    if (Pending()) NextLine();
    DrawGlyph(image_, code, (image_.textCol - 1) * kCellW, (image_.textRow - 1) * kCellH);
    ++image_.textCol;
  }

  void ControlCode(uint8_t code) {
    switch (code) {
      case 9:  // to the next tab stop, every 8 columns
        do Glyph(' ');
        while (!Pending() && (image_.textCol - 1) % 8 != 0);
        break;
      case 10:
      case 13:
        NextLine();
        break;
      case 11:
        image_.textRow = image_.textCol = 1;
        break;
      case 12:
        Flood(image_, 0, image_.height, RawColor(image_, image_.bg));
        image_.textRow = image_.textCol = 1;
        break;
      case 28:
        image_.textCol = std::min(image_.textCol + 1, cols_);
        break;
      case 29:
        image_.textCol = std::max(std::min(image_.textCol, cols_) - 1, 1);
        break;
      case 30:
        image_.textRow = std::max(image_.textRow - 1, 1);
        break;
      case 31:
        image_.textRow = std::min(image_.textRow + 1, rows_);
        break;
      default:  // 7: the bell makes no picture
        break;
    }
  }

 private:
  Image& image_;
  int cols_, rows_;
};

bool IsControl(uint8_t code) { return code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31); }

}  // namespace

void ImagePrintText(Image& image, const Str& text, bool lineEnd) {
  std::lock_guard<std::recursive_mutex> guard(MachineLock());
  ImageCursor cursor(image);
  // An item that would run past the last column starts on a new line.
  if (image.textCol > 1 && !cursor.Pending() &&
      image.textCol - 1 + int64_t(text.size()) > cursor.Cols())
    cursor.NextLine();
  for (const char ch : text) {
    const auto code = static_cast<uint8_t>(ch);
    if (IsControl(code)) {
      cursor.ControlCode(code);
    } else {
      cursor.Glyph(code);
    }
  }
  if (lineEnd) cursor.NextLine();
}

}  // namespace con
