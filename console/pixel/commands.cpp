// The turtle-graphics command strings: moves in eight directions and to
// points, blank and return-to-start prefixes, rotation, scale, colour and
// fill. The turtle starts at the graphics cursor in the drawing colour and
// leaves both where it ended.
#include <cctype>
#include <cmath>
#include <numbers>

#include "console/pixel/draw.h"

using con::Image;
namespace pixel = con::pixel;

namespace {

// Walks the command string once, with at_ as its read position. The position is kept in doubles so
// that fractional moves from scale and rotation add up, and it is rounded only when a line is
// drawn. Run parses and draws; Leave writes the position and colour back to the image.
class Turtle {
 public:
  Turtle(Image& image, const Str& text)
      : image_(image), text_(text), x_(image.gx), y_(image.gy), colorValue_(image.drawColor) {}

  // Runs the whole string; false at the first bad command.
  bool Run() {
    // The starting drawing colour is checked first, so a colour out of range for this image fails
    // the string before any command runs.
    if (!pixel::ResolveColor(image_, colorValue_, color_)) return false;
    for (;;) {
      SkipBlanks();
      if (at_ >= text_.size()) return true;
      // Upper-casing makes commands case-insensitive. at_ is already past the letter when Step
      // reads its arguments.
      const char command = char(std::toupper(static_cast<unsigned char>(text_[at_++])));
      if (!Step(command)) return false;
    }
  }

  void Leave() {
    image_.gx = x_;
    image_.gy = y_;
    image_.drawColor = colorValue_;
  }

 private:
  bool Step(char command) {
    switch (command) {
      case 'B':
        blank_ = true;
        return true;
      case 'N':
        stay_ = true;
        return true;
      case 'U': return Direction(0, -1);
      case 'D': return Direction(0, 1);
      case 'L': return Direction(-1, 0);
      case 'R': return Direction(1, 0);
      case 'E': return Direction(1, -1);
      case 'F': return Direction(1, 1);
      case 'G': return Direction(-1, 1);
      case 'H': return Direction(-1, -1);
      case 'M': return MoveTo();
      default: break;
    }
    // Every other command ends the reach of a pending prefix.
    blank_ = stay_ = false;
    double n = 0;
    switch (command) {
      case 'C': {
        if (!Number(n)) return false;
        uint32_t c = 0;
        // The number is rounded to the nearest whole one, ties to even under the default rounding
        // mode: C2.5 picks colour 2.
        const auto value = int64_t(std::nearbyint(n));
        if (!pixel::ResolveColor(image_, value, c)) return false;
        // colorValue_ keeps the number for Leave; color_ keeps the resolved pixel value that Go
        // draws with.
        colorValue_ = value;
        color_ = c;
        return true;
      }
      case 'S':
        // Turn divides by 4, so S4 is one pixel a unit and S8 doubles every move.
        if (!Number(n) || n < 1 || n > 255) return false;
        scale_ = n;
        return true;
      case 'A':
        // A takes whole quarter turns only: A1 sets 90 degrees and A3 sets 270.
        if (!Number(n) || n != std::floor(n) || n < 0 || n > 3) return false;
        degrees_ = 90 * n;
        return true;
      case 'T':
        SkipBlanks();
        if (at_ >= text_.size() || std::toupper(static_cast<unsigned char>(text_[at_])) != 'A')
          return false;
        ++at_;
        if (!Number(n) || n < -360 || n > 360) return false;
        degrees_ = n;
        return true;
      case 'P': {
        double f = 0, b = 0;
        // P floods from the rounded current position to the border colour; the turtle does not
        // move.
        if (!Number(f) || !Comma() || !Number(b)) return false;
        uint32_t fill = 0, border = 0;
        if (!pixel::ResolveColor(image_, int64_t(std::nearbyint(f)), fill) ||
            !pixel::ResolveColor(image_, int64_t(std::nearbyint(b)), border))
          return false;
        pixel::Fill(image_, pixel::RoundCoord(x_), pixel::RoundCoord(y_), fill, border);
        return true;
      }
      default:
        return false;
    }
  }

