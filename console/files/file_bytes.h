// Reading a whole file into memory, for the layer's loaders (sound clips,
// fonts) that decode from a copy in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace con {

// The whole of a plain file (not a directory), or false when it is missing,
// not a plain file, unreadable or larger than maxBytes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes);

}  // namespace con
