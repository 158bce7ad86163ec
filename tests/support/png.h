// Frames as PNG files: the golden pictures of the tests, and what a test
// shows of a frame that differs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/host.h"

namespace test_support {

// Writes an RGBA frame (640 x 400 unless told otherwise) as PNG.
bool WritePng(const std::string& path, const std::vector<uint32_t>& frame,
              int width = con::kFrameWidth, int height = con::kFrameHeight);
bool ReadPng(const std::string& path, std::vector<uint32_t>& frame, int& width, int& height);

// Whether the tests of golden pictures write what they draw as the new
// golden picture (KRELLDROP_UPDATE_GOLDEN set), after a change meant to
// change it.
inline bool UpdatingGoldens() { return std::getenv("KRELLDROP_UPDATE_GOLDEN") != nullptr; }

}  // namespace test_support