  // A move of count units along (dx, dy), turned and scaled.
  bool Direction(int dx, int dy) {
    double count = 1;
    SkipBlanks();
    // The count is optional, so a bare U moves one unit. A sign, dot or digit commits to a number,
    // so U- fails.
    if (at_ < text_.size() && StartsNumber(text_[at_]) && !Number(count)) return false;
    double ox = 0, oy = 0;
    // With no rotation at scale 4, F3 gives ox = 3 and oy = 3.
    Turn(dx * count, dy * count, ox, oy);
    Go(x_ + ox, y_ + oy);
    return true;
  }

  bool MoveTo() {
    SkipBlanks();
    // Only a sign on the first number makes the move relative, and then it is scaled and turned.
    // M10,-5 goes to the absolute point (10, -5) untouched by scale or angle.
    const bool relative = at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-');
    double a = 0, b = 0;
    if (!Number(a) || !Comma() || !Number(b)) return false;
    if (relative) {
      double ox = 0, oy = 0;
      Turn(a, b, ox, oy);
      Go(x_ + ox, y_ + oy);
    } else {
      Go(a, b);
    }
    return true;
  }

  // Units to pixels: scale 4 is one pixel a unit; the angle turns the move
  // counter-clockwise as seen on the screen.
  void Turn(double dx, double dy, double& ox, double& oy) const {
    dx *= scale_ / 4;
    dy *= scale_ / 4;
    if (degrees_ == 0) {
      ox = dx;
      oy = dy;
      return;
    }
    // With TA90, R1 gives c ≈ 6e-17 and s = 1. The snap below turns ox into 0 and oy is -1, so the
    // move goes up, which is counter-clockwise on a y-down screen.
    const double r = degrees_ * std::numbers::pi / 180;
    const double c = std::cos(r), s = std::sin(r);
    ox = dx * c + dy * s;
    oy = -dx * s + dy * c;
    // Quarter turns stay on whole pixels.
    ox = std::abs(ox - std::round(ox)) < 1e-9 ? std::round(ox) : ox;
    oy = std::abs(oy - std::round(oy)) < 1e-9 ? std::round(oy) : oy;
  }

  void Go(double nx, double ny) {
    // B moves without drawing. N draws but keeps the turtle where it was.
    if (!blank_) {
      pixel::Line(image_, pixel::RoundCoord(x_), pixel::RoundCoord(y_), pixel::RoundCoord(nx),
                  pixel::RoundCoord(ny), color_);
    }
    if (!stay_) {
      x_ = nx;
      y_ = ny;
    }
    // Each prefix covers a single move.
    blank_ = stay_ = false;
  }

  // Spaces and semicolons may separate commands and arguments anywhere.
  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == ';')) ++at_;
  }

  static bool StartsNumber(char c) {
    return c == '+' || c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c));
  }

  bool Comma() {
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != ',') return false;
    ++at_;
    return true;
  }

  // [sign] digits [. digits], spaces allowed before and after the sign.
  bool Number(double& out) {
    SkipBlanks();
    double sign = 1;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
      sign = text_[at_++] == '-' ? -1 : 1;
      SkipBlanks();
    }
    double value = 0;
    bool digits = false;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      // A lone sign or dot with no digits returns false. -.5 gives -0.5.
      value = value * 10 + (text_[at_++] - '0');
      digits = true;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      // For 2.25 the value starts at 2, then adds 2 × 0.1 and 5 × 0.01.
      for (double place = 0.1;
           at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])); place /= 10) {
        value += (text_[at_++] - '0') * place;
        digits = true;
      }
    }
    out = sign * value;
    return digits;
  }

  Image& image_;
  const Str& text_;
  size_t at_ = 0;
  double x_, y_;
  int64_t colorValue_;
  uint32_t color_ = 0;
  double scale_ = 4;
  double degrees_ = 0;
  bool blank_ = false, stay_ = false;
};

}  // namespace

void DrawCommands(const Str& commands) {
  pixel::OnDestination([&](Image& image) {
    Turtle turtle(image, commands);
    // Leave runs even when Run fails, so the position and colour reached by the commands before
    // the bad one stay. A false result becomes error 5 in OnDestination.
    const bool ok = turtle.Run();
    turtle.Leave();
    return ok;
  });
}
