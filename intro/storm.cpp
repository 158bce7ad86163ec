#include "game/routines.h"

void PlayStorm() {}
