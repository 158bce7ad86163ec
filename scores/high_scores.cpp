#include "game/routines.h"

void EnterHighScore() {}
