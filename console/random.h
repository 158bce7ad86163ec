// The random numbers: the layer's one generator (RandomNumber, Reseed).
// This is its part of the machine: 24 bits of state.
#pragma once

#include <cstdint>

namespace con {

// The state at power-on and after every restart.
constexpr uint32_t kInitialSeed = 0x31D2A7;

struct Generator {
  uint32_t state = kInitialSeed;
};

// The generator of the machine that is on (machine.cpp).
Generator& Rng();

// Puts the generator back on its power-on seed (a restart).
void RestoreInitialSeed();

}  // namespace con
