// Fonts: TrueType fonts for text at a pixel position on an image, beside
// the built-in 8 x 16 font (font8x16.h). This is their part of the machine:
// the fonts loaded, by handle, and the font of the text pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "console/pixel/font8x16.h"

struct FT_LibraryRec_;

namespace con {

struct LoadedFont;  // fonts.cpp

// Larger than any font file a table needs; larger files are refused before
// they are read.
constexpr size_t kMaxFontFileBytes = size_t(32) << 20;

struct FontTable {
  FontTable();
  ~FontTable();  // the fonts, then FreeType
  FontTable(const FontTable&) = delete;
  FontTable& operator=(const FontTable&) = delete;

  FT_LibraryRec_* library = nullptr;  // FreeType, from the first font loaded
  std::map<int32_t, std::unique_ptr<LoadedFont>> fonts;
  int32_t next = 32;
  int32_t textFont = kBuiltinFont;  // the font of the text pages
};

// The fonts of the machine that is on (machine.cpp).
FontTable& Fonts();

}  // namespace con
