// Sound clips: whole sound files decoded in memory (clips.h) and started by
// handle on the audio output, mixed with the tones. This is their part of
// the machine: the clips by handle. The clip data is shared, so a clip that
// is sounding outlives its handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "console/host.h"

namespace con {

struct ClipTable {
  std::mutex mutex;
  std::map<int32_t, std::shared_ptr<const ClipData>> clips;
  int32_t next = 1;

  // A restart forgets every handle; the next clip loaded is 1 again.
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex);
    clips.clear();
    next = 1;
  }
};

// The clips of the machine that is on (machine.cpp).
ClipTable& Clips();

}  // namespace con
