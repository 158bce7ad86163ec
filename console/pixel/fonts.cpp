// Fonts: the built-in 8 x 16 font (handle 16) and TrueType fonts loaded
// with FreeType from an in-memory copy of the file, and text printed at a
// pixel position on the destination image.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "console/files/file_bytes.h"
#include "console/machine_lock.h"
#include "console/pixel/fonts.h"
#include "console/pixel/images.h"
#include "platform/console.h"

namespace con {
namespace {

// Code page 437 to Unicode, every code drawn as its glyph.
constexpr std::array<uint16_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

}  // namespace

// One rendered glyph: 8-bit coverage, placed relative to the cell.
struct FontGlyph {
  int left = 0, top = 0;  // offset of the bitmap's top-left in the cell
  int width = 0, rows = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
};

struct LoadedFont {
  std::vector<FT_Byte> data;  // FreeType reads the face from this copy
  FT_Face face = nullptr;
  int cellWidth = 8, cellHeight = 16;
  int baseline = 0;  // pixel row of the baseline within the cell
  bool monospace = false;
  std::array<std::unique_ptr<FontGlyph>, 256> glyphs;
  ~LoadedFont() {
    if (face) FT_Done_Face(face);
  }
};

FontTable::FontTable() = default;

FontTable::~FontTable() {
  // The faces go before the library they were made with.
  fonts.clear();
  if (library) FT_Done_FreeType(library);
}

namespace {

bool IsRegularFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// The working directory first, then the system font folders.
std::optional<std::filesystem::path> FindFontFile(const Str& file) {
  namespace fs = std::filesystem;
  if (IsRegularFile(file)) return fs::path(file);
  const fs::path wanted(file);
  if (wanted.is_absolute() || wanted.has_parent_path()) return std::nullopt;
  std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  if (const char* home = std::getenv("HOME")) folders.push_back(fs::path(home) / ".fonts");
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().filename() == wanted && IsRegularFile(it->path())) return it->path();
    }
  }
  return std::nullopt;
}

bool HasOption(const Str& options, const char* word) {
  Str lower;
  for (char c : options) lower += char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != Str::npos;
}

int RoundPixels(FT_Pos v26_6) { return int(std::lround(double(v26_6) / 64.0)); }

const FontGlyph& GlyphOf(LoadedFont& font, uint8_t code) {
  std::unique_ptr<FontGlyph>& slot = font.glyphs[code];
  if (slot) return *slot;
  slot = std::make_unique<FontGlyph>();
  FontGlyph& g = *slot;
  g.advance = font.cellWidth;
  const FT_UInt index = kCp437[code] ? FT_Get_Char_Index(font.face, kCp437[code]) : 0;
  // A character the font lacks is an empty cell, not the font's box.
  if (index == 0 || FT_Load_Glyph(font.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
    return g;
  const FT_GlyphSlot s = font.face->glyph;
  if (!font.monospace) g.advance = std::max(1, RoundPixels(s->advance.x));
  const FT_Bitmap& bm = s->bitmap;
  g.left = s->bitmap_left;
  g.top = font.baseline - s->bitmap_top;
  g.width = int(bm.width);
  g.rows = int(bm.rows);
  g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      uint8_t c = 0;
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        c = row[x];
      } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        c = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
      g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = c;
    }
  }
  return g;
}

