// Internal hooks between the console core files (machine, random, sound,
// run control) and the headless host. Not for the game.
#pragma once

#include <cstdint>
#include <functional>

namespace con {

// Puts the random generator back on its fixed power-on seed.
void RestoreInitialSeed();

// Called under the tone-queue lock whenever a tone or rest is queued:
// its frequency (0: a rest), its length in frames, and the frames of sound
// queued ahead of it. Null: no observer.
using ToneObserver = std::function<void(double frequency, int64_t frames, int64_t framesAhead)>;
void SetToneObserver(ToneObserver observer);

// Called, outside the tone-queue lock, after sound was queued: lets an
// idle output thread sleep until there is something to play. Null: none.
void SetToneWake(void (*wake)());

// Consumes `frames` of the tone stream without synthesising them (an
// output that does not keep the samples).
void SkipTones(int64_t frames);

}  // namespace con
