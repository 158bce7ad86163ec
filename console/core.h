// Internal hooks between the console core files (machine, random, run
// control). Not for the game.
#pragma once

namespace con {

// Puts the random generator back on its fixed power-on seed.
void RestoreInitialSeed();

}  // namespace con