// Straight-alpha source-over of 0xAARRGGBB colours, the source's alpha
// first scaled by a coverage of 0..255.
inline uint32_t Over(uint32_t dst, uint32_t src, unsigned coverage) {
  const unsigned sa = ((src >> 24) * coverage + 127) / 255;
  if (sa == 0) return dst;
  if (sa == 255) return src | 0xFF000000u;
  const unsigned da = dst >> 24;
  const unsigned rest = da * (255 - sa);  // destination weight, scaled by 255
  const unsigned oa255 = sa * 255 + rest;  // out alpha, scaled by 255
  if (oa255 == 0) return 0;
  uint32_t out = uint32_t((oa255 + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned sc = (src >> shift) & 255, dc = (dst >> shift) & 255;
    const unsigned c = (sc * sa * 255 + dc * rest + oa255 / 2) / oa255;
    out |= uint32_t(std::min(c, 255u)) << shift;
  }
  return out;
}

// The colours of the cells of one print: the background over the whole
// cell, then the glyph's coverage in the foreground colour. Over an opaque
// background a pixel depends on its coverage alone, so each coverage is
// blended once a print.
class CellColors {
 public:
  CellColors(uint32_t fg, uint32_t bg) : fg_(fg), bg_(bg), opaqueBg_((bg >> 24) == 255) {}

  uint32_t Paint(uint32_t dst, unsigned coverage) {
    if (!opaqueBg_) {
      const uint32_t p = Over(dst, bg_, 255);
      return coverage ? Over(p, fg_, coverage) : p;
    }
    // Whatever lies over an opaque background is opaque: 0 marks a coverage
    // not blended yet.
    uint32_t& blended = blended_[coverage];
    if (blended == 0) {
      const uint32_t p = bg_ | 0xFF000000u;  // what Over gives for an opaque background
      blended = coverage ? Over(p, fg_, coverage) : p;
    }
    return blended;
  }

 private:
  uint32_t fg_, bg_;
  bool opaqueBg_;
  std::array<uint32_t, 256> blended_{};
};

// Paints one cell on an image. Only the rows where a pixel changed count as
// changed: a text printed again over itself leaves the image as it was.
template <class Coverage>
void PaintCell(Image& image, int x0, int y0, int w, int h, uint32_t fg, uint32_t bg,
               CellColors& colors, Coverage coverage) {
  const int xa = std::max(x0, 0), xb = std::min(x0 + w, image.width);
  const int ya = std::max(y0, 0), yb = std::min(y0 + h, image.height);
  for (int y = ya; y < yb; ++y) {
    bool changed = false;
    const size_t row = size_t(y) * size_t(image.width);
    if (image.mode == 32) {
      uint32_t* pixels = image.argb.data() + row;
      for (int x = xa; x < xb; ++x) {
        const uint32_t p = colors.Paint(pixels[x], coverage(x - x0, y - y0));
        changed |= p != pixels[x];
        pixels[x] = p;
      }
    } else {
      // Palette images have no blending: a glyph pixel is in or out.
      uint8_t* pixels = image.index.data() + row;
      for (int x = xa; x < xb; ++x) {
        const auto p = uint8_t(coverage(x - x0, y - y0) >= 128 ? fg : bg);
        changed |= p != pixels[x];
        pixels[x] = p;
      }
    }
    if (changed) image.ChangedRows(y, y);
  }
}

int CellWidthOf(int32_t font) {
  if (font == kBuiltinFont) return 8;
  auto it = Fonts().fonts.find(font);
  return it == Fonts().fonts.end() ? 8 : it->second->cellWidth;
}

int CellHeightOf(int32_t font) {
  if (font == kBuiltinFont) return 16;
  auto it = Fonts().fonts.find(font);
  return it == Fonts().fonts.end() ? 16 : it->second->cellHeight;
}

int32_t DestinationFont() {
  Image* image = Pixels().Destination();
  return image ? image->font : Fonts().textFont;
}

}  // namespace

}  // namespace con

using con::Fonts;

int32_t LoadFontFile(const Str& file, int cellHeight, const Str& options) {
  if (cellHeight < 1 || cellHeight > 1024) {
    RaiseError(5);
    return -1;
  }
  const auto path = con::FindFontFile(file);
  if (!path) return -1;
  auto font = std::make_unique<con::LoadedFont>();
  if (!con::ReadFileBytes(path->string(), font->data, con::kMaxFontFileBytes) || font->data.empty()) return -1;

  std::lock_guard<std::recursive_mutex> guard(con::MachineLock());
  con::FontTable& t = Fonts();
  if (!t.library && FT_Init_FreeType(&t.library) != 0) {
    t.library = nullptr;
    return -1;
  }
  if (FT_New_Memory_Face(t.library, font->data.data(), FT_Long(font->data.size()), 0,
                         &font->face) != 0) {
    font->face = nullptr;
    return -1;
  }
  if (!FT_IS_SCALABLE(font->face)) return -1;
  // Sized so that ascender to descender spans exactly the cell height.
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = FT_Long(cellHeight) * 64;
  if (FT_Request_Size(font->face, &request) != 0) return -1;
  FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);

  const FT_Size_Metrics& metrics = font->face->size->metrics;
  font->cellHeight = cellHeight;
  font->baseline = std::clamp(con::RoundPixels(metrics.ascender), 0, cellHeight);
  font->monospace = con::HasOption(options, "monospace");
  int width = 0;
  if (FT_Load_Char(font->face, '0', FT_LOAD_DEFAULT) == 0)
    width = con::RoundPixels(font->face->glyph->advance.x);
  if (width <= 0) width = con::RoundPixels(metrics.max_advance);
  font->cellWidth = std::max(1, width);

  const int32_t handle = t.next++;
  t.fonts.emplace(handle, std::move(font));
  return handle;
}

