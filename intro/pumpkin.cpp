#include "game/routines.h"

void DrawPumpkinScene() {}
