// The pumpkin scene after the storm: a carved pumpkin drawn in 256 colours,
// the greeting enlarged from its own glyphs, and a flickering candle light.
#include "intro/pumpkin.h"

#include <cmath>
#include <initializer_list>

#include "game/colors.h"
#include "game/routines.h"

namespace {

constexpr int kDisplayStatus = 0x3DA;
constexpr int kRetrace = 8;

void SetDacEntry(int entry, int red, int green, int blue) {
  WritePort(kDacIndex, entry);
  WritePort(kDacData, red);
  WritePort(kDacData, green);
  WritePort(kDacData, blue);
}

void SetScenePalette() {
  struct Entry {
    int index, red, green, blue;
  };
  static constexpr Entry kEntries[] = {
      {1, 40, 12, 0},   // inner part of the body
      {2, 6, 12, 0},    // stem
      {3, 30, 8, 0},    // outer ring, ribs, ring at the top
      {4, 3, 8, 0},     // darker parts of the stem
      {7, 63, 0, 0},    // greeting, upper glyph rows
      {8, 46, 0, 0},    // greeting, lower glyph rows
      {9, 63, 63, 63},  // steady core of the light
      {13, 0, 0, 0},    // hidden drawings that are read back
      {14, 55, 35, 0},  // carving edges and the lid cut
  };
  for (const Entry& e : kEntries) SetDacEntry(e.index, e.red, e.green, e.blue);
}

void DrawBody() {
  DrawCircle(320, 240, 100, 3, {}, {}, 0.9);
  FillArea(320, 240, 3);
  DrawCircle(320, 230, 90, 1, {}, {}, 0.9);
  FillArea(320, 230, 1);
  // Ribs: bundles of ellipses narrowing from the outline.
  for (const float base : {1.0f, 1.2f, 1.8f, 5.0f}) {
    for (float aspect = base; aspect <= base + 0.1f; aspect += 0.01f) {
      DrawCircle(320, 240, 100, 3, {}, {}, aspect);
    }
  }
  for (float radius = 38; radius <= 43; radius += 1) DrawCircle(320, 160, radius, 3, {}, {}, 0.4);
  DrawCircle(320, 160, 40, 14, 3.3, 6.0, 0.4);  // the lid cut
  // Whatever the ribs drew outside the outline goes, and the outline with it.
  DrawCircle(320, 240, 100, 5, {}, {}, 0.9);
  FillArea(0, 0, 5);
  DrawCircle(320, 240, 100, 0, {}, {}, 0.9);
  FillArea(0, 0, 0);
}

void DrawStem() {
  for (float radius = 12; radius <= 18; radius += 1) DrawCircle(320, 153, radius, 2, {}, {}, 0.3);
  DrawCircle(320, 150, 12, 2, {}, {}, 0.6);
  FillArea(0, 0, 2, {}, true);
  DrawCircle(300, 143, 32, 2, 6.0, 1.1);
  DrawCircle(276, 143, 32, 2, 6.0, 0.6);
  DrawCommands("BM302,125 C2 M+15,-10 BD10 P2,2");
  FillArea(320, 145, 2);
  DrawCircle(282, 143, 32, 4, 6.0, 0.73);
  DrawCircle(266, 156, 60, 4, 0.1, 0.68);
  DrawCircle(320, 150, 12, 4, 3.14159, 0, 0.2);
  DrawCommands("BM302,125 C4 M+15,-10 BD10");
  DrawCircle(276, 143, 32, 4, 6.0, 0.6);
  FillArea(35, 0, 4, {}, true);
}

void DrawFace() {
  // Eyes: lower edges, then the outlines and their fills.
  DrawCircle(303, 316, 100, 14, 1.5, 2.0);
  DrawCircle(337, 316, 100, 14, 1.1, 1.64);
  PlotPixel(310, 215, 14);
  DrawCommands("H30 M-20,+40 M+12,-4 M+14,-29 BL2 P14,14 BF12 P15,14");
  PlotPixel(330, 215, 14);
  DrawCommands("E30 M+20,+40 M-12,-4 M-14,-29 BR2 P14,14 BG12 P15,14");
  // Nose.
  PlotPixel(320, 246, 14);
  DrawCommands("R20 H20 G20 R20 U nL19 nR19 BU2 P15,14");
  // Mouth: upper and lower edges, teeth, and the light between them.
  DrawCircle(320, 170, 100, 14, 3.8, 4.1);
  DrawCircle(320, 170, 100, 14, 4.42, 5.01);
  DrawCircle(320, 170, 100, 14, 5.33, 5.62);
  DrawCircle(320, 220, 80, 14, 3.29, 4.5);
  DrawCircle(320, 220, 80, 14, 4.66, 6.15);
  PlotPixel(260, 250, 14);
  DrawCommands("D10 F8 U13 M+10,+5 D12 M+12,+6 U12 BR60");
  DrawCommands("D12 M+12,-6 U12 M+10,-5 D13 E8 U10");
  PlotPixel(300, 297, 14);
  DrawCommands("U14 R16 D16");
  DrawCircle(320, 212, 80, 14, 3.42, 4.5);
  DrawCircle(320, 212, 80, 14, 4.66, 6.0);
  DrawLine(300, 280, 316, 283, 14, LineKind::FilledBox);
  FillArea(320, 296, 14);
  FillArea(290, 292, 14);
  FillArea(300, 278, 15, 14);
}

// The light near the candle burns steady white: a hidden disc drawn beside
// the pumpkin marks the pixels of the light that turn to colour 9.
void DrawLightCore() {
  DrawCircle(100, 240, 32, 13);
  FillArea(0, 0, 13, {}, true);
  for (int16_t x = 58; x <= 142; ++x) {
    for (int16_t y = 198; y <= 282; ++y) {
      if (PixelAt(x, y) == 13 && PixelAt(x + 220, y) == 15) PlotPixel(x + 220, y, 9);
    }
  }
}

// The greeting is printed invisibly in the top-left corner and read back,
// each of its pixels becoming a 4 x 4 box.
void DrawGreeting() {
  const float originX = 64, originY = 30;
  SetColors(13);
  LocateCursor(1, 1);
  PrintText("HAPPY HALLOWEEN!", true);
  for (int16_t x = 0; x <= 300; ++x) {
    for (int16_t y = 0; y <= 16; ++y) {
      if (PixelAt(x, y) != 13) continue;
      const int16_t color = y <= 6 ? 7 : 8;
      const float left = originX + 4.0f * x, top = originY + 4.0f * y;
      DrawLine(left, top, left + 3, top + 3, color, LineKind::FilledBox);
    }
  }
}

}  // namespace

int32_t DrawPumpkinPicture() {
  const int32_t screen = CreateImage(800, 600, 256);
  SetScreen(screen);
  SetTextSize(80, 25);
  SetScenePalette();
  DrawBody();
  DrawStem();
  DrawFace();
  DrawLightCore();
  DrawGreeting();
  return screen;
}

void FlickerCandleLight() {
  const float started = SecondsOfDay();
  while (AbsSingle(SecondsOfDay() - started) <= 4.0f) {
    for (int16_t refresh = 1; refresh <= 3; ++refresh) {
      WaitPort(kDisplayStatus, kRetrace);
      WaitPort(kDisplayStatus, kRetrace, kRetrace);
    }
    const float r = std::trunc(20.0f * RandomNumber());
    const int step = int(r);
    SetDacEntry(14, 40 + step, 25 + step, 10 + step);
    SetDacEntry(15, 43 + step, 38 + step, 20 + step);
  }
}

void DrawPumpkinScene() {
  const int32_t screen = DrawPumpkinPicture();
  FlickerCandleLight();
  SetScreen(0, 0, 0);
  ReleaseImage(screen);
}