void UseFont(int32_t font) {
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(con::MachineLock());
    const bool known = font == con::kBuiltinFont || Fonts().fonts.count(font) != 0;
    con::Image* image = con::Pixels().Destination();
    if (known && image) {
      image->font = font;
      ok = true;
    } else if (font == con::kBuiltinFont) {
      // The text pages draw with the built-in font only.
      Fonts().textFont = font;
      ok = true;
    }
  }
  if (!ok) RaiseError(5);
}

int FontCellWidth() {
  std::lock_guard<std::recursive_mutex> guard(con::MachineLockToLook());
  return con::CellWidthOf(con::DestinationFont());
}

int FontCellHeight() {
  std::lock_guard<std::recursive_mutex> guard(con::MachineLockToLook());
  return con::CellHeightOf(con::DestinationFont());
}

void ReleaseFont(int32_t font) {
  bool ok = false;
  {
    std::lock_guard<std::recursive_mutex> guard(con::MachineLock());
    auto it = Fonts().fonts.find(font);
    if (it != Fonts().fonts.end()) {
      // Images still set to it fall back to the built-in font.
      for (auto& [handle, image] : con::Pixels().images)
        if (image->font == font) image->font = con::kBuiltinFont;
      Fonts().fonts.erase(it);
      ok = true;
    }
  }
  if (!ok) RaiseError(5);
}

void PrintAtPixel(double x, double y, const Str& text) {
  bool ok = false, changed = false;
  {
    // A text printed again over itself changes nothing: no touch then.
    std::lock_guard<std::recursive_mutex> guard(con::MachineLockToLook());
    con::Image* image = con::Pixels().Destination();
    const uint64_t changesBefore = image ? image->changes : 0;
    if (image && std::isfinite(x) && std::isfinite(y)) {
      ok = true;
      // The nearest whole pixel, a half going to the even neighbour.
      const double limit = 1 << 28;
      int px = int(std::nearbyint(std::clamp(x, -limit, limit)));
      const int py = int(std::nearbyint(std::clamp(y, -limit, limit)));
      const auto fg = uint32_t(image->fg), bg = uint32_t(image->bg);
      con::CellColors colors(fg, bg);
      auto it = Fonts().fonts.find(image->font);
      if (it == Fonts().fonts.end()) {
        for (unsigned char ch : text) {
          const uint8_t* rows = &con::kFont8x16[size_t(ch) * 16];
          con::PaintCell(*image, px, py, 8, 16, fg, bg, colors, [rows](int cx, int cy) -> unsigned {
            return (rows[cy] & (0x80 >> cx)) ? 255u : 0u;
          });
          px += 8;
          if (px > image->width) break;
        }
      } else {
        con::LoadedFont& font = *it->second;
        for (unsigned char ch : text) {
          const con::FontGlyph& g = con::GlyphOf(font, ch);
          const int w = g.advance;
          con::PaintCell(*image, px, py, w, font.cellHeight, fg, bg, colors, [&g](int cx, int cy) -> unsigned {
            const int gx = cx - g.left, gy = cy - g.top;
            if (gx < 0 || gy < 0 || gx >= g.width || gy >= g.rows) return 0;
            return g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)];
          });
          px += w;
          if (px > image->width) break;
        }
      }
    }
    changed = image && image->changes != changesBefore;
  }
  if (changed) con::TouchScreen();
  if (!ok) RaiseError(5);
}
