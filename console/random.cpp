// The layer's single random generator: a full-period linear congruential
// generator modulo 2^24, whose state divided by 2^24 is exact in single
// precision.
#include "console/random.h"

#include <bit>
#include <cstdint>

#include "console/clock.h"
#include "platform/console.h"

namespace {
constexpr uint32_t kMask = 0xFFFFFF;
// a = 1 (mod 4) and c odd give the full period of 2^24.
constexpr uint32_t kMultiplier = 0x2F1A35;
constexpr uint32_t kIncrement = 0x6A09E7;
}  // namespace

namespace con {
void RestoreInitialSeed() { Rng() = Generator{}; }
}  // namespace con

float RandomNumber() {
  con::NoteAct();
  uint32_t& x = con::Rng().state;
  x = (x * kMultiplier + kIncrement) & kMask;
  return float(x) / float(1 << 24);
}

void Reseed(double value) {
  con::NoteAct();
  // Every bit of the value counts, so neighbouring clock readings give
  // unrelated sequences.
  uint64_t h = std::bit_cast<uint64_t>(value);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  con::Rng().state = uint32_t(h ^ (h >> 24)) & kMask;
}
