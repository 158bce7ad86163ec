// The layer's single random generator: a full-period linear congruential
// generator modulo 2^24, whose state divided by 2^24 is exact in single
// precision.
#include <bit>
#include <cstdint>

#include "console/core.h"
#include "console/machine.h"

namespace {
constexpr uint32_t kMask = 0xFFFFFF;
// a = 1 (mod 4) and c odd give the full period of 2^24.
constexpr uint32_t kMultiplier = 0x2F1A35;
constexpr uint32_t kIncrement = 0x6A09E7;
constexpr uint32_t kInitialSeed = 0x31D2A7;
}  // namespace

namespace con {
void RestoreInitialSeed() { M().rng = kInitialSeed; }
}  // namespace con

float RandomNumber() {
  uint32_t& x = con::M().rng;
  x = (x * kMultiplier + kIncrement) & kMask;
  return float(x) / float(1 << 24);
}

void Reseed(double value) {
  // Every bit of the value counts, so neighbouring clock readings give
  // unrelated sequences.
  uint64_t h = std::bit_cast<uint64_t>(value);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  con::M().rng = uint32_t(h ^ (h >> 24)) & kMask;
}
