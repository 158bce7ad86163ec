// The pumpkin scene in its stages, so the picture can be looked at before
// the light starts to flicker.
#pragma once

#include <cstdint>

// Creates the 640 x 400 pixel screen, sets its palette and draws the carved
// pumpkin and the greeting. Returns the screen image's handle; the pixel
// screen stays selected.
int32_t DrawPumpkinPicture();
// The candle light inside the carvings flickers for 4 s, changing every
// third display refresh.
void FlickerCandleLight();
