// Fuzz target: any bytes given to the clip decoder as a whole sound file.
// Built by tools/fuzz_clips.sh (libFuzzer + AddressSanitizer).
#include <cstddef>
#include <cstdint>
#include "tests/support/inspector.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  con::ClipData clip;
  const bool ok = con::DecodeClip(data, size, clip);
  // A success is whole stereo frames; a failure leaves nothing behind.
  if (ok ? (clip.samples.empty() || clip.samples.size() % 2 != 0) : !clip.samples.empty()) __builtin_trap();
  return 0;
}
